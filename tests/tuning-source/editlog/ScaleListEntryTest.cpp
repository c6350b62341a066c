// The scale-list handler against a small processing-object double: every
// action, the shift of the three selections, the inverses and their undo and
// redo, and the malformed entries that must change nothing.
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tests/tuning-source/editlog/QuietParts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// The three selections as list indices. For the reference, -1 means none and -2 means that it
// follows the morph scale, which getRefScaleIndex() resolves.
struct Roles {
    int active;
    int morph;
    int ref;
    bool operator==(const Roles& o) const { return active == o.active && morph == o.morph && ref == o.ref; }
};

// GoogleTest prints a failed comparison through this operator; without it a mismatch would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Roles& r) {
    return out << "{active " << r.active << ", morph " << r.morph << ", ref " << r.ref << "}";
}

// The source path matters as much as the name: removing files stores only the path in the inverse,
// and undo makes the scale again from it. Scales that are not given one all share "default".
ScaleRef namedScale(const std::string& name, const std::string& source = "default") {
    auto scale = std::make_shared<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    scale->setName(name.c_str());
    scale->setSourcePath(source);
    return ScaleRef(scale);
}

// The processing object as far as the handler reaches it. Selection entries
// are carried out the way their handler does for the list's indices.
class ListDouble : public EditTarget,
                   public ScaleListEdits,
                   public quiet::QuietTuning,
                   public quiet::QuietControls,
                   public EditorPort,
                   public quiet::QuietParameters {
public:
    // Scales are named by their first position, s0, s1 and so on, so a list of names after an edit
    // shows where each one came from. In the initialiser the inner roles is the parameter, not the
    // member.
    ListDouble(int n, Roles roles) : roles(roles) {
        for (int i = 0; i < n; ++i) list.push_back(namedScale("s" + std::to_string(i)));
    }

    // Names are compared where a redo may build new objects; tests that care about identity
    // compare the list itself.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ScaleRef& s : list) out.push_back(s->getName());
        return out;
    }

    std::vector<ScaleRef> list;
    Roles roles;
    // Texts of the entries handed to the editor, in order of arrival: the applied entry comes
    // first and a reference notice, if there is one, after it.
    std::vector<std::string> forwarded;
    std::vector<std::string> selections;  // applied selection entries
    std::vector<std::string> parameterMoves;  // parameter moves, with the recording state
    // Holds the references given up by the handler, which keeps those scales alive for the tests
    // to compare.
    std::vector<ScaleRef> removedQueue;
    bool suspended = false;
    int listChanges = 0;
    int snaps = 0;

    int getNumScales() const override { return static_cast<int>(list.size()); }
    // An index that names no scale gives an empty reference. Roles may hold such an index, as with
    // -3 in the stale selection test or 1 after every scale was removed.
    ScaleRef getScale(int i) const override { return i >= 0 && i < getNumScales() ? list[static_cast<size_t>(i)] : ScaleRef(); }
    ScaleRef getActiveScale() const override { return getScale(roles.active); }
    int getActiveScaleIndex() const override { return roles.active; }
    int getMorphScaleIndex() const override { return roles.morph; }
    // With roles {0, 1, -2} this answers 1, while getRefScaleSetting() still answers the raw -2.
    // The raw value must survive an edit, or the reference would stop following the morph scale.
    int getRefScaleIndex() const override { return roles.ref == -2 ? roles.morph : roles.ref; }
    // Counts the requests so that a test can prove that none was made.
    void queueSnapRequest(bool, int, int, int, bool) override { ++snaps; }
    void postGraphUpdate(Scale*) override {}
    ScaleListEdits& scales() override { return *this; }
    ScaleSideEdits& scaleSide() override { return side; }
    TuningRequests& tuningRequests() override { return *this; }
    MidiEdits& midi() override { return quietMidi; }
    EngineControls& controls() override { return *this; }
    EditorPort& editorPort() override { return *this; }
    ParameterEdits& parameters() override { return *this; }
    void pushFollowUpEntry(EDLEntryPtr) override {}
    const EDLEntry* peekNextEntry() override { return nullptr; }
    int selectedMacroRow() const override { return -1; }
    int selectedGlobalMacro() const override { return 0; }
    int selectedScaleMacro() const override { return 0; }
    bool editorShowsScaleMacros() const override { return false; }
    quiet::QuietScaleSide side;
    quiet::QuietMidi quietMidi;
    int nextEntryKind() override { return -1; }
    // Stands in for the engine's dispatch. The list handler sends its selection changes back
    // through here; they are recorded and applied without storing an inverse, so one edit leaves
    // exactly one entry in target.
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (auto* select = dynamic_cast<ScaleEDLEntry*>(entry.get())) {
            selections.push_back(std::to_string(select->whichScale) + ":" + std::to_string(select->scale) + " force " +
                                 std::to_string(select->force) + " adjust " + std::to_string(select->adjust) +
                                 (suspended ? " suspended" : ""));
            // The selection was recorded above before this check, so one past the end still shows
            // in the log although the role keeps its value.
            if (select->scale >= getNumScales()) return;
            if (select->whichScale == 0) roles.active = select->scale;
            if (select->whichScale == 1) roles.morph = select->scale;
            return;
        }
        applyScaleListEntry(*this, entry, target);
    }
    bool hasOpenEditor() const override { return true; }
    // Takes the entry over: the text has to be read before the reset, and the caller is left with
    // a null pointer. One trailing newline is cut so that tests can compare whole strings.
    bool postToEditor(EDLEntryPtr& entry) override {
        std::string text = entry->describeText();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        forwarded.push_back(text);
        entry.reset();
        return true;
    }

    std::vector<ScaleRef> scaleListSnapshot() const override { return list; }
    // Counting the writes lets a test tell an untouched list from one that was replaced by an
    // equal copy.
    void setScaleList(std::vector<ScaleRef> next) override {
        list = std::move(next);
        ++listChanges;
    }
    // "bad..." cannot be loaded; any other source names the new scale.
    ScaleRef createScale(const std::string& source) override {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: "bad1" fails and "notbad" loads.
        if (source.rfind("bad", 0) == 0) return {};
        return namedScale(source, source);
    }
    // Empty references are dropped, so the size of the queue is the number of real scales given
    // up.
    void queueRemovedScale(ScaleRef scale) override {
        if (scale) removedQueue.push_back(std::move(scale));
    }
    int getRefScaleSetting() const override { return roles.ref; }
    // The conditional picks the variable to assign to. Any which other than 0 and 1 writes the
    // reference.
    void setScaleIndex(int which, int index) override {
        (which == 0 ? roles.active : which == 1 ? roles.morph : roles.ref) = index;
    }
    bool isUndoGroupOpen() const override { return false; }
    int scaleParameterIndex(int whichScale) override { return whichScale == 0 ? roles.active : roles.morph; }
    // Returns the former state while setting the new one, so a caller can put back what it found
    // instead of always resuming.
    bool suspendParameterRecording(bool s) override { return std::exchange(suspended, s); }
    // Only the move and the recording state are logged; the role itself changes through a
    // selection entry or setScaleIndex().
    void setScaleParameter(bool morph, int index) override {
        parameterMoves.push_back(std::string(morph ? "morph " : "scale ") + std::to_string(index) +
                             (suspended ? " suspended" : ""));
    }

    // Applies an entry as a new edit, then its inverse as undo, then that one's as redo.
    void apply(EDLEntryPtr entry) { applyEntry(entry, undo); }
    // Undo and redo are the same step with the lists swapped: the inverse made while undoing lands
    // in redo, and the other way round.
    bool undoLast() { return step(undo, redo); }
    bool redoLast() { return step(redo, undo); }

    // Each list holds entries ready to be applied, newest last. A new edit does not clear redo
    // here, so a test that mixes edits and redo must do that itself.
    EDLEntryList undo;
    EDLEntryList redo;

