// Grid events (kind 42) and grid setup (kind 43) applied through the edit log,
// against the grid double.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/grid/LaunchpadModels.h"
#include "tuning-source/model/Scale.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace zirade;
using namespace enginetest;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Bytes>;

// Records what the entries send and feed; the test says which keys sound.
class GridPlug : public Plug {
public:
    // The constructor body runs after recordMutex, the logs and sounding are built, so the worker
    // can't call an override before the members it uses exist.
    GridPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    // The engine stops here, while the members below are still alive; once this body ends they are
    // destroyed, and a running worker would be using them.
    ~GridPlug() override { stopEngine(); }
    // Runs when an entry sends to the grid output. The inner block drops recordMutex before the
    // base class is called, so the base never runs under the lock that take() needs.
    void sendGridMessage(const Bytes& message) override {
        {
            std::lock_guard<std::mutex> lock(recordMutex);
            sentLog.push_back(message);
        }
        Plug::sendGridMessage(message);
    }
    void feedGridMessage(const Bytes& message) override {
        {
            std::lock_guard<std::mutex> lock(recordMutex);
            fedLog.push_back(message);
        }
        Plug::feedGridMessage(message);
    }
    // Reads sounding without the mutex. A test therefore changes the set between events, after the
    // previous entry was applied, and not while one is pending.
    bool isKeySounding(int key) const override { return sounding.count(key) != 0; }
    // Hands out both logs, sent first and fed second, and leaves them empty. Each call thus
    // returns what came since the one before, and calling it just to drop the result marks a fresh
    // start.
    std::pair<Messages, Messages> take() {
        std::lock_guard<std::mutex> lock(recordMutex);
        return {std::exchange(sentLog, {}), std::exchange(fedLog, {})};
    }
    std::set<int> sounding;

private:
    std::mutex recordMutex;
    Messages sentLog, fedLog;
};

// Drives a GridDouble through the edit log. The test thread sets the double's state, pushes one
// entry, waits until it is applied and then reads what was sent, fed or called, so the two threads
// take turns.
class GridEntriesTest : public ::testing::Test {
protected:
    // The plug takes ownership of the double and the test keeps a plain pointer to it. Attaching
    // may itself send messages or call the grid, so both records are emptied once the log has
    // settled.
    void SetUp() override {
        auto owner = std::make_unique<GridDouble>();
        grid = owner.get();
        plug.attachGridController(std::move(owner));
        settle();
        plug.take();
        grid->takeCalls();
    }
    // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test's
    // own expectations still run after a timeout.
    void settle() { ASSERT_TRUE(plug.waitForEditLog(5s)); }
    // Returns after the entry was applied or the wait ran out, so the caller can read the logs and
    // the double straight away.
    void event(int type, Bytes bytes) {
        auto e = makeControllerEDLEntry(type);
        e->bytes = std::move(bytes);
        plug.pushEntry(std::move(e));
        settle();
    }
    void setup(int type, int index, const std::string& name) {
        plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(type, index, name));
        settle();
    }
    GridPlug plug;
    // Not owned: it is valid as long as the plug holds the double attached in SetUp.
    GridDouble* grid = nullptr;
};

