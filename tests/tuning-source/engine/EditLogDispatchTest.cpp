// Entries applied to the processing object: the handler table, update
// coalescing, reorder and set-mode undo, the editor gesture.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"

#include <gtest/gtest.h>

using namespace zirade;
using namespace enginetest;

namespace {

// The destructor counts through a reference, so the counter must outlive each entry made with it.
// It is atomic because an entry may be destroyed on the plug's worker thread while the test thread
// owns the counter.
struct CountedEntry : EDLEntry {
    CountedEntry(int32_t kind, std::atomic<int>& destroyed) : EDLEntry(kind, 0), destroyed(destroyed) {}
    ~CountedEntry() override { ++destroyed; }
    std::atomic<int>& destroyed;
};

// Pushes the kinds as one batch: the worker cannot start before all are queued.
void pushBatch(Plug& plug, std::initializer_list<int> kinds) {
    // This thread holds the mutex through the whole loop and std::mutex is not recursive, so
    // pushEntry must not lock the same mutex itself.
    std::lock_guard<std::mutex> lock(plug.mutex());
    for (int k : kinds) plug.pushEntry(makeEDLEntry(k, 0));
}

TEST(PlugEditLog, NoticeKindsChangeNothingAndAreDestroyed) {
    RecordingPlug plug;
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // The baseline is taken once the log is idle, so that nothing queued at start-up can alter the
    // state after it.
    const std::string before = stateText(plug);
    std::atomic<int> destroyed{0};
    for (int kind : {int{EDLKind::kEditorNoEffect}, int{EDLKind::kRefScaleChanged}, int{EDLKind::kScaleSelectMidiChanged}, 59, 1000})
        plug.pushEntry(std::make_unique<CountedEntry>(kind, destroyed));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(destroyed.load(), 5);
    EXPECT_EQ(stateText(plug), before);
    std::lock_guard<std::mutex> lock(plug.mutex());
    EXPECT_TRUE(plug.undoStack().empty());
}

// Kind 27 ends as an update with full false, kind 28 as one with full true. In a batch an entry is
// dropped when the next one does at least as much: 27, 27, 28 leaves a single full update. A full
// update is not dropped for a partial one behind it, so 28, 27 runs both, in that order.
TEST(PlugEditLog, TuningUpdatesCoalesce) {
    RecordingPlug plug;
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.takeUpdates();
    // An initializer_list only points at its array. The arrays here live as long as cases because
    // the cases are aggregate-initialised in place; a Case copied out of this scope would point at
    // dead storage.
    struct Case { std::initializer_list<int> kinds; std::vector<bool> updates; };
    const Case cases[] = {
        {{27, 27, 28}, {true}},
        {{28, 27}, {true, false}},
        {{27, 27, 27}, {false}},
        {{28, 28, 27, 27}, {true, false}},
    };
    for (const Case& c : cases) {
        // Pushed one by one, the entries could be picked up before their successors arrive, and
        // the number of updates would depend on timing.
        pushBatch(plug, c.kinds);
        ASSERT_TRUE(plug.waitForEditLog(5s));
        EXPECT_EQ(plug.takeUpdates(), c.updates);
    }
}

TEST(PlugEditLog, GraphUpdatesOnlyWithAnOpenEditor) {
    RecordingPlug plug;
    auto editor = std::make_unique<EditorDouble>(true);
    // The plug takes ownership at attachEditor, so this pointer is good only while the plug keeps
    // the editor.
    EditorDouble* ed = editor.get();
    plug.attachEditor(std::move(editor));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // Attaching the editor may already have marked the graph stale, so the count starts again from
    // zero.
    ed->graphStale = 0;
    pushBatch(plug, {31, 31});
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(ed->graphStale.load(), 0) << "editor closed: nothing happens";
    // closed is a plain bool, so it is changed only here, between a finished wait and the next
    // push, when the worker has no entry to read it for.
    ed->closed = false;
    pushBatch(plug, {31, 31});
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(ed->graphStale.load(), 1) << "a run of graph updates runs once";
    EXPECT_EQ(plug.takeGraphSnapshot(), nullptr) << "off the graph page nothing is drawn";
    // On the graph page the active scale's steps, period and keys are handed over.
    ed->page = 2;
    pushBatch(plug, {31});
    ASSERT_TRUE(plug.waitForEditLog(5s));
    auto snapshot = plug.takeGraphSnapshot();
    ASSERT_NE(snapshot, nullptr);
    // The period is handed over apart from the steps: 11 ratios and, beside them, 2/1. There is
    // one key entry for each of the 128 MIDI notes.
    EXPECT_EQ(snapshot->steps.size(), 11u);
    EXPECT_EQ(snapshot->period, std::make_pair(2.0, 1.0));
    EXPECT_EQ(snapshot->keys.size(), 128u);
    EXPECT_EQ(plug.takeGraphSnapshot(), nullptr) << "taken once";
    // While held, nothing is posted.
    plug.setGraphHold(true);
    pushBatch(plug, {31});
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(plug.takeGraphSnapshot(), nullptr);
    plug.setGraphHold(false);
    // Refresh entries reach the open editor's queue, one per run.
    pushBatch(plug, {30, 30, 30});
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // The loop empties the whole editor queue but counts refreshes only, so an entry of another
    // kind left from earlier does not disturb the result.
    int refreshes = 0;
    while (EDLEntryPtr e = plug.takeEditorEntry()) refreshes += e->kind == EDLKind::kEditorRefresh;
    EXPECT_EQ(refreshes, 1);
}

TEST(PlugEditLog, ReorderAndSetModeUndoRestoreEachStepWhole) {
    RecordingPlug plug;
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"j\",\"octsize\":4,\"steps\":["
                               "{\"num\":9,\"den\":8,\"name\":\"re\",\"col\":255},{\"num\":5,\"den\":4,\"name\":\"mi\",\"col\":65280},"
                               "{\"num\":3,\"den\":2,\"name\":\"sol\",\"col\":16711680}]}}]}"));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // Copies the ratio, name and colour of the three steps by value, so a later edit cannot change
    // a snapshot already taken. It reads the scale without the mutex and is therefore called only
    // after a wait.
    auto snapshot = [&] {
        std::vector<std::tuple<double, double, std::string, int>> steps;
        auto s = plug.getScale(0);
        for (int i = 0; i < 3; ++i)
            steps.emplace_back(s->scaleDef.steps[i].num, s->scaleDef.steps[i].den, s->scaleDef.steps[i].name,
                               s->scaleDef.steps[i].col);
        return steps;
    };
    const auto original = snapshot();
    // Proves that the load kept names and order; otherwise the comparisons below could agree on
    // steps that never came from the text.
    ASSERT_EQ(std::get<2>(original[0]), "re");

    // Sorting a sorted scale still stores an inverse with a copy; undo gives back the same steps.
    plug.pushEntry(makeReorderScaleEDLEntry(0));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    {
        std::lock_guard<std::mutex> lock(plug.mutex());
        ASSERT_EQ(plug.undoStack().size(), 1u);
        auto* inverse = dynamic_cast<ReorderScaleEDLEntry*>(plug.undoStack().back().get());
        ASSERT_NE(inverse, nullptr);
        EXPECT_NE(inverse->savedScale, nullptr);
    }
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(snapshot(), original);

    // A mode rotation renames the steps; its undo restores ratio, name and colour of each.
    plug.pushEntry(makeSetModeEDLEntry(0, 2));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_NE(snapshot(), original);
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(snapshot(), original);
    // Redo rotates again.
    plug.pushEntry(makeEDLEntry(EDLEntry::kRedo, 0));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    EXPECT_NE(snapshot(), original);

    // A scale index out of range changes nothing and stores nothing.
    std::size_t undoSize = 0;
    {
        std::lock_guard<std::mutex> lock(plug.mutex());
        // The edits above may have left an inverse on the stack, so the test compares sizes
        // instead of expecting an empty stack.
        undoSize = plug.undoStack().size();
    }
    plug.pushEntry(makeSetModeEDLEntry(5, 1));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    std::lock_guard<std::mutex> lock(plug.mutex());
    EXPECT_EQ(plug.undoStack().size(), undoSize);
}

