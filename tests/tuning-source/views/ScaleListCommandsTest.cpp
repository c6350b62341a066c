// The scale list's commands against a headless processing object: the
// pending entry and its hand-over, what each menu choice posts or pushes,
// and drops, applied by the engine and checked on its list.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Libraries/Utils/Alerts.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/ScaleFolderMenu.h"
#include "tuning-source/views/ScaleListCommands.h"
#include "tuning-source/views/ScaleListMenuPlan.h"

using namespace zirade;
using namespace zirade::views;
using namespace std::chrono_literals;

namespace {

// Stands in for the editor: records tags and pushed entries; tag 531 takes
// the pending entry and hands it to the engine, as the editor does.
class RecordingPort : public ScaleListPort {
public:
    // The listener is null because both outgoing calls are overridden below, so nothing this port
    // is told reaches a control.
    explicit RecordingPort(Plug* plug) : ScaleListPort(plug, nullptr) {}
    void tellEditor(long tag, float value) override {
        tags.push_back({tag, value});
        if (tag == kScaleListEDLTag && commands) {
            // Taking the entry here empties the pending lists, just as the editor's hand-over
            // would. With commands left null the tag is still recorded but the entry stays pending
            // for the test to take.
            auto e = commands->takePendingEntry();
            // The fields are copied out before the move below, which leaves e empty. An entry that
            // isn't applied is destroyed at the end of this block, so these copies are what
            // remains of it.
            sent.push_back(e->describeText());
            lastAction = e->action;
            lastPositions = e->positions;
            lastSources = e->sources;
            for (const ScaleRef& s : e->scales) lastNames.push_back(s ? s.lock()->getName() : "");
            if (applies) engine()->edits().pushEntry(std::move(e));
        }
    }
    // Pushed entries are kept and not applied, so pointers a test casts out of pushed stay valid
    // until it clears the vector.
    void push(EDLEntryPtr entry) override { pushed.push_back(std::move(entry)); }

    ScaleListCommands* commands = nullptr;
    // When false, an entry is recorded and dropped, so a test can look at what was sent while the
    // scale list stays as it was.
    bool applies = true;
    std::vector<std::pair<long, float>> tags;
    std::vector<std::string> sent;
    int lastAction = -1;
    std::vector<int32_t> lastPositions;
    std::vector<std::string> lastSources;
    std::vector<std::string> lastNames;
    std::vector<EDLEntryPtr> pushed;
};

// One Plug serves a whole suite, so scales left by one test are still there for the next. SetUp
// therefore brings the list back to five scales, s0 to s4, and the tests' row numbers rely on
// that.
class CommandsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        // Edits still queued by the previous test must land first, or resize would count scales
        // that are about to change.
        ASSERT_TRUE(plug->waitForEditLog(5s));
        resize(5);
        port.commands = &commands;
        Alerts::instance().setPresenter([](const std::string&, const std::string&) {});
        Alerts::instance().showPending();
    }
    // Exactly n scales, named s0 .. s(n-1).
    void resize(int n) {
        // Appends one default scale per round. The wait inside the loop is needed because
        // getNumScales is read again for the next index and for the loop test; an edit still
        // queued would give a stale count.
        while (plug->getNumScales() < n) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            insert->index = plug->getNumScales();
            plug->pushEntry(std::move(insert));
            ASSERT_TRUE(plug->waitForEditLog(5s));
        }
        if (plug->getNumScales() > n) {
            auto remove = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
            // One entry removes the whole tail: with seven scales and n = 5 the positions are 5
            // and 6.
            for (int i = n; i < plug->getNumScales(); ++i) remove->positions.push_back(i);
            plug->pushEntry(std::move(remove));
            ASSERT_TRUE(plug->waitForEditLog(5s));
        }
        ASSERT_EQ(plug->getNumScales(), n);
        // Renaming is needed even when the count already fits, since an earlier test may have
        // reordered the scales or left copies among them.
        for (int i = 0; i < n; ++i) plug->getScale(i).lock()->setName(("s" + std::to_string(i)).c_str());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < plug->getNumScales(); ++i) out.push_back(plug->getScale(i)->getName());
        return out;
    }
    void settle() { ASSERT_TRUE(plug->waitForEditLog(5s)); }

    static Plug* plug;
    // The port must be declared before commands, which is constructed from it. The link back from
    // the port is therefore made in SetUp.
    RecordingPort port{plug};
    ScaleListCommands commands{port};
};
Plug* CommandsFixture::plug = nullptr;

