/*
 * Checks one case at a time how edits reach the parameter history of PlugBaseEDL. A finished
 * gesture or change group queues an entry, and run() or processBlock() applies the queue on the
 * calling thread, so a step shows in undoText() only after one of them. Undo and redo are entries
 * pushed through the same queue. All tests but the last leave the worker off, so that no second
 * thread empties the queue between two checks.
 */
#include "platform/vst3/ModuleThreads.h"
#include "tests/Libraries/Plugin/edlbase/EdlPlug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(PlugBaseEDL, GestureOnItsStartValueRecordsNothing) {
    EdlPlug plug;
    const float start = plug.getParameter(EdlPlug::kGain);
    plug.beginEdit(EdlPlug::kGain);
    // The gesture passes through 0.8 but ends where it began; only its two ends count.
    plug.setParameter(EdlPlug::kGain, 0.8f);
    plug.setParameter(EdlPlug::kGain, start);
    plug.endEdit(EdlPlug::kGain);
    EXPECT_FALSE(plug.hasQueuedEntries());
    EXPECT_TRUE(plug.getUndoList().empty());
}

TEST(PlugBaseEDL, GestureIsAStepThatUndoesAndRedoes) {
    EdlPlug plug;
    const float start = plug.getParameter(EdlPlug::kGain);
    plug.gesture(EdlPlug::kGain, 0.25f);
    plug.run();
    // undoText() prints kind:index, and kGain is index 0.
    EXPECT_EQ(plug.undoText(), "5:0");
    EXPECT_TRUE(plug.canUndoParameters());
    EXPECT_FALSE(plug.canRedoParameters());

    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    plug.run();
    EXPECT_FLOAT_EQ(plug.getParameter(EdlPlug::kGain), start);
    EXPECT_FALSE(plug.canUndoParameters());
    EXPECT_TRUE(plug.canRedoParameters());

    plug.pushEntry(makeEDLEntry(EDLEntry::kRedo, 0));
    plug.run();
    EXPECT_FLOAT_EQ(plug.getParameter(EdlPlug::kGain), 0.25f);
    EXPECT_EQ(plug.undoText(), "5:0");

    // A new gesture after an undo empties both redo histories.
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    plug.run();
    plug.gesture(EdlPlug::kMode, 0.5f);
    plug.run();
    EXPECT_FALSE(plug.canRedoParameters());
    EXPECT_TRUE(plug.getRedoList().empty());
}

// Gestures inside a change group make one step, at its end; an empty change
// group makes none and leaves the base's list as it was.
TEST(PlugBaseEDL, ChangeGroupIsOneStep) {
    EdlPlug plug;
    plug.beginChangeGroup();
    plug.gesture(EdlPlug::kGain, 0.1f);
    plug.gesture(EdlPlug::kMode, 0.9f);
    // The gestures have already moved the parameters; the entry for them waits for the end of the
    // group.
    EXPECT_FALSE(plug.hasQueuedEntries());
    plug.endChangeGroup();
    plug.run();
    // The step spans two parameters and carries -1 where a single gesture has its parameter's
    // index.
    EXPECT_EQ(plug.undoText(), "5:-1");

    const auto before = plug.getUndoList().size();
    plug.beginChangeGroup();
    plug.endChangeGroup();
    plug.beginChangeGroup();
    plug.gesture(EdlPlug::kGain, 0.1f);  // no change
    plug.endChangeGroup();
    plug.run();
    EXPECT_EQ(plug.undoText(), "5:-1");
    EXPECT_EQ(plug.getUndoList().size(), before);

    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    plug.run();
    EXPECT_FLOAT_EQ(plug.getParameter(EdlPlug::kMode), 0.25f);  // the default, normalised
    // Gain starts at 0 dB in a range of -60 to 12, which gives (0 + 60) / 72, about 0.833.
    EXPECT_FLOAT_EQ(plug.getParameter(EdlPlug::kGain), 60.f / 72.f);
}

TEST(PlugBaseEDL, EditorMarksSuspensionAndClearing) {
    EdlPlug plug;
    // A begin and end on this mark, with no setParameter() between them, still makes a step, again
    // with index -1.
    plug.beginEdit(PlugBase::kEditorMarkB);
    plug.endEdit(PlugBase::kEditorMarkB);
    plug.run();
    EXPECT_EQ(plug.undoText(), "5:-1");

    plug.setRecordingSuspended(true);
    plug.gesture(EdlPlug::kGain, 0.3f);
    plug.setRecordingSuspended(false);
    EXPECT_FALSE(plug.hasQueuedEntries());

    // The step from the marks is still on the stack here; clearing takes effect without a run().
    plug.clearParameterUndo();
    EXPECT_FALSE(plug.canUndoParameters());
    EXPECT_TRUE(plug.getUndoList().empty());
}

// This layer's own block processing applies what is queued first.
TEST(PlugBaseEDL, BlockAppliesQueuedEntriesFirst) {
    EdlPlug plug;
    plug.gesture(EdlPlug::kGain, 0.4f);
    plug.processBlock(nullptr, nullptr, 0, 1.0);
    EXPECT_EQ(plug.blocks, 1);
    EXPECT_FALSE(plug.hasQueuedEntries());
    EXPECT_TRUE(plug.canUndoParameters());
    EDLEntryPtr entry = makeEDLEntry(EDLEntry::kNone, 0);
    EXPECT_FALSE(plug.postToEditor(entry));  // no editor: stays with the caller
    EXPECT_TRUE(entry);
}

// Unloading the module stops the worker of an instance still alive.
TEST(PlugBaseEDL, ModuleExitStopsALiveWorker) {
    EdlPlug plug(true);
    EXPECT_TRUE(plug.isRunning());
    // The plug is still in scope, so its destructor calls stopWorker() again on a worker that has
    // already ended.
    sorvane::ModuleThreads::joinAll();
    EXPECT_FALSE(plug.isRunning());
}

}  // namespace
