// The macro page's controls through the editor's dispatch on a real
// processing object: the value rules as tables, the macro menu (reset,
// bypass, enabled entries), the page switch, saving and loading macro files,
// the selected macro's settings, the drift menu, the prime tables, the snap
// menu, and a drag racing the worker and the audio thread.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"
#include "tests/harness/RacePace.h"

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/AudioThread.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CBitmap.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/dispatch/MacroPageRules.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroList.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace zirade;
using namespace std::chrono_literals;

namespace {

// ---- the value rules ----

TEST(MacroPageRules, RestValues) {
    // The value 64 on a 0 to 127 range, about 0.504. The rule gets it as an argument and hands it
    // back unchanged where it applies, so exact comparison with EXPECT_EQ holds; 0.5 and 0.0 are
    // exact in binary too.
    const double at64 = 64.0 / 127.0;
    struct Case {
        int kind, op;
        double rest;
    };
    // The operator matters as much as the kind: a Bend rests at 0.5 with operator 2 but at 0.0
    // with operators 0 and 1.
    const Case cases[] = {
        {kMacroKindTranspose, 0, at64},       {kMacroKindRefFreqStep, 2, at64},    {kMacroKindBend, 2, 0.5},
        {kMacroKindRandomise, 2, 0.5},        {kMacroKindRefFreqBend, 2, 0.5},     {kMacroKindExpandContract, 2, 0.5},
        {kMacroKindPriorityAdjuster, 2, 0.5}, {kMacroKindBend, 0, 0.0},            {kMacroKindBend, 1, 0.0},
        {kMacroKindSwitch, 2, 0.0},           {kMacroKindScaleMorph, 2, 0.0},      {kMacroKindSnapToRatio, 2, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(macropage::restValue(c.kind, c.op, at64), c.rest) << c.kind << "/" << c.op;
}

TEST(MacroPageRules, MovedRatios) {
    // The numerator is multiplied by the factor first. A whole product keeps the denominator, so
    // 3/2 by 2 gives 6/2, which is not reduced; otherwise the product is divided by the
    // denominator, so 9/8 by 1.25 gives 11.25/8 = 1.40625 over 1.
    struct Case {
        double num, den, factor, wantNum, wantDen;
    };
    const Case cases[] = {
        {2, 1, 1.5, 3, 1},          // the period of a 2/1 scale
        {5, 4, 1.5, 7.5 / 4, 1},    // 7.5/4 is not whole: 1.875/1
        {3, 2, 2, 6, 2},            // whole: the denominator stays
        {9, 8, 1.25, 11.25 / 8, 1}, //
    };
    for (const Case& c : cases) {
        const auto m = macropage::movedRatio(c.num, c.den, c.factor);
        EXPECT_DOUBLE_EQ(m.num, c.wantNum) << c.num << "/" << c.den;
        EXPECT_DOUBLE_EQ(m.den, c.wantDen) << c.num << "/" << c.den;
    }
}

TEST(MacroPageRules, ExponentBoundsAndLinkedRows) {
    // Builds enabled rows from (minimum, maximum) pairs. A bound of 0 means no bound, which is why
    // {5, 0} is a legal row below.
    auto rows = [](std::vector<std::pair<int, int>> bounds) {
        std::vector<PrimeExponentRange> out;
        for (auto [lo, hi] : bounds) out.push_back({lo, hi, true});
        return out;
    };
    // captured holds (row, exponent) pairs as they stood when the gesture began, and maximum tells
    // which of the two bounds is edited. stored is the clicked row's exponent after all limits,
    // which editExponent returns.
    struct Case {
        const char* what;
        std::vector<PrimeExponentRange> before;
        int row, value;
        bool maximum;
        std::vector<std::pair<int, double>> captured;
        std::vector<std::pair<int, int>> after;
        int stored;
    };
    // In the linked case the clicked row goes from its captured 1 to 3, a difference of 2, so the
    // others become 2 + 2 = 4 and 4 + 2 = 6, the last cut to its maximum 5. For linked maxima the
    // difference is 0 - 2 = -2: row 1 would get 4 - 2 = 2 and is raised to its minimum 3.
    const Case cases[] = {
        {"minimum above the maximum is capped", rows({{0, 3}}), 0, 5, false, {}, {{3, 3}}, 3},
        {"no maximum: the minimum stays", rows({{0, 0}}), 0, 5, false, {}, {{5, 0}}, 5},
        {"minimum 0 is no bound", rows({{2, 3}}), 0, 0, false, {}, {{0, 3}}, 0},
        {"maximum below the minimum is raised", rows({{4, 6}}), 0, 2, true, {}, {{4, 4}}, 4},
        {"linked rows move by the clicked row's difference, capped by their maxima",
         rows({{1, 0}, {2, 5}, {4, 5}}), 0, 3, false, {{0, 1}, {1, 2}, {2, 4}}, {{3, 0}, {4, 5}, {5, 5}}, 3},
        {"linked maxima stay above their minima", rows({{0, 2}, {3, 4}}), 0, 0, true, {{0, 2}, {1, 4}},
         {{0, 0}, {3, 3}}, 0},
        {"a clicked row outside the capture moves alone", rows({{0, 0}, {0, 0}}), 1, 2, false, {{0, 0}},
         {{0, 0}, {2, 0}}, 2},
        {"values are clamped by the law", rows({{0, 0}}), 0, 5000, true, {}, {{0, 2048}}, 2048},
    };
    for (const Case& c : cases) {
        // editExponent changes the rows in place, so it works on a copy and the table stays as
        // written.
        auto r = c.before;
        EXPECT_EQ(macropage::editExponent(r, c.row, c.value, c.maximum, c.captured), c.stored) << c.what;
        // Must stop the test on a mismatch, because the loop below indexes after by the row count
        // of r.
        ASSERT_EQ(r.size(), c.after.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].minExponent, c.after[i].first) << c.what << " row " << i;
            EXPECT_EQ(r[i].maxExponent, c.after[i].second) << c.what << " row " << i;
        }
    }
}

TEST(MacroPageRules, DriftScaleMenu) {
    // Negative numbers are the special scales, numbers from 0 the real ones. With a morph entry,
    // scale d sits at d + 4; without it everything after the first entry moves up by one, so -1
    // goes from 2 to 1 and scale 2 is at 2 + 3 = 5.
    const std::tuple<int, bool, int> positions[] = {{-3, true, 0}, {-2, true, 1}, {-1, true, 2}, {0, true, 4},
                                                    {-3, false, 0}, {-1, false, 1}, {2, false, 5}};
    for (auto [d, morph, position] : positions)
        EXPECT_EQ(macropage::driftMenuPosition(d, morph), position) << d << " " << morph;
    // A numbered title counts from 1 while the scale index counts from 0, so "12 : x" gives 11.
    // Number 0, a dash and an empty title name no scale and give -4, a value outside the special
    // scales -3 to -1.
    const std::pair<const char*, int> titles[] = {
        {"Active scale", -3}, {"Morph scale", -2}, {"Graph ref scale", -1}, {"1 : Default", 0}, {"12 : x", 11},
        {"-", -4},           {"", -4},            {"0 : none", -4}};
    for (auto [title, d] : titles) EXPECT_EQ(macropage::driftScaleFromTitle(title), d) << title;
}

// ---- the page on a real engine ----

struct MacroPageFixture {
    // The order matters: the layout needs the opened editor, and settle drops the undo entries
    // left by the set-up so that tests count from zero. The view lock comes last and stays held
    // for the whole test unless the test releases it.
    MacroPageFixture() {
        stub.set(false, true, false);
        p.openHeadless();
        static const char layout[] =
            "<ui><MacroListContainer width=300 height=200><MacroList y=25 width=300 height=175/>"
            "</MacroListContainer><MacroStepListContainer y=200 width=300 height=200><MacroStepList y=25 "
            "width=300 height=175 tag=kGUIMacroStepList/></MacroStepListContainer><PrimeTableContainer y=400 width=300 height=200>"
            "<PrimeTable y=25 width=300 height=175 tag=kGUIMacroPrimeTable/></PrimeTableContainer></ui>";
        // The length leaves out the literal's terminating NUL, which sizeof counts.
        p.editor->buildFromXml(layout, sizeof layout - 1);
        VSTGUI::setMenuDriver(&menus);
        settle();
        // Controls report under the frame's view lock, as a click does.
        view = std::unique_lock<VSTGUI::ViewLock>(p.editor->getFrame()->viewLock());
    }
    // The menu driver and the dialog hook are global and point at this fixture or at a test's
    // locals, so both are cleared before those go away. A racing test has already released the
    // view lock, hence the owns_lock check: unlocking a unique_lock that holds nothing throws.
    ~MacroPageFixture() {
        if (view.owns_lock()) view.unlock();
        VSTGUI::setMenuDriver(nullptr);
        setDialogAnswerHook(nullptr);
    }
    // Waits until the worker has applied what was pushed, then empties the undo stack under the
    // engine's mutex. Clearing without the wait would let late entries turn up in the next
    // undoSteps count.
    void settle() {
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        p.plug->undoStack().clear();
    }
    Macros& globals() { return *p.plug->globalMacroList(); }
    // The locked pointer is released on return, so the reference is good just as long as the scale
    // itself lives.
    Macros& locals() {
        auto s = p.plug->getActiveScale().lock();
        return s->macros;
    }
    // Adds a macro of kind and operator at the end of a list, its parameter at value.
    int add(bool scale, int kind, int op, double value) {
        Macros& list = scale ? locals() : globals();
        int index = 0;
        {
            // Where both are needed, the engine's mutex is taken before the list's lock. Keep this
            // order in new tests: two threads taking them in opposite orders can deadlock.
            std::lock_guard<std::mutex> engine(p.plug->mutex());
            std::lock_guard<Macros> lock(list);
            index = list.count();
            list.insertNewMacro(index, kind);
            list.at(index)->op = op;
        }
        // Set after both locks are released. The position in the list is also the offset of the
        // macro's host parameter, counted from kMacro0 for the global list and from kScaleMacro0
        // for the scale's.
        p.plug->setParameter((scale ? kScaleMacro0 : kMacro0) + index, float(value));
        return index;
    }
    // One index covers both lists: global macros count from 0, the scale's from kNumMacros, and -1
    // selects none.
    void select(int combined) { p.editor->viewSettings().selectedMacro.store(combined); }
    // Plays the part of a control that has just changed: the editor sees a tag and a value, as
    // from a real view. The value is narrowed to float on the way, so expectations computed in
    // double need a tolerance.
    void send(int tag, double x) {
        CTagUpdate control(tag, float(x));
        p.editor->valueChanged(&control);
    }
    // Waits for the worker first, so the macro shows the effect of everything sent before. The
    // lock is gone when the caller reads the result, so read it before anything else can change
    // the list. EXPECT is used because ASSERT cannot return from a function with a result.
    Macro& macro(bool scale, int i) {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        Macros& list = scale ? locals() : globals();
        std::lock_guard<Macros> lock(list);
        return *list.at(i);
    }
    float parameter(int index) {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        return p.plug->getParameter(index);
    }
    // Asks the engine for its own normalised value of 64, so the expectation follows the
    // parameter's real law.
    float at64(int parameter) { return p.plug->valueToNormalized(parameter, 64.0f); }
    // Undo steps: an undo group is one.
    std::size_t undoSteps() {
        // Entries inside a group are skipped and its end marker counts once: a plain entry
        // followed by start, a, b, end gives 2. A group that is still open adds nothing.
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        std::size_t steps = 0;
        bool inGroup = false;
        for (const EDLEntryPtr& e : p.plug->undoStack()) {
            if (e->kind == EDLEntry::kUndoGroupStart) inGroup = true;
            else if (e->kind == EDLEntry::kUndoGroupEnd) inGroup = false;
            if (!inGroup) ++steps;
        }
        return steps;
    }
    // The whole state as text, so that a test can show an undo restored everything by comparing
    // two strings. An empty string means printing failed.
    std::string state() {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        JsonPtr tree(p.plug->getStateJson(false));
        JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
        return text ? text.get() : "";
    }
    // Undo is itself an entry that the worker carries out, so the result can be read only after
    // the log has drained.
    void undo() {
        p.plug->pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
    }
    nTable* primeTable(int tag) { return p.editor->primeTable<nTable>(tag); }