private:
    // Takes the newest entry out of one list and applies it with the other as the target for its
    // inverse. An empty list gives false and changes nothing.
    bool step(EDLEntryList& from, EDLEntryList& to) {
        if (from.empty()) return false;
        EDLEntryPtr e = std::move(from.back());
        from.pop_back();
        applyEntry(e, to);
        return true;
    }
};

using Make = std::function<EDLEntryPtr()>;

// Builds a factory instead of an entry, because applying an entry consumes it while the case
// tables are const. The lambda copies its arguments, which are mostly temporaries, and each call
// makes new scale objects. Positions pair with carried names or with sources by index; an empty
// carried name becomes an empty reference, to test a pair without a scale.
Make entry(int32_t action, std::vector<int32_t> positions, int32_t index = -1, std::vector<std::string> sources = {},
           std::vector<int32_t> savedActive = {}, uint8_t allowAll = 0, std::vector<std::string> carried = {}) {
    return [=] {
        auto e = makeScaleListEDLEntry(action);
        e->positions = positions;
        e->index = index;
        e->sources = sources;
        e->savedActive = savedActive;
        e->allowRemoveAll = allowAll;
        for (const std::string& name : carried) e->scales.push_back(name.empty() ? ScaleRef() : namedScale(name));
        return EDLEntryPtr(std::move(e));
    };
}

