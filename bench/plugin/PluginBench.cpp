// One audio block's worth of framework work, after warm-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/host/lib/HostObjects.h"
#include "tests/probe/ProbePlug.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "Libraries/Plugin/VstEventList.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// 64 notes and one 256-byte sysex dump per block, then cleared for the next.
static void EventListBlock(benchmark::State& state) {
    VstEventList list;
    std::vector<char> dump(256, 0x10);
    VstMidiSysexEvent sysex{kVstSysExType, sizeof(VstMidiSysexEvent), 0, 0, 256, 0, dump.data(), 0};
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = char(0x90);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            note.deltaFrames = i;
            note.midiData[1] = char(i);
            list.add(reinterpret_cast<VstEvent*>(&note));
        }
        list.add(reinterpret_cast<VstEvent*>(&sysex));
        benchmark::DoNotOptimize(list.getEvents());
        list.clear();
    }
}
BENCHMARK(EventListBlock);

// A 512-sample stereo block through the adapter with 16 notes, one automated
// parameter and one controller, the notes echoed back to the host.
static void AdapterBlock(benchmark::State& state) {
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap());
    testhost::TestHostApplication app;
    wrap->initialize(&app);
    testhost::ProcessDataBuilder builder({2}, {2}, 512, 48000.0);
    int i = 0;
    for (auto _ : state) {
        builder.clearEventsAndChanges();
        for (int n = 0; n < 16; ++n) builder.inputEvents().addNoteOn(n * 32, 0, int16(40 + n), 0.8f);
        builder.inputChanges().add(ProbePlug::kGain, 0, (i % 10) / 10.0);
        builder.inputChanges().add(VST3Wrap::kControllerId + 1, 0, (i % 7) / 7.0);
        wrap->process(builder.data(512));
        ++i;
    }
    wrap->terminate();
}
BENCHMARK(AdapterBlock);
