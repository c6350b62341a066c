// The grid's three ports over the in-memory MIDI system: opening by index
// and name, falling back, following unplugged, renumbered and renamed
// ports, errors as single alerts, the rate of port-count queries, and the
// hand-over from one controller to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;

namespace {

constexpr int kIn = LaunchpadControl::kGridIn;
constexpr int kOut = LaunchpadControl::kGridOut;
constexpr int kMidi = LaunchpadControl::kMidiOut;

const std::string kEnterX = "F0 00 20 29 02 0C 0E 01 F7";

struct PortRig {
    GridTestHost host;
    std::unique_ptr<LaunchpadControl> grid;

    explicit PortRig(const char* model = "Launchpad X") {
        host.midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0", "Launchpad X:Launchpad X LPX MIDI In 24:1", "Synth:Synth 1 28:0"});
        host.midi.setPorts(true, {"Midi Through:Midi Through Port-0 14:0", "Launchpad X:Launchpad X LPX MIDI In 24:1"});
        grid = makeLaunchpadModel(model, &host);
    }
    ~PortRig() {
        grid.reset();
        GridSender::waitForLast();
        EXPECT_EQ(host.midi.violations(), 0);
    }
    std::vector<std::string> lines() {
        if (grid) grid->flushGridOutput();
        return host.takeLog();
    }
    // A later controller entry: the clock moved on by ms first.
    void entryAfter(uint32_t ms) {
        host.tick += ms;
        grid->recheckPorts();
    }
    bool firstLineIs(const std::string& port, const std::string& hex) {
        auto l = lines();
        return !l.empty() && l[0] == port + ": " + hex;
    }
};

const std::string kLp = "Launchpad X:Launchpad X LPX MIDI In 24:1";

} // namespace

TEST(GridPorts, SelectingTheGridOutputTakesTheDeviceOverOnceOpen) {
    PortRig r;
    r.grid->selectGridOutPort(1, kLp);
    EXPECT_EQ(r.grid->openIndex(kOut), 1);
    auto l = r.lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], kLp + ": " + kEnterX);
    EXPECT_EQ(l[2], "wait 100");
    // The same port again: not reopened, the controller still redraws.
    r.grid->selectGridOutPort(1, kLp);
    EXPECT_EQ(r.grid->openIndex(kOut), 1);
    EXPECT_TRUE(r.firstLineIs(kLp, kEnterX));
    // NONE closes it: the take-over runs but nothing reaches the port, and later LEDs are dropped.
    r.grid->selectGridOutPort(-1, "NONE");
    EXPECT_EQ(r.grid->openIndex(kOut), -1);
    r.grid->setPadLed(0, true);
    EXPECT_TRUE(r.lines().empty());
    EXPECT_TRUE(r.host.takeAlerts().empty());
}

TEST(GridPorts, ClearingDoesNotWaitOnTheCallingThread) {
    // The real 100 ms waits: the worker only queues them.
    struct SleepingHost : GridTestHost {
        GridSender::WaitHook gridWaitHook() override { return nullptr; }
    } host;
    host.midi.setPorts(false, {"LP"});
    auto grid = makeLaunchpadModel("Launchpad Pro", &host);
    ASSERT_TRUE(grid->openPort(kOut, 0, "LP"));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) grid->clearAllLeds();
    grid->enterControlMode();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    grid.reset();
    GridSender::waitForLast();
}

TEST(GridPorts, MidiOutputCarriesTheGridsNotesWhenOpen) {
    PortRig r;
    const std::vector<uint8_t> note = {0x90, 60, 100};
    EXPECT_FALSE(r.grid->isMidiOutOpen());
    r.grid->sendMidiOut(note);   // closed: nothing, no violation
    r.grid->selectMidiOutPort(2, "Synth:Synth 1 28:0");
    EXPECT_TRUE(r.grid->isMidiOutOpen());
    r.grid->sendMidiOut(note);
    EXPECT_EQ(r.host.midi.received("Synth:Synth 1 28:0"), (std::vector<std::vector<uint8_t>>{note}));
    r.grid->selectMidiOutPort(-1, "HOST");
    EXPECT_FALSE(r.grid->isMidiOutOpen());
}

TEST(GridPorts, AFailedOpenLeavesTheRoleClosedWithOneAlert) {
    PortRig r;
    r.host.midi.failNextOpen("MidiInAlsa::openPort: error creating ALSA sequencer port.");
    r.grid->selectGridInPort(1, kLp);
    EXPECT_EQ(r.grid->openIndex(kIn), -1);
    EXPECT_EQ(r.host.takeAlerts(), (std::vector<std::string>{"Sorvane Zirade | MidiInAlsa::openPort: error creating ALSA sequencer port."}));
    r.host.midi.failNextOpen("no port");
    r.grid->selectGridOutPort(1, kLp);
    EXPECT_EQ(r.grid->openIndex(kOut), -1);
    EXPECT_TRUE(r.lines().empty());
    EXPECT_EQ(r.host.takeAlerts().size(), 1u);
    // A warning opens the port and is not alerted.
    r.host.midi.warnNextOpen();
    r.grid->selectGridOutPort(1, kLp);
    EXPECT_EQ(r.grid->openIndex(kOut), 1);
    EXPECT_TRUE(r.host.takeAlerts().empty());
    // Entries after the error re-check at once, and answer.
    r.entryAfter(1);
    EXPECT_EQ(r.grid->openIndex(kOut), 1);
}

