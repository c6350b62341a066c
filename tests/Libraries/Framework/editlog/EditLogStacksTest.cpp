/*
 * Runs short scripts on the calling thread and compares the undo stack, the redo stack and the
 * slots with expected values. The table-driven suite uses a new log for each case, so no case sees
 * another's history. The remaining tests count the calls to the parameter hooks and check that
 * malformed scripts are refused with a message.
 */
#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StackCase {
    const char* name;
    const char* script;
    const char* undo;
    const char* redo;
    std::array<int32_t, ScriptLog::kSlots> slots;
};

class EditLogStacks : public testing::TestWithParam<StackCase> {};

// The push is asserted first because a refused script may already have queued some of its entries,
// which would make the later comparisons misleading.
TEST_P(EditLogStacks, ScriptLeavesStacksAndSlots) {
    const StackCase& c = GetParam();
    ScriptLog log;
    std::string error;
    ASSERT_TRUE(log.push(c.script, &error)) << error;
    log.run();
    EXPECT_EQ(log.undoText(), c.undo);
    EXPECT_EQ(log.redoText(), c.redo);
    EXPECT_EQ(log.slots, c.slots);
}

// Stack texts show images, not the edits themselves. In "e0=1 e0=2 e1=5 u u" the edits leave e0=0,
// e0=1 and e1=0. The first undo applies e1=0 and puts e1=5 on redo, the second applies e0=1 and
// puts e0=2 there, so e0=0 remains for undo and slot 0 holds 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditLogStacks,
    testing::Values(
        StackCase{"EmptyUndoGroupLeavesNoTrace", "e0=1 [ ]", "e0=0", "", {1, 0, 0, 0}},
        StackCase{"EmptyGroupAfterEmptyStack", "[ ] [ ]", "", "", {0, 0, 0, 0}},
        StackCase{"GroupOfThreeOnUndo", "[ e0=1 e1=2 e2=3 ]", "S e0=0 e1=0 e2=0 E", "", {1, 2, 3, 0}},
        StackCase{"UndoOfGroupLeavesEndImagesStart", "[ e0=1 e1=2 e2=3 ] u", "", "E e2=3 e1=2 e0=1 S",
                  {0, 0, 0, 0}},
        StackCase{"RedoRestoresTheGroupShape", "[ e0=1 e1=2 e2=3 ] u r", "S e0=0 e1=0 e2=0 E", "",
                  {1, 2, 3, 0}},
        StackCase{"UndoAndRedoOneStepAtATime", "e0=1 e0=2 e1=5 u u", "e0=0", "e1=5 e0=2", {1, 0, 0, 0}},
        StackCase{"NewEditAfterUndoEmptiesRedo", "e0=1 e1=2 u e2=3", "e0=0 e2=0", "", {1, 0, 3, 0}},
        StackCase{"MarkersUndoRedoKeepRedo", "e0=1 u [ ] u r u", "", "e0=1", {0, 0, 0, 0}},
        StackCase{"NotUndoableKeepsRedo", "e0=1 u n", "", "e0=1", {0, 0, 0, 0}},
        StackCase{"UnknownKindClearsRedoOnly", "e0=1 u x", "", "", {0, 0, 0, 0}},
        StackCase{"UndoRedoOnEmptyStacks", "u r u", "", "", {0, 0, 0, 0}},
        StackCase{"BadSlotIsIgnored", "e9=1 e-1=3", "", "", {0, 0, 0, 0}},
        StackCase{"EntryGroupIsOneStep", "{ e0=1 e1=2 }", "G(e0=0 e1=0)", "", {1, 2, 0, 0}},
        StackCase{"EntryGroupUndoesBackwards", "{ e0=1 e0=2 e1=3 } u", "", "G(e1=3 e0=2 e0=1)", {0, 0, 0, 0}},
        StackCase{"EntryGroupRedoesForwards", "{ e0=1 e0=2 e1=3 } u r", "G(e0=0 e0=1 e1=0)", "", {2, 3, 0, 0}},
        StackCase{"EmptyEntryGroupStillAStep", "{ }", "", "", {0, 0, 0, 0}},
        StackCase{"UnclosedGroupUndoneStepwise", "[ e0=1 e1=2 u u u", "", "e1=2 e0=1 S", {0, 0, 0, 0}},
        // The end marker never came: redo stops at the bottom of the stack.
        StackCase{"RedoOfUnclosedGroupStops", "[ e0=1 e1=2 u u u r r r", "S e0=0 e1=0", "", {1, 2, 0, 0}},
        StackCase{"NestedBeginIsIgnored", "[ e0=1 [ e1=1 ] ] u", "", "E e1=1 e0=1 S", {0, 0, 0, 0}},
        StackCase{"ParameterStepsAreSteps", "p3 [ p1 p2 ] u", "P3", "E P2 P1 S", {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

// Two undos give three hook calls: the first takes back the whole group of p1 and p2, the second
// the lone p3. Redo runs the other way, p3 first and then the group, and again makes three calls.
TEST(EditLogStacksHooks, ParameterStepsCallTheBaseUndo) {
    ScriptLog log;
    ASSERT_TRUE(log.push("p3 [ p1 p2 ] u u"));
    log.run();
    EXPECT_EQ(log.parameterUndos, 3);
    EXPECT_EQ(log.redoText(), "E P2 P1 S P3");
    // The same log is used again, so the counters and stacks carry over from the first script.
    ASSERT_TRUE(log.push("r r"));
    log.run();
    EXPECT_EQ(log.parameterRedos, 3);
    // Every undoable entry from the queue clears the base redo list: the three p's.
    EXPECT_EQ(log.parameterRedoClears, 3);
    EXPECT_EQ(log.undoText(), "P3 S P1 P2 E");
    EXPECT_EQ(log.redoText(), "");
}

TEST(EditLogStacksHooks, BadScriptsAreRefused) {
    // "e0" lacks its value and "p" its index, so neither yields the number of fields the scan
    // needs; "q" matches no token; "{ e0=1" reads to the end with its group still open.
    for (const char* script : {"e0", "q", "{ e0=1", "p"}) {
        ScriptLog log;
        std::string error;
        EXPECT_FALSE(log.push(script, &error)) << script;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