    // Members are destroyed in reverse order, which the fixture relies on: the view lock goes
    // before the plug that owns the locked frame, and the stub library outlives the plug.
    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    plugedtest::EditedPlug<> p{STUB_LIBRARY_IPC};
    VSTGUI::ScriptedMenuDriver menus;
    std::unique_lock<VSTGUI::ViewLock> view;
};

TEST(MacroPage, ResetRestoresEachMacrosOwnRestValue) {
    MacroPageFixture f;
    // Four global macros with three different rest values, so a reset that wrote one common value
    // to all would fail. The last is already at rest and must stay there.
    f.add(false, kMacroKindBend, 0, 0.7);      // global 0
    f.add(false, kMacroKindTranspose, 0, 0.9); // global 1
    f.add(false, kMacroKindBend, 2, 0.2);      // global 2
    f.add(false, kMacroKindBend, 0, 0.0);      // global 3, at rest already
    // If the reset looked up the kind in the wrong list, this parameter would go to the Bend's 0
    // and not to the value for 64.
    f.add(true, kMacroKindTranspose, 0, 0.1);  // scale 0: its global namesake is a Bend
    // The submenu positions choose the lists: 0 is the global list, 1 the scale's, 2 both.
    f.send(guiTag("kMacroMenuReset"), 2);
    EXPECT_FLOAT_EQ(f.parameter(kMacro0 + 0), 0.0f);
    EXPECT_FLOAT_EQ(f.parameter(kMacro0 + 1), f.at64(kMacro0 + 1));
    EXPECT_FLOAT_EQ(f.parameter(kMacro0 + 2), 0.5f);
    EXPECT_FLOAT_EQ(f.parameter(kMacro0 + 3), 0.0f);
    EXPECT_FLOAT_EQ(f.parameter(kScaleMacro0), f.at64(kScaleMacro0));
    // The reset moves several parameters; a change group or a parameter gesture left open
    // afterwards would show here.
    EXPECT_FALSE(f.p.plug->isChangeGroupOpen());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(f.p.plug->isEditing(kMacro0 + i)) << i;

    // Only the global list: the scale macro keeps its value.
    f.p.plug->setParameter(kScaleMacro0, 0.3f);
    f.p.plug->setParameter(kMacro0, 0.4f);
    f.send(guiTag("kMacroMenuReset"), 0);
    EXPECT_FLOAT_EQ(f.parameter(kMacro0), 0.0f);
    EXPECT_FLOAT_EQ(f.parameter(kScaleMacro0), 0.3f);
}

TEST(MacroPage, MenuEnablesAllMacrosOnlyWhenBothListsQualify) {
    MacroPageFixture f;
    f.add(false, kMacroKindBend, 0, 0.7);
    // At its rest value, so at first the scale list gives the reset nothing to do.
    const int s = f.add(true, kMacroKindBend, 0, 0.0);
    {
        // As an entry would: under the engine's mutex and the list's lock.
        Macros& list = f.locals();
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(list);
        list.at(s)->bypass = true;
    }
    // Returns the enabled flags of a submenu's three entries in the order global, scale, both. A
    // missing menu or submenu gives an empty vector, so the comparison fails cleanly with no null
    // access.
    auto enabled = [&](int sub) {
        VSTGUI::COptionMenu* menu = f.p.editor->menus().staticMenu(guiTag("kMacroMenu"));
        VSTGUI::COptionMenu* m = menu ? menu->getSubMenu(sub) : nullptr;
        std::vector<bool> out;
        for (int i = 0; m && i < 3; ++i) out.push_back(m->isEntryEnabled(i));
        return out;
    };
    // The empty answer names no entry. The popup is opened just to have the menu built with its
    // current enabled flags.
    f.menus.answers.push_back({});
    f.send(guiTag("kGUIMacroMenu"), 1);
    EXPECT_EQ(f.menus.popups, 1);
    EXPECT_EQ(enabled(0), (std::vector<bool>{true, false, false})); // reset: only the global list is off rest
    EXPECT_EQ(enabled(1), (std::vector<bool>{true, false, false})); // bypass: the scale macro is bypassed
    EXPECT_EQ(enabled(2), (std::vector<bool>{false, true, false})); // unbypass
    EXPECT_EQ(enabled(3), (std::vector<bool>{true, false, false}));

    // Moves the scale's Bend off its rest value 0. Now both lists have something to reset, which
    // the third entry requires.
    f.p.plug->setParameter(kScaleMacro0 + s, 0.5f);
    f.menus.answers.push_back({});
    f.send(guiTag("kGUIMacroMenu"), 1);
    EXPECT_EQ(enabled(0), (std::vector<bool>{true, true, true}));
}

TEST(MacroPage, BypassAndUnbypassAreOneStepEachAndAnEmptyOneIsNotPushed) {
    MacroPageFixture f;
    f.add(false, kMacroKindBend, 0, 0.0);
    f.add(false, kMacroKindTranspose, 0, 0.0);
    f.add(true, kMacroKindRandomise, 0, 0.0);
    const std::string before = f.state();
    // Three macros in two lists change, yet they make one step, so a single undo takes the whole
    // choice back.
    f.send(guiTag("kMacroMenuBypass"), 2);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_TRUE(f.macro(false, 0).bypass && f.macro(false, 1).bypass && f.macro(true, 0).bypass);
    f.send(guiTag("kMacroMenuBypass"), 2); // nothing left to bypass
    EXPECT_EQ(f.undoSteps(), 1u);
    // Position 0 touches the global list alone, so the scale macro checked below stays bypassed.
    f.send(guiTag("kMacroMenuUnbypass"), 0);
    EXPECT_EQ(f.undoSteps(), 2u);
    EXPECT_FALSE(f.macro(false, 1).bypass);
    // The entry that switches the bypass must leave the macro's kind as it was.
    EXPECT_EQ(f.macro(false, 1).type, kMacroKindTranspose);
    EXPECT_TRUE(f.macro(true, 0).bypass);
    // Two undos for the two recorded steps; the second bypass recorded nothing, so the text must
    // match the start.
    f.undo();
    f.undo();
    EXPECT_EQ(f.state(), before);
}

TEST(MacroPage, ParallelPostsOnlyAChange) {
    MacroPageFixture f;
    f.send(guiTag("kMacroParallel"), 0); // already serial
    EXPECT_EQ(f.undoSteps(), 0u);
    f.send(guiTag("kMacroParallel"), 1);
    EXPECT_EQ(f.undoSteps(), 1u);
    // undoSteps has already waited for the worker, so the list holds the new mode by now.
    std::lock_guard<Macros> lock(f.globals());
    EXPECT_TRUE(f.globals().isParallel());
}

TEST(MacroPage, PageSwitchIsNotUndoableAndBringsBackTheOtherSelection) {
    MacroPageFixture f;
    f.add(false, kMacroKindBend, 0, 0.0);
    f.add(false, kMacroKindBend, 0, 0.0);
    f.add(false, kMacroKindBend, 0, 0.0);
    f.add(true, kMacroKindBend, 0, 0.0);
    // The current macro 1 is deliberately not among the selected rows 0 and 2, which shows that
    // the anchor and the row selection are kept apart.
    f.select(1);
    // Rows 0 and 2 of the global page selected, 2 last.
    MacroList* list = f.p.editor->macroList();
    ASSERT_NE(list, nullptr);
    list->setRowCount(3);
    list->selectRow(0, true);
    list->setRowSelected(2, true);
    f.send(guiTag("kMacroListPage"), 1);
    f.p.editor->doIdleStuff();
    EXPECT_TRUE(f.p.editor->viewSettings().showScaleMacros.load());
    // The scale list had no saved row: its first macro.
    EXPECT_EQ(f.p.editor->selectedMacro(), kNumMacros);
    EXPECT_EQ(list->getSelectionOrder(), std::vector<int>{0});
    // The hidden page keeps its own current macro while the other page is shown.
    EXPECT_EQ(f.p.editor->hiddenMacroSelection().anchor, 1);
    // Choosing the page already shown must not swap the selections a second time; if it did, the
    // return to the global page would no longer bring back macro 1.
    f.send(guiTag("kMacroListPage"), 1); // already there
    f.send(guiTag("kMacroListPage"), 0);
    f.p.editor->doIdleStuff();
    EXPECT_FALSE(f.p.editor->viewSettings().showScaleMacros.load());
    EXPECT_EQ(f.p.editor->selectedMacro(), 1);
    // The global page's rows come back selected, not only the current one.
    EXPECT_EQ(list->getSelectionOrder(), (std::vector<int>{0, 2}));
    EXPECT_EQ(f.undoSteps(), 0u);
}

// Saving proposes the page's name, writes the list with its values and a
// final NUL; loading the file back is one undo step.
TEST(MacroPage, SaveAndLoadMacroFiles) {
    MacroPageFixture f;
    f.add(true, kMacroKindBend, 0, 0.25);
    f.add(true, kMacroKindTranspose, 0, 0.75);
    // Showing the scale page makes the file menu act on the scale's list and propose its name.
    f.p.editor->viewSettings().showScaleMacros.store(true);
    f.select(kNumMacros);
    const std::string path = (std::filesystem::temp_directory_path() / "macro-page-test.ZarireZuvaru").string();
    std::vector<DialogAsk> asks;
    // Answers both the save and the load dialog with the same path and notes what each one asked
    // for. The asks count at the end proves that loading opened a dialog of its own.
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        asks.push_back(ask);
        paths = {path};
        return 1;
    });
    f.send(guiTag("kMacroFileMenu"), 1);
    ASSERT_EQ(asks.size(), 1u);
    // Just the end of the proposed path is compared; what precedes it is left open.
    const std::string proposed = asks[0].initialPath;
    const std::string suffix = "Scale Macros.ZarireZuvaru";
    ASSERT_GE(proposed.size(), suffix.size());
    EXPECT_EQ(proposed.substr(proposed.size() - suffix.size()), suffix);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // The parser stops at this NUL, so the same bytes can be given to jsonParse as a C string.
    EXPECT_EQ(bytes.back(), '\0');
    JsonPtr tree(jsonParse(bytes.c_str()));
    ASSERT_TRUE(tree);
    const JsonNode* values = jsonGetObjectItem(tree.get(), "macroVals");
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(jsonGetArraySize(values), 2);
    EXPECT_NEAR(jsonGetArrayItem(values, 0)->valueDouble, 0.25, 1e-6);
    EXPECT_NEAR(jsonGetArrayItem(values, 1)->valueDouble, 0.75, 1e-6);

    // Position 0 loads where 1 saved. The list and its values come back together as one step.
    f.send(guiTag("kMacroFileMenu"), 0);
    EXPECT_EQ(asks.size(), 2u);
    EXPECT_EQ(f.undoSteps(), 1u);
    std::filesystem::remove(path);
}