// Each case is one press or release with its own grid state. The sent and fed lists are compared
// apart because they differ: a release of a held note is sent but not fed, and a release of a
// sounding key is fed but not sent.
TEST_F(GridEntriesTest, PadPressesAndReleases) {
    struct Case {
        const char* what;
        std::vector<int> offsets;
        bool selectedSets;
        // The keys isKeySounding() reports. Without selected sets such a key gets an extra release
        // in the feed; with them the press itself turns into a release.
        std::set<int> sounding;
        // Notes the double reports as held. With 124 held, pad note 120 and offset 4 meet it, so a
        // release of 124 goes out before its new start.
        std::set<int> held;
        Bytes message;
        Messages sent;
        Messages fed;
    };
    // An offset is added to the pad's note, and results outside 0 to 127 are dropped: 120 + 7 =
    // 127 plays, 120 + 12 = 132 does not, and 5 - 12 = -7 does not. A note-on with velocity 0
    // comes out as a note-off on the same channel, 0x92 becoming 0x82.
    const Case cases[] = {
        {"offsets 7 and 12 at pad note 120: 132 is dropped", {7, 12}, false, {}, {}, {0x90, 11, 100},
         {{0x90, 120, 100}, {0x90, 127, 100}}, {{0x90, 120, 100}, {0x90, 127, 100}}},
        {"a release of the same pad", {7, 12}, false, {}, {}, {0x80, 11, 0},
         {{0x80, 120, 0}, {0x80, 127, 0}}, {{0x80, 120, 0}, {0x80, 127, 0}}},
        {"a release on channel 3 keeps its channel", {}, false, {}, {}, {0x92, 11, 0}, {{0x82, 120, 0}}, {{0x82, 120, 0}}},
        {"an offset below note 0 is dropped", {-12, 2}, false, {}, {}, {0x90, 12, 90},
         {{0x90, 5, 90}, {0x90, 7, 90}}, {{0x90, 5, 90}, {0x90, 7, 90}}},
        {"a held offset note is released first", {4}, false, {}, {124}, {0x90, 11, 100},
         {{0x90, 120, 100}, {0x80, 124, 0}, {0x90, 124, 100}}, {{0x90, 120, 100}, {0x90, 124, 100}}},
        {"a sounding key is released before it is fed again", {}, false, {120}, {}, {0x90, 11, 100},
         {{0x90, 120, 100}}, {{0x80, 120, 0}, {0x90, 120, 100}}},
        {"sets selected: pressing a sounding key releases it", {7}, true, {120}, {}, {0x90, 11, 100},
         {{0x80, 120, 100}}, {{0x80, 120, 100}}},
        {"sets selected: a press plays no offsets", {7}, true, {}, {}, {0x90, 11, 100}, {{0x90, 120, 100}}, {{0x90, 120, 100}}},
        {"sets selected: a release sends nothing", {7}, true, {}, {}, {0x80, 11, 0}, {}, {}},
        {"offset 0 and a repeated offset play their note once", {0, 7, 7}, false, {}, {}, {0x90, 11, 100},
         {{0x90, 120, 100}, {0x90, 127, 100}}, {{0x90, 120, 100}, {0x90, 127, 100}}},
        {"and its release stops each note once", {0, 7, 7}, false, {}, {}, {0x80, 11, 0},
         {{0x80, 120, 0}, {0x80, 127, 0}}, {{0x80, 120, 0}, {0x80, 127, 0}}},
        {"a pad outside the note area plays nothing", {}, false, {}, {}, {0x90, 99, 100}, {}, {}},
        {"a pad off the scale plays nothing", {}, false, {}, {}, {0x90, 13, 100}, {}, {}},
        {"a data byte above 127 ends the event", {}, false, {}, {}, {0x90, 200, 100}, {}, {}},
        {"two bytes are too few", {}, false, {}, {}, {0x90, 11}, {}, {}},
    };
    // The flag tells whether the pad's note is on the scale: pad 13 has note 61 but plays nothing.
    // Pads 99 and 200 are left out on purpose, so they have no note at all.
    grid->padNotes = {{11, {120, true}}, {12, {5, true}}, {13, {61, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The grid state is set anew for every case, so nothing carries over from the case before,
        // apart from the pad notes.
        grid->offsets = c.offsets;
        grid->selectedSets = c.selectedSets;
        grid->held = c.held;
        plug.sounding = c.sounding;
        // Releases carry velocity 0 here.
        event(c.message.size() == 3 && c.message[2] == 0 ? 2 : 1, c.message);
        // Empties both logs even when the case fails, which keeps one failure from spilling into
        // the next case.
        auto [sent, fed] = plug.take();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(fed, c.fed);
    }
}

TEST_F(GridEntriesTest, NoteSetPads) {
    {
        // The chord for set 10 is stored in slot (1, 2), which fits eight slots to a row: 1 * 8 +
        // 2 = 10. The scale reference ends with this block, before any event is pushed.
        ScaleRef active = plug.getActiveScale();
        ASSERT_TRUE(active);
        active.lock()->chordMemorySlot(1, 2) = {60, 64, 67};
    }
    grid->setPads = {{89, 10}};
    grid->setNotes = {{3, {64}}};
    // Set 3 is active and holds 64, a note the chord of pad 89 shares. The press and the release
    // below treat that note differently from 60 and 67.
    grid->activeSets = {3};
    event(1, {0x90, 89, 100});
    auto [sent, fed] = plug.take();
    // 64 is already held by set 3, so it is stopped and started again; 60 and 67 simply start. The
    // extra release is missing from the feed.
    EXPECT_EQ(sent, (Messages{{0x90, 60, 100}, {0x80, 64, 0}, {0x90, 64, 100}, {0x90, 67, 100}}));
    EXPECT_EQ(fed, (Messages{{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}}));
    EXPECT_EQ(grid->takeCalls(), (std::vector<std::string>{"pad 89 100", "light 60", "light 64", "light 67"}))
        << "the engine lights the pads of the notes it played";
    // The release skips the note another active set holds.
    event(2, {0x80, 89, 0});
    // The names from the structured binding already exist, so std::tie assigns the new pair to
    // them.
    std::tie(sent, fed) = plug.take();
    EXPECT_EQ(sent, (Messages{{0x80, 60, 0}, {0x80, 67, 0}}));
    // A release of a pad whose set is active does nothing.
    grid->activeSets.insert(10);
    event(2, {0x80, 89, 0});
    std::tie(sent, fed) = plug.take();
    EXPECT_TRUE(sent.empty());
    // Aftertouch on a note-set pad goes once to each note of the set; on a mapped pad to its note.
    event(16, {0xA0, 89, 33});
    std::tie(sent, fed) = plug.take();
    EXPECT_EQ(sent, (Messages{{0xA0, 60, 33}, {0xA0, 64, 33}, {0xA0, 67, 33}}));
    grid->padNotes = {{11, {70, true}}};
    event(16, {0xA0, 11, 20});
    // Pad 50 has neither a note nor a set, so its 0xA0 message is dropped, while the 0xB0 message
    // with the same data bytes passes unchanged. That is why three events give two messages.
    event(16, {0xA0, 50, 20});
    event(16, {0xB0, 50, 20});
    std::tie(sent, fed) = plug.take();
    EXPECT_EQ(sent, (Messages{{0xA0, 70, 20}, {0xB0, 50, 20}}));
    EXPECT_TRUE(fed.empty());
}

TEST_F(GridEntriesTest, ButtonsAndModes) {
    int mapSize = 0, tonic = 0;
    {
        ScaleRef active = plug.getActiveScale();
        ASSERT_TRUE(active);
        auto s = active.lock();
        // Taken from the scale rather than written as 12, so the expected moves hold for whatever
        // scale the plug starts with.
        mapSize = s->getMapSize();
        tonic = s->getTonicKey();
    }
    auto lowest = [](int n) { return "lowest " + std::to_string(n); };
    struct Case {
        int type;
        Bytes bytes;
        bool selectedSets;
        std::vector<std::string> calls;
    };
    // The first five rows build on one another, so their order matters. With a tonic of 60 and a
    // map of 12 keys the lowest note goes 60, 72, 60, 61, 60. With sets selected the same four
    // move buttons shift the chords instead and leave the lowest note alone.
    const Case cases[] = {
        {9, {}, false, {lowest(tonic)}},
        {5, {}, false, {lowest(tonic + mapSize)}},
        {6, {}, false, {lowest(tonic)}},
        {7, {}, false, {lowest(tonic + 1)}},
        {8, {}, false, {lowest(tonic)}},
        {5, {}, true, {"shift up " + std::to_string(mapSize)}},
        {6, {}, true, {"shift down " + std::to_string(mapSize)}},
        {7, {}, true, {"shift up 1"}},
        {8, {}, true, {"shift down 1"}},
        {3, {0x90, 61, 1}, false, {"light 61"}},
        {4, {0x80, 61, 0}, false, {"unlight 61"}},
        {3, {0x90, 61}, false, {}},
        {10, {}, false, {"select on"}},
        {11, {}, false, {"select off"}},
        {13, {}, false, {"page on"}},
        {14, {}, false, {"page off"}},
        {12, {3, 5}, false, {"intervals 3 5"}},
        {12, {3}, false, {}},
        {15, {2}, false, {"bank 2"}},
        {15, {3}, false, {}},
        {15, {}, false, {}},
        // With chords held the bank buttons cut, copy and paste them (they
        // applied and stored the held notes before the grid's own rules).
        {15, {0}, true, {"cut"}},
        {15, {1}, true, {"copy"}},
        {15, {2}, true, {"paste"}},
        {15, {3}, true, {}},
        {17, {}, false, {"load offsets"}},
        {18, {}, false, {"clear offsets"}},
        {19, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        grid->selectedSets = c.selectedSets;
        // Counted per event: one recheck is expected after every entry, also for those refused for
        // a missing byte or a bank out of range.
        const int rechecks = grid->rechecks.load();
        event(c.type, c.bytes);
        EXPECT_EQ(grid->takeCalls(), c.calls);
        EXPECT_EQ(grid->rechecks.load(), rechecks + 1);
    }
    EXPECT_EQ(grid->currentBank(), 2);
    ScaleRef active = plug.getActiveScale();
    // The intervals event reaches the scale as well as the grid. The later one with a single byte
    // must leave both stored values as they were.
    EXPECT_EQ(active.lock()->getOverlapX(), 3);
    EXPECT_EQ(active.lock()->getOverlapY(), 5);
    EXPECT_TRUE(plug.take().first.empty());
}

TEST_F(GridEntriesTest, PortSetup) {
    setup(ControllerSetupEDLEntry::kGridIn, 2, "Pads In");
    setup(ControllerSetupEDLEntry::kGridOut, 3, "Pads Out");
    setup(ControllerSetupEDLEntry::kMidiOut, 4, "Pads Midi");
    // A setup type the engine has no action for is consumed without a call to the grid, so the
    // list below has three entries for four setups.
    setup(9, 1, "nothing");
    EXPECT_EQ(grid->takeCalls(), (std::vector<std::string>{"in 2 Pads In", "out 3 Pads Out", "midiout 4 Pads Midi"}));
    // The grid's MIDI port open: pads go out through it.
    grid->outOpen = true;
    grid->padNotes = {{11, {64, true}}};
    event(1, {0x90, 11, 80});
    // Read from the double's own record, which shows the message took the grid's port.
    EXPECT_EQ(grid->sent, (Messages{{0x90, 64, 80}}));
}

TEST_F(GridEntriesTest, ModelSwapAndUnknownModel) {
    setup(ControllerSetupEDLEntry::kModel, -1, "Launchpad X");
    // Borrowed from the plug, which replaces the model further down; x is not to be used after the
    // setup for another model.
    LaunchpadControl* x = plug.launchpad();
    ASSERT_NE(x, nullptr);
    // typeid on a polymorphic object compares the exact class, so a model derived from LaunchpadX
    // would not pass.
    EXPECT_EQ(typeid(*x), typeid(LaunchpadX));
    const int tonic = plug.getActiveScale().lock()->getTonicKey();
    EXPECT_EQ(x->lowestNote(), tonic) << "the follow-up puts the grid at the tonic";
    // A mark on this very object. Pointer equality alone could also hold for a new model placed at
    // the same address, but a rebuilt one would be back at the tonic.
    x->setLowestNote(20);
    setup(ControllerSetupEDLEntry::kModel, -1, "Launchpad X");
    EXPECT_EQ(plug.launchpad(), x) << "the same model is kept";
    EXPECT_EQ(x->lowestNote(), 20);
    setup(ControllerSetupEDLEntry::kModel, -1, "Launchpad Pro");
    const LaunchpadControl* pro = plug.launchpad();
    ASSERT_NE(pro, nullptr);
    EXPECT_EQ(typeid(*pro), typeid(LaunchpadPro));
    setup(ControllerSetupEDLEntry::kModel, -1, "Launchpad 99");
    EXPECT_EQ(plug.launchpad(), nullptr);
    // With no grid attached, events are still taken off the log and send nothing.
    event(9, {});
    event(1, {0x90, 11, 100});
    EXPECT_EQ(plug.launchpad(), nullptr);
    EXPECT_TRUE(plug.take().first.empty());
}

// Real models over the in-memory MIDI system: a stored port name from an
// earlier session (other ALSA numbers) is found, the same model is kept,
// another replaces it after its leave sequence, an unknown name removes it.
TEST(GridModelSetup, ModelsComeAndGoThroughTheirPorts) {
    // Declared before the plug, so it is destroyed after it; the port factories below capture it
    // by reference.
    sorvane::test::FakeMidiSystem midi;
    // Shared with the sender's hooks: a sender may end after this test.
    struct Log {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    // The hooks hold the log by shared_ptr through their copies of record, so a late call still
    // finds the mutex and the list.
    auto log = std::make_shared<Log>();
    auto record = [log](const std::string& line) {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->lines.push_back(line);
    };
    midi.setSendObserver([record](const std::string& port, const Bytes& bytes) {
        std::string line = port + ":";
        // Room for a space, two hex digits and the terminator.
        char b[4];
        for (uint8_t v : bytes) {
            std::snprintf(b, sizeof b, " %02X", v);
            line += b;
        }
        record(line.substr(0, 40));
    });
    const std::string lp = "Launchpad X:Launchpad X LPX MIDI In 28:1";
    // The two directions list the port at different places: index 1 among the outputs, index 0
    // among the inputs. The openIndex checks below thus show that each is looked up in its own
    // list.
    midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0", lp});
    midi.setPorts(true, {lp});
    QuexGlobalPreferences::instance().setString("Grid Controller In", "Launchpad X:Launchpad X LPX MIDI In 24:1");
    QuexGlobalPreferences::instance().setString("Grid Controller Out", "Launchpad X:Launchpad X LPX MIDI In 24:1");
    QuexGlobalPreferences::instance().setString("Grid Controller MIDI Out", "HOST");
    GridPlug plug;
    GridHost::MidiSystem system;
    system.makeIn = [&] { return midi.makeInPort(); };
    system.makeOut = [&] { return midi.makeOutPort(); };
    // Records the pause instead of sleeping. It goes into the same list as the sends, so the list
    // shows where in the sequence the pause falls.
    system.wait = [record](int ms) { record("wait " + std::to_string(ms)); };
    // Must come before the first model setup, since opening a model's ports uses these factories.
    plug.gridHost().setMidiSystem(system);
    // The entry being applied doesn't mean its messages are out: a sender thread writes them. The
    // flush waits for that, so take() finds the messages of this step. After "NONE" there is no
    // model to flush.
    auto setup = [&](const std::string& name) {
        plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, name));
        ASSERT_TRUE(plug.waitForEditLog(5s));
        if (plug.launchpad()) plug.launchpad()->flushGridOutput();
    };
    auto take = [&] {
        std::lock_guard<std::mutex> lock(log->mutex);
        return std::exchange(log->lines, {});
    };
    const std::string xEnter = lp + ": F0 00 20 29 02 0C 0E 01 F7";
    setup("Launchpad X");
    ASSERT_NE(plug.launchpad(), nullptr);
    EXPECT_EQ(plug.launchpad()->openIndex(LaunchpadControl::kGridOut), 1);
    EXPECT_EQ(plug.launchpad()->openIndex(LaunchpadControl::kGridIn), 0);
    // "HOST" names no port of the MIDI system, so none is opened for the notes.
    EXPECT_EQ(plug.launchpad()->openIndex(LaunchpadControl::kMidiOut), -1);
    auto l = take();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], xEnter.substr(0, 40));
    setup("Launchpad X");
    // An empty record means the repeated setup sent no message and made no pause.
    EXPECT_TRUE(take().empty()) << "the same model is kept";
    setup("Launchpad Pro");
    l = take();
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[1], "wait 100");
    EXPECT_EQ(l[2], (lp + ": F0 00 20 29 02 0C 0E 00 F7").substr(0, 40));
    EXPECT_EQ(l[3], (lp + ": F0 00 20 29 02 0C 10 00 F7").substr(0, 40));
    EXPECT_EQ(l[4], (lp + ": F0 00 20 29 02 10 2D 01 F7").substr(0, 40));
    setup("NONE");
    EXPECT_EQ(plug.launchpad(), nullptr);
    // No model is left to flush, so the end of the sender is what completes the record. The
    // violations are counted after it too.
    EXPECT_TRUE(GridSender::waitForLast());
    l = take();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l.back(), (lp + ": F0 00 20 29 02 10 2D 01 F7").substr(0, 40));
    EXPECT_EQ(midi.violations(), 0);
    // The preferences are shared by the whole process, so they are put back for later tests. Index
    // 16 is the first letter after "Grid Controller ": I, O or M, and the M entry gets "HOST".
    for (const char* k : {"Grid Controller In", "Grid Controller Out", "Grid Controller MIDI Out"})
        QuexGlobalPreferences::instance().setString(k, k[16] == 'M' ? "HOST" : "NONE");
}