// The empty subclasses make separate gtest suites. SetUpTestSuite and TearDownTestSuite run for
// each one, so each group works on a Plug of its own.
class ScaleListPending : public CommandsFixture {};
class ScaleListMenus : public CommandsFixture {};
class ScaleListInsert : public CommandsFixture {};
class ScaleListDnd : public CommandsFixture {};

// ---- the pending entry ----

TEST_F(ScaleListPending, PendingEntryIsHandedOverOnce) {
    port.commands = nullptr; // keep it pending
    commands.postSelect(3);
    ASSERT_EQ(port.tags.size(), 1u);
    EXPECT_EQ(port.tags[0].first, kScaleListEDLTag);
    auto first = commands.takePendingEntry();
    EXPECT_EQ(first->kind, EDLKind::kScaleList);
    EXPECT_EQ(first->action, ScaleListEDLEntry::kSelect);
    EXPECT_EQ(first->positions, (std::vector<int32_t>{3}));
    // A second take still yields an entry, but its lists were moved out by the first, so the same
    // rows can't be sent twice.
    auto second = commands.takePendingEntry();
    EXPECT_EQ(second->action, ScaleListEDLEntry::kSelect); // plain fields keep their values
    EXPECT_TRUE(second->positions.empty());
    EXPECT_TRUE(second->sources.empty());
    EXPECT_TRUE(second->scales.empty());
}

// The morph cell's gesture through the real port: begin, value, end on tag 3.
struct GestureListener : VSTGUI::CControlListener {
    // Call and tag go into one string, so a single comparison of the vector checks order, tag and
    // number of calls together.
    void controlBeginEdit(VSTGUI::CControl* c) override { calls.push_back("begin " + std::to_string(c->getTag())); }
    void valueChanged(VSTGUI::CControl* c) override {
        calls.push_back("value " + std::to_string(c->getTag()));
        value = c->getValue();
    }
    void controlEndEdit(VSTGUI::CControl* c) override { calls.push_back("end " + std::to_string(c->getTag())); }
    std::vector<std::string> calls;
    float value = -1;
};

TEST_F(ScaleListPending, MorphCellSendsOneGesture) {
    GestureListener editor;
    // A plain ScaleListPort with a listener replaces the fixture's recording port here, so the
    // real gesture code runs.
    ScaleListPort real(plug, &editor);
    ScaleListCommands c(real);
    c.setMorph(4);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 3", "value 3", "end 3"}));
    // The control carries the normalised value, not the plain 4 given to setMorph; 3 is both the
    // tag and the parameter index.
    EXPECT_FLOAT_EQ(editor.value, plug->plainToNormalised(3, 4.0f));
}

// ---- list menu, type menu, mapping presets ----

TEST_F(ScaleListMenus, DeleteKeepsRowZero) {
    // The inner deleteRows is the free rule, the outer one the command. With all five rows
    // selected the rule returns 1 to 4, so one scale survives.
    commands.deleteRows(deleteRows(2, {0, 1, 2, 3, 4}, 5));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"s0"}));
    EXPECT_EQ(port.lastAction, ScaleListEDLEntry::kRemove);
}

TEST_F(ScaleListMenus, TypeMenuPostsByTheScalesType) {
    ASSERT_FALSE(plug->getScale(1)->hasScaleCache()); // a free scale
    commands.chooseType(1, 0);                        // "Free" for a free scale
    commands.chooseType(1, 1);                        // the separator
    EXPECT_TRUE(port.pushed.empty());
    // Menu values 0 and 1 are "Free" and the separator, so generators start at 2 and value 3 means
    // generator 1.
    commands.chooseType(1, 3); // generator 1
    // The adjusters entry has to come first and on its own; entering the creator and selecting the
    // generator then travel together in one group, in that order.
    ASSERT_EQ(port.pushed.size(), 2u);
    EXPECT_EQ(port.pushed[0]->kind, EDLKind::kApplyAdjusters);
    auto* group = dynamic_cast<EDLGroupEntry*>(port.pushed[1].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 2u);
    auto* enter = dynamic_cast<ScaleCreatorEDLEntry*>(group->entries[0].get());
    auto* select = dynamic_cast<ScaleCreatorEDLEntry*>(group->entries[1].get());
    ASSERT_TRUE(enter && select);
    EXPECT_EQ(enter->action, ScaleCreatorEDLEntry::kEnterScaleCreator);
    EXPECT_EQ(select->action, ScaleCreatorEDLEntry::kCreatorSelect);
    EXPECT_EQ(select->index, 1);
    // Row 9 lies beyond the five scales, so nothing is added to the two entries already pushed.
    commands.chooseType(9, 3); // no such scale
    EXPECT_EQ(port.pushed.size(), 2u);
}