TEST(MacroPage, RatioSettingsEditInPlaceAndEcho) {
    MacroPageFixture f;
    f.add(false, kMacroKindRefFreqBend, 0, 0.0);
    f.select(0);
    const double x = 0.55;
    const std::string before = f.state();
    // A full gesture as a mouse drag makes it: begin, value, end. Both tags used in this test edit
    // the same refFreqRange of the selected macro.
    f.p.editor->beginEdit(guiTag("kMacroRefFreqRangeHzUp"));
    f.send(guiTag("kMacroRefFreqRangeHzUp"), x);
    f.p.editor->endEdit(guiTag("kMacroRefFreqRangeHzUp"));
    Ratio want;
    want.set(ratioValueFromNormalized(x), 1.0);
    // The echo goes back through the engine as a float: the same ratio, to float precision.
    EXPECT_NEAR(f.macro(false, 0).refFreqRange.value(), want.value(), 1e-5);
    EXPECT_EQ(f.undoSteps(), 1u); // the gesture's end records the step, under the range's tag
    f.undo();
    EXPECT_EQ(f.state(), before);
    f.p.editor->beginEdit(guiTag("kMacroRefFreqRange"));
    f.send(guiTag("kMacroRefFreqRange"), x);
    f.p.editor->endEdit(guiTag("kMacroRefFreqRange"));
    // No macro selected: nothing changes.
    f.select(-1);
    // The value 0.8 would give another ratio than 0.55, so the last check would notice if it
    // reached macro 0 without a selection.
    f.send(guiTag("kMacroRefFreqRange"), 0.8);
    f.select(0);
    EXPECT_NEAR(f.macro(false, 0).refFreqRange.value(), want.value(), 1e-5);
}