TEST(PlugEditLog, EditorGesturePushesRefreshOrGraphUpdate) {
    RecordingPlug plug;
    ASSERT_TRUE(plug.waitForEditLog(5s));
    struct Case { bool active; bool graph; int kind; };
    for (Case c : {Case{false, false, EDLKind::kEditorRefresh}, {false, true, EDLKind::kGraphUpdate},
                   {true, true, EDLKind::kEditorRefresh}}) {
        plug.takePushed();
        // An active gesture wins over the graph flag: true, true gives a refresh. The entry is
        // pushed on the calling thread, so the record is read with no wait.
        plug.edits().setEditorGesture(c.active, c.graph);
        EXPECT_EQ(plug.takePushed(), std::vector<int>{c.kind});
        EXPECT_EQ(plug.isEditorGestureActive(), c.active);
    }
}

TEST(PlugEditLog, NothingIsAppliedOnceTheWorkerStopped) {
    RecordingPlug plug;
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.takeUpdates();
    plug.stopWorker();
    EDLEntryPtr update = makeEDLEntry(EDLKind::kFullTuningUpdate, 0);
    // applyNow receives the pointer by reference, which is what lets it leave the entry with the
    // caller when it refuses it.
    plug.applyNow(update);
    EXPECT_TRUE(plug.takeUpdates().empty());
    EXPECT_NE(update, nullptr) << "the entry stays with the caller";
    // A state load after the stop runs inline and returns.
    EXPECT_TRUE(loadText(plug, stateWithScales(2)));
    EXPECT_EQ(plug.getNumScales(), 2);
}

} // namespace
