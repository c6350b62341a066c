// The MIDI client's per-note and per-block read path, with the tuning source
// registered in another process as in a host that runs each plug-in in its own
// process: the path a master's liveness check would sit on. It makes no system
// call (tests/libsorvane/ReadPathTest.cpp checks that under strict seccomp).
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "midi-client/engine/LibraryClient.h"
#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace midiclient;

namespace {

pid_t gMaster = 0;

void stopMaster() {
    if (gMaster > 0) {
        kill(gMaster, SIGKILL);
        waitpid(gMaster, nullptr, 0);
    }
}

struct Setup {
    RawLibrary* raw;
    LibraryBinding binding;
    LibraryClient* client;

    Setup() {
        usePrivateSegment("bench");
        raw = new RawLibrary(SORVANE_LIBRARY_FILE);
        binding.loadFile(SORVANE_LIBRARY_FILE);
        if (!SORVANE_RAW(*raw, Sorvane_HasIPC)()) std::abort();
        SORVANE_RAW(*raw, Sorvane_Reinitialize)();
        int ready[2];
        if (pipe(ready) != 0) std::abort();
        gMaster = fork();
        if (gMaster == 0) {
            SORVANE_RAW(*raw, Sorvane_RegisterMaster)(nullptr);
            SORVANE_RAW(*raw, Sorvane_SetMultiChannel)(3, true);
            [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
            pause();
            _exit(0);
        }
        std::atexit(stopMaster);
        char r;
        if (read(ready[0], &r, 1) != 1) std::abort();
        close(ready[0]);
        close(ready[1]);
        client = makeLibraryClient(binding);
        if (!clientHasMaster(client)) std::abort();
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

// What the engine asks at the start of every audio block.
void BM_NotifyKeyPoll(benchmark::State& state) {
    LibraryClient* c = setup().client;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clientGetNotifyKeyForRetuning(c));
        benchmark::DoNotOptimize(clientGetNotifyKeyForDump(c));
    }
}
BENCHMARK(BM_NotifyKeyPoll);

// A dump names the scale: the name is copied out of the segment only when it changed.
void BM_ScaleName(benchmark::State& state) {
    LibraryClient* c = setup().client;
    for (auto _ : state) benchmark::DoNotOptimize(clientGetScaleName(c));
}
BENCHMARK(BM_ScaleName);

}  // namespace