TEST(MacroPage, PickupAndAdjustMode) {
    MacroPageFixture f;
    f.add(false, kMacroKindPriorityAdjuster, 0, 0.0);
    f.select(0);
    // In permanent mode the pickup cannot leave 0, so the choice is dropped and no entry is
    // pushed.
    f.send(guiTag("kMacroPAdjPickup"), 2); // "OFF" in permanent mode
    EXPECT_EQ(f.undoSteps(), 0u);
    f.send(guiTag("kMacroPAdjMode"), 1);
    EXPECT_TRUE(f.macro(false, 0).adjusterTemporary);
    f.send(guiTag("kMacroPAdjPickup"), 2);
    EXPECT_EQ(f.macro(false, 0).pickup, 2);
    // Empties the undo stack so that the next count shows the mode change alone.
    f.settle();
    f.send(guiTag("kMacroPAdjMode"), 0); // back to permanent: the pickup leaves "OFF" in the same step
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(f.macro(false, 0).pickup, 0);
    EXPECT_FALSE(f.macro(false, 0).adjusterTemporary);
    // One undo must bring back both fields, since the mode and the pickup changed in the same
    // step.
    f.undo();
    EXPECT_EQ(f.macro(false, 0).pickup, 2);
    EXPECT_TRUE(f.macro(false, 0).adjusterTemporary);
}