TEST(GridPorts, UnpluggedPortsFallBack) {
    PortRig r;
    r.grid->selectGridInPort(1, kLp);
    r.grid->selectGridOutPort(1, kLp);
    r.grid->selectMidiOutPort(2, "Synth:Synth 1 28:0");
    r.entryAfter(300);
    r.host.midi.unplug();
    r.entryAfter(300);
    // No editor: the grid closes the roles itself.
    EXPECT_EQ(r.grid->openIndex(kIn), -1);
    EXPECT_EQ(r.grid->openIndex(kOut), -1);
    EXPECT_EQ(r.grid->openIndex(kMidi), -1);
    EXPECT_TRUE(r.host.takeAlerts().empty());
}

TEST(GridPorts, WithAnEditorTheFallBackGoesThroughItsMenus) {
    PortRig r;
    r.grid->selectGridOutPort(1, kLp);
    r.grid->selectMidiOutPort(2, "Synth:Synth 1 28:0");
    r.host.shown[kOut] = kLp;
    r.host.shown[kMidi] = "Synth:Synth 1 28:0";
    r.host.editorTakes = true;
    r.entryAfter(300);
    r.host.midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0"});
    r.entryAfter(300);
    EXPECT_EQ(r.host.editorRequests, (std::vector<std::string>{"1 NONE", "2 HOST"}));
}

TEST(GridPorts, RenumberedAndRenamedPortsAreReopenedWhereTheyAre) {
    PortRig r;
    r.grid->selectGridOutPort(1, kLp);
    r.grid->selectGridInPort(1, kLp);
    r.entryAfter(300);
    r.lines();
    // A device plugged in before it: the port moved to index 2.
    r.host.midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0", "Other:Other 20:0", kLp, "Synth:Synth 1 28:0"});
    r.entryAfter(300);
    EXPECT_EQ(r.grid->openIndex(kOut), 2);
    EXPECT_TRUE(r.firstLineIs(kLp, kEnterX));
    // Plugged in again: ALSA gave it another client number and another place.
    const std::string renamed = "Launchpad X:Launchpad X LPX MIDI In 28:1";
    r.host.midi.setPorts(true, {renamed, "Midi Through:Midi Through Port-0 14:0", "Other:Other 20:0"});
    r.entryAfter(300);
    EXPECT_EQ(r.grid->openIndex(kIn), 0);
    // Only the numbers changed at the open index: the port stays as it is.
    r.host.midi.rename(kLp, "Launchpad X:Launchpad X LPX MIDI In 32:1");
    r.entryAfter(1000);
    EXPECT_EQ(r.grid->openIndex(kOut), 2);
    EXPECT_TRUE(r.lines().empty());
    EXPECT_TRUE(r.host.takeAlerts().empty());
}