TEST_F(ScaleListMenus, MappingPresetsForEachSelectedScale) {
    using namespace scalelisttags;
    // The menu value counts from zero, so value 2 asks for three octaves. Tag offset 3 in the
    // white-key menu becomes preset 608, and the group holds one entry for each selected scale, in
    // selection order.
    commands.applyPreset(kMapWhite + 3, 2, {1, 3});
    ASSERT_EQ(port.pushed.size(), 1u);
    auto* group = dynamic_cast<EDLGroupEntry*>(port.pushed[0].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto* e = dynamic_cast<KeyboardMenuEDLEntry*>(group->entries[i].get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->action, KeyboardMenuEDLEntry::kPresetMap);
        EXPECT_EQ(e->presetTag, 608);
        EXPECT_EQ(e->octaves, 3);
        EXPECT_EQ(e->mapSize, -1);
        EXPECT_EQ(e->scale, i == 0 ? 1 : 3);
    }
    port.pushed.clear();
    // Value 0 of the chromatic menu is the continuous mapping: the map size is the scale's own
    // number of steps, and octaves is -1 because it doesn't apply.
    commands.applyPreset(kMapChromatic, 0, {2});
    ASSERT_EQ(port.pushed.size(), 1u);
    auto* e = dynamic_cast<KeyboardMenuEDLEntry*>(static_cast<EDLGroupEntry&>(*port.pushed[0]).entries[0].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->presetTag, 601);
    EXPECT_EQ(e->mapSize, plug->getScale(2)->getSize());
    EXPECT_EQ(e->octaves, -1);
}

TEST_F(ScaleListMenus, KbmFilesApplyToEveryRowOrNone) {
    const std::string fixtures = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/model/files/fixtures/";
    ASSERT_TRUE(commands.applyKbmFile(fixtures + "whitekeys.kbm", {0, 2}));
    ASSERT_EQ(port.pushed.size(), 1u);
    auto& group = static_cast<EDLGroupEntry&>(*port.pushed[0]);
    ASSERT_EQ(group.entries.size(), 2u);
    auto* e = dynamic_cast<KeyboardMenuEDLEntry*>(group.entries[1].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->action, KeyboardMenuEDLEntry::kKbmMap);
    EXPECT_TRUE(e->kbm);
    port.pushed.clear();
    // Alerts are compared with a count taken just before, so those raised earlier don't matter.
    const std::size_t before = Alerts::instance().count();
    // An unreadable file pushes nothing for either row and raises one alert, not one for each row.
    EXPECT_FALSE(commands.applyKbmFile(fixtures + "no-such.kbm", {0, 2}));
    EXPECT_TRUE(port.pushed.empty());
    ASSERT_EQ(Alerts::instance().count(), before + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "Error reading kbm file.");
    Alerts::instance().showPending();
}

// ---- insert choices ----

TEST_F(ScaleListInsert, CopyOfFromBelowInsertsAMarkedSavedCopy) {
    // The source is marked as modified first; otherwise the check that the copy is unmodified
    // would prove nothing.
    plug->getScale(1).lock()->setTuningModified();
    // Below row 4 of a list of five gives insertion row 5, which appends the copy at the end.
    commands.insertCopies({1}, insertionRowOf(scalelisttags::kCopyBelow, 4, 5));
    settle();
    EXPECT_EQ(port.lastAction, ScaleListEDLEntry::kInsert);
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{5}));
    ASSERT_EQ(plug->getNumScales(), 6);
    EXPECT_EQ(plug->getScale(5)->getName(), "s1 (copy)");
    EXPECT_FALSE(plug->getScale(5)->isTuningModified());
    EXPECT_EQ(plug->getScale(5)->getSavedName(), "s1");
}