TEST(MacroPage, SameChoiceAgainPostsOnlyForSwitches) {
    // posts tells whether choosing the present value again still records a step: for the
    // switch-like settings it does, for the value menus it does not.
    struct Case {
        int kind;
        int tag;
        bool posts;
    };
    const Case cases[] = {
        {kMacroKindScaleMorph, guiTag("kMacroScaleMorphType"), true},
        {kMacroKindScaleMorph, guiTag("kMacroScaleMorphMode"), true},
        {kMacroKindScaleMorph, guiTag("kMacroScaleMorphFixedScale"), true},
        {kMacroKindRandomise, guiTag("kMacroRandomMode"), true},
        {kMacroKindTranspose, guiTag("kMacroTransposeAdaptive"), true},
        {kMacroKindTranspose, guiTag("kMacroTransposeAllowDrift"), true},
        {kMacroKindPriorityAdjuster, guiTag("kMacroPAdjPriority"), false},
        {kMacroKindPriorityAdjuster, guiTag("kMacroPAdjPriorityNum"), false},
        {kMacroKindScaleMorph, guiTag("kMacroScaleMorphScale"), false},
        {kMacroKindTranspose, guiTag("kMacroTransposeType"), false},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so every count starts from zero.
        MacroPageFixture f;
        f.add(false, c.kind, 0, 0.0);
        f.select(0);
        // Reads the setting's present value from the macro and sends it back unchanged, so
        // whatever is recorded comes from the choice and not from a difference.
        f.send(c.tag, f.macro(false, 0).getParameter(c.tag));
        EXPECT_EQ(f.undoSteps(), c.posts ? 1u : 0u) << c.tag;
    }
}

TEST(MacroPage, DriftScaleMenuWithoutMorphMacro) {
    MacroPageFixture f;
    f.add(false, kMacroKindTranspose, 0, 0.0);
    f.select(0);
    // With no scale morph macro in the list the menu has no "Morph scale" entry, so position 1 is
    // "Graph ref scale", stored as -1. With that entry it would be position 2.
    f.menus.answers.push_back({1}); // "Graph ref scale" without "Morph scale"
    f.send(guiTag("kGUIBuildMacroTransposeDriftScaleMenu"), 1);
    ASSERT_EQ(f.menus.popups, 1);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    EXPECT_EQ(f.macro(false, 0).driftScale, -1);
    EXPECT_EQ(f.undoSteps(), 0u); // not undoable
}

TEST(MacroPage, PrimeCellsBoundAndMoveSelectedRows) {
    MacroPageFixture f;
    f.add(false, kMacroKindSnapToRatio, 0, 0.0);
    f.select(0);
    {
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(f.globals());
        Macro& m = *f.globals().at(0);
        m.snapPrimes.assign(4, PrimeExponentRange{});
        // Rows 0 to 2 are linked later and differ in where they are capped: row 0 has no maximum,
        // rows 1 and 2 have 5. Row 3 is for the edit of a single row.
        m.snapPrimes[0] = {1, 0, true};
        m.snapPrimes[1] = {2, 5, true};
        m.snapPrimes[2] = {4, 5, true};
        m.snapPrimes[3] = {0, 3, true};
    }
    nTable* table = f.primeTable(tags::kGUIMacroPrimeTable);
    ASSERT_NE(table, nullptr);
    table->setRowCount(4);
    const int minTag = guiTag("kMacroSnapPrimeTableMinExp");
    // The control sends normalised values, so an exponent is converted with the tag's own law
    // before it is sent.
    auto law = [&](int v) { return snapParamToNormalised(minTag, v); };

    // Row 3 alone: 5 above its maximum 3 stores 3.
    table->setCurrentRow(3);
    f.send(minTag, law(5));
    EXPECT_EQ(f.macro(false, 0).snapPrimes[3].minExponent, 3);

    // Rows 0-2 selected, row 0 clicked: its minimum 1 dragged to 3.
    table->setCurrentRow(0);
    for (int r = 0; r < 3; ++r) table->setRowSelected(r, true);
    // The start of the gesture fixes the exponents 1, 2 and 4 from which the linked rows move. The
    // click goes from 1 to 3, so the rows aim at 3, 4 and 6.
    f.p.editor->beginEdit(minTag);
    f.send(minTag, law(3));
    f.p.editor->endEdit(minTag);
    const auto& rows = f.macro(false, 0).snapPrimes;
    EXPECT_EQ(rows[0].minExponent, 3);
    EXPECT_EQ(rows[1].minExponent, 4);
    EXPECT_EQ(rows[2].minExponent, 5); // 6, capped by its maximum 5
    // The count covers everything since the fixture was set up, the earlier edit of row 3
    // included.
    EXPECT_EQ(f.undoSteps(), 1u);

    // The setup table's cells edit the global rows; enabling inverts the row.
    // (The setup page is not built here: the macro's table stands in for its table.)
    f.p.editor->childViews().setupPrimeTableContainer = f.p.editor->childViews().macroPrimeTableContainer;
    nTable* setup = f.primeTable(tags::kGUISetupPrimeTable);
    ASSERT_NE(setup, nullptr);
    // Clears the selection left from the linked edit, so that the setup edit touches row 0 alone.
    for (int r = 0; r < 3; ++r) setup->setRowSelected(r, false);
    setup->setRowCount(int(f.p.plug->getGlobalPrimeTable().size()));
    setup->setCurrentRow(0);
    const bool was = f.p.plug->getGlobalPrimeTable()[0].enabled;
    // The same value 1 is sent twice: the cell inverts the row's flag and does not store what is
    // sent, so the second send restores the old state.
    f.send(guiTag("kSetupPrimeTableEnable"), 1);
    EXPECT_NE(f.p.plug->getGlobalPrimeTable()[0].enabled, was);
    f.send(guiTag("kSetupPrimeTableEnable"), 1);
    EXPECT_EQ(f.p.plug->getGlobalPrimeTable()[0].enabled, was);
    // The container was lent for this part of the test, so the pointer is cleared before the
    // editor is taken down.
    f.p.editor->childViews().setupPrimeTableContainer = nullptr;
}

TEST(MacroPage, CopyFromSetupPushesOnlyDifferences) {
    MacroPageFixture f;
    f.add(false, kMacroKindSnapToRatio, 0, 0.0);
    f.select(0);
    Plug& plug = *f.p.plug;
    {
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(f.globals());
        Macro& m = *f.globals().at(0);
        // Makes all five settings equal to the setup's, so the first copy below finds no
        // difference and must push nothing.
        m.primeLimit = plug.snapPreferences().getSnapPrimeLimit();
        m.convertError = plug.snapPreferences().getSnapMaxError();
        m.tenneyHeight = plug.snapPreferences().getSnapTenneyHeight();
        m.compoundLimit = int(plug.snapPreferences().getSnapCompoundLimit());
        m.snapPrimes = plug.getGlobalPrimeTable();
    }
    f.send(guiTag("kMacroSnapMenu"), 1);
    EXPECT_EQ(f.undoSteps(), 0u);
    {
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(f.globals());
        Macro& m = *f.globals().at(0);
        // Two separate differences, one plain setting and one prime row, must still end up in one
        // undo step.
        m.tenneyHeight += 3;
        m.snapPrimes[1].maxExponent += 2;
    }
    f.send(guiTag("kMacroSnapMenu"), 1);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(f.macro(false, 0).tenneyHeight, plug.snapPreferences().getSnapTenneyHeight());
    EXPECT_EQ(f.macro(false, 0).snapPrimes[1].maxExponent, plug.getGlobalPrimeTable()[1].maxExponent);
}

