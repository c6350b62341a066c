// Grid costs on the tuning source: laying the 64 pads out again (with held
// pads re-sounded through the engine), and classifying and posting one
// message of the device on the input thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"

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

// One output port named "Synth" that counts what reaches it.
class SynthPort : public sorvane::midi::MidiOutPort {
public:
    explicit SynthPort(std::atomic<int>& received) : received_(received) {}
    unsigned portCount() override { return 1; }
    std::string portName(unsigned index) override { return index == 0 ? "Synth" : std::string(); }
    void setErrorHandler(ErrorHandler) override {}
    void openPort(unsigned, const std::string&) override { open_ = true; }
    void closePort() override { open_ = false; }
    bool isPortOpen() override { return open_; }
    void sendMessage(const uint8_t*, size_t) override { received_.fetch_add(1, std::memory_order_release); }

private:
    std::atomic<int>& received_;
    bool open_ = false;
};

// A pad pressed on the input thread until its note reaches the grid's MIDI
// output through the engine's worker.
void BM_GridPadToMidiOut(benchmark::State& state) {
    std::atomic<int> received{0};
    auto& prefs = QuexGlobalPreferences::instance();
    prefs.setString("Grid Controller In", "NONE");
    prefs.setString("Grid Controller Out", "NONE");
    prefs.setString("Grid Controller MIDI Out", "Synth");
    zirade::Plug plug(nullptr);
    zirade::GridHost::MidiSystem system = noPorts();
    system.makeOut = [&] { return std::make_unique<SynthPort>(received); };
    plug.gridHost().setMidiSystem(system);
    plug.pushEntry(std::make_unique<zirade::ControllerSetupEDLEntry>(zirade::ControllerSetupEDLEntry::kModel, -1, "Launchpad X"));
    plug.waitForEditLog(std::chrono::seconds(5));
    zirade::LaunchpadControl* grid = plug.launchpad();
    if (!grid || !grid->isMidiOutOpen()) {
        state.SkipWithError("the grid's MIDI output did not open");
        return;
    }
    static const uint8_t kPress[3] = {0x90, 11, 100};
    static const uint8_t kRelease[3] = {0x80, 11, 0};
    int i = 0;
    for (auto _ : state) {
        const int before = received.load(std::memory_order_acquire);
        grid->onGridInput((i++ & 1) ? kRelease : kPress, 3);
        while (received.load(std::memory_order_acquire) == before) std::this_thread::yield();
    }
    plug.waitForEditLog(std::chrono::seconds(5));
    prefs.setString("Grid Controller MIDI Out", "HOST");
}
BENCHMARK(BM_GridPadToMidiOut)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
