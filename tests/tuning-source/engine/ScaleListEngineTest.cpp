// Scale-list entries on the processing object itself: refused entries leave
// the state JSON alone, and removed scales do not pile up without an editor.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tests/tuning-source/engine/EntryGenerators.h"
#include "tools/sorvane-probe/replay/ReplaySession.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

const std::string kFiles = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/editlog/replay/files";

class ScaleListEngine : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(productFolder()); }
};

TEST_F(ScaleListEngine, RefusedEntriesLeaveTheStateJsonAndTheStacksAlone) {
    ReplaySession session;
    std::string error;
    ASSERT_TRUE(session.loadState(stateWithScales(3), error)) << error;
    session.markStart();
    const std::string before = session.stateText();
    std::vector<std::string> lines = refusedEntries(3);
    // savedActive naming no scale: the selection follows the list instead.
    lines.push_back("{\"kind\":8,\"action\":\"insertFiles\",\"positions\":[7],\"sources\":[\"" + kFiles + "/just.scl\"]}");
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(session.runLine(line, error)) << error;
        ASSERT_TRUE(session.drain());
        EXPECT_EQ(session.stateText(), before);
        EXPECT_EQ(session.undoSize(), 0u);
        EXPECT_TRUE(session.editor().forwarded().empty());
    }
    // A removal naming no scale in savedActive still removes; undo brings the list back whole.
    ASSERT_TRUE(session.runLine("{\"kind\":8,\"action\":\"remove\",\"positions\":[2,2],\"savedActive\":[9]}", error));
    ASSERT_TRUE(session.drain());
    EXPECT_EQ(session.plug().getNumScales(), 2);
    EXPECT_EQ(session.undoSize(), 1u);
    EXPECT_EQ(session.checkUndoRoundTrip(before, session.stateText()), "");
}

// Counts the scales of a list that are still alive, remembering every one seen.
struct LiveScales {
    std::vector<std::weak_ptr<Scale>> seen;
    void look(Plug& plug) {
        for (const ScaleRef& s : *plug.scaleList().snapshot()) {
            bool known = false;
            for (const auto& w : seen) known = known || (!w.expired() && w.lock().get() == s.get());
            if (!known) seen.push_back(s.shared());
        }
    }
    int alive() {
        seen.erase(std::remove_if(seen.begin(), seen.end(), [](const auto& w) { return w.expired(); }), seen.end());
        return static_cast<int>(seen.size());
    }
};