TEST(MacroPage, TriggerMenusSetNoteControllerAndChannel) {
    MacroPageFixture f;
    f.add(false, kMacroKindRandomise, 0, 0.0);
    f.select(0);
    f.send(guiTag("kMacroRandomRegenMidiMenuNote"), 60);
    EXPECT_EQ(f.macro(false, 0).regenTrigger, 2);
    // The low 16 bits hold the note or controller number, the bits above them the channel. The
    // mask leaves the channel open, as it has not been chosen yet.
    EXPECT_EQ(f.macro(false, 0).regenMidi & 0xffff, 60);
    f.send(guiTag("kMacroRandomRegenMidiMenuChannel"), 5);
    EXPECT_EQ(f.macro(false, 0).regenTrigger, 2);
    // Choosing the channel keeps the number and the trigger: (5 << 16) | 60 is 327740. The
    // controller choice below replaces the number and switches the trigger from 2 to 3, but keeps
    // channel 5.
    EXPECT_EQ(f.macro(false, 0).regenMidi, (5 << 16) | 60);
    f.send(guiTag("kMacroRandomRegenMidiMenuCC"), 7);
    EXPECT_EQ(f.macro(false, 0).regenTrigger, 3);
    EXPECT_EQ(f.macro(false, 0).regenMidi, (5 << 16) | 7);
    f.send(guiTag("kMacroRandomRegenTriggerMenu"), 1);
    EXPECT_EQ(f.macro(false, 0).regenTrigger, 1);
    EXPECT_EQ(f.undoSteps(), 4u);
}

// Steps of the active scale as ratios, the last one its period.
void setRatios(MacroPageFixture& f, const std::vector<std::pair<double, double>>& steps) {
    // steps must not be empty, as its last pair becomes the period. With three pairs the size is
    // 3, steps 0 and 1 take the first two, and the recalculation runs once everything is in place.
    std::lock_guard<std::mutex> engine(f.p.plug->mutex());
    auto s = f.p.plug->getActiveScale().lock();
    const int n = int(steps.size());
    s->setSize(n);
    for (int i = 0; i + 1 < n; ++i) s->setStepRatio(i, steps[std::size_t(i)].first, steps[std::size_t(i)].second, false);
    s->setPeriodRatio(steps.back().first, steps.back().second, false);
    s->recalculate();
}

// A global Bend of ratio num/den on every step of an n-step scale, turned fully up.
void addBend(MacroPageFixture& f, int n, double num, double den) {
    {
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(f.globals());
        const int index = f.globals().count();
        f.globals().insertNewMacro(index, kMacroKindBend);
        auto mod = std::make_unique<MacroStepMod>();
        mod->amountNum = num;
        mod->amountDen = den;
        // Covers the period as well, since it is the last of the n steps; this is what lets a Bend
        // turn 2/1 into 3/1.
        for (int s = 0; s < n; ++s) mod->steps.push_back(s);
        f.globals().at(index)->stepMods.push_back(std::move(mod));
    }
    // The macro just added is the last one, hence count - 1. At 1.0 the Bend applies its full
    // ratio.
    f.p.plug->setParameter(kMacro0 + f.globals().count() - 1, 1.0f);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
}

// Gives numerators and denominators as stored, not reduced, with the period as the last pair.
std::vector<std::pair<double, double>> ratiosOf(const ScaleRef& scale) {
    auto s = scale.lock();
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < s->getSize(); ++i) out.push_back({s->stepNum(i), s->stepDen(i)});
    return out;
}

// A Bend of 3/2 on every step: each step's ratio is moved by 1.5, a whole
// numerator keeping its denominator, the period 2/1 becoming 3/1; the macro
// goes back to rest, all in one undo step.
TEST(MacroPage, ApplyToScaleMovesEveryStepByItsFactor) {
    MacroPageFixture f;
    setRatios(f, {{9, 8}, {5, 4}, {2, 1}});
    addBend(f, 3, 3, 2);
    // Drops the undo entries of the set-up, so that the count below is that of the apply alone.
    f.settle();
    const std::string before = f.state();
    f.send(guiTag("kMacroMenuApply"), 0);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    const auto after = ratiosOf(f.p.plug->getActiveScale());
    ASSERT_EQ(after.size(), 3u);
    // 9 x 1.5 = 13.5 is not whole, so the step becomes 13.5/8 = 1.6875 over 1. The period's 2 x
    // 1.5 = 3 is whole and keeps its denominator 1.
    EXPECT_DOUBLE_EQ(after[0].first, 13.5 / 8);
    EXPECT_DOUBLE_EQ(after[0].second, 1.0);
    EXPECT_DOUBLE_EQ(after[1].first, 1.875); // 7.5/4
    EXPECT_DOUBLE_EQ(after[1].second, 1.0);
    EXPECT_DOUBLE_EQ(after[2].first, 3.0); // the period's numerator x 1.5
    EXPECT_DOUBLE_EQ(after[2].second, 1.0);
    EXPECT_FLOAT_EQ(f.parameter(kMacro0), 0.0f);
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_EQ(f.state(), before);
}

// "Apply to copy" leaves the scale and the macro and inserts the moved copy
// after the scale; with a note-frequency morph the copy holds the 127 key
// frequencies: 127 steps, tonic and reference on key 0, a 127-key map.
TEST(MacroPage, ApplyToCopyInsertsTheMovedScaleAfterTheActiveOne) {
    MacroPageFixture f;
    setRatios(f, {{9, 8}, {5, 4}, {2, 1}});
    addBend(f, 3, 3, 2);
    f.settle();
    // Noted before the copy, because the new scale is looked up relative to the active index.
    const int scales = f.p.plug->getNumScales();
    const int active = f.p.plug->getActiveScaleIndex();
    f.send(guiTag("kMacroMenuApplyCopy"), 0);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    ASSERT_EQ(f.p.plug->getNumScales(), scales + 1);
    const auto copied = ratiosOf(f.p.plug->getScale(active + 1));
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_DOUBLE_EQ(copied[1].first, 1.875);
    EXPECT_DOUBLE_EQ(copied[2].first, 3.0);
    // Still the stored numerator of 5/4, where a moved step would show 1.875.
    EXPECT_DOUBLE_EQ(ratiosOf(f.p.plug->getActiveScale())[1].first, 5.0); // the scale itself stays
    EXPECT_FLOAT_EQ(f.parameter(kMacro0), 1.0f);                          // and so does the macro
    {
        auto c = f.p.plug->getScale(active + 1).lock();
        // The macro's effect is already in the copy's ratios, and the copy carries no macros of
        // its own.
        EXPECT_EQ(c->macros.count(), 0);
    }

    // "Apply to copy and reset" with a note-frequency morph (the Bend at rest).
    f.p.plug->setParameter(kMacro0, 0.0f);
    {
        std::lock_guard<std::mutex> engine(f.p.plug->mutex());
        std::lock_guard<Macros> lock(f.globals());
        f.globals().insertNewMacro(1, kMacroKindScaleMorph);
        f.globals().at(1)->scaleMorphType = 1;
    }
    f.p.plug->setParameter(kMacro0 + 1, 0.5f);
    f.settle();
    const std::string before = f.state();
    f.send(guiTag("kMacroMenuApplyCopyReset"), 0);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    ASSERT_EQ(f.p.plug->getNumScales(), scales + 2);
    {
        // The new copy goes directly after the active scale, in front of the copy made earlier, so
        // it is found at the same index.
        auto c = f.p.plug->getScale(active + 1).lock();
        EXPECT_EQ(c->getSize(), 127);
        EXPECT_EQ(c->getTonicKey(), 0);
        EXPECT_EQ(c->getRefKey(), 0);
        EXPECT_EQ(c->getMapSize(), 127);
    }
    EXPECT_FLOAT_EQ(f.parameter(kMacro0 + 1), 0.0f);
    // Inserting the copy and resetting the macros belong to one step, and one undo takes back
    // both.
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_EQ(f.state(), before);
}