using A = ScaleListEDLEntry;

// One edit with the list and selections expected after it. The roles are chosen so that a wrong
// shift gives a different number.
struct Case {
    const char* name;
    int size;
    Roles before;
    Make make;
    std::vector<std::string> after;
    Roles rolesAfter;
    bool refNotice;
    // Undo gives back the list and roles from before, redo those from after.
    bool exactUndo;
};

// Each case runs apply, undo, redo and undo again. The second undo uses the inverse that redo
// created, so an inverse that is right only the first time is caught too.
TEST(ScaleListEntry, ActionsShiftTheSelectionsAndUndoRedoExactly) {
    // Move positions name the old index for each new place: {2, 0, 1} puts s0 at 1, so active 0
    // becomes 1. Insert positions refer to the list as it grows: x at 2, y at 0 and z at 2 give y
    // s0 z s1 x s2, so undo must remove 4, 0 and 2 rather than the positions given. Remove
    // positions refer to the list before the edit: {0, 2} leaves s1 and s3, and active 2 falls to
    // the neighbour below, now at 0. An index given with a remove counts in the list that is left.
    const Case cases[] = {
        {"move 2 0 1 puts the third scale first", 3, {0, 0, -1}, entry(A::kMove, {2, 0, 1}), {"s2", "s0", "s1"},
         {1, 1, -1}, false, true},
        {"move follows the reference", 4, {3, 1, 2}, entry(A::kMove, {3, 2, 1, 0}), {"s3", "s2", "s1", "s0"},
         {0, 2, 1}, true, true},
        {"insert carried scales in order", 3, {1, 2, 0}, entry(A::kInsert, {0, 4}, -1, {}, {}, 0, {"x", "y"}),
         {"x", "s0", "s1", "s2", "y"}, {2, 3, 1}, true, true},
        {"insert takes savedActive; its index restores the active one on undo", 2, {0, 1, -1},
         entry(A::kInsert, {1}, 0, {}, {2}, 0, {"x"}),
         {"s0", "x", "s1"}, {2, 2, -1}, false, true},
        {"insert beyond the end drops that pair only", 2, {0, 0, -1},
         entry(A::kInsert, {7, 1}, -1, {}, {}, 0, {"x", "y"}), {"s0", "y", "s1"}, {0, 0, -1}, false, true},
        {"insert without a scale drops that pair", 2, {1, 0, -1}, entry(A::kInsert, {0, 0}, -1, {}, {}, 0, {"", "y"}),
         {"y", "s0", "s1"}, {2, 1, -1}, false, true},
        {"insert out of order: undo removes the scales it inserted", 3, {0, 0, -1},
         entry(A::kInsert, {2, 0, 2}, -1, {}, {}, 0, {"x", "y", "z"}), {"y", "s0", "z", "s1", "x", "s2"},
         {1, 1, -1}, false, true},
        {"insertDefault at 0 selects it and moves morph", 2, {1, 0, 0}, entry(A::kInsertDefault, {}, 0),
         {"default", "s0", "s1"}, {0, 1, 1}, true, true},
        {"insertDefaultCreator at the end", 2, {0, 1, -2}, entry(A::kInsertDefaultCreator, {}, 2),
         {"s0", "s1", "defaultCreator"}, {2, 1, -2}, false, true},
        {"insertFiles skips a file that fails; later files close the gap", 4, {1, 3, -1},
         entry(A::kInsertFiles, {4, 5, 6}, -1, {"f1", "bad", "f3"}), {"s0", "s1", "s2", "s3", "f1", "f3"},
         {4, 3, -1}, false, true},
        {"insertFiles skips a position beyond the end", 2, {0, 1, 1},
         entry(A::kInsertFiles, {1, 9}, -1, {"f1", "f2"}), {"s0", "f1", "s1"}, {1, 2, 2}, true, true},
        {"insertFiles at 0 selects the file that came first", 2, {1, 1, -1},
         entry(A::kInsertFiles, {2, 0}, -1, {"f1", "f2"}), {"f2", "s0", "s1", "f1"}, {3, 2, -1}, false, true},
        {"remove of four at 0 and 2 keeps the active scale's neighbour", 4, {2, 3, -1}, entry(A::kRemove, {0, 2}),
         {"s1", "s3"}, {0, 1, -1}, false, true},
        {"remove clears the reference; undo restores it", 3, {0, 2, 1}, entry(A::kRemove, {1}), {"s0", "s2"},
         {0, 1, -1}, true, true},
        {"remove of the morph scale; undo puts morph back", 3, {0, 1, -1}, entry(A::kRemove, {1}), {"s0", "s2"},
         {0, 0, -1}, false, true},
        {"remove every scale keeps the first", 3, {2, 1, -1}, entry(A::kRemove, {0, 1, 2}), {"s0"}, {0, 0, -1}, false, true},
        {"remove with index selects it", 4, {0, 0, -1}, entry(A::kRemove, {1}, 2), {"s0", "s2", "s3"}, {2, 0, -1},
         false, true},
        {"remove with an index that names no scale ignores it", 3, {2, 0, -1}, entry(A::kRemove, {0}, 2),
         {"s1", "s2"}, {1, 0, -1}, false, true},
        {"remove duplicates once", 3, {0, 0, -1}, entry(A::kRemove, {1, 1, 1}), {"s0", "s2"}, {0, 0, -1}, false, true},
        {"remove duplicates and invalid positions never empty the list", 3, {0, 0, -1},
         entry(A::kRemove, {0, 1, 2, 2, -1, 3}), {"s0"}, {0, 0, -1}, false, true},
        {"remove with allowRemoveAll empties the list and selects nothing", 3, {1, 2, 0},
         entry(A::kRemove, {0, 1, 2}, -1, {}, {}, 1), {}, {1, 2, 0}, false, true},
        {"undoRemove restores savedActive through its inverse", 3, {2, 0, -1},
         entry(A::kUndoRemove, {2}, -1, {}, {0}), {"s0", "s1"}, {1, 0, -1}, false, false},
        {"removeFiles moves the reference below", 3, {0, 0, 2}, entry(A::kRemoveFiles, {2}, -1, {}, {0}),
         {"s0", "s1"}, {0, 0, 1}, true, false},
        {"removeFiles at 0 keeps the reference 0", 2, {1, 1, 0}, entry(A::kRemoveFiles, {0}), {"s1"}, {0, 0, 0},
         true, false},
        {"removeFiles with savedActive naming no scale ignores it", 3, {2, 2, -1},
         entry(A::kRemoveFiles, {2, 2, 0}, -1, {}, {9}), {"s1"}, {0, 0, -1}, false, false},
        {"removeFiles may empty the list", 2, {1, 1, -1}, entry(A::kRemoveFiles, {1, 0}), {}, {1, 1, -1}, false, false},
    };
    // A new double for each case keeps selections, logs and undo lists from leaking into the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListDouble plug(c.size, c.before);
        // Taken before the edit, since undo is judged against these names and not against a list
        // written out in the table.
        const std::vector<std::string> original = plug.names();
        plug.apply(c.make());
        EXPECT_EQ(plug.names(), c.after);
        EXPECT_EQ(plug.roles, c.rolesAfter);
        // Follow-up selections must not add entries of their own, or one undo would take back only
        // part of the edit. This is an ASSERT because the later steps read the lists.
        ASSERT_EQ(plug.undo.size(), 1u) << "one inverse stored";
        EXPECT_EQ(plug.forwarded.size(), c.refNotice ? 2u : 1u) << "the entry, a reference notice";
        // The edit itself must reach the editor before the notice about the reference, which
        // refers to the list after the change.
        EXPECT_EQ(plug.forwarded.front().rfind("ScaleListEDLEntry: action=", 0), 0u);
        // A move recorded here would enter the host's automation as if the user had turned the
        // parameter.
        for (const std::string& p : plug.parameterMoves) EXPECT_NE(p.find("suspended"), std::string::npos) << p;
        // Removing files keeps only their paths, so undo names the new scale "default" here
        // instead of s2. An undoRemove brings back the savedActive it was given, 0 in its case,
        // and not the active 2 from before.
        if (!c.exactUndo) continue;
        ASSERT_TRUE(plug.undoLast());
        EXPECT_EQ(plug.names(), original) << "undo";
        EXPECT_EQ(plug.roles, c.before) << "undo";
        // The failed undo proves that the first one emptied its list and put its inverse only in
        // redo; redo runs only if that holds.
        ASSERT_TRUE(plug.undoLast() == false && plug.redoLast());
        EXPECT_EQ(plug.names(), c.after) << "redo";
        EXPECT_EQ(plug.roles, c.rolesAfter) << "redo";
        ASSERT_TRUE(plug.undoLast());
        EXPECT_EQ(plug.names(), original) << "second undo";
        EXPECT_EQ(plug.roles, c.before) << "second undo";
    }
}

