// One scale's settings, revert, tuning table and keyboard map applied by the
// processing object through its edit log, from states kept as files: the
// edge cases of each kind with their undo and redo, the snap requests they
// queue, and hostile entries that must change nothing.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tools/sorvane-probe/replay/ReplaySession.h"
#include "tuning-source/editlog/StepsEDLEntry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zirade;
using namespace enginetest;

namespace {

// Base folder for the state files that load() reads. SetUp also hands it to the session as script
// folder, so a script line can name a file relative to it, such as files/whole.kbm.
const std::string kReplay = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/editlog/replay";

// A file that cannot be opened gives an empty string and no error here, so a wrong name first
// shows when loadState gets the empty text.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test starts from a new session holding twelve.json. Edits go in as script lines through
// run(), which drains before it returns, so the checks that follow see the applied state. The undo
// history and the snap log live in the session and build up across calls. A test that counts
// either one first cuts off its own setup, with markStart() for the history and takeSnapLog() for
// the snaps.
class ScaleEdits : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder goes before the session is built, so the session finds nothing an earlier
        // test left there. This order is why the session is a pointer made here and not a plain
        // member.
        std::filesystem::remove_all(productFolder());
        session = std::make_unique<ReplaySession>();
        session->setScriptFolder(kReplay);
        load("twelve.json");
    }
    // Tests call this again inside their loops to give each case the same start. The empty scale
    // list goes first because a load keeps whatever a scale's JSON leaves out, and values from the
    // previous case would otherwise survive.
    void load(const std::string& file) {
        std::string error;
        ASSERT_TRUE(session->loadState("{\"scaleList\":[]}", error)) << error;
        ASSERT_TRUE(session->loadState(readText(kReplay + "/" + file), error)) << error;
        // From here undoSize() counts only what the test itself stores, and the snap log holds
        // only what the test's own entries queue.
        session->markStart();
        session->plug().takeSnapLog();
    }
    // Runs script lines, then waits until the edit log is idle.
    void run(std::initializer_list<std::string> lines) {
        // The lines of one call are handed over back to back, with a single drain after the last.
        // A test that needs an entry settled before the next one uses two calls. A refused entry
        // still counts as a line that ran, so a failure here means that the script line itself did
        // not work. A failed ASSERT leaves only this helper, not the calling test.
        std::string error;
        for (const std::string& line : lines) ASSERT_TRUE(session->runLine(line, error)) << error << ": " << line;
        ASSERT_TRUE(session->drain());
    }
    void undo() { run({"{\"op\":\"undo\"}"}); }
    void redo() { run({"{\"op\":\"redo\"}"}); }
    // Fetch the scale anew after each edit instead of keeping the handle: undoing a revert puts
    // another object at the same index.
    ScaleRef scale(int i) { return session->plug().getScale(i); }
    // Copies the first slots of the map, so the result stays valid for comparison after later
    // edits. The count must not exceed the length of the stored mapping.
    std::vector<int> mapping(int i, int slots) {
        auto s = scale(i).lock();
        return std::vector<int>(s->getMapping().begin(), s->getMapping().begin() + slots);
    }
    // Snap requests for single steps queued without their own update.
    std::vector<int> quietSnapSteps() {
        // Taking the log also empties it, so each call reports only the requests since the last
        // take. Calling this and snapSteps() in a row would leave the second with nothing.
        std::vector<int> steps;
        for (const auto& r : session->plug().takeSnapLog())
            if (!r.postUpdate) steps.push_back(r.step);
        return steps;
    }
    // Takes all requests, with or without their own update. A step of -1 asks for every step to be
    // snapped again.
    std::vector<int> snapSteps() {
        std::vector<int> steps;
        for (const auto& r : session->plug().takeSnapLog()) steps.push_back(r.step);
        return steps;
    }

    std::unique_ptr<ReplaySession> session;
};