TEST_F(ScaleListInsert, LoadFilesAndMenuFiles) {
    const std::string scales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";
    const std::size_t alerts = Alerts::instance().count();
    // One unknown type refuses the whole batch, so the valid b.scl isn't sent either.
    EXPECT_FALSE(commands.loadFiles({scales + "b.scl", scales + "notes.txt"}, 2));
    EXPECT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "Load error: one or more file types not recognised.");
    EXPECT_TRUE(port.sent.empty());
    Alerts::instance().showPending();
    ASSERT_TRUE(commands.loadFiles({scales + "c.SCL", scales + "b.scl"}, 2));
    settle();
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(plug->getNumScales(), 7);
    // The entry's path is the file's own: "x (scl)" is a .RoredoRuzod file.
    commands.insertFile(scales + "Extra/x (scl).RoredoRuzod", 0);
    // No settle is needed, because the port records the sources during the insertFile call itself.
    // The next SetUp waits for the edit.
    EXPECT_EQ(port.lastSources, (std::vector<std::string>{scales + "Extra/x (scl).RoredoRuzod"}));
}

TEST_F(ScaleListInsert, NewScalesAndTheLimit) {
    port.applies = false;
    commands.insertNew(2, 0);
    EXPECT_EQ(port.lastAction, ScaleListEDLEntry::kInsertDefault);
    EXPECT_EQ(commands.pendingCreator(), -1);
    // Value 4 is generator 2, after "Free" and the separator.
    commands.insertNew(5, 4);
    EXPECT_EQ(port.lastAction, ScaleListEDLEntry::kInsertDefaultCreator);
    EXPECT_EQ(commands.pendingCreator(), 2);
    // The entry has already been taken, but plain fields such as index keep their values in the
    // pending one.
    EXPECT_EQ(commands.pending().index, 5);
    EXPECT_EQ(port.sent.size(), 2u);
    commands.insertNew(5, 1); // the separator
    EXPECT_EQ(port.sent.size(), 2u);
}

// ---- drops ----

TEST_F(ScaleListDnd, MovesAndCopies) {
    // For a move, positions holds the whole new order. Position 3 is a gap in the old numbering:
    // undragged rows before it (0, 2), then the dragged 1 and 3, then 4.
    commands.moveRows({1, 3}, 3);
    settle();
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{0, 2, 1, 3, 4}));
    EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s2", "s1", "s3", "s4"}));
    // Foreign indices from another instance: the order stays a permutation.
    commands.moveRows({7, 1, 1}, 3);
    settle();
    // Row 7 is outside and the second 1 is a repeat, so just row 1 moves. The same order applied
    // again swaps s2 and s1 back.
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{0, 2, 1, 3, 4}));
    EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));
    commands.insertCopies({1, 3}, 3); // Alt
    settle();
    // For an insert, positions are the target rows: two copies starting at 3 take rows 3 and 4 and
    // push s3 and s4 down.
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s1", "s2", "s1 (copy)", "s3 (copy)", "s3", "s4"}));
}

TEST_F(ScaleListDnd, FileDropsTakeScaleFilesOnly) {
    const std::string scales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";
    EXPECT_FALSE(commands.dropFiles({{true, "/x/m.kbm"}}, 1));
    EXPECT_TRUE(port.sent.empty());
    // The .kbm file between the two scale files is skipped without leaving a gap, so the others
    // land on rows 1 and 2.
    ASSERT_TRUE(commands.dropFiles({{true, scales + "b.scl"}, {true, "/x/m.kbm"}, {true, scales + "Extra/Set.2/d.scl"}}, 1));
    settle();
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(plug->getNumScales(), 7);
}

TEST_F(ScaleListInsert, TheListHoldsAtMost128Scales) {
    const std::string scales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";
    port.applies = false;
    // resize pushes straight to the Plug, so it works although the port applies nothing.
    resize(125);
    const std::vector<std::string> five(5, scales + "b.scl");
    ASSERT_TRUE(commands.loadFiles(five, 2));
    // 128 - 125 leaves three places, so the first three of the five files are taken.
    EXPECT_EQ(port.lastPositions, (std::vector<int32_t>{2, 3, 4}));
    resize(128);
    port.sent.clear();
    commands.insertNew(3, 0);
    commands.insertCopies({1}, 3);
    EXPECT_FALSE(commands.loadFiles(five, 3));
    EXPECT_FALSE(commands.dropFiles({{true, scales + "b.scl"}}, 3));
    commands.insertFile(scales + "b.scl", 3);
    // With a full list none of the five ways to insert sends an entry.
    EXPECT_TRUE(port.sent.empty());
}

} // namespace