TEST(LaunchpadModels, NamesChooseModels) {
    struct Case {
        const char* name;
        const std::type_info* type;
    };
    const Case cases[] = {
        {"Launchpad Mk1", &typeid(Launchpad)},        {"Launchpad Mini", &typeid(Launchpad)},
        {"Launchpad Mk2", &typeid(LaunchpadMk2)},     {"Launchpad Pro", &typeid(LaunchpadPro)},
        {"Launchpad X", &typeid(LaunchpadX)},         {"Launchpad Pro Mk3", &typeid(LaunchpadProMk3)},
        {"Launchpad Mini Mk3", &typeid(LaunchpadMiniMk3)}, {"launchpad x", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The models are made without a host here; choosing one by name needs none. The match is
        // case-sensitive, as the lower-case row shows.
        auto grid = makeLaunchpadModel(c.name, nullptr);
        if (!c.type) {
            EXPECT_EQ(grid, nullptr);
            continue;
        }
        ASSERT_NE(grid, nullptr);
        // typeid gives the dynamic class for a reference to a polymorphic object, and the
        // reference keeps the smart pointer's operator out of the operand.
        const LaunchpadControl& made = *grid;
        EXPECT_EQ(typeid(made), *c.type);
        EXPECT_TRUE(isLaunchpadModel(grid.get(), c.name));
    }
    // A derived model is not its base.
    LaunchpadMiniMk3 mini(nullptr);
    // A dynamic_cast would say yes here, so the check has to compare exact classes.
    EXPECT_FALSE(isLaunchpadModel(&mini, "Launchpad X"));
    // A lowest note out of range is ignored, not clamped (it was clamped before
    // the grid's own rules); intervals are clamped; bank 3 is refused.
    mini.setLowestNote(-100);
    // 60 is where a new model starts, so the refused -100 left it untouched. -63 is accepted next,
    // and the refused 300 leaves that in place.
    EXPECT_EQ(mini.lowestNote(), 60);
    mini.setLowestNote(-63);
    EXPECT_EQ(mini.lowestNote(), -63);
    mini.setLowestNote(300);
    EXPECT_EQ(mini.lowestNote(), -63);
    mini.setPadIntervals(0, 12);
    // Clamped to 1 through 8: 0 becomes 1 and 12 becomes 8.
    EXPECT_EQ(mini.padIntervalAcross(), 1);
    EXPECT_EQ(mini.padIntervalUp(), 8);
    mini.selectBank(3, false);
    EXPECT_EQ(mini.currentBank(), 0);
    mini.selectBank(2, false);
    EXPECT_EQ(mini.currentBank(), 2);
}

} // namespace