// A refused entry must leave no trace at all. An inverse stored for it would give the user an undo
// step that does nothing, and a forwarded entry would make the editor show a change that never
// happened.
TEST(ScaleListEntry, MalformedEntriesChangeNothingAndStoreNothing) {
    // All cases run on three scales, so 3 is the end: a valid place for an insert but no scale for
    // a move, remove or load. Unequal counts refuse the whole entry, while a bad position drops
    // only its own pair and the entry fails once no pair is left. The remove with index 0 shows
    // that an index alone does not select anything when nothing was removed. The missing file has
    // no "bad" prefix, so the double would have created it; a load must read the disk itself.
    const std::pair<const char*, Make> cases[] = {
        {"move with a repeated position", entry(A::kMove, {0, 0, 1})},
        {"move with a position outside the list", entry(A::kMove, {0, 1, 3})},
        {"move with a negative position", entry(A::kMove, {-1, 0, 1})},
        {"move shorter than the list", entry(A::kMove, {1, 0})},
        {"move with no positions", entry(A::kMove, {})},
        {"insert with more positions than scales", entry(A::kInsert, {0, 1}, -1, {}, {}, 0, {"x"})},
        {"insert with every position out of range", entry(A::kInsert, {-1, 4}, -1, {}, {}, 0, {"x", "y"})},
        {"insert with no scales", entry(A::kInsert, {0}, -1, {}, {}, 0, {""})},
        {"insertDefault past the end", entry(A::kInsertDefault, {}, 4)},
        {"insertDefault at -1", entry(A::kInsertDefault, {}, -1)},
        {"insertFiles with more sources than positions", entry(A::kInsertFiles, {0}, -1, {"f1", "f2"})},
        {"insertFiles past the end", entry(A::kInsertFiles, {4, 9}, -1, {"f1", "f2"})},
        {"insertFiles of files that fail", entry(A::kInsertFiles, {0, 1}, -1, {"bad1", "bad2"})},
        {"remove with no positions", entry(A::kRemove, {})},
        {"remove of positions outside the list", entry(A::kRemove, {3, -2, 99}, 0)},
        {"undoRemove of positions outside the list", entry(A::kUndoRemove, {5}, -1, {}, {1})},
        {"removeFiles of positions outside the list", entry(A::kRemoveFiles, {3, 3}, -1, {}, {1})},
        {"load without sources", entry(A::kLoad, {}, 1)},
        {"load at an index naming no scale", entry(A::kLoad, {}, 3, {"f1"})},
        {"load of a file that fails", entry(A::kLoad, {}, 1, {"/nonexistent/file.scl"})},
        {"action none", entry(A::kNone, {0})},
        {"action out of range", entry(99, {0})},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Three different roles, each naming another scale, so that any swap or shift between them
        // shows.
        ListDouble plug(3, {1, 2, 0});
        // Holds references to the same objects. The list comparison finds a replaced object, and
        // the names below find one that was changed in place.
        const std::vector<ScaleRef> list = plug.list;
        plug.apply(make());
        EXPECT_EQ(plug.list, list);
        EXPECT_EQ(plug.names(), (std::vector<std::string>{"s0", "s1", "s2"}));
        EXPECT_EQ(plug.roles, (Roles{1, 2, 0}));
        EXPECT_TRUE(plug.undo.empty());
        EXPECT_TRUE(plug.forwarded.empty());
        EXPECT_TRUE(plug.selections.empty());
        EXPECT_TRUE(plug.parameterMoves.empty());
        // Even writing back an equal list counts as a change.
        EXPECT_EQ(plug.listChanges, 0);
    }
}