// Preferences a test changes come back as they were (an absent one absent).
struct KeptSnapPrefs {
    // The loop reads names_, not the parameter, which has been moved from. An absent preference is
    // kept as a null pointer, which the destructor takes as the order to remove the item again.
    explicit KeptSnapPrefs(std::vector<const char*> names) : names_(std::move(names)) {
        for (const char* n : names_) kept_.emplace_back(QuexGlobalPreferences::instance().getValueItem(n));
    }
    // The store is handed a duplicate, so kept_ still owns and frees its own copy.
    ~KeptSnapPrefs() {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (kept_[i]) QuexGlobalPreferences::instance().setItem(names_[i], jsonDuplicate(kept_[i].get()));
            else QuexGlobalPreferences::instance().removeItem(names_[i]);
    }
    // Just the pointers are kept, so the names must outlive this object; string literals do.
    std::vector<const char*> names_;
    std::vector<JsonPtr> kept_;
};

// "Copy to setup": the preferences take the macro's snap settings and prime
// rows, and the engine runs with them at once. (The test's HOME is its own.)
TEST(MacroPage, CopyToSetupStoresThePreferencesAndAppliesThem) {
    // Declared before the fixture, so it is destroyed after it and the preferences are restored
    // once the plug is gone.
    KeptSnapPrefs kept({"Snap Prime Limit", "Snap Max Error", "Snap Max Tenney Height", "Snap Compound Limit", "Primes"});
    MacroPageFixture f;
    f.p.plug->applyPreferences();
    f.add(false, kMacroKindSnapToRatio, 0, 0.0);
    f.select(0);
    Plug& plug = *f.p.plug;
    // Picks a value that differs from the present one, 11 if the limit is 7 and 7 otherwise. A
    // copy that did nothing would then fail. The compound limit and the prime row's maximum are
    // chosen in the same way.
    const int limit = plug.snapPreferences().getSnapPrimeLimit() == 7 ? 11 : 7;
    const double tenney = 12.5;
    const int compound = int(plug.snapPreferences().getSnapCompoundLimit()) == 3 ? 4 : 3;
    int maxExponent = 0;
    {
        std::lock_guard<std::mutex> engine(plug.mutex());
        std::lock_guard<Macros> lock(f.globals());
        Macro& m = *f.globals().at(0);
        m.primeLimit = limit;
        m.tenneyHeight = tenney;
        m.compoundLimit = compound;
        m.convertError.set(1.02, 1.0);
        m.snapPrimes = plug.getGlobalPrimeTable();
        ASSERT_GE(m.snapPrimes.size(), 2u);
        maxExponent = m.snapPrimes[1].maxExponent = m.snapPrimes[1].maxExponent == 4 ? 5 : 4;
    }
    f.send(guiTag("kMacroSnapMenu"), 0);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // Starts at a value that cannot match, so a missing preference does not pass the comparison.
    double storedTenney = -1.0;
    EXPECT_TRUE(prefs.getDouble("Snap Max Tenney Height", storedTenney));
    EXPECT_NEAR(storedTenney, tenney, 1e-4);
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), limit);
    EXPECT_EQ(prefs.getIntValue("Snap Compound Limit"), compound);
    EXPECT_TRUE(prefs.getValueItem("Primes"));
    // The maximum error is stored as an object with numerator and denominator. The quotient is
    // compared, because the stored pair need not be 1.02 over 1.
    if (JsonPtr error = prefs.getValueItem("Snap Max Error")) {
        const JsonNode* num = jsonGetObjectItem(error.get(), "num");
        const JsonNode* den = jsonGetObjectItem(error.get(), "den");
        ASSERT_TRUE(num && den);
        EXPECT_NEAR(num->valueDouble / den->valueDouble, 1.02, 1e-4);
    } else {
        ADD_FAILURE() << "no Snap Max Error";
    }
    // From here on the running engine is checked, after the stored preferences above.
    EXPECT_NEAR(plug.snapPreferences().getSnapMaxError().value(), 1.02, 1e-4);
    EXPECT_EQ(plug.snapPreferences().getSnapPrimeLimit(), limit);
    EXPECT_NEAR(plug.snapPreferences().getSnapTenneyHeight(), tenney, 1e-4);
    EXPECT_EQ(int(plug.snapPreferences().getSnapCompoundLimit()), compound);
    {
        std::lock_guard<std::mutex> engine(plug.mutex());
        EXPECT_EQ(plug.getGlobalPrimeTable()[1].maxExponent, maxExponent);
    }
    // Read back from the store, as the next session would.
    prefs.load();
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), limit);
    EXPECT_EQ(f.undoSteps(), 0u); // preferences are not undone
}