TEST_F(ScaleListEngine, RemovedScalesWithoutAnEditorAreDestroyedAtIdle) {
    RecordingPlug plug;
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    ASSERT_EQ(plug.engineEditor(), nullptr);
    LiveScales live;
    const std::string file = kFiles + "/slendro.scl";
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(5s));
        live.look(plug);
    };
    const int cycles = 1000;
    int most = 0;
    for (int c = 0; c < cycles; ++c) {
        auto files = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertFiles);
        files->positions = {1};
        files->sources = {file};
        plug.pushEntry(std::move(files));
        ASSERT_NO_FATAL_FAILURE(settle());
        plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));  // removeFiles: the scale goes to the queue
        auto load = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
        load->index = c % 3;
        load->sources = {file};
        plug.pushEntry(std::move(load));
        ASSERT_NO_FATAL_FAILURE(settle());
        plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));  // the copy comes back, the loaded scale leaves
        ASSERT_NO_FATAL_FAILURE(settle());
        most = std::max(most, plug.scaleList().removedCount());
        // The idle tick, which a loaded machine may hold back: here every tenth cycle.
        if (c % 10 == 9) plug.idle();
    }
    // The idle timer drains while no editor exists; a few ticks empty the queue.
    for (int tick = 0; tick < 5 && plug.scaleList().removedCount() > 0; ++tick) {
        plug.idle();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(plug.scaleList().removedCount(), 0);
    EXPECT_LT(most, 100) << "the queue was drained along the way";
    // The list's three scales and the copy a redo would need at most, once
    // other threads (the statistics worker) let go of what they were reading.
    ASSERT_TRUE(plug.waitForEditLog(5s));
    for (int tick = 0; tick < 200 && live.alive() > 4; ++tick) {
        plug.idle();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(live.alive(), 4);
    EXPECT_EQ(plug.getNumScales(), 3);
}

TEST_F(ScaleListEngine, AnOpenEditorDrainsInsteadOfIdle) {
    RecordingPlug plug;
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    auto editor = std::make_unique<EditorDouble>(false);
    EditorDouble* ed = editor.get();
    plug.attachEditor(std::move(editor));
    auto removal = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
    removal->positions = {2};
    plug.pushEntry(std::move(removal));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.clearStacks();  // nothing but the queue holds the removed scale
    ASSERT_EQ(plug.scaleList().removedCount(), 1);
    plug.idle();
    EXPECT_EQ(plug.scaleList().removedCount(), 1) << "the open editor's idle drains, not the engine's";
    EXPECT_EQ(plug.edits().drainRemovedScales(), 0);
    ed->closed = true;
    auto again = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
    again->positions = {1};
    plug.pushEntry(std::move(again));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.clearStacks();
    plug.idle();
    EXPECT_EQ(plug.scaleList().removedCount(), 0) << "closed: the engine's idle drains";
}

// The idle timer and the edit-log worker sleep while nothing is left to do:
// the timer asks for rounds only while housekeeping waits (removed scales with
// no editor to drain them, deferred global macros), and a quiet instance
// wakes neither thread.
TEST_F(ScaleListEngine, TheTimersSleepUnlessWorkIsLeft) {
    RecordingPlug plug;
    ASSERT_TRUE(loadText(plug, stateWithScales(4)));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.clearStacks();
    auto settle = [&] {
        // Another thread (the statistics worker) may still read a removed scale.
        for (int tick = 0; tick < 200 && plug.housekeepingLeft(); ++tick) {
            plug.idle();
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(plug.housekeepingLeft());
    };
    auto remove = [&](int position) {
        auto removal = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
        removal->positions = {position};
        plug.pushEntry(std::move(removal));
        ASSERT_TRUE(plug.waitForEditLog(5s));
        plug.clearStacks();
    };
    settle();
    // A reader holding the removed scale keeps it queued: the timer's own
    // thread, woken by the removal, would otherwise free it before the check.
    ScaleRef held;
    struct Case {
        const char* what;
        std::function<void()> leave;
        int period; // what the timer is asked for with that work left
    } cases[] = {
        {"nothing", [] {}, -1},
        {"a removed scale",
         [&] {
             held = plug.getScale(3);
             remove(3);
         },
         IdleTimer::kPeriodMs},
        {"deferred global macros",
         [&] {
             plug.getGlobalMacros().insertNewMacro(0, kMacroKindBend);
             plug.getGlobalMacros().clear(true);
         },
         IdleTimer::kPeriodMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        EXPECT_EQ(plug.idlePeriodMs(), c.period);
        held = ScaleRef();
        settle();
        EXPECT_EQ(plug.idlePeriodMs(), -1);
    }
    // An open editor drains removed scales in its own idle: no rounds for them.
    plug.attachEditor(std::make_unique<EditorDouble>(false));
    remove(2);
    EXPECT_EQ(plug.scaleList().removedCount(), 1);
    EXPECT_EQ(plug.idlePeriodMs(), -1);
    EXPECT_EQ(plug.edits().drainRemovedScales(), 0);

    // Quiet: over a third of a second neither thread runs a round.
    const size_t passes = IdleTimer::passCount();
    const uint64_t rounds = plug.workerRounds();
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(IdleTimer::passCount(), passes) << "idle timer rounds";
    EXPECT_EQ(plug.workerRounds(), rounds) << "edit-log worker rounds";
}

} // namespace