// A plain remove must bring back the very objects, with any edits made to them, while a file
// removal gives its scales up and keeps only the paths.
TEST(ScaleListEntry, RemovedScalesTravelInTheUndoAndTheQueue) {
    ListDouble plug(4, {2, 0, -1});
    const std::vector<ScaleRef> original = plug.list;
    plug.apply(entry(A::kRemove, {0, 2})());
    // The undo list still owns this entry. The pointer is valid only until undoLast() takes the
    // entry out, so all checks on it come first.
    auto* inverse = dynamic_cast<ScaleListEDLEntry*>(plug.undo.back().get());
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(inverse->action, A::kInsert);
    // Ascending order matters for the way back. Into s1, s3 goes s0 at 0 and then s2 at 2, which
    // restores the list; with 2 first, s2 would land behind s3.
    EXPECT_EQ(inverse->positions, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(inverse->scales.size(), 2u);
    EXPECT_EQ(inverse->scales[0], original[0]) << "the very objects, lowest first";
    EXPECT_EQ(inverse->scales[1], original[2]);
    // The active index from before the removal travels along, since the shifted one no longer
    // tells which scale was active.
    EXPECT_EQ(inverse->savedActive.front(), 2);
    EXPECT_TRUE(plug.removedQueue.empty()) << "remove keeps its scales in the inverse";
    ASSERT_TRUE(plug.undoLast());
    EXPECT_EQ(plug.list, original) << "undo puts the same objects back";
    EXPECT_EQ(plug.roles.active, 2);

    // removeFiles hands its scales to the queue and keeps their sources.
    ListDouble files(3, {0, 0, -1});
    // A path of its own, so that the check on sources cannot pass with the "default" that the
    // other scales share.
    files.list[1]->setSourcePath("a.scl");
    // Keeps the scale alive and known after it left the list, to compare with what the queue
    // received.
    const ScaleRef second = files.list[1];
    files.apply(entry(A::kRemoveFiles, {1})());
    ASSERT_EQ(files.removedQueue.size(), 1u);
    EXPECT_EQ(files.removedQueue.front(), second);
    auto* again = dynamic_cast<ScaleListEDLEntry*>(files.undo.back().get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->action, A::kInsertFiles);
    EXPECT_EQ(again->sources, (std::vector<std::string>{"a.scl"}));
    EXPECT_EQ(again->savedActive, (std::vector<int32_t>{0}));
    ASSERT_TRUE(files.undoLast());
    // The double names a created scale after its source, so "a.scl" in place of s1 proves that a
    // new object was made.
    EXPECT_EQ(files.names(), (std::vector<std::string>{"s0", "a.scl", "s2"})) << "made again from its source";
}

// The logs read "which:index", with 0 for the active scale and 1 for morph, and end in "suspended"
// if parameter recording was off at that moment.
TEST(ScaleListEntry, TheSelectionFollowsThroughSelectionEntries) {
    // The active scale removed: selected again (forced, no adjusters) with the parameter moved unrecorded.
    ListDouble plug(3, {1, 1, -1});
    plug.apply(entry(A::kRemove, {1})());
    // Index 1 now holds another scale, so both roles fall to 0 and are forced. The active scale
    // goes first and without adjusters; the morph selection that follows has them on.
    EXPECT_EQ(plug.selections, (std::vector<std::string>{"0:0 force 1 adjust 0 suspended", "1:0 force 1 adjust 1 suspended"}));
    EXPECT_EQ(plug.parameterMoves, (std::vector<std::string>{"scale 0 suspended", "morph 0 suspended"}));
    // The handler has to put back the state it got from suspendParameterRecording(), or later
    // moves by the user would go unrecorded.
    EXPECT_FALSE(plug.suspended) << "recording resumes";

    // A move selects only what moved, without forcing.
    ListDouble moved(3, {0, 2, -1});
    // Scales 0 and 1 change places, so active 0 follows to 1. Morph stays at 2 and must not appear
    // in either log.
    moved.apply(entry(A::kMove, {1, 0, 2})());
    EXPECT_EQ(moved.selections, (std::vector<std::string>{"0:1 force 0 adjust 0 suspended"}));
    EXPECT_EQ(moved.parameterMoves, (std::vector<std::string>{"scale 1 suspended"}));

    // The reference is stored and announced, never applied.
    ListDouble ref(3, {0, 0, 2});
    // Removing scale 0 shifts the reference from 2 to 1. The notice is the last text forwarded,
    // after the entry itself.
    ref.apply(entry(A::kRemove, {0})());
    EXPECT_EQ(ref.roles.ref, 1);
    EXPECT_EQ(ref.forwarded.back(), "ScaleEDLEntry: scale=1, whichScale=2, update=0");

    // A selection that names no scale after the change is brought into the list.
    ListDouble stale(2, {-3, 5, -1});
    // The new scale at 2 is selected, which replaces -3. Morph 5 would shift to 6 in a list of
    // three and is brought back to the last index, 2.
    stale.apply(entry(A::kInsertDefault, {}, 2)());
    EXPECT_EQ(stale.roles, (Roles{2, 2, -1}));
}

// A load overwrites the scale object in place, so other holders of the reference see the new
// content. The old content then exists only in the copy that the inverse carries.
TEST(ScaleListEntry, LoadCopiesTheScaleAtIndexAndUndoSwapsItBack) {
    const std::string path = ::testing::TempDir() + "scale-list-load.scl";
    {
        // A minimal Scala file: a comment line, the description, the number of notes and then the
        // two pitches. It must be closed before the load, because the text may still sit in the
        // stream's buffer.
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("! test\nLoaded\n2\n!\n3/2\n2/1\n", f);
        std::fclose(f);
    }
    ListDouble plug(3, {0, 0, -1});
    // Identity is what the test follows: the same object after the load, another one after undo.
    const ScaleRef target = plug.list[2];
    plug.apply(entry(A::kLoad, {}, 2, {path})());
    EXPECT_EQ(plug.list[2], target) << "loaded in place";
    EXPECT_EQ(plug.list[2]->getSize(), 2);
    auto* inverse = dynamic_cast<ScaleListEDLEntry*>(plug.undo.back().get());
    ASSERT_NE(inverse, nullptr);
    ASSERT_EQ(inverse->scales.size(), 1u);
    EXPECT_EQ(inverse->scales[0]->getName(), "s2") << "a copy of the scale at index, not of the active one";
    // The active scale is 0 and the load went to 2, so what is sounding does not need to be
    // retuned.
    EXPECT_EQ(plug.snaps, 0) << "not the active scale";

    ASSERT_TRUE(plug.undoLast());
    EXPECT_EQ(plug.list[2]->getName(), "s2");
    // Undo puts the copy into the list instead of writing the old content back into the loaded
    // object.
    EXPECT_NE(plug.list[2], target);
    ASSERT_EQ(plug.removedQueue.size(), 1u);
    EXPECT_EQ(plug.removedQueue[0], target) << "the loaded scale leaves through the queue";

    // Redo carries the path and not the loaded content, so the file must still exist here; it is
    // deleted only at the end.
    ASSERT_TRUE(plug.redoLast());
    EXPECT_EQ(plug.list[2]->getSize(), 2) << "redo loads the file again";
    ASSERT_TRUE(plug.undoLast());
    EXPECT_EQ(plug.list[2]->getName(), "s2");
    std::remove(path.c_str());
}

} // namespace

