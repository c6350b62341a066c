// A grid device sending pads and buttons from its own thread while the
// worker applies the grid events, the host toggles the bypass and, at the
// end, the model is swapped. Every note the grid starts is stopped by the
// end; no send reaches a closed port (run under ThreadSanitizer).
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/grid/LaunchpadModels.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace zirade;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps, per key, whether the grid's last message for it started it.
class SoundingPlug : public Plug {
public:
    SoundingPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    ~SoundingPlug() override { stopEngine(); }
    void sendGridMessage(const Bytes& m) override {
        if (m.size() == 3 && ((m[0] & 0xF0) == 0x90 || (m[0] & 0xF0) == 0x80)) {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool on = (m[0] & 0xF0) == 0x90 && m[2] > 0;
            sounding_[m[1]] = on;
            if (on) ++noteOns_;
        }
        Plug::sendGridMessage(m);
    }
    std::vector<int> stillSounding() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> keys;
        for (const auto& [key, on] : sounding_)
            if (on) keys.push_back(key);
        return keys;
    }
    int noteOns() {
        std::lock_guard<std::mutex> lock(mutex_);
        return noteOns_;
    }

private:
    std::mutex mutex_;
    std::map<int, bool> sounding_;
    int noteOns_ = 0;
};

// The senders drain what the device's traffic queued, one yield in each fake
// send: on two cores shared with other work that took over 20 s. The bound
// only ends a hang.
constexpr int kSenderPatienceMs = 90000;

TEST(GridDeviceThreads, PadsAndButtonsWhileBypassTogglesAndTheModelChanges) {
#if defined(__SANITIZE_THREAD__)
    constexpr auto kRun = 1500ms;
#else
    constexpr auto kRun = 2500ms;  // about 10,000 messages
#endif
    const std::string port = "LPX MIDI 20:0";
    sorvane::test::FakeMidiSystem midi;
    // The grid's sender thread closes its ports after the engine is gone, so
    // the fake ports' system outlives it on every path out, failed asserts too.
    struct SenderEnds {
        ~SenderEnds() { GridSender::waitForLast(kSenderPatienceMs); }
    } senderEnds;
    midi.setPorts(false, {port});
    midi.setPorts(true, {port});
    auto& prefs = QuexGlobalPreferences::instance();
    // Values set before any are loaded would be dropped: with no stored
    // preferences (a fresh home) the engine would then open no grid port.
    prefs.initFromResource();
    prefs.setString("Grid Controller In", port.c_str());
    prefs.setString("Grid Controller Out", port.c_str());
    prefs.setString("Grid Controller MIDI Out", "HOST");
    SoundingPlug plug;
    GridHost::MidiSystem system;
    system.makeIn = [&] { return midi.makeInPort(); };
    system.makeOut = [&] { return midi.makeOutPort(); };
    plug.gridHost().setMidiSystem(system);
    plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, "Launchpad X"));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    ASSERT_NE(plug.launchpad(), nullptr);

    // Pads held across scrolls, steps, the chord page, select mode and pressure.
    const std::vector<Bytes> traffic = {
        {0x90, 11, 100}, {0x90, 22, 80}, {0xB0, 91, 127}, {0xB0, 91, 0},  {0x80, 11, 0},   {0xB0, 93, 127},
        {0xB0, 93, 0},   {0x80, 22, 0},  {0x90, 45, 64},  {0xB0, 98, 127}, {0x90, 12, 90},  {0x80, 45, 0},
        {0xB0, 98, 127}, {0x80, 12, 0},  {0xB0, 92, 127}, {0xB0, 92, 0},   {0xA0, 11, 20},  {0x90, 11, 100},
        {0xB0, 93, 127}, {0xB0, 94, 127}, {0x90, 23, 127}, {0xB0, 93, 0},  {0xB0, 94, 0},   {0x80, 23, 0},   {0x80, 11, 0},
        {0x90, 33, 70},  {0xB0, 91, 127}, {0xB0, 92, 127}, {0xB0, 91, 0},  {0xB0, 92, 0},   {0x80, 33, 0},
    };
    midi.startDevice(port, traffic);
    // At least kRun, and on until the device's notes came through (a busy
    // machine can take that long to open the ports); the limit only ends a
    // broken run.
    const auto end = std::chrono::steady_clock::now() + kRun;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    bool bypassed = false;
    while (std::chrono::steady_clock::now() < limit &&
           (std::chrono::steady_clock::now() < end || plug.noteOns() <= 100)) {
        bypassed = !bypassed;
        plug.setBypass(bypassed);
        std::this_thread::sleep_for(40ms);
    }
    midi.stopDevice();
    plug.setBypass(false);
    // Whatever the device left pressed is released.
    for (const Bytes& m : std::vector<Bytes>{{0xB0, 93, 0}, {0xB0, 94, 0}, {0xB0, 91, 0}, {0xB0, 92, 0},
                                              {0x80, 11, 0}, {0x80, 12, 0}, {0x80, 22, 0}, {0x80, 23, 0}, {0x80, 33, 0}, {0x80, 45, 0}})
        midi.inject(port, m);
    ASSERT_TRUE(plug.waitForEditLog(10s));
    ASSERT_TRUE(plug.waitForEditLog(10s));
    EXPECT_GT(plug.noteOns(), 100);
    EXPECT_EQ(plug.stillSounding(), std::vector<int>{});

    // Another model while the device keeps sending.
    midi.startDevice(port, traffic);
    std::this_thread::sleep_for(200ms);
    plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, "Launchpad Pro"));
    std::this_thread::sleep_for(200ms);
    plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, "NONE"));
    ASSERT_TRUE(plug.waitForEditLog(10s));
    midi.stopDevice();
    EXPECT_TRUE(GridSender::waitForLast(kSenderPatienceMs));
    EXPECT_EQ(midi.violations(), 0) << (midi.violationTexts().empty() ? "" : midi.violationTexts()[0]);
    for (const char* k : {"Grid Controller In", "Grid Controller Out", "Grid Controller MIDI Out"})
        prefs.setString(k, k[16] == 'M' ? "HOST" : "NONE");
}

} // namespace
