// Grid costs on the tuning source: laying the 64 pads out again (with held
// pads re-sounded through the engine), and classifying and posting one
// message of the device on the input thread.
#include <benchmark/benchmark.h>

#include <chrono>

#include "tuning-source/engine/Plug.h"
#include "tuning-source/grid/LaunchpadModels.h"

namespace {

// A grid without ports: LED messages are dropped, as with nothing plugged in.
zirade::GridHost::MidiSystem noPorts() {
    zirade::GridHost::MidiSystem s;
    s.makeIn = [] { return std::unique_ptr<sorvane::midi::MidiInPort>(); };
    s.makeOut = [] { return std::unique_ptr<sorvane::midi::MidiOutPort>(); };
    return s;
}

// The layout's own cost: notes and LEDs go nowhere, the scale is a 19-key map.
class QuietHost : public zirade::LaunchpadHost {
public:
    void sendMidiOut(const std::vector<uint8_t>&) override {}
    bool gridScaleLayout(zirade::GridScaleLayout& layout) override {
        layout.mapSize = 19;
        layout.mapStart = 60;
        for (int i = 0; i < 128; ++i) layout.mapping[static_cast<size_t>(i)] = i < 19 && i != 4 ? i : -1;
        return true;
    }
    std::unique_ptr<sorvane::midi::MidiInPort> makeGridInPort() override { return nullptr; }
    std::unique_ptr<sorvane::midi::MidiOutPort> makeGridOutPort() override { return nullptr; }
};

void BM_GridRemapPads(benchmark::State& state) {
    QuietHost host;
    auto grid = zirade::makeLaunchpadModel("Launchpad X", &host);
    grid->setLowestNote(60);
    // Held pads re-sound on every move.
    for (int i = 0; i < state.range(0); ++i) grid->onPadEvent(11 + 11 * i, 100);
    int i = 0;
    for (auto _ : state) grid->setLowestNote(60 + (i++ & 1));
}
BENCHMARK(BM_GridRemapPads)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GridClassifyAndPost(benchmark::State& state) {
    zirade::Plug plug(nullptr);
    plug.gridHost().setMidiSystem(noPorts());
    plug.attachGridController(zirade::makeLaunchpadModel("Launchpad X", plug.launchpadHost()));
    zirade::LaunchpadControl* grid = plug.launchpad();
    static const uint8_t kPress[3] = {0x90, 11, 100};
    static const uint8_t kRelease[3] = {0x80, 11, 0};
    int i = 0;
    for (auto _ : state) {
        grid->onGridInput((i++ & 1) ? kRelease : kPress, 3);
        if ((i & 1023) == 0) {
            // The worker applies what was posted; the queue stays short.
            state.PauseTiming();
            plug.waitForEditLog(std::chrono::seconds(5));
            state.ResumeTiming();
        }
    }
    plug.waitForEditLog(std::chrono::seconds(5));
}
BENCHMARK(BM_GridClassifyAndPost)->Unit(benchmark::kMicrosecond);

} // namespace