// "Scale" reaches positions 0..127 only: no insert takes the list beyond 128.
TEST(ScaleListEntry, InsertsStopAtOneHundredTwentyEightScales) {
    // stored is false where nothing could go in, in which case no inverse may be kept.
    struct CapCase {
        const char* name;
        int size;
        Make make;
        int sizeAfter;
        bool stored;
    };
    // Room is checked for each scale as it goes in, not for the entry as a whole. With 126 scales,
    // f1 makes 127, f2 makes 128 and f3 is left out; with 127, x fits and y does not. Position 128
    // in a full list would be a valid end, but it is refused for lack of room.
    const CapCase cases[] = {
        {"insertDefault into a full list", 128, entry(A::kInsertDefault, {}, 0), 128, false},
        {"insertDefaultCreator into a full list", 128, entry(A::kInsertDefaultCreator, {}, 128), 128, false},
        {"insertDefault as the 128th", 127, entry(A::kInsertDefault, {}, 127), 128, true},
        {"insert of two into 127 takes the first", 127, entry(A::kInsert, {0, 0}, -1, {}, {}, 0, {"x", "y"}), 128,
         true},
        {"insert into a full list", 128, entry(A::kInsert, {5}, -1, {}, {}, 0, {"x"}), 128, false},
        {"insertFiles of three into 126 takes two", 126, entry(A::kInsertFiles, {0, 1, 2}, -1, {"f1", "f2", "f3"}),
         128, true},
        {"insertFiles into a full list", 128, entry(A::kInsertFiles, {0}, -1, {"f1"}), 128, false},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListDouble plug(c.size, {0, 0, -1});
        const std::vector<std::string> original = plug.names();
        plug.apply(c.make());
        // The size is checked even for refused entries, where it must stay at 128.
        EXPECT_EQ(plug.getNumScales(), c.sizeAfter);
        EXPECT_EQ(plug.undo.size(), c.stored ? 1u : 0u);
        if (!c.stored) continue;
        ASSERT_TRUE(plug.undoLast());
        // An inverse that counted the refused scales as well would take out scales that were there
        // before the edit.
        EXPECT_EQ(plug.names(), original) << "undo removes only what went in";
    }
    // The refused scale of an insert goes to the removal queue, not lost in the list.
    ListDouble full(128, {0, 0, -1});
    // The entry carried the only reference to x, so the handler must pass it on when there is no
    // room.
    full.apply(entry(A::kInsert, {0}, -1, {}, {}, 0, {"x"})());
    ASSERT_EQ(full.removedQueue.size(), 1u);
    EXPECT_EQ(full.removedQueue.front()->getName(), std::string("x"));
}