namespace {

// Grid events applied by the engine to a Launchpad X without ports: what the
// pads send, given the layout, the chords and the offsets the grid keeps.
TEST(GridApplication, ARealModelPlaysLatchesAndKeepsChordKeys) {
    sorvane::test::FakeMidiSystem midi;
    GridPlug plug;
    GridHost::MidiSystem system;
    system.makeIn = [&] { return midi.makeInPort(); };
    system.makeOut = [&] { return midi.makeOutPort(); };
    plug.gridHost().setMidiSystem(system);
    plug.attachGridController(makeLaunchpadModel("Launchpad X", plug.launchpadHost()));
    LaunchpadControl* grid = plug.launchpad();
    ASSERT_NE(grid, nullptr);
    auto event = [&](int type, Bytes bytes = {}) {
        auto e = makeControllerEDLEntry(type);
        e->bytes = std::move(bytes);
        plug.pushEntry(std::move(e));
        ASSERT_TRUE(plug.waitForEditLog(5s));
    };
    // Keeps the note starts from the sent log and drops everything else taken with it, such as
    // releases. The range-for keeps the whole temporary pair alive while it reads first.
    auto noteOns = [&] {
        Messages on;
        for (const Bytes& m : plug.take().first)
            if ((m[0] & 0xF0) == 0x90) on.push_back(m);
        return on;
    };
    auto sent = [&] { return plug.take().first; };
    int tonic = 0;
    {
        ScaleRef active = plug.getActiveScale();
        ASSERT_TRUE(active);
        // The climb below counts in steps of 12, so the map must have that size.
        ASSERT_EQ(active.lock()->getMapSize(), 12);
        tonic = active.lock()->getTonicKey();
        // The slot starts empty, so the chord checked later holds just the key the test adds.
        active.lock()->chordMemorySlot(0, 0).clear();
    }
    event(9);
    // Climbs by octaves as far as 120: from a tonic of 60 that is five events, from 69 four,
    // ending at 117.
    for (int up = tonic; up + 12 <= 120; up += 12) event(5);
    ASSERT_EQ(grid->lowestNote() % 12, tonic % 12);
    const int base = grid->lowestNote();
    // From 116 up, offset 12 always falls past 127 (116 + 12 = 128), while offset 127 - base lands
    // exactly on it.
    ASSERT_GE(base, 116);
    plug.take();

    // Offsets past 127 are never played.
    grid->setNoteOffsets({127 - base, 12});
    event(1, {0x90, 11, 100});
    // With a base of 120 the offsets are 7 and 12: 127 plays and 132 is dropped. The release below
    // must match, with no stop for the dropped note.
    EXPECT_EQ(noteOns(), (Messages{{0x90, static_cast<uint8_t>(base), 100}, {0x90, 127, 100}}));
    event(2, {0x80, 11, 0});
    EXPECT_EQ(sent(), (Messages{{0x80, static_cast<uint8_t>(base), 0}, {0x80, 127, 0}}));
    // Cleared so that the pads below play a single note each.
    grid->setNoteOffsets({});

    // A side button held: a pad toggles its key into the chord and latches it; its release sends nothing.
    event(1, {0x90, 19, 127});
    plug.take();
    event(1, {0x90, 12, 90});
    EXPECT_EQ(sent(), (Messages{{0x90, static_cast<uint8_t>(base + 1), 90}}));
    event(2, {0x80, 12, 0});
    EXPECT_TRUE(sent().empty());
    {
        ScaleRef active = plug.getActiveScale();
        // Holding pad 19 edits slot (0, 0), and the key stays stored after its pad is released.
        EXPECT_EQ(active.lock()->chordMemorySlot(0, 0), std::vector<uint8_t>{static_cast<uint8_t>(base + 1)});
    }
    // Pressed again while the engine reports the key sounding: the press releases it.
    plug.sounding = {base + 1};
    event(1, {0x90, 12, 90});
    // The press comes out as a note-off that keeps the press velocity, 90.
    EXPECT_EQ(sent(), (Messages{{0x80, static_cast<uint8_t>(base + 1), 90}}));
    plug.sounding.clear();
    event(2, {0x80, 19, 0});
    plug.take();

    // On the chord page a held chord pad keeps its key when a pad playing it is released.
    {
        ScaleRef active = plug.getActiveScale();
        // Written directly, so the chord page starts from a known chord whatever the second press
        // left in the slot.
        active.lock()->chordMemorySlot(0, 0) = {static_cast<uint8_t>(base + 1)};
    }
    event(13);
    ASSERT_TRUE(grid->isNoteSetPage());
    // The lowest note stays while the playing pads move up three rows: pad 42 now plays base + 1,
    // as pad 12 did before.
    ASSERT_EQ(grid->lowestNote(), base) << "three rows up would leave the keys";
    event(1, {0x90, 11, 80});  // the chord pad of slot 0
    EXPECT_EQ(noteOns(), (Messages{{0x90, static_cast<uint8_t>(base + 1), 80}}));
    event(1, {0x90, 42, 70});  // row 3, column 1: the same key
    // Drops what the second press sent, so the next check sees the release alone.
    plug.take();
    event(2, {0x80, 42, 0});
    EXPECT_TRUE(sent().empty()) << "the held chord keeps the key sounding";
    event(2, {0x80, 11, 0});
    // The last pad holding the key is up, so now its stop goes out, and once.
    EXPECT_EQ(sent(), (Messages{{0x80, static_cast<uint8_t>(base + 1), 0}}));
    // Removing the model and waiting for its sender keeps that thread from reaching the fake ports
    // after midi is gone.
    plug.attachGridController(nullptr);
    GridSender::waitForLast();
}

} // namespace
