// The MIDI client's per-note read path with a tuning source present.
#include <benchmark/benchmark.h>

#include "midi-client/engine/LibraryClient.h"
#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace midiclient;

namespace {

struct Setup {
    RawLibrary* raw;
    LibraryBinding binding;
    LibraryClient* client;

    Setup() {
        usePrivateSegment("bench");
        raw = new RawLibrary(SORVANE_LIBRARY_FILE);
        binding.loadFile(SORVANE_LIBRARY_FILE);
        SORVANE_RAW(*raw, Sorvane_Reinitialize)();
        SORVANE_RAW(*raw, Sorvane_RegisterMaster)(nullptr);
        SORVANE_RAW(*raw, Sorvane_SetMultiChannel)(3, true);
        client = makeLibraryClient(binding);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// What the engine asks per note-on: filter, then frequency.
void BM_NoteOnRead(benchmark::State& state) {
    LibraryClient* c = setup().client;
    uint8_t key = 0;
    const uint8_t ch = uint8_t(state.range(0));
    for (auto _ : state) {
        bool drop = clientShouldFilterNote(c, key, ch);
        double hz = clientNoteToFrequency(c, key, ch);
        benchmark::DoNotOptimize(drop);
        benchmark::DoNotOptimize(hz);
        key = (key + 1) & 127;
    }
}
BENCHMARK(BM_NoteOnRead)->Arg(0)->Arg(3);

void BM_NotifyKeyPoll(benchmark::State& state) {
    LibraryClient* c = setup().client;
    for (auto _ : state) benchmark::DoNotOptimize(clientGetNotifyKeyForRetuning(c));
}
BENCHMARK(BM_NotifyKeyPoll);

}  // namespace
