// The tuning source's audio block: host MIDI (a note on and off per block on
// the loaded scale) and a 128-frame render, on the macro bank of the tests.
#include "Libraries/Framework/JsonNode.h"
#include "platform/vst2/VstEvents.h"
#include "tuning-source/engine/Plug.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void BM_ProcessBlock(benchmark::State& state) {
    std::ifstream in(SORVANE_BENCH_MACRO_STATE);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zirade::Plug plug(nullptr);
    JsonPtr loaded(plug.loadStateJson(text.c_str(), false));
    // Loading goes on through the edit log, so the benchmark waits up to five seconds for it to
    // drain; otherwise the first blocks could be timed while edits are still pending.
    if (!loaded || !plug.waitForEditLog(std::chrono::seconds(5))) {
        state.SkipWithError("the state did not load");
        return;
    }
    plug.setSampleRate(48000.f);
    plug.resume();
    constexpr int kFrames = 128;
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};

    VstMidiEvent events[2]{};
    for (VstMidiEvent& e : events) {
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
    }
    // The list is built once: its two pointers refer to the array above, which each pass rewrites
    // in place.
    VstEvents list{};
    list.numEvents = 2;
    list.events[0] = reinterpret_cast<VstEvent*>(&events[0]);
    list.events[1] = reinterpret_cast<VstEvent*>(&events[1]);

    int i = 0;
    for (auto _ : state) {
        // Keys climb one octave and start over: 60 to 71, then the thirteenth block (i = 12) plays
        // 60 again.
        const char key = static_cast<char>(60 + i++ % 12);
        events[0].midiData[0] = static_cast<char>(0x90);
        events[0].midiData[1] = key;
        events[0].midiData[2] = 100;
        // The note on keeps offset 0 from the zeroed struct and the note off falls at frame 64 of
        // 128, so every block releases the note it started and no held voices pile up.
        events[1].deltaFrames = kFrames / 2;
        events[1].midiData[0] = static_cast<char>(0x80);
        events[1].midiData[1] = key;
        plug.processEvents(&list);
        plug.processReplacing(nullptr, outputs, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_ProcessBlock)->Unit(benchmark::kMicrosecond);

} // namespace