TEST_F(ScaleEdits, StepCountQueuesSnapsForNewStepsBeforeTheSizeChanges) {
    // Growing from 12 to 15 adds slots 12, 13 and 14, and each gets its own request. Shrinking
    // back adds no slot and so queues none of this sort.
    run({R"({"kind":12,"scale":0,"numSteps":15})"});
    EXPECT_EQ(quietSnapSteps(), (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(scale(0)->getSize(), 15);
    run({R"({"kind":12,"scale":0,"numSteps":12})"});
    EXPECT_TRUE(quietSnapSteps().empty());
    EXPECT_EQ(scale(0)->getSize(), 12);
    undo();
    EXPECT_EQ(scale(0)->getSize(), 15);
    // Drops whatever the undo queued, so that the empty log expected below speaks for the edit of
    // scale 1 alone.
    session->plug().takeSnapLog();
    // Another scale than the active one: no snap request at all.
    run({R"({"kind":12,"scale":1,"numSteps":9})"});
    EXPECT_TRUE(snapSteps().empty());
    EXPECT_EQ(scale(1)->getSize(), 9);
}

TEST_F(ScaleEdits, HostileEntriesChangeNothingStoreNothingAndQueueNoSnap) {
    // Taken once for the whole list: the state is not reloaded between lines, so each refused
    // entry must leave the very state that the first one met.
    const std::string before = session->stateText();
    // Many of these sit just past a limit of the loaded state. Scale 3 follows the last index,
    // step 12 the last of 12 steps, key 128 the last key, and slot 12 the last of a 12-slot map.
    // The removal names only the period's slot 11 and the slot -1, so nothing is left to remove
    // and no undo entry may appear.
    for (const char* line : {
             R"({"kind":12,"scale":0,"numSteps":1000000000})", R"({"kind":12,"scale":0,"numSteps":0})",
             R"({"kind":12,"scale":3,"numSteps":14})", R"({"kind":18,"scale":0,"step":-1,"num":3,"den":2})",
             R"({"kind":18,"scale":0,"step":12,"num":3,"den":2})", R"({"kind":18,"scale":0,"step":2,"num":0,"den":2})",
             R"({"kind":15,"scale":0,"freq":"nan"})", R"({"kind":15,"scale":0,"freq":0})",
             R"({"kind":15,"scale":0,"freq":"inf","update":0})", R"({"kind":17,"scale":0,"num":2,"den":"nan"})",
             R"({"kind":17,"scale":0,"num":-2,"den":1,"update":0})", R"({"kind":16,"scale":0,"noteNum":-3})",
             R"({"kind":23,"scale":0,"dragKey":-5,"dragSteps":[1,2]})", R"({"kind":23,"scale":0,"dragKey":128,"dragSteps":[1]})",
             R"({"kind":21,"action":"map","scale":0,"noteNum":12,"step":3})",
             R"({"kind":21,"action":"undoMap","scale":0,"noteNum":-1,"step":3})",
             R"({"kind":22,"action":"kbmMap","scale":0})", R"({"kind":22,"action":"none","scale":0})",
             R"({"kind":20,"scale":0,"action":"insertSingleLine","ratios":[[12,7,6]]})",
             R"({"kind":20,"scale":0,"action":"remove","ratios":[[11,1,1],[-1,1,1]]})",
             R"({"kind":20,"scale":0,"action":"none","ratios":[[3,1,1]]})", R"({"kind":19,"scale":-1,"action":"all"})"}) {
        // Names the entry in any failure below, since all of them share the same checks.
        SCOPED_TRACE(line);
        run({line});
        EXPECT_EQ(session->stateText(), before);
        EXPECT_EQ(session->undoSize(), 0u);
        // Counted apart from the log and not reset in this loop, so one request from any line
        // would show here and on the lines after it.
        EXPECT_EQ(session->plug().snapRequests.load(), 0);
        EXPECT_TRUE(session->editor().forwarded().empty());
    }
}

TEST_F(ScaleEdits, SettingsApplyStoreTheirInverseAndUndo) {
    struct Case {
        const char* name;
        std::string line;
        std::function<bool(Scale&)> changed;  // true after the entry, false after its undo
        // Undo entries expected after the one line. The case that changes nothing still stores
        // one.
        size_t stored;
    };
    // A size or start of -1 keeps the current value. Step 11 is the last of 12 slots and holds the
    // period, so setting it to 3/1 must show in periodNum(). Cutting to 7 steps leaves 0 to 6, so
    // slot 9, which played step 9, becomes -1. A map of 40 slots over 12 steps has no step for
    // slot 30, which is -1 too.
    const Case cases[] = {
        {"map size and start", R"({"kind":13,"scale":0,"size":7,"start":62})",
         [](Scale& s) { return s.getMapSize() == 7 && s.getTonicKey() == 62; }, 1},
        {"map -1 -1 stores the current values and changes nothing", R"({"kind":13,"scale":0,"size":-1,"start":-1})",
         [](Scale&) { return false; }, 1},
        {"reference frequency", R"({"kind":15,"scale":1,"freq":432})", [](Scale& s) { return s.getRefFreq() == 432.0; }, 1},
        {"reference key", R"({"kind":16,"scale":0,"noteNum":64})", [](Scale& s) { return s.getRefKey() == 64; }, 1},
        {"period", R"({"kind":17,"scale":0,"num":3,"den":1})", [](Scale& s) { return s.periodNum() == 3.0; }, 1},
        {"ratio", R"({"kind":18,"scale":0,"step":2,"num":5,"den":4})",
         [](Scale& s) { return s.stepNum(2) == 5.0 && s.stepDen(2) == 4.0; }, 1},
        {"ratio of the period slot", R"({"kind":18,"scale":0,"step":11,"num":3,"den":1})",
         [](Scale& s) { return s.periodNum() == 3.0; }, 1},
        {"tonic link", R"({"kind":14,"scale":2,"linked":0})", [](Scale& s) { return !s.isTonicLinked(); }, 1},
        {"fewer steps unmap the keys of the dropped ones", R"({"kind":12,"scale":0,"numSteps":7})",
         [](Scale& s) { return s.getSize() == 7 && s.getMapping()[9] == -1; }, 1},
        {"fewer steps on a scale that is not active", R"({"kind":12,"scale":1,"numSteps":3})",
         [](Scale& s) { return s.getSize() == 3; }, 1},
        {"a bigger map unmaps the slots that name no step", R"({"kind":13,"scale":0,"size":40,"start":-1})",
         [](Scale& s) { return s.getMapSize() == 40 && s.getMapping()[30] == -1; }, 1},
        {"a map of one slot", R"({"kind":13,"scale":0,"size":1,"start":-1})", [](Scale& s) { return s.getMapSize() == 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load("twelve.json");
        const std::string before = session->stateText();
        // The index is read from the text of the line, so a case must write "scale":1 or "scale":2
        // without spaces. Anything else is taken as scale 0.
        const int index = c.line.find("\"scale\":1") != std::string::npos ? 1 : c.line.find("\"scale\":2") != std::string::npos ? 2 : 0;
        run({c.line});
        EXPECT_EQ(session->undoSize(), c.stored);
        // The entry with -1 for both values has no change to look for, so its predicate is
        // skipped. The std::string makes this a comparison of text and not of pointers.
        if (c.name != std::string("map -1 -1 stores the current values and changes nothing")) {
            auto s = scale(index).lock();
            EXPECT_TRUE(c.changed(*s));
        }
        const std::string after = session->stateText();
        // An empty result means success. The second state must be the one at the top of the
        // history, which holds here because nothing has been undone yet.
        EXPECT_EQ(session->checkUndoRoundTrip(before, after), "");
    }
}

TEST_F(ScaleEdits, UndoingATonicLinkPutsBackTheReferenceKeyItMoved) {
    // Scale 0 is the active one (its tuning is published), scale 1 is not.
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        load("twelve.json");
        const std::string s = std::to_string(index);
        // Leaves an unlinked scale whose reference key differs from its tonic, so that linking has
        // a key to move. The markStart() below keeps these two entries out of the undo count.
        run({R"({"kind":14,"scale":)" + s + R"(,"linked":0})", R"({"kind":16,"scale":)" + s + R"(,"noteNum":64})"});
        ASSERT_EQ(scale(index)->getRefKey(), 64);
        ASSERT_NE(scale(index)->getTonicKey(), 64);
        session->markStart();
        const std::string before = session->stateText();
        // A copy of the table, to compare with the one published after the link and again after
        // its undo. Only index 0 uses it, since edits to scale 1 do not concern the published
        // tuning.
        const KeyTable published = session->plug().tuning().publishedTable();
        run({R"({"kind":14,"scale":)" + s + R"(,"linked":1})"});
        EXPECT_EQ(scale(index)->getRefKey(), scale(index)->getTonicKey());
        EXPECT_EQ(session->undoSize(), 1u);
        if (index == 0) {
            EXPECT_NE(session->plug().tuning().publishedTable(), published);
        }
        const std::string after = session->stateText();
        undo();
        EXPECT_FALSE(scale(index)->isTonicLinked());
        EXPECT_EQ(scale(index)->getRefKey(), 64);
        if (index == 0) {
            EXPECT_EQ(session->plug().tuning().publishedTable(), published);
        }
        // Brings the link back before the round trip, which expects to start from the state after
        // the entry.
        redo();
        EXPECT_EQ(session->checkUndoRoundTrip(before, after), "");
    }
}

// The editor keeps a copy of the entry that started a drag, applies each
// value at once, and posts the copy with update 0 at the end: the copy keeps
// every field and becomes the undo image.
TEST_F(ScaleEdits, CopiesPostedAtTheEndOfADragBecomeTheUndoImage) {
    const std::string before = session->stateText();
    auto first = makeMapEDLEntryWithSourceId(0, 12, 60, 1);
    // Holds the values from before the drag, size 12 and start 60. The copy must keep the source
    // ids but is itself not undoable at first.
    MapEDLEntry mapCopy(*first);
    EXPECT_EQ(mapCopy.sourceId, first->sourceId);
    EXPECT_EQ(mapCopy.sourceSubId, first->sourceSubId);
    EXPECT_EQ(mapCopy.undoable, 0);
    auto key = makeRefKeyEDLEntry(0, 60, 1);
    RefKeyEDLEntry keyCopy(*key);
    EXPECT_EQ(keyCopy.kind, EDLKind::kRefKey);
    EXPECT_EQ(keyCopy.noteNum, 60);
    // Entries run with "now" take effect at once and store nothing: the map size is already 9
    // while the undo stack is still empty.
    run({R"({"op":"now","entry":{"kind":13,"scale":0,"size":9,"start":61}})",
         R"({"op":"now","entry":{"kind":16,"scale":0,"noteNum":64}})"});
    EXPECT_EQ(scale(0)->getMapSize(), 9);
    EXPECT_EQ(session->undoSize(), 0u);
    auto mapEnd = std::make_unique<MapEDLEntry>(mapCopy);
    // With update 0 the entry is only recorded. The old size of 12 goes onto the undo stack while
    // the scale keeps the dragged size of 9, as the checks after the drain show.
    mapEnd->update = 0;
    auto keyEnd = std::make_unique<RefKeyEDLEntry>(keyCopy);
    keyEnd->update = 0;
    // The queue takes ownership of the entries, so mapEnd and keyEnd must not be used after this.
    session->plug().pushEntry(std::move(mapEnd));
    session->plug().pushEntry(std::move(keyEnd));
    ASSERT_TRUE(session->drain());
    EXPECT_EQ(session->stacksText(), "undo: 13 16\nredo: \n");
    EXPECT_EQ(scale(0)->getMapSize(), 9);
    // The reference key was pushed last and is undone first, then the map. Both put back the
    // values from before the drag.
    undo();
    undo();
    EXPECT_EQ(session->stateText(), before);
}

TEST_F(ScaleEdits, ReferenceKeyOnAnUnmappedKeyIsIgnoredUnlessRecordOnly) {
    run({R"({"kind":13,"scale":0,"size":14})"});  // slots 12 and 13 unmapped
    session->markStart();
    const int refKey = scale(0)->getRefKey();
    // The map starts at key 60, so key 73 is slot 13, one of the two without a step. A normal
    // entry is then dropped whole: nothing is stored and nothing is forwarded.
    run({R"({"kind":16,"scale":0,"noteNum":73})"});
    EXPECT_EQ(session->undoSize(), 0u);
    EXPECT_TRUE(session->editor().forwarded().empty());
    // The same key with update 0 is stored, since recording an old value does not need the key to
    // be mapped. The scale's own reference key stays as it was.
    run({R"({"kind":16,"scale":0,"noteNum":73,"update":0})"});
    EXPECT_EQ(session->undoSize(), 1u);
    EXPECT_EQ(scale(0)->getRefKey(), refKey);
}

TEST_F(ScaleEdits, RatioOfTheLastSlotOfAGeneratorScaleResnapsEveryStep) {
    // Gives scale 0 a scale cache, which marks it as a generated scale for the checks below.
    run({R"({"kind":44,"scale":0,"action":"enterScaleCreator"})"});
    ASSERT_TRUE(scale(0)->hasScaleCache());
    const int last = scale(0)->getSize() - 1;
    session->plug().takeSnapLog();
    run({R"({"kind":18,"scale":0,"step":)" + std::to_string(last) + R"(,"num":3,"den":1})"});
    // One request with step -1 stands for the whole scale, because the last slot is the period.
    // Any other slot, such as 1 below, asks only for itself.
    EXPECT_EQ(snapSteps(), (std::vector<int>{-1}));
    run({R"({"kind":18,"scale":0,"step":1,"num":9,"den":8})"});
    EXPECT_EQ(snapSteps(), (std::vector<int>{1}));
    // A hand-made scale: only that slot, the period's too.
    run({R"({"kind":9,"scale":1,"whichScale":0})"});
    ASSERT_EQ(session->plug().getActiveScaleIndex(), 1);
    ASSERT_FALSE(scale(1)->hasScaleCache());
    session->plug().takeSnapLog();
    run({R"({"kind":18,"scale":1,"step":6,"num":5,"den":2})"});
    EXPECT_EQ(snapSteps(), (std::vector<int>{6}));
}

TEST_F(ScaleEdits, RevertAndItsUndoRestoreTheWholeScale) {
    // The table action takes back the ratios, mapping takes back the map, all does both and none
    // does neither. Even none is stored as an undoable entry, so all four go through the same undo
    // and redo checks.
    for (const char* action : {"table", "mapping", "all", "none"}) {
        SCOPED_TRACE(action);
        load("twelve.json");
        // The edits touch both halves of the scale, so each action has something to revert and
        // something it must leave alone.
        run({R"({"kind":18,"scale":0,"step":2,"num":5,"den":4})", R"({"kind":13,"scale":0,"size":9,"start":61})",
             R"({"kind":15,"scale":0,"freq":300})"});
        session->markStart();
        const std::string edited = session->stateText();
        // Kept only to compare addresses. It must not be dereferenced, as the scale it points to
        // leaves the list on undo.
        Scale* const before = scale(0).get();
        run({std::string(R"({"kind":19,"scale":0,"action":")") + action + "\"}"});
        const std::string reverted = session->stateText();
        const std::string a = action;
        {
            auto s = scale(0).lock();
            // Each value is still the edited one exactly when the action left that half alone: 5/4
            // at step 2 for the ratios, 9 slots for the map. The block lets go of the scale before
            // undo() replaces it.
            EXPECT_EQ(s->stepNum(2) == 5.0, a == "mapping" || a == "none");
            EXPECT_EQ(s->getMapSize() == 9, a == "table" || a == "none");
        }
        undo();
        // The copy takes the reverted scale's place; the reverted one leaves the list.
        EXPECT_NE(scale(0).get(), before);
        EXPECT_EQ(session->stateText(), edited);
        {
            auto s = scale(0).lock();
            // Undo marks what the revert threw away as changed.
            EXPECT_EQ(s->isTuningModified(), a == "table" || a == "all");
            EXPECT_EQ(s->isMappingModified(), a == "mapping" || a == "all");
        }
        redo();
        EXPECT_EQ(session->stateText(), reverted);
        // A second undo works on the entry that the redo put back, not on the one first stored,
        // and must reach the same state.
        undo();
        EXPECT_EQ(session->stateText(), edited);
    }
}

TEST_F(ScaleEdits, TuningTableInsertionsAndRemovals) {
    // A 12-step scale with the period: size 13, map size 12.
    run({R"({"kind":12,"scale":0,"numSteps":13})"});
    session->markStart();
    const std::string before = session->stateText();
    const std::vector<int> map12 = mapping(0, 12);
    // Puts 7/6 into slot 3, which is step 4. The old step 4 becomes 5, and so on up to 11, which
    // becomes 12. No key plays the new step, so 4 is absent from the expected map.
    run({R"({"kind":20,"scale":0,"action":"insertSingleLine","ratios":[[3,7,6]]})"});
    EXPECT_EQ(scale(0)->getSize(), 14);
    EXPECT_EQ(scale(0)->stepNum(3), 7.0);
    // Slot s holds step s + 1: the entries above 3 name steps that moved up.
    EXPECT_EQ(mapping(0, 12), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    undo();
    EXPECT_EQ(mapping(0, 12), map12);
    EXPECT_EQ(session->stateText(), before);
    redo();
    EXPECT_EQ(scale(0)->stepNum(3), 7.0);
    undo();

    struct Removal {
        const char* name;
        std::string ratios;
        // Also gives the expected size, 13 less the number of entries here, so a slot that is
        // named twice or refused must not be counted.
        std::vector<int> removed;  // slots gone, lowest first
    };
    // Slot 12 is the period and stays even when named, while the other slot in the same entry
    // still goes. Naming 5 twice must leave 12 slots, not 11.
    const Removal removals[] = {
        {"period and 2: only 2", "[[12,1,1],[2,1,1]]", {2}},
        {"2 and 5", "[[2,1,1],[5,1,1]]", {2, 5}},
        {"a slot named twice goes once", "[[5,1,1],[5,1,1]]", {5}},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        session->markStart();
        const std::string start = session->stateText();
        // Values of the 12 slots before the period. Removing 2 and 5 must leave those of 0, 1, 3,
        // 4 and 6 to 11, in that order.
        std::vector<double> nums;
        for (int i = 0; i < 12; ++i) nums.push_back(scale(0)->stepValue(i));
        run({R"({"kind":20,"scale":0,"action":"remove","ratios":)" + r.ratios + "}"});
        EXPECT_EQ(scale(0)->getSize(), 13 - static_cast<int>(r.removed.size()));
        // The survivors keep their order.
        std::vector<double> expected;
        for (int i = 0; i < 12; ++i)
            if (std::find(r.removed.begin(), r.removed.end(), i) == r.removed.end()) expected.push_back(nums[static_cast<size_t>(i)]);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(scale(0)->stepValue(static_cast<int>(i)), expected[i]);
        undo();
        EXPECT_EQ(session->stateText(), start);
        redo();
        // Besides testing the redone entry, this returns the scale to 13 slots, which the next
        // case and the insertion after the loop count on.
        undo();
        EXPECT_EQ(session->stateText(), start);
    }
    session->markStart();
    const std::string now = session->stateText();
    // The last slot is 12, so 13 is one past the end and the insertion is refused.
    run({R"({"kind":20,"scale":0,"action":"insertSingleLine","ratios":[[13,7,6]]})"});
    EXPECT_EQ(session->stateText(), now);
    EXPECT_EQ(session->undoSize(), 0u);
    // A full scale refuses the insertion and stores nothing.
    run({R"({"kind":12,"scale":0,"numSteps":2048})"});
    // Set after the growth to 2048 steps, so that the empty undo stack below speaks for the two
    // insertions alone.
    session->markStart();
    const std::string full = session->stateText();
    run({R"({"kind":20,"scale":0,"action":"insertSingleTable","ratios":[[5,1,1]]})",
         R"({"kind":20,"scale":0,"action":"insertSingleLine","ratios":[[5,7,6]]})"});
    EXPECT_EQ(session->stateText(), full);
    EXPECT_EQ(session->undoSize(), 0u);
}

TEST_F(ScaleEdits, PresetMapsMoveTheTonicAndSizeTheMap) {
    struct Case {
        const char* name;
        int tonic, preset, octaves;
        int wantTonic, wantSize;
    };
    // With a 12-step scale, two octaves give 2 * 12 = 24 keys. Eleven would give 132, more than
    // the 128 keys there are, and falls back to 12, as do 0 and -1.
    const Case cases[] = {
        {"606 from black 61 moves to white 62", 61, 606, -1, 62, 12},
        {"610 from 127 becomes 126", 127, 610, -1, 126, 12},
        {"two octaves: 24 keys", 60, 601, 2, 60, 24},
        {"zero octaves: the scale's size", 60, 601, 0, 60, 12},
        {"eleven octaves: the scale's size", 60, 601, 11, 60, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load("twelve.json");
        // Sets the tonic that the preset starts from. It is applied before markStart(), so the
        // round trip covers only the preset.
        run({R"({"kind":13,"scale":0,"start":)" + std::to_string(c.tonic) + "}"});
        session->markStart();
        const std::string before = session->stateText();
        run({R"({"kind":22,"scale":0,"action":"presetMap","presetTag":)" + std::to_string(c.preset) +
             R"(,"octaves":)" + std::to_string(c.octaves) + "}"});
        EXPECT_EQ(scale(0)->getTonicKey(), c.wantTonic);
        EXPECT_EQ(scale(0)->getMapSize(), c.wantSize);
        EXPECT_EQ(session->checkUndoRoundTrip(before, session->stateText()), "");
    }
}

TEST_F(ScaleEdits, MapSlotsAndWholeMapsUndoAndRedo) {
    const std::string before = session->stateText();
    // The keyboard view unmaps slot 4 with the step it held: undo maps it again.
    run({R"({"kind":21,"action":"undoMap","scale":0,"noteNum":4,"step":4})"});
    EXPECT_EQ(scale(0)->mappedStep(4), -1);
    undo();
    EXPECT_EQ(scale(0)->mappedStep(4), 4);
    redo();
    EXPECT_EQ(scale(0)->mappedStep(4), -1);
    undo();
    EXPECT_EQ(session->stateText(), before);
    // A record-only slot edit changes nothing now and lands as a map entry with update 1.
    run({R"({"kind":21,"action":"map","scale":0,"noteNum":3,"step":7,"update":0})"});
    EXPECT_EQ(scale(0)->mappedStep(3), 3);
    EXPECT_EQ(session->stacksText(), "undo: 21\nredo: \n");
    // A record-only whole map becomes undoMap; undoing it applies its values and redo brings back the map from before.
    load("twelve.json");
    const std::string fresh = session->stateText();
    std::string map = "[";
    // Writes all 128 entries as 0, 1, 2, 0, 1, 2 and so on, although only the first three lie
    // inside a map of size 3.
    for (int k = 0; k < 128; ++k) map += (k ? "," : "") + std::to_string(k % 3);
    map += "]";
    run({R"({"kind":22,"action":"map","scale":0,"mapStart":48,"mapSize":3,"refKey":48,"refFreq":200,"mapping":)" + map +
         R"(,"update":0})"});
    EXPECT_EQ(session->stateText(), fresh);
    undo();
    EXPECT_EQ(scale(0)->getMapSize(), 3);
    EXPECT_EQ(scale(0)->getTonicKey(), 48);
    redo();
    EXPECT_EQ(session->stateText(), fresh);
    // A .kbm mapping applied and undone.
    run({R"({"kind":22,"action":"kbmMap","scale":0,"kbm":"files/whole.kbm"})"});
    EXPECT_EQ(scale(0)->getMapSize(), 6);
    EXPECT_EQ(scale(0)->getRefFreq(), 432.0);
    EXPECT_EQ(scale(0)->mappedStep(2), -1);
    undo();
    EXPECT_EQ(session->stateText(), fresh);
    redo();
    EXPECT_EQ(scale(0)->getMapSize(), 6);
}

TEST_F(ScaleEdits, DropsPlaceStepsAndUndoRestoresTheMap) {
    struct Case {
        const char* name;
        std::string line;
        int start, size;
        std::vector<std::pair<int, int>> slots;
    };
    // Key 62 is slot 2 of a map that starts at 60. With altDown the steps land on keys 62, 64 and
    // 65, and slot 3 keeps its step 3. A drop on 58 moves the start down by two, so the old slot 0
    // becomes slot 2 and the old 11 becomes 13. From 126, slots 66 and 67 are the last two keys,
    // and 68 and 69 wrap to keys 0 and 1, which takes the map to 70 slots.
    const Case cases[] = {
        {"on 62", R"({"kind":23,"scale":0,"dragKey":62,"dragSteps":[7,8,9]})", 60, 12, {{2, 7}, {3, 8}, {4, 9}}},
        {"on 62 with altDown", R"({"kind":23,"scale":0,"dragKey":62,"altDown":1,"dragSteps":[7,8,9]})", 60, 12,
         {{2, 7}, {3, 3}, {4, 8}, {5, 9}}},
        {"on 58", R"({"kind":23,"scale":0,"dragKey":58,"dragSteps":[5,6]})", 58, 14, {{0, 5}, {1, 6}, {2, 0}, {13, 11}}},
        // Slots past key 127 belong to the keys below the map start (the map wraps).
        {"near 127", R"({"kind":23,"scale":0,"dragKey":126,"dragSteps":[1,2,3,4]})", 60, 70,
         {{66, 1}, {67, 2}, {68, 3}, {69, 4}, {12, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load("twelve.json");
        const std::string before = session->stateText();
        run({c.line});
        const std::string dropped = session->stateText();
        EXPECT_EQ(scale(0)->getTonicKey(), c.start);
        EXPECT_EQ(scale(0)->getMapSize(), c.size);
        // Only the telling slots are listed. The full state is compared after undo and redo below.
        for (auto [slot, step] : c.slots) EXPECT_EQ(scale(0)->mappedStep(slot), step) << "slot " << slot;
        undo();
        EXPECT_EQ(session->stateText(), before);
        redo();
        EXPECT_EQ(session->stateText(), dropped);
    }
}

TEST_F(ScaleEdits, UndoingADropThatUnmapsTheTonicPutsBackTheTonicLink) {
    // Links the tonic explicitly, so the test does not depend on what the file says, and
    // markStart() then leaves the drop as the one entry to undo.
    run({R"({"kind":14,"scale":0,"linked":1})"});
    session->markStart();
    ASSERT_TRUE(scale(0)->isTonicLinked());
    const std::string before = session->stateText();
    // Below the map start with nothing dropped: the map grows down and its slot 0 plays nothing.
    run({R"({"kind":23,"scale":0,"dragKey":53,"dragSteps":[]})"});
    EXPECT_EQ(scale(0)->mappedStep(0), -1);
    // The link cannot outlast a tonic key without a step, so the drop changes it along with the
    // map. Undo therefore has to restore the link as well as the slots, start and size.
    EXPECT_FALSE(scale(0)->isTonicLinked());
    const std::string dropped = session->stateText();
    undo();
    EXPECT_TRUE(scale(0)->isTonicLinked());
    EXPECT_EQ(session->stateText(), before);
    redo();
    EXPECT_EQ(session->stateText(), dropped);
}

} // namespace