// "Learn..." of a trigger's MIDI menu arms the learn map for the trigger's
// control tag, beyond the host parameters, with the macro learn cleared;
// chosen again ("Cancel learn") it disarms. Neither is an undo step.
TEST(MacroPage, TriggerLearnEntryArmsAndCancelsTheLearn) {
    const struct {
        int kind, learn, target;
    } cases[] = {
        {kMacroKindRandomise, guiTag("kMacroRandomRegenMidiMenu"), guiTag("kMacroRandomRegenTrigger")},
        {kMacroKindTranspose, guiTag("kMacroTransposeResetDriftMidiMenu"), guiTag("kMacroTransposeResetDriftTrig")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MacroPageFixture f;
        f.add(false, c.kind, 0, 0.0);
        f.select(0);
        MIDIMap& map = f.p.editor->midiMap();
        // Arms the macro learn first; without it the check for -1 below could pass without
        // anything having been cleared.
        f.p.plug->edits().setMacroLearnTarget(0);
        // The same position is sent twice: the first choice arms the learn, the second finds it
        // armed for this target and cancels it.
        f.send(c.learn, 4);
        EXPECT_EQ(map.getLearnTag(), c.target);
        EXPECT_EQ(f.p.editor->getLearningTag(), c.target);
        EXPECT_EQ(f.p.plug->midi().getMacroLearnTarget(), -1);
        f.send(c.learn, 4);
        EXPECT_EQ(map.getLearnTag(), -1);
        EXPECT_EQ(f.p.editor->getLearningTag(), -1);
        EXPECT_EQ(f.undoSteps(), 0u);
    }
}

// A drag on a macro setting while the worker applies entries to the same
// macro and the audio thread evaluates the macros (ThreadSanitizer in CI).
// The helpers run a fixed number of rounds per drag, the producer waiting for
// the worker when it is ahead.
TEST(MacroPage, DragRacesTheWorkerAndTheAudioThread) {
    MacroPageFixture f;
    f.add(false, kMacroKindRefFreqBend, 0, 0.3);
    f.add(false, kMacroKindBend, 0, 0.6);
    f.select(0);
    // The fixture holds the view lock for ordinary tests; here each drag takes it for itself.
    f.view.unlock();
    racetest::RacePace pace;
    std::thread audio([&] {
        sorvane::AudioThreadScope mark;
        std::vector<float> l(32), r(32);
        // Two output channels of 32 samples, matching the block length passed to processReplacing.
        float* outs[2] = {l.data(), r.data()};
        for (int i = 0; pace.allow(i, 8); ++i) {
            f.p.plug->setParameter(kMacro0 + 1, float(i % 100) / 100.f);
            f.p.plug->processReplacing(nullptr, outs, 32);
        }
    });
    // Pushes ratios from 3/2 to 7/2 for the very setting that the drag edits, so worker and editor
    // meet on one field.
    std::thread entries([&] {
        for (int i = 0; pace.allow(i, 4) && pace.waitForWorker(*f.p.plug, 8); ++i)
            f.p.plug->pushEntry(makeMacroIntervalParamEDLEntry(-1, 0, guiTag("kMacroRefFreqRange"), 3 + i % 5, 2));
    });
    const int tag = guiTag("kMacroRefFreqRange");
    // pace.step runs in the loop's increment, after the body's lock guard has been destroyed, so
    // the helpers are not released while the view lock is held.
    for (int i = 0; i < 60; ++i, pace.step()) {
        std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
        f.p.editor->beginEdit(tag);
        for (int k = 0; k < 5; ++k) f.send(tag, 0.5 + 0.01 * k);
        f.p.editor->endEdit(tag);
    }
    // finish must come before the joins, as it lets the helpers' loops end. Both threads use
    // locals by reference and must be joined before these go out of scope.
    pace.finish();
    audio.join();
    entries.join();
    EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
}

// The render thread draws the macro list, the step list and the prime table
// while the worker applies list, macro and prime-table entries (kinds 24, 25,
// 57, 58) and the UI thread selects, edits and refreshes (ThreadSanitizer in CI).
// The render and entry threads run a fixed number of rounds per UI step and
// the producer waits for the worker when it is ahead: at a fixed rate a loaded
// machine's worker and UI fell behind it without end.
TEST(MacroPage, DrawingRacesTheWorkerAndTheEditor) {
    // Macro 0 has the prime rows and macro 1 the frequency range. Both stay in the list; the entry
    // thread adds and removes a third one behind them.
    MacroPageFixture f;
    f.add(false, kMacroKindSnapToRatio, 0, 0.3);
    f.add(false, kMacroKindRefFreqBend, 0, 0.6);
    f.select(0);
    f.view.unlock();
    VSTGUI::CFrame* frame = f.p.editor->getFrame();
    ASSERT_NE(frame, nullptr);
    racetest::RacePace pace;
    std::thread render([&] {
        // The target has the size of the frame, so the whole view is drawn in each round.
        VSTGUI::CBitmap target(int(frame->getViewSize().getWidth()), int(frame->getViewSize().getHeight()));
        for (int i = 0; pace.allow(i, 2); ++i) frame->renderToDIB(target);
    });
    std::thread entries([&] {
        const int table = guiTag("kGUIMacroPrimeTable");
        const int minCell = guiTag("kMacroSnapPrimeTableMinExp");
        for (int i = 0; pace.allow(i, 5) && pace.waitForWorker(*f.p.plug, 8); ++i) {
            switch (i % 5) {
            case 0:
                // Inserts a Bend at index 2, and the next round removes that index, so the list
                // swings between two and three macros while it is being drawn.
                f.p.plug->pushEntry(makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, -1, 2,
                                                                         kMacroKindBend, 1));
                break;
            case 1: {
                auto e = makeMacroListEDLEntryWithMacro(MacroListEDLEntry::kRemove, -1, 2);
                e->indices.push_back(2);
                f.p.plug->pushEntry(std::move(e));
                break;
            }
            case 2:
                f.p.plug->pushEntry(
                    makeMacroEDLEntryForValue(MacroEDLEntry::kType, -1, 1, i % 2 ? -1 : kMacroKindRefFreqBend, 0));
                break;
            // In this branch i % 5 is 3, so the change is -3.0 each time, while the row i % 7 runs
            // through 3, 1, 6, 4, 2, 0 and 5.
            case 3: {
                auto e = makePrimeTableParamEDLEntry(table, minCell, -1, 0);
                e->changes.push_back({i % 7, double(-(i % 5))});
                f.p.plug->pushEntry(std::move(e));
                break;
            }
            default:
                f.p.plug->pushEntry(makeResetPrimeTableEDLEntry(table, -1, 0));
            }
        }
    });
    const int tag = guiTag("kMacroRefFreqRange");
    for (int i = 0; i < 60; ++i, pace.step()) {
        std::lock_guard<VSTGUI::ViewLock> view(frame->viewLock());
        // Alternates between the two macros, so the settings shown change kind from one round to
        // the next while the render thread draws.
        f.select(i % 2);
        f.p.editor->beginEdit(tag);
        f.send(tag, 0.4 + 0.01 * (i % 10));
        f.p.editor->endEdit(tag);
        // The refresh runs under the same view lock as the edit, on the thread that plays the user
        // interface.
        f.p.editor->doIdleStuff();
    }
    pace.finish();
    render.join();
    entries.join();
    // The test passes once the log has drained; data races themselves are reported by the
    // sanitizer, not by an expectation here.
    EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
}

} // namespace