TEST(GridPorts, ANameQueryErrorDuringTheRecheckAlertsOnceAndFallsBack) {
    PortRig r;
    r.grid->selectGridOutPort(1, kLp);
    r.entryAfter(300);
    r.host.midi.setPorts(false, {kLp});
    r.host.midi.failNextName("MidiOutAlsa::getPortName: error looking for port name!");
    // An error inside the re-check returns (no wait on itself).
    auto done = std::async(std::launch::async, [&] { r.entryAfter(300); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(r.host.takeAlerts(), (std::vector<std::string>{"TavEditor | MidiOutAlsa::getPortName: error looking for port name!"}));
    EXPECT_EQ(r.grid->openIndex(kOut), -1);
}

TEST(GridPorts, PortCountsAreAskedAtMostFourTimesASecond) {
    PortRig r;
    r.grid->selectGridInPort(1, kLp);
    r.grid->selectGridOutPort(1, kLp);
    r.grid->selectMidiOutPort(2, "Synth:Synth 1 28:0");
    const int before = r.host.midi.portCountQueries();
    // 1,000 entries over one second.
    for (int i = 0; i < 1000; ++i) r.entryAfter(1);
    const int asked = r.host.midi.portCountQueries() - before;
    // One listing of the inputs and one of the outputs per round.
    EXPECT_LE(asked, 2 * 4);
    EXPECT_GE(asked, 2);
    // After an error the count is asked at once.
    r.grid->onMidiError(kOut, "MidiOutAlsa::sendMessage: error sending MIDI message to port.", true);
    const int beforeError = r.host.midi.portCountQueries();
    r.entryAfter(1);
    EXPECT_GT(r.host.midi.portCountQueries(), beforeError);
    EXPECT_EQ(r.host.takeAlerts().size(), 1u);
}

// Without a MIDI system the host is told once (the editor says it in its
// strip) and nothing is alerted: an alert would block the host from the idle.
TEST(GridPorts, WithoutAMidiSystemNoAlertNoPortsAndTheHostToldOnce) {
    GridTestHost host;
    host.midi.failNextConstructor("MidiInAlsa::initialize: error creating ALSA sequencer client object.");
    std::unique_ptr<LaunchpadControl> grid;
    ASSERT_NO_THROW(grid = makeLaunchpadModel("Launchpad X", &host));
    EXPECT_EQ(host.takeMissing(), (std::vector<std::string>{"MidiInAlsa::initialize: error creating ALSA sequencer client object."}));
    EXPECT_FALSE(grid->hasPortObjects());
    grid->selectGridOutPort(0, "x");
    grid->selectMidiOutPort(0, "x");
    grid->recheckPorts();
    host.tick += 1500;
    grid->recheckPorts();
    std::vector<std::string> names;
    grid->portNames(names, true);
    EXPECT_TRUE(names.empty());
    grid->portNames(names, false);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(host.takeAlerts().empty());
    EXPECT_TRUE(host.takeMissing().empty());
    grid.reset();
    GridSender::waitForLast();
}

TEST(GridPorts, TheSystemsOwnMidiGivesPortsOrSaysItIsMissing) {
    // RtMidi on ALSA: without a sequencer (as in CI) told once, never an alert or an exception.
    struct RealHost : GridTestHost {
        std::unique_ptr<sorvane::midi::MidiInPort> makeGridInPort() override { return LaunchpadHost::makeGridInPort(); }
        std::unique_ptr<sorvane::midi::MidiOutPort> makeGridOutPort() override { return LaunchpadHost::makeGridOutPort(); }
    } host;
    std::unique_ptr<LaunchpadControl> grid;
    ASSERT_NO_THROW(grid = makeLaunchpadModel("Launchpad Mk2", &host));
    const auto missing = host.takeMissing();
    EXPECT_LE(missing.size(), 1u);
    EXPECT_EQ(grid->hasPortObjects(), missing.empty());
    EXPECT_TRUE(host.takeAlerts().empty());
    grid.reset();
    GridSender::waitForLast();
}

TEST(GridPorts, AReplacedControllerLeavesBeforeTheNextEnters) {
    GridTestHost host;
    host.midi.setPorts(false, {"LP"});
    host.midi.setPorts(true, {"LP"});
    auto old = makeLaunchpadModel("Launchpad X", &host);
    old->selectGridOutPort(0, "LP");
    old->selectGridInPort(0, "LP");
    EXPECT_TRUE(old->flushGridOutput());
    host.takeLog();
    // As the setup entry does: the new model first, then the old one goes.
    auto next = makeLaunchpadModel("Launchpad Pro", &host);
    old.reset();
    next->selectGridOutPort(0, "LP");
    EXPECT_TRUE(next->flushGridOutput());
    const auto l = host.takeLog();
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[1], "wait 100");
    EXPECT_EQ(l[2], "LP: F0 00 20 29 02 0C 0E 00 F7");
    EXPECT_EQ(l[3], "LP: F0 00 20 29 02 0C 10 00 F7");
    EXPECT_EQ(l[4], "LP: F0 00 20 29 02 10 2D 01 F7");
    // The input of the old controller is closed: a device note reaches nobody.
    EXPECT_FALSE(host.midi.inject("LP", {0x90, 11, 100}));
    next.reset();
    GridSender::waitForLast();
    EXPECT_EQ(host.midi.violations(), 0);
}

// The sender sends a controller's leave sequence, waits and closes its ports
// on its own thread, after the controller has gone; here the host and its
// MIDI system go first too, and nothing the sender reaches has been freed.
TEST(GridPorts, ASenderOutlivesItsHostAndItsMidiSystem) {
    // The sender before holds the controller's back until the host has gone.
    std::shared_ptr<GridSender> before = GridSender::start(nullptr);
    auto host = std::make_unique<GridTestHost>();
    host->midi.setPorts(false, {"LP"});
    host->midi.setPorts(true, {"LP"});
    auto grid = makeLaunchpadModel("Launchpad Pro", host.get());
    grid->selectGridOutPort(0, "LP");
    grid->selectGridInPort(0, "LP");
    grid->clearAllLeds();
    grid.reset();
    host.reset();
    before->finish({});
    EXPECT_TRUE(GridSender::waitForLast());
}
