// The macro list and its MIDI-control menu: the menus it builds, the entries
// each choice posts, the undo group of a type change, bypass, copy and paste,
// drops of tuning-table steps, and the learn choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "tests/tuning-source/views/MacroViewsTestSupport.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroMidiMenu.h"
#include "tuning-source/views/MacroTypeNames.h"
#include "tuning-source/views/ViewState.h"

using namespace zirade;
using namespace macrotest;
using VSTGUI::CFrame;
using VSTGUI::COptionMenu;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The tags of the TYPE and MIDI columns.
constexpr int kTypeCell = 631;
constexpr int kMidiCell = 633;

// Runs a real list in a frame against a fake port, which logs what the list sends, and a scripted
// menu driver, which answers popups. The test holds the frame's view lock between drawing passes
// and lets go of it for the length of a pass. Table tests call TearDown and SetUp by hand to give
// a case a fresh list; the fixture's own final TearDown then cleans up after the last case.
class MacroListTest : public ::testing::Test {
public:
    void SetUp() override {
        VSTGUI::setMenuDriver(&menus);
        // The list takes ownership of the port, so the plain pointer is fetched first. It stays
        // valid as long as the list does.
        auto owned = std::make_unique<FakePort>();
        port = owned.get();
        list = new MacroList(CRect(0, 0, 500, 300), frame, 628, nullptr, nullptr, getFont("Montserrat-Bold"),
                             nullptr);
        list->setEntryPort(std::move(owned));
        // The columns the editor lays out: number, TYPE and MIDI texts, tagged per row.
        list->addRowNumberColumn(0, 0, 32, 0xff6c889e, 0, 0);
        // The columns decide which x hits which cell: TYPE runs from 32 to 128, VALUE to 320, MIDI
        // to 400 and the polarity selector to 448. A row's cells come in the same order, so index
        // 2 is the value and index 4 the polarity. Changing a width here means changing the x
        // values the tests click at.
        list->addValueColumn(1, 32, 96, kTypeCell, true, 0xff6c889e, 0xff6c889e, 1, true);
        list->addValueColumn(2, 128, 192, 8, false, 0xff6c889e, 0xff6c889e, 1, true);
        list->addValueColumn(3, 320, 80, kMidiCell, true, 0xff6c889e, 0xff6c889e, 1, true);
        list->addSelectorColumn(4, 400, 48, 632, false, 0xff6c889e, 1, true);
        frame->addView(list);
    }
    // The driver is taken out first because it is a member of the fixture, and the global pointer
    // to it must not outlive it. The lock belongs to the frame, so it has to be released before
    // the frame's last reference is dropped.
    void TearDown() override {
        VSTGUI::setMenuDriver(nullptr);
        frame->removeAll();
        hold.unlock();
        frame->forget();
    }
    // Macros of the types in the shown list, the rows built by a drawing pass.
    void fill(std::initializer_list<int> types) {
        // Macros go to the page being shown, so scalePage has to be set before this call. They are
        // added to those already there, while the row count is set to the number of new types, so
        // a page that is filled twice must be cleared in between.
        for (int t : types) port->add(t, port->scalePage);
        list->setRowCount(int(types.size()));
        list->requestRebuild(false);
        VSTGUI::CBitmap bitmap(600, 400);
        // The lock is given up for the drawing pass and taken back before the test touches the
        // rows it built.
        hold.unlock();
        frame->renderToDIB(bitmap, 1.0f);
        hold.lock();
    }
    // Reads from the page now shown, so the same row number means another macro once scalePage
    // changes. The row must exist, as the result is dereferenced unchecked.
    Macro& macro(int row) { return *(port->scalePage ? port->inScale : port->global).at(row); }
    // A press and release on a row; x picks the cell (50 TYPE, 200 VALUE, 350 MIDI, 420 OP, 470 none).
    void click(int row, long buttons, double x = 200) {
        // Rows are 24 high and the click goes to the middle of one: row 2 is hit at y 60. This
        // holds for a list that is not scrolled.
        CPoint p(x, row * 24 + 12);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    }
    // One drawing pass, as the render thread makes it.
    void pass() {
        VSTGUI::CBitmap bitmap(600, 400);
        hold.unlock();
        frame->renderToDIB(bitmap, 1.0f);
        hold.lock();
    }
    // The latest popup as the driver recorded it, or empty text when none has opened.
    std::string lastPopup() const { return menus.record.empty() ? "" : menus.record.back(); }

    CFrame* frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
    // Declared after the frame, because members are initialised in order and this one locks
    // through the frame pointer.
    std::unique_lock<VSTGUI::ViewLock> hold{frame->viewLock()};
    // Records the popups and takes one answer for each from the queue. An answer is a path of
    // positions: {1} picks the second entry, and {4, 21} would go into the submenu at 4 and pick
    // its entry 21. Without an answer nothing is chosen.
    VSTGUI::ScriptedMenuDriver menus;
    FakePort* port = nullptr;
    MacroList* list = nullptr;
};

// The port as the editor gets it: a tag message reaches the listener; without
// a processing object nothing else goes anywhere.
TEST(MacroListTypeNames, PortWithoutProcessingObjectOnlyTellsTheEditor) {
    struct Listener : VSTGUI::CControlListener {
        std::vector<std::pair<long, float>> got;
        void valueChanged(VSTGUI::CControl* c) override { got.emplace_back(c->getTag(), c->getValue()); }
    } editor;
    // Without a processing object the port has to take its calls and do nothing. An undo group
    // does not open, the tuning table reports false, the learn target reads -1 and there is no
    // macro list. The one message that arrives is the one meant for the editor.
    MacroEntryPort port(nullptr, &editor, nullptr);
    port.tellEditor(628, 147.0f);
    port.push(makeEDLGroupEntry());
    port.beginUndoGroup();
    EXPECT_FALSE(port.isUndoGroupOpen());
    EXPECT_FALSE(port.tellTuningTable(90005, 1.0f));
    EXPECT_EQ(port.learnTarget(), -1);
    EXPECT_FALSE(port.macroList(-1));
    // Exactly one message: push and the undo group must not reach the listener either.
    ASSERT_EQ(editor.got.size(), 1u);
    EXPECT_EQ(editor.got[0], (std::pair<long, float>(628, 147.0f)));
}

// The comparison is exact, so "bend" is not a type. -1 is the answer for "Bypassed" as well as for
// an unknown or empty name, so a caller cannot tell these apart by the result.
TEST(MacroListTypeNames, NamesTurnBackIntoTypes) {
    const std::pair<const char*, int> cases[] = {
        {"Bend", 0},          {"Switch", 1},          {"Randomise", 2},      {"Reference frequency bend", 3},
        {"Scale morph", 4},   {"Expand/contract", 5}, {"Snap to ratio", 6},  {"Transpose", 7},
        {"Priority adjuster", 8}, {"Reference frequency step", 9}, {"Bypassed", -1}, {"bend", -1}, {"", -1},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(macroTypeOfName(name), type) << name;
}

// Checks three things at once: Copy and Paste show up with exactly one row selected, Paste is
// greyed when the clipboard is empty or holds a type the page does not take, and the insert menu
// follows the page. In the menu texts ">" marks a submenu, "~" a greyed entry and "*" a checked
// one.
TEST_F(MacroListTest, MenusFollowThePageAndTheSelection) {
    struct Case {
        const char* what;
        bool scalePage;
        std::vector<int> selectRows;
        int clipboardType; // -1 empty
        const char* listMenu;
        const char* insertMenu;
    };
    const char* global = "Bend|Switch|Randomise|Reference frequency bend|Reference frequency step|Scale morph|"
                         "Expand/contract|Snap to ratio|Transpose|Priority adjuster|Copy of>";
    // A scale's page has no Priority adjuster, which is why an adjuster in the clipboard cannot be
    // pasted there.
    const char* inScale = "Bend|Switch|Randomise|Reference frequency bend|Reference frequency step|Scale morph|"
                          "Expand/contract|Snap to ratio|Transpose|Copy of>";
    const Case cases[] = {
        {"none selected", false, {}, -1, "", global},
        {"two selected", false, {0, 2}, -1, "Delete", global},
        {"one, empty clipboard", false, {1}, -1, "Delete|Copy|~Paste", global},
        {"one, adjuster on the global page", false, {1}, 8, "Delete|Copy|Paste", global},
        {"one, adjuster on the scale page", true, {1}, 8, "Delete|Copy|~Paste", inScale},
        {"one, bend on the scale page", true, {1}, 0, "Delete|Copy|Paste", inScale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh frame, lock and list for the case. The order matters: TearDown releases the old
        // frame, the new lock has to come from the new frame, and SetUp adds the list to whatever
        // frame points to.
        TearDown();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        SetUp();
        port->scalePage = c.scalePage;
        fill({0, 1, 2});
        if (c.clipboardType >= 0) {
            // Fills the clipboard by way of the menu: macro 1 takes the wanted type for a moment,
            // is copied, and goes back to a Bend. The check after that shows that the clipboard
            // kept the copied type and does not follow the macro.
            macro(0).setType(c.clipboardType);
            list->selectRow(0, true);
            menus.answers.push_back({1}); // Copy
            click(0, VSTGUI::kRButton);
            macro(0).setType(0);
            EXPECT_EQ(list->clipboard()->type, c.clipboardType);
        }
        // Drops the selection left by the copying, so the case starts from its own rows.
        list->selectRow(-1, true);
        for (int r : c.selectRows) list->setRowSelected(r, true);
        const int row = c.selectRows.empty() ? 1 : c.selectRows.back();
        if (c.selectRows.empty()) {
            // With no row selected the menu is prepared directly, without a click that could bring
            // a row into play.
            list->prepareRowMenu();
        } else {
            click(row, VSTGUI::kRButton);
        }
        EXPECT_EQ(entries(list->listMenu()), c.listMenu);
        list->prepareInsertMenu();
        EXPECT_EQ(entries(list->getInsertMenu()), c.insertMenu);
        // The submenu lists the shown page's macros, numbered from 1.
        EXPECT_EQ(entries(subMenu(list->getInsertMenu(), "Copy of")), "Macro 1|Macro 2|Macro 3");
        // Preparing menus and leaving popups unanswered must post nothing.
        EXPECT_EQ(port->sentText(), "");
    }
}

// Choices of the type menu opened on a row's TYPE cell.
TEST_F(MacroListTest, TypeChoicesPostOneTypeEntryInsideTheirOwnGroupOnly) {
    // Choosing the type a macro already has posts nothing, and neither does Bypassed on a bypassed
    // macro. Other choices post one type entry in an undo group of their own. When a fader already
    // holds a group open, the entry joins that group and leaves it open, since closing it would
    // split the fader's movement into two undo steps.
    struct Case {
        const char* what;
        int type;        // of macro 1
        bool bypassed;
        bool groupOpen;  // a held fader's group
        bool scalePage;
        const char* choice;
        const char* sent;
        bool groupAfter;
    };
    // Transpose and Reference frequency step first set the macro's value to 64 / 127 = 0.5039, the
    // middle position. The parameter is 9 for macro 1 of the global page and 155 for the same row
    // of a scale. The type entry repeats the macro's controller 20 and mode 3, so changing the
    // type keeps its MIDI assignment. s is -1 for the global page and 3 for the scale.
    const Case cases[] = {
        {"same type", 0, false, false, false, "Bend", "", false},
        {"bypassed to Bypassed", 2, true, false, false, "Bypassed", "", false},
        {"to Switch", 0, false, false, false, "Switch",
         "groupStart | type s=-1 m=1 v=1 v2=20 mode=3 u=1 | groupEnd", false},
        {"to Transpose", 0, false, false, false, "Transpose",
         "groupStart | parameter 9=0.5039 | type s=-1 m=1 v=7 v2=20 mode=3 u=1 | groupEnd", false},
        {"scale macro to Reference frequency step", 0, false, false, true, "Reference frequency step",
         "groupStart | parameter 155=0.5039 | type s=3 m=1 v=9 v2=20 mode=3 u=1 | groupEnd", false},
        {"to Bypassed", 5, false, false, false, "Bypassed",
         "groupStart | type s=-1 m=1 v=-1 v2=20 mode=3 u=1 | groupEnd", false},
        {"inside a held fader's group", 0, false, true, false, "Transpose",
         "parameter 9=0.5039 | type s=-1 m=1 v=7 v2=20 mode=3 u=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        SetUp();
        port->scalePage = c.scalePage;
        fill({0, c.type, 1});
        macro(1).bypass = c.bypassed;
        macro(1).midiControl = 3;
        macro(1).midiCC = 20;
        port->groupOpen = c.groupOpen;
        // Opened once without an answer, so the menu exists and the choice can be looked up by its
        // text. The click further down opens it again and takes the queued answer.
        list->openTypeMenu(1, CPoint(50, 36));
        ASSERT_FALSE(menus.record.empty());
        list->buildTypeMenu(list->typeMenu(), true);
        const long choice = position(list->typeMenu(), c.choice);
        // Position gives a negative number for a missing title, which must not get into the answer
        // queue.
        ASSERT_GE(choice, 0);
        menus.answers.push_back({choice});
        click(1, VSTGUI::kLButton, 50);
        EXPECT_EQ(port->sentText(), c.sent);
        EXPECT_EQ(port->groupOpen, c.groupAfter);
        // The list's value is the current macro as one index over both pages: global rows count
        // from 0 and scale rows from 146, so row 1 of a scale is 147.
        EXPECT_EQ(list->getValue(), float((c.scalePage ? 146 : 0) + 1)) << "the row became current";
    }
}

TEST_F(MacroListTest, TypeMenuMarksTheEffectiveTypeAndLeavesOutTheAdjusterOnTheScalePage) {
    fill({0, 7});
    // Bypass hides the type without replacing it: macro 1 is still a Bend underneath, but the menu
    // has to mark Bypassed and not Bend.
    macro(0).bypass = true;
    click(0, VSTGUI::kLButton, 50);
    EXPECT_EQ(lastPopup(), "popup 92006 \"*Bypassed|Bend|Switch|Randomise|Reference frequency bend|Reference "
                           "frequency step|Scale morph|Expand/contract|Snap to ratio|Transpose|Priority adjuster\"");
    click(1, VSTGUI::kLButton, 50);
    EXPECT_NE(lastPopup().find("|*Transpose|"), std::string::npos) << lastPopup();
    // The page is switched without filling the list again, so this also shows that the type menu
    // looks at the page when it opens.
    port->scalePage = true;
    port->add(0, true);
    click(0, VSTGUI::kLButton, 50);
    EXPECT_EQ(lastPopup().find("Priority adjuster"), std::string::npos) << lastPopup();
}

// Runs each action on a fresh list of a Bend, a Switch and a Randomise and compares the full log,
// so an extra entry fails as well as a missing one.
TEST_F(MacroListTest, ListAndInsertChoicesPostTheirEntries) {
    struct Case {
        const char* what;
        std::function<void(MacroListTest&)> act;
        const char* sent;
    };
    const Case cases[] = {
        {"insert a Transpose at the end",
         [](MacroListTest& t) {
             // The insert menu has to be prepared before a position in it can be looked up.
             t.list->prepareInsertMenu();
             t.menus.answers.push_back({position(t.list->getInsertMenu(), "Transpose")});
             CPoint p(250, 3 * 24 + 12);
             // y 84 lies below the three rows, which end at 72, so the new macro goes to the end,
             // at index 3.
             t.list->openInsertMenu(p);
         },
         "list insertSingle s=-1 m=3 type=7 u=1"},
        {"insert a copy of macro 2",
         [](MacroListTest& t) {
             t.list->prepareInsertMenu();
             // A path of two: into the "Copy of" submenu, then its second entry, which is macro 2.
             // The entry carries a copy of the macro along with the row it goes to.
             t.menus.answers.push_back({position(t.list->getInsertMenu(), "Copy of"), 1});
             CPoint p(250, 3 * 24 + 12);
             t.list->openInsertMenu(p);
         },
         "list insertCopy s=-1 m=3 type=0 u=1 rows=3 macros=1"},
        {"delete the selected rows in row order",
         [](MacroListTest& t) {
             // Row 2 is selected before row 0, yet the entry has to list them as 0,2: deleting
             // goes by row order and not by the order of selection.
             t.list->selectRow(2, true);
             t.list->setRowSelected(0, true);
             t.menus.answers.push_back({0});
             t.click(0, VSTGUI::kRButton);
         },
         "list remove s=-1 m=-1 type=0 u=1 rows=0,2"},
        {"copy then paste onto another row",
         [](MacroListTest& t) {
             t.list->selectRow(1, true);
             t.menus.answers.push_back({1});
             t.click(1, VSTGUI::kRButton);
             // The first answer copied row 1. This one picks Paste on row 0, so the entry names
             // the clicked row as the target and brings one macro from the clipboard.
             t.menus.answers.push_back({2});
             t.click(0, VSTGUI::kRButton);
         },
         "list paste s=-1 m=0 type=0 u=1 macros=1"},
        {"paste with an empty clipboard",
         [](MacroListTest& t) {
             // Paste is greyed here, and answering with its position anyway must not post an
             // entry.
             t.menus.answers.push_back({2});
             t.click(0, VSTGUI::kRButton);
         },
         ""},
        {"bypass by a double-click outside the cells",
         [](MacroListTest& t) {
             // Two presses in a row on one row make the double-click. x 470 is past the last
             // column, so no cell takes the press for itself.
             t.click(2, VSTGUI::kLButton, 470);
             t.click(2, VSTGUI::kLButton, 470);
         },
         "type s=-1 m=2 v=-1 v2=0 mode=0 u=1"},
        {"bypass by the alternate modifier on TYPE",
         [](MacroListTest& t) { t.click(1, VSTGUI::kLButton | widgets::altModifier, 50); },
         "type s=-1 m=1 v=-1 v2=0 mode=0 u=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        SetUp();
        fill({0, 1, 2});
        c.act(*this);
        EXPECT_EQ(port->sentText(), c.sent);
    }
}

// A value cell's tag is the parameter it moves: 8 plus the row on the global page and 154 plus the
// row on a scale's, which is the same offset of 146 that the combined index uses.
TEST_F(MacroListTest, ValueCellsCarryTheRowsMacroParameter) {
    struct Case {
        bool scalePage;
        int row;
        long tag;
    };
    for (const Case& c : {Case{false, 0, 8}, Case{false, 2, 10}, Case{true, 0, 154}, Case{true, 2, 156}}) {
        SCOPED_TRACE(c.scalePage ? "scale page" : "global page");
        port->scalePage = c.scalePage;
        fill({0, 1, 2});
        // Stays -1 when the row was not built, so a missing row fails the comparison.
        long tag = -1;
        for (nTableRow* r : list->getRows())
            if (r->getRowIndex() == c.row) tag = dynamic_cast<VSTGUI::CControl*>(r->getCells()[2])->getTag();
        EXPECT_EQ(tag, c.tag) << c.row;
        // Both pages are emptied because fill adds to what is there, and the next case would
        // otherwise find these macros in front of its own.
        port->global.clear(false);
        port->inScale.clear(false);
    }
}

// The type decides first and the polarity second. Switch, Transpose and Reference frequency step
// show a text whatever their polarity. Scale morph and Snap to ratio stay plain faders even with
// polarity 2 stored. Bend and Randomise turn bipolar with polarity 2.
TEST_F(MacroListTest, ValueCellsFollowTheTypeAndPolarity) {
    struct Case {
        int type, polarity;
        const char* cell; // "text", "fader" or "bipolar"
    };
    const Case cases[] = {
        {kMacroKindBend, 0, "fader"},      {kMacroKindBend, 2, "bipolar"},       {kMacroKindSwitch, 2, "text"},
        {kMacroKindTranspose, 0, "text"},  {kMacroKindRefFreqStep, 2, "text"},   {kMacroKindScaleMorph, 2, "fader"},
        {kMacroKindSnapToRatio, 2, "fader"}, {kMacroKindRandomise, 2, "bipolar"}, {kMacroKindPriorityAdjuster, 1, "fader"},
    };
    for (const Case& c : cases) port->add(c.type);
    // Polarities are set before the rows are built, so the cells take the right shape at the first
    // build.
    for (size_t i = 0; i < std::size(cases); ++i) port->global.at(int(i))->op = cases[i].polarity;
    list->setRowCount(int(std::size(cases)));
    list->requestRebuild(false);
    VSTGUI::CBitmap bitmap(600, 400);
    hold.unlock();
    frame->renderToDIB(bitmap, 1.0f);
    frame->renderToDIB(bitmap, 1.0f);
    hold.lock();
    // Names the kind of a row's value cell from its class and checks the settings that belong to
    // that kind on the way. "none" means that the row is missing or its cell is something else.
    auto kindOf = [&](int row) -> std::string {
        for (nTableRow* r : list->getRows())
            if (r->getRowIndex() == row) {
                VSTGUI::CView* cell = r->getCells()[2];
                if (auto* f = dynamic_cast<SLineFader*>(cell)) {
                    // The fader must also carry its own row's parameter, not just look right.
                    EXPECT_EQ(f->getTag(), kMacro0 + row);
                    return f->isBipolar() ? "bipolar" : "fader";
                }
                if (auto* t = dynamic_cast<CTTText*>(cell)) {
                    const bool isSwitch = port->global.at(row)->type == kMacroKindSwitch;
                    // A switch goes back to off, the other text cells to the middle, position 64
                    // of 0..127.
                    EXPECT_FLOAT_EQ(t->getDefaultValue(), isSwitch ? 0.0f : 64.0f / 127.0f) << "row " << row;
                    // One step is one unit of the parameter, over 128 positions.
                    EXPECT_FLOAT_EQ(t->getStep(), 1.0f / 127.0f) << "row " << row;
                    EXPECT_EQ(t->getNumSteps(), 128) << "row " << row;
                    return "text";
                }
            }
        return "none";
    };
    auto polarityCell = [&](int row) -> nCanDisable* {
        for (nTableRow* r : list->getRows())
            if (r->getRowIndex() == row) return dynamic_cast<nCanDisable*>(r->getCells()[4]);
        return nullptr;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kindOf(int(i)), cases[i].cell) << "row " << i;
        // Stops here when the cell is missing, as the checks below dereference it.
        ASSERT_NE(polarityCell(int(i)), nullptr);
        // The polarity is greyed exactly where the value cannot be bipolar or is a step.
        const int t = cases[i].type;
        // The types that are greyed are the three shown as text and the two that stay plain
        // faders.
        const bool fixed = t == kMacroKindSwitch || t == kMacroKindScaleMorph || t == kMacroKindSnapToRatio ||
                           t == kMacroKindTranspose || t == kMacroKindRefFreqStep;
        EXPECT_EQ(polarityCell(int(i))->disabled, fixed) << "row " << i;
        // A greyed cell still shows the polarity stored in the macro, so the setting is there
        // again when the type changes back.
        EXPECT_EQ(dynamic_cast<VSTGUI::CControl*>(polarityCell(int(i)))->getValue(), float(cases[i].polarity));
    }
    // The learn target's value cell carries the learn mark, and only it.
    list->highlightRow(1);
    auto learnMark = [&](int row) {
        for (nTableRow* r : list->getRows())
            if (r->getRowIndex() == row) return dynamic_cast<nCanMIDILearn*>(r->getCells()[2])->midiLearn;
        return false;
    };
    EXPECT_TRUE(learnMark(1));
    EXPECT_FALSE(learnMark(0));
    list->highlightRow(-1);
    EXPECT_FALSE(learnMark(1));
    // A bend turned into a switch gets its value text back.
    port->global.at(0)->setType(kMacroKindSwitch);
    list->requestRebuild(true);
    hold.unlock();
    frame->renderToDIB(bitmap, 1.0f);
    frame->renderToDIB(bitmap, 1.0f);
    hold.lock();
    EXPECT_EQ(kindOf(0), "text");
}

// Selections the editor asks for take the rows the list has at once and are
// applied again after the next rebuild, so rows that do not exist yet when
// they are asked for are selected once they do.
TEST_F(MacroListTest, PendingSelectionsApplyAtTheNextRebuild) {
    struct Case {
        const char* what;
        std::function<void(MacroList&)> ask; // while the list has 2 rows; it then grows to 6
        std::vector<int> before;             // in selection order, before the pass
        std::vector<int> after;
        int anchor;
    };
    // Selecting goes in row order whatever the order of the request, and the anchor ends on the
    // last row selected: {5, 1, 3} gives 1, 3, 5 with anchor 5. With two rows built, just row 1 of
    // that request can be selected at once. A row that still does not exist after the rebuild,
    // such as 9 of 6, is dropped without touching the others.
    const Case cases[] = {
        {"one row beyond the old count", [](MacroList& l) { l.selectRow(4); }, {}, {4}, 4},
        {"rows unsorted, selected in row order",
         [](MacroList& l) { l.selectRowsAndScroll({5, 1, 3}, -1); }, {1}, {1, 3, 5}, 5},
        {"rows that exist", [](MacroList& l) { l.selectRowsAndScroll({1, 0}, -1); }, {0, 1}, {0, 1}, 1},
        {"the later request replaces the earlier",
         [](MacroList& l) {
             l.selectRowsAndScroll({0, 1}, -1);
             l.selectRow(2);
         },
         {}, {2}, 2},
        {"rows past the new count are dropped", [](MacroList& l) { l.selectRowsAndScroll({9, 5}, -1); }, {}, {5},
         5},
        {"-1 clears the selection", [](MacroList& l) { l.selectRow(-1); }, {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        SetUp();
        fill({0, 1});
        // Starts with a selected row, so an empty selection after the request shows that the
        // request cleared it and not that there was nothing before.
        list->selectOnly(0);
        c.ask(*list);
        // Pending even when the requested rows already exist, because the rebuild makes new row
        // objects that have to be selected again.
        EXPECT_TRUE(list->isSelectionPending());
        EXPECT_EQ(list->getSelectionOrder(), c.before);
        // Grows the list from 2 rows to 6, so rows 2 to 5 come into being in the next pass.
        for (int i = 0; i < 4; ++i) port->add(0);
        list->setRowCount(6);
        pass();
        EXPECT_FALSE(list->isSelectionPending());
        EXPECT_EQ(list->getSelectionOrder(), c.after);
        EXPECT_EQ(list->getAnchor(), c.anchor);
        for (nTableRow* r : list->getRows()) {
            const bool wanted = std::find(c.after.begin(), c.after.end(), r->getRowIndex()) != c.after.end();
            // The row objects and the list keep the selection separately, and both have to agree.
            EXPECT_EQ(r->isSelected(), wanted) << "row " << r->getRowIndex();
            EXPECT_EQ(list->isRowSelected(r->getRowIndex()), wanted) << "row " << r->getRowIndex();
        }
    }
    // full rebuilds at once.
    list->selectRow(1, true);
    EXPECT_FALSE(list->isSelectionPending());
    EXPECT_EQ(list->getSelectionOrder(), std::vector<int>{1});
}

TEST_F(MacroListTest, PendingScrollIsRestoredAtTheRebuildAndMinusOneKeepsIt) {
    // 40 rows of 24 make 960, far more than the list's 300, so there is something to scroll.
    std::vector<int> types(40, 0);
    for (int t : types) port->add(t);
    list->setRowCount(40);
    list->requestRebuild(false);
    pass();
    list->selectRowsAndScroll({30}, 0.5f);
    pass();
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.5f);
    EXPECT_EQ(list->getSelectionOrder(), std::vector<int>{30});
    // A scroll of -1 means to leave the position as it is, so 0.5 has to survive this rebuild
    // while the selection changes.
    list->selectRowsAndScroll({2}, -1.0f);
    pass();
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.5f);
    EXPECT_EQ(list->getSelectionOrder(), std::vector<int>{2});
    // A rebuild that resets the state asked for first keeps its reset.
    list->requestRebuild(false);
    list->selectRow(3);
    pass();
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.0f);
    EXPECT_EQ(list->getSelectionOrder(), std::vector<int>{3});
    // A saved position is restored by the rebuild once; later scrolling is what is saved.
    JsonPtr tree(jsonCreateObject());
    viewstate::write(tree.get(), "MacroList", {{"scroll", 0.75}});
    // The loaded position has to win over the reset that the following rebuild asks for. It is
    // used up by that rebuild: the later 0.25 survives the next pass and is what the list would
    // save.
    list->loadViewState(tree.get());
    list->requestRebuild(false);
    pass();
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.75f);
    list->setScrollY(0.25f);
    pass();
    EXPECT_FLOAT_EQ(list->getViewScroll(), 0.25f);
}

// Text colours: the current macro's row light, the learn target green, the
// rest in their column colours (selected rows light while a learn is marked).
TEST_F(MacroListTest, RowTextsTakeTheCurrentAndLearnColours) {
    constexpr uint32_t column = 0xff6c889e, light = 0xffcccccc, learn = 0xff489660;
    fill({0, 1, 2, 7});
    // Writes a row's colours as words in column order, one for each text or selector cell. Faders
    // are passed over, so a Bend gives three words and a Switch or Transpose, with a value text,
    // gives four.
    auto colours = [&](int row) {
        std::string s;
        for (nTableRow* r : list->getRows()) {
            if (r->getRowIndex() != row) continue;
            for (VSTGUI::CView* cell : r->getCells()) {
                uint32_t c = 0;
                if (auto* t = dynamic_cast<CTTText*>(cell)) c = t->getNumberColour();
                else if (auto* sel = dynamic_cast<nSelector*>(cell)) c = sel->getColour();
                else continue;
                s += (s.empty() ? "" : " ") + std::string(c == column ? "column" : c == light ? "light"
                                                          : c == learn                          ? "learn"
                                                                                                : "other");
            }
        }
        return s;
    };
    // TYPE, MIDI and the polarity selector (the fader of a bend has no text).
    list->selectRow(1);
    // The current macro is set through the list's value, the combined index, and not by the
    // selection alone.
    list->setValue(1.0f);
    pass();
    EXPECT_EQ(colours(1), "light light light light");
    EXPECT_EQ(colours(0), "column column column");
    EXPECT_EQ(colours(3), "column column column column") << "a transpose's value text too";

    list->setRowSelected(3, true);
    list->highlightRow(2);
    // Checked without a drawing pass: marking the learn target recolours the cells within the
    // call.
    EXPECT_EQ(colours(2), "learn learn learn");
    EXPECT_EQ(colours(1), "light light light light");
    // Row 3 is not the current macro; it is light because it is selected while a learn is being
    // marked. The recolour below puts it back in its column colours.
    EXPECT_EQ(colours(3), "light light light light") << "selected";
    EXPECT_EQ(colours(0), "column column column");

    // The next recolour lights the current row only, and keeps the learn mark.
    list->setValue(0.0f);
    pass();
    EXPECT_EQ(colours(0), "light light light");
    EXPECT_EQ(colours(1), "column column column column");
    EXPECT_EQ(colours(3), "column column column column");
    // The learn colour outlasts a change of the current macro. It goes when the mark is taken
    // away, not with the next pass.
    EXPECT_EQ(colours(2), "learn learn learn");

    list->highlightRow(-1);
    EXPECT_EQ(colours(2), "column column column");
    // On the scale page the combined index counts from 146.
    port->scalePage = true;
    // The global macros are cleared and the new ones go to the scale's page. The value 147 is then
    // 146 + 1, so row 1 has to light up and not a global row.
    port->global.clear(false);
    fill({0, 0});
    list->setValue(147.0f);
    pass();
    EXPECT_EQ(colours(1), "light light light");
    EXPECT_EQ(colours(0), "column column column");
}

// Turning bypass off posts the macro's own type again, 1 for the Switch, and repeats its MIDI word
// and mode so that the assignment is kept.
TEST_F(MacroListTest, BypassOfAScaleMacroCarriesItsOwnMidiSettings) {
    port->scalePage = true;
    fill({0, 1});
    Macro& m = macro(1);
    m.bypass = true;
    m.midiControl = kMacroControlNotes;
    MacroNoteRange range;
    range.low = 36;
    range.high = 48;
    range.channel = 2;
    m.midiCC = range.pack();
    // The global page gets macros at the same rows without these settings, so reading row 1 from
    // the wrong page would give another word and mode in the entry.
    port->global.insertNewMacro(0, 0);
    port->global.insertNewMacro(1, 0);
    list->toggleBypass(1);
    EXPECT_EQ(port->sentText(), "type s=3 m=1 v=1 v2=" + std::to_string(range.pack()) + " mode=5 u=1");
}

// A drop is accepted on the same terms in enter and move, and a refused one posts nothing. An
// accepted drop sends 749 on and off to the editor and then one message to the tuning table: 90005
// for the global page or 90006 for a scale's, with 0 for a Bend or 1 for a Switch. An empty step
// array is accepted but sends no table message.
TEST_F(MacroListTest, StepDropsAskTheTuningTableForANewMacro) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        bool scalePage, alt;
        long enter;
        const char* sent;
    };
    const Case cases[] = {
        {"the tonic alone is refused", {tuningTableItem("[0]")}, false, false, 0, ""},
        {"another plug-in's steps are refused", {tuningTableItem("[2,3]", "Other")}, false, false, 0, ""},
        {"a Bend from the global page", {tuningTableItem("[0,4]")}, false, false, 2,
         "editor 749=1 | editor 749=0 | table 90005=0"},
        {"a Switch with Alt on the scale page", {tuningTableItem("[3]")}, true, true, 2,
         "editor 749=1 | editor 749=0 | table 90006=1"},
        {"no step in the array", {tuningTableItem("[]")}, false, false, 2, "editor 749=1 | editor 749=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This test keeps one list for its cases, so the log of the case before has to go.
        port->log.clear();
        port->scalePage = c.scalePage;
        port->alt = c.alt;
        VSTGUI::CDropSource source;
        for (const std::string& item : c.items) source.add(item.data(), long(item.size()), VSTGUI::CDropSource::kText);
        VSTGUI::CDragContainer drag(source);
        EXPECT_EQ(list->onDragEnter(&drag, CPoint(10, 10)), c.enter);
        EXPECT_EQ(list->onDragMove(&drag, CPoint(10, 10)), c.enter);
        // The drop reports true even for items the list refused on entering; the log is what tells
        // the two apart.
        EXPECT_TRUE(list->onDrop(&drag, CPoint(10, 10)));
        list->onDragLeave(&drag, CPoint(10, 10));
        EXPECT_EQ(port->sentText(), c.sent);
    }
}

// ---- the MIDI-control menu ----

MacroMidiMenu::Settings settings(int combined = 0, bool last = false, int learn = -1) {
    MacroMidiMenu::Settings s;
    s.combined = combined;
    s.lastInList = last;
    // Five steps give the menu entries Step 1 to Step 4 and Period, at positions 0 to 4. Position
    // 5 is the first that does not exist.
    s.stepCount = 5;
    // Compared with the combined index: when they are equal, this macro is the one learning. -1
    // means that nothing is learning.
    s.learnTarget = learn;
    s.noteName = [](int pc) {
        static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        return std::string(names[pc]);
    };
    return s;
}

// The word holds the low key in its lowest byte and the high key in the next. Then come the
// channel plus one, with 0 for any channel, and in the top byte the zero key as a distance from
// the low key. 0x05033024 reads as keys 0x24 = 36 to 0x30 = 48, channel 3 - 1 = 2 and zero key 5.
// The top bit of each of the two upper bytes is a flag.
TEST(MacroMidiMenuTest, NoteRangeWordsPackAndUnpack) {
    struct Case {
        uint32_t word;
        int low, high, channel, zero;
        bool lowest, mapToZero;
    };
    const Case cases[] = {
        {0x00003024u, 36, 48, -1, 0, false, false},
        {0x05033024u, 36, 48, 2, 5, false, false},
        {0x00001030u, 48, 48, -1, 0, false, false},         // high below low reads as low
        {0x7f003024u, 36, 48, -1, 12, false, false},        // zero key beyond the range reads as its end
        {0x80803024u, 36, 48, -1, 0, true, true},           // both flags
        {0x00100000u | 0x3024u, 36, 48, 15, 0, false, false}, // channel 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const MacroNoteRange r = MacroNoteRange::unpack(int32_t(c.word));
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.rangeStart, c.zero);
        EXPECT_EQ(r.lowestHeld, c.lowest);
        EXPECT_EQ(r.relative, c.mapToZero);
        // Compares a packed word with its own second round and not with the input. A word such as
        // 0x1030, whose high key 16 is below its low key 48, is put right by unpack and so does
        // not come back unchanged.
        EXPECT_EQ(MacroNoteRange::unpack(r.pack()).pack(), r.pack());
    }
}

// The type decides which sources are offered: a Reference frequency bend has no step velocity, a
// Priority adjuster no velocity either, and stepped macros get the Increment and Decrement menus.
// The state decides the rest. Continuing needs a following macro and a following controller, so CC
// 127 and 14-bit pair 31 do not offer it.
TEST(MacroMidiMenuTest, EntriesFollowTheTypeAndTheSettings) {
    struct Case {
        const char* what;
        int type;
        std::function<void(Macro&)> set;
        MacroMidiMenu::Settings s;
        const char* main;
    };
    const Case cases[] = {
        {"bend, no control", 0, [](Macro&) {}, settings(),
         "Velocity|Step velocity>|Pitch Bend|Aftertouch|CC>|14-bit CC>|-|Learn..."},
        {"bend on CC 20", 0, [](Macro& m) { m.midiControl = 3; m.midiCC = 20; }, settings(),
         "Velocity|Step velocity>|Pitch Bend|Aftertouch|*CC>|14-bit CC>|-|Relearn...|Unlearn|"
         "Continue assigning macros to MIDI CCs from here"},
        {"the last macro offers no continuing", 0, [](Macro& m) { m.midiControl = 3; m.midiCC = 20; },
         settings(0, true), "Velocity|Step velocity>|Pitch Bend|Aftertouch|*CC>|14-bit CC>|-|Relearn...|Unlearn"},
        {"CC 127 offers no continuing", 0, [](Macro& m) { m.midiControl = 3; m.midiCC = 127; }, settings(),
         "Velocity|Step velocity>|Pitch Bend|Aftertouch|*CC>|14-bit CC>|-|Relearn...|Unlearn"},
        {"14-bit pair 31 offers no continuing", 2, [](Macro& m) { m.midiControl = 4; m.midiCC = 31; }, settings(),
         "Velocity|Step velocity>|Pitch Bend|Aftertouch|CC>|*14-bit CC>|-|Relearn...|Unlearn"},
        {"learning", 3, [](Macro&) {}, settings(4, false, 4),
         "Velocity|Pitch Bend|Aftertouch|CC>|14-bit CC>|-|Cancel MIDI learn"},
        {"another macro learning", 4, [](Macro& m) { m.midiControl = 7; }, settings(4, false, 5),
         "*Velocity|Pitch Bend|Aftertouch|CC>|14-bit CC>|-|Relearn...|Unlearn"},
        {"priority adjuster", 8, [](Macro& m) { m.midiControl = 1; }, settings(),
         "*Pitch Bend|Aftertouch|CC>|14-bit CC>|-|Relearn...|Unlearn"},
        {"switch", 1, [](Macro&) {}, settings(),
         "Note on>|CC>|-|Learn...|-|Increment>|Decrement>"},
        {"transpose on notes, increment set", 7,
         [](Macro& m) {
             m.midiControl = 5;
             // The step word holds four bytes: increment controller, increment value, decrement
             // controller, decrement value, with 0xff for unset. 0x1401ffff is an increment on CC
             // 20 at value 1 and no decrement, so just Increment is checked.
             m.stepCC = int32_t(0x1401ffffu);
         },
         settings(), "*Note on>|CC>|-|Relearn...|Unlearn|-|*Increment>|Decrement>"},
        {"reference frequency step", 9, [](Macro&) {}, settings(), "CC>|-|Learn...|-|Increment>|Decrement>"},
        {"bypassed", 0, [](Macro& m) { m.bypass = true; }, settings(), ""},
    };
    // One menu object serves all cases, so a build that left entries of the one before would fail
    // in the next.
    MacroMidiMenu menu(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Macro m(c.type);
        c.set(m);
        menu.build(&m, c.s);
        EXPECT_EQ(entries(menu.menu()), c.main);
    }
    // No macro gives an empty menu, the same as a bypassed one.
    menu.build(nullptr, settings());
    EXPECT_EQ(entries(menu.menu()), "");
}

TEST(MacroMidiMenuTest, SubMenusMarkAndDisableTheMacrosControllers) {
    struct Case {
        const char* what;
        int type, mode;
        uint32_t cc;
        uint32_t stepCC;
        std::vector<const char*> path;
        const char* want; // entries, or "n:flags" pairs of positions to check
    };
    // Entry texts of positions in a long menu: "*" checked, "~" disabled.
    const Case cases[] = {
        {"step items", 0, 8, 2, 0xffffffffu, {"Step velocity"}, "Step 1|Step 2|*Step 3|Step 4|Period"},
        {"switch note-on", 1, 5, 0x80003024, 0xffffffffu, {"Note on"},
         "Channel>|Key range start>|Key range end>|*Map range start to zero"},
        {"transpose note-on", 7, 5, 0x02803c3a, 0xffffffffu, {"Note on"},
         "Channel>|Key range start>|Key range end>|Map zero to key>|*Use lowest played note"},
        {"zero keys from low to high", 7, 5, 0x02003c3a, 0xffffffffu, {"Note on", "Map zero to key"},
         "58 : A#2|59 : B2|*60 : C3"},
        {"channels", 1, 5, 0x00103c3a, 0xffffffffu, {"Note on", "Channel"}, nullptr},
        {"increment entries", 1, 3, 20, 0x1401ffffu, {"Increment"},
         "CC>|Value>|-|~Mapped to CC20 value 1|Relearn...|Unlearn"},
        {"decrement entries, nothing set", 1, 3, 20, 0x1401ffffu, {"Decrement"}, "CC>|Value>|-|Learn..."},
    };
    MacroMidiMenu menu(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Macro m(c.type);
        m.midiControl = c.mode;
        m.midiCC = int32_t(c.cc);
        m.stepCC = int32_t(c.stepCC);
        menu.build(&m, settings());
        COptionMenu* sub = menu.menu();
        // Goes down one submenu for each title of the path, starting at the main menu.
        for (const char* title : c.path) sub = subMenu(sub, title);
        ASSERT_NE(sub, nullptr);
        if (c.want) {
            EXPECT_EQ(entries(sub), c.want);
        } else {
            // The channel menu is too long to spell out: "Any channel" and 16 channels. The
            // entry's position is the channel field itself, so field 0x10 is checked at 16.
            EXPECT_EQ(sub->getNbEntries(), 17);
            EXPECT_EQ(std::string(sub->getEntry(0)), "Any channel");
            EXPECT_TRUE(sub->isCheckEntry(16)) << "channel field 16";
        }
    }
}

// A controller is greyed where choosing it would make one message mean two things. In 0x15011601
// the increment is CC 21 and the decrement CC 22, both at value 1: putting both on one controller
// would make them the same message, so each menu greys the other's controller. With CC 21 for both
// and values 1 and 2, each value menu greys the other's value instead.
TEST(MacroMidiMenuTest, DisabledControllersOfSteppedMacros) {
    struct Case {
        const char* what;
        int mode, cc;
        uint32_t stepCC; // inc CC, inc value, dec CC, dec value
        const char* menu;
        std::vector<int> disabled;
    };
    // A 14-bit pair takes up two controllers, n and n + 32. Pair 5 therefore greys 5 and 37, and
    // an increment on 0x25 = 37 clashes with the macro's own control just as one on 5 would. A
    // step controller without a value, 0xff, greys nothing in the CC menu.
    const Case cases[] = {
        {"CC: the step controllers with set values", 3, 20, 0x15011601u, "CC", {21, 22}},
        {"CC: an increment controller without a value", 3, 20, 0x15ff16ffu, "CC", {}},
        {"increment CC: own controller", 3, 20, 0xffffffffu, "Increment/CC", {20}},
        {"increment CC: own 14-bit pair", 4, 5, 0xffffffffu, "Increment/CC", {5, 37}},
        {"increment CC: equal values disable the decrement controller", 3, 20, 0x15011601u, "Increment/CC",
         {20, 22}},
        {"decrement CC: equal values disable the increment controller", 3, 20, 0x15011601u, "Decrement/CC",
         {20, 21}},
        {"increment value: on the macro's own controller", 3, 20, 0x14ffffffu, "Increment/Value", {-1}},
        {"increment value: on the 14-bit partner", 4, 5, 0x25ffffffu, "Increment/Value", {-1}},
        {"values on one controller", 3, 20, 0x15011502u, "Increment/Value", {2}},
        {"values on one controller, decrement side", 3, 20, 0x15011502u, "Decrement/Value", {1}},
    };
    MacroMidiMenu menu(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Macro m(kMacroKindSwitch);
        m.midiControl = c.mode;
        m.midiCC = c.cc;
        m.stepCC = int32_t(c.stepCC);
        menu.build(&m, settings());
        COptionMenu* sub = menu.menu();
        std::string path = c.menu;
        // Walks a path such as "Increment/CC" one title at a time. It stops when a submenu is
        // missing, so the assertion below reports that and nothing is looked up in a null menu.
        for (size_t at = 0; sub && at != std::string::npos;) {
            const size_t slash = path.find('/', at);
            sub = subMenu(sub, path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            at = slash == std::string::npos ? slash : slash + 1;
        }
        ASSERT_NE(sub, nullptr);
        std::vector<int> off;
        for (long i = 0; i < sub->getNbEntries(); ++i)
            if (!sub->isEntryEnabled(i)) off.push_back(int(i));
        // A single -1 in the table stands for the whole menu being greyed, which saves listing its
        // positions.
        if (c.disabled == std::vector<int>{-1}) {
            EXPECT_EQ(off.size(), size_t(sub->getNbEntries()));
        } else {
            EXPECT_EQ(off, c.disabled);
        }
    }
}

// Checks what a choice turns into: the new MIDI word, step word and mode, without anything being
// posted. The tag names the menu the choice came from and the index the position in it. Choosing
// changes one field and leaves the others: setting channel 2 turns 0x00003024 into 0x00023024, and
// unlearning the increment turns 0x15011602 into 0xffff1602.
TEST(MacroMidiMenuTest, ChoicesGiveTheNewWords) {
    using Kind = MacroMidiMenu::Choice;
    struct Case {
        const char* what;
        int type, mode;
        uint32_t cc;
        uint32_t stepCC;
        long tag;
        std::string title; // for the main, note-on and step menus
        long index;        // for the others
        int kind;
        uint32_t value, value2;
        int newMode;
    };
    // Four bytes of 0xff: no increment and no decrement, neither controller nor value.
    const uint32_t unset = 0xffffffffu;
    // The keys of a range stay in order. An end of 30 under a start of 36 becomes 36, and a start
    // of 50 over an end of 48 pulls the end up to 50. Moving the start from 36 to 38 turns the
    // zero key's distance from 4 into 6; moving it to 46 leaves 48 - 46 = 2, so the distance stops
    // there. Step item 5 of five and step value 128 are out of range and give no choice.
    const Case cases[] = {
        {"pitch bend", 0, 3, 20, unset, 92007, "Pitch Bend", 0, Kind::kMidi, 0, unset, 1},
        {"aftertouch", 0, 0, 0, unset, 92007, "Aftertouch", 0, Kind::kMidi, 0, unset, 2},
        {"velocity", 0, 0, 0, unset, 92007, "Velocity", 0, Kind::kMidi, 0, unset, 7},
        {"CC 20", 0, 0, 0, unset, 92008, "", 20, Kind::kMidi, 20, unset, 3},
        {"14-bit pair 5", 0, 0, 0, unset, 92009, "", 5, Kind::kMidi, 5, unset, 4},
        {"step item 3", 0, 0, 0, unset, 92014, "", 3, Kind::kMidi, 3, unset, 8},
        {"step item beyond the scale", 0, 0, 0, unset, 92014, "", 5, Kind::kNothing, 0, 0, 0},
        {"unlearn", 0, 3, 20, unset, 92007, "Unlearn", 0, Kind::kMidi, 0, unset, 0},
        {"channel 2", 1, 5, 0x00003024, unset, 92011, "", 2, Kind::kMidi, 0x00023024, unset, 5},
        {"any channel", 1, 5, 0x00033024, unset, 92011, "", 0, Kind::kMidi, 0x00003024, unset, 5},
        {"range end below the start", 1, 5, 0x00003024, unset, 92013, "", 30, Kind::kMidi, 0x00002424, unset, 5},
        // The zero key moves with the start: 36+4 -> 38+4, clamped to the old span of 12.
        {"range start moves the zero key", 7, 5, 0x04003024, unset, 92012, "", 38, Kind::kMidi, 0x06003026, unset,
         5},
        {"range start past the zero key's room", 7, 5, 0x0a003024, unset, 92012, "", 46, Kind::kMidi, 0x0200302e,
         unset, 5},
        {"range start above the end", 7, 5, 0x00003024, unset, 92012, "", 50, Kind::kMidi, 0x00003232, unset, 5},
        {"zero key 5", 7, 5, 0x00003024, unset, 92015, "", 5, Kind::kMidi, 0x05003024, unset, 5},
        {"lowest played note", 7, 5, 0x00003024, unset, 92010, "Use lowest played note", 0, Kind::kMidi, 0x00803024,
         unset, 5},
        {"map range start to zero", 1, 5, 0x80003024, unset, 92010, "Map range start to zero", 0, Kind::kMidi,
         0x00003024, unset, 5},
        {"increment CC 21", 1, 3, 20, unset, 92017, "", 21, Kind::kMidi, 20, 0x15ffffffu, 3},
        {"increment value 1", 1, 3, 20, 0x15ffffffu, 92018, "", 1, Kind::kMidi, 20, 0x1501ffffu, 3},
        {"decrement CC 22", 1, 3, 20, 0x1501ffffu, 92020, "", 22, Kind::kMidi, 20, 0x150116ffu, 3},
        {"decrement value 2", 1, 3, 20, 0x150116ffu, 92021, "", 2, Kind::kMidi, 20, 0x15011602u, 3},
        {"step value 128", 1, 3, 20, unset, 92021, "", 128, Kind::kNothing, 0, 0, 0},
        {"unlearn the increment", 1, 3, 20, 0x15011602u, 92016, "Unlearn", 0, Kind::kMidi, 20, 0xffff1602u, 3},
        {"unlearn the decrement", 1, 3, 20, 0x15011602u, 92019, "Unlearn", 0, Kind::kMidi, 20, 0x1501ffffu, 3},
        {"learn", 0, 0, 0, unset, 92007, "Learn...", 0, Kind::kLearn, 0, 0, 0},
        {"relearn", 0, 3, 20, unset, 92007, "Relearn...", 0, Kind::kLearn, 0, 0, 0},
        {"learn the decrement", 1, 3, 20, unset, 92019, "Learn...", 0, Kind::kLearn, 0, 0, 0},
        {"continue", 0, 3, 20, unset, 92007, "Continue assigning macros to MIDI CCs from here", 0, Kind::kContinue,
         0, 0, 0},
    };
    MacroMidiMenu menu(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Macro m(c.type);
        m.midiControl = c.mode;
        m.midiCC = int32_t(c.cc);
        m.stepCC = int32_t(c.stepCC);
        // Combined index 7 makes this the macro that a learn choice has to name below.
        menu.build(&m, settings(7));
        long index = c.index;
        // Fixed entries are looked up by title, because their position depends on which other
        // entries the type and state put in front of them. Rows without a title use a position
        // that is itself the controller, key, channel or value.
        if (!c.title.empty()) {
            COptionMenu* holder = menu.menu();
            if (c.tag == 92010) holder = subMenu(holder, "Note on");
            if (c.tag == 92016) holder = subMenu(holder, "Increment");
            if (c.tag == 92019) holder = subMenu(holder, "Decrement");
            index = position(holder, c.title);
            ASSERT_GE(index, 0);
        }
        const MacroMidiMenu::Choice got = menu.choose(c.tag, index);
        ASSERT_EQ(got.kind, c.kind);
        // The words and the mode are compared for MIDI choices alone; the table's zeros for the
        // other kinds are fillers.
        if (c.kind == Kind::kMidi) {
            EXPECT_EQ(uint32_t(got.value), c.value) << std::hex << got.value;
            EXPECT_EQ(uint32_t(got.value2), c.value2) << std::hex << got.value2;
            EXPECT_EQ(got.mode, c.newMode);
        }
        if (c.kind == Kind::kLearn) {
            // Learning the decrement is told apart from learning the macro's main control by an
            // offset of 584, so macro 7 gives 591.
            EXPECT_EQ(got.learnTarget, c.tag == 92019 ? 7 + 584 : 7);
        }
    }
}

// The octave is the key divided by 12 plus the octave start: key 61 is 5 * 12 + 1, so C# in octave
// 5 - 2 = 3. The hexadecimal format changes the number alone, 61 to 3Dh, and leaves the note name
// as it is.
TEST(MacroMidiMenuTest, KeyItemsFollowTheNoteFormatAndOctaveStart) {
    struct Case {
        bool hex;
        int octave;
        int key;
        const char* text;
    };
    const Case cases[] = {
        {false, -2, 0, "0 : C-2"}, {false, -2, 61, "61 : C#3"}, {true, -2, 61, "3Dh : C#3"},
        {false, 0, 0, "0 : C0"},   {true, 0, 127, "7Fh : G10"},
    };
    for (const Case& c : cases) {
        MacroMidiMenu::Settings s = settings();
        s.hexKeys = c.hex;
        s.octaveStart = c.octave;
        EXPECT_EQ(MacroMidiMenu::keyText(c.key, s), c.text);
    }
}

// Gives the macros after the first one consecutive controllers in the first one's mode, gathered
// in one group entry. CC mode takes stepped macros along, here the Switch at 2 with CC 22. 14-bit
// mode passes over Switch, Transpose and Reference frequency step without using up a number, so
// macros 2 and 5 get 30 and 31. Numbers end at 127 or 31 and the macros after that stay as they
// are.
TEST(MacroMidiMenuTest, ContinuingAssignsTheFollowingMacrosInOneGroup) {
    struct Case {
        const char* what;
        int mode, cc;
        std::vector<int> types; // macros after the first
        const char* group;      // "" none
    };
    const Case cases[] = {
        {"CC numbers follow on", 3, 20, {0, 1, 2},
         "group[midi s=-1 m=1 v=21 v2=-1 mode=3 u=1; midi s=-1 m=2 v=22 v2=-1 mode=3 u=1; "
         "midi s=-1 m=3 v=23 v2=-1 mode=3 u=1]"},
        {"stops after 127", 3, 126, {0, 0}, "group[midi s=-1 m=1 v=127 v2=-1 mode=3 u=1]"},
        {"14-bit passes over stepped macros and stops after 31", 4, 29, {1, 0, 7, 9, 2, 0},
         "group[midi s=-1 m=2 v=30 v2=-1 mode=4 u=1; midi s=-1 m=5 v=31 v2=-1 mode=4 u=1]"},
        {"nothing left to assign", 4, 31, {0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bare macro list is enough, as the group is built without a view or a port. The first
        // macro supplies the mode and the number to count on from.
        Macros list(kMacro0);
        list.insertNewMacro(0, 0);
        list.at(0)->midiControl = c.mode;
        list.at(0)->midiCC = c.cc;
        for (int t : c.types) list.insertNewMacro(list.count(), t);
        std::unique_ptr<EDLGroupEntry> group = MacroMidiMenu::continueAssigning(list, 0, -1);
        // No group comes back when there is nothing to assign, so an empty undo step is not
        // posted. The empty text stands for that in the table.
        EXPECT_EQ(group ? describe(*group) : std::string(), c.group);
    }
}

TEST_F(MacroListTest, LearnChoicesMoveOrCancelTheTarget) {
    struct Case {
        const char* what;
        int learnBefore;
        int row;
        const char* title;
        const char* sent;
        int learnAfter;
    };
    // Starting a learn first sends 769 = 0 to the editor, which ends a parameter learn, and then
    // sets the new target. Both learns would otherwise wait for the same controller. Cancelling
    // just sets the target to -1.
    const Case cases[] = {
        {"learn first ends a parameter learn", -1, 1, "Learn...", "editor 769=0 | learn 1", 1},
        {"learn moves a running learn", 0, 1, "Learn...", "editor 769=0 | learn 1", 1},
        {"cancel on the learning macro", 1, 1, "Cancel MIDI learn", "learn -1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        SetUp();
        fill({0, 0, 0});
        // Set before the menu is opened, because the menu offers Cancel or Learn by comparing this
        // target with the clicked macro.
        port->learn = c.learnBefore;
        // The first opening is there to find the entry's position; the click then opens the menu
        // again and takes the answer.
        list->openMidiMenu(c.row, CPoint(350, 36));
        const long at = position(list->midiMenu(), c.title);
        ASSERT_GE(at, 0) << lastPopup();
        menus.answers.push_back({at});
        click(c.row, VSTGUI::kLButton, 350);
        EXPECT_EQ(port->sentText(), c.sent);
        EXPECT_EQ(port->learn, c.learnAfter);
    }
    // "Cancel MIDI learn" only shows on the learning macro; a stale choice of it changes nothing.
    port->log.clear();
    // The learn has moved on to macro 2 while the menu still shows macro 1 as learning. The choice
    // names the macro it was built for, so the receiver can see that it no longer matches the
    // running learn.
    port->learn = 2;
    MacroMidiMenu menu(nullptr);
    Macro m(0);
    menu.build(&m, settings(1, false, 1));
    const MacroMidiMenu::Choice cancel = menu.choose(92007, position(menu.menu(), "Cancel MIDI learn"));
    ASSERT_EQ(cancel.kind, MacroMidiMenu::Choice::kCancelLearn);
    EXPECT_NE(cancel.learnTarget, port->learn);
}

TEST_F(MacroListTest, MidiChoicesPostMidiEntriesForTheClickedMacro) {
    port->scalePage = true;
    fill({0, 1, 0});
    macro(2).midiControl = 3;
    macro(2).midiCC = 20;
    // Row 2 is the last of three, so the menu does not offer to continue from here although CC 20
    // has a successor.
    list->openMidiMenu(2, CPoint(350, 60));
    EXPECT_EQ(lastPopup(), "popup 92007 \"Velocity|Step velocity>|Pitch Bend|Aftertouch|*CC>|14-bit CC>|-|"
                           "Relearn...|Unlearn\"");
    // Goes into the CC submenu and picks position 21, which is the controller number itself.
    menus.answers.push_back({position(list->midiMenu(), "CC"), 21});
    click(2, VSTGUI::kLButton, 350);
    // The entry names the scale and the clicked row, and -1 leaves the step word unset.
    EXPECT_EQ(port->sentText(), "midi s=3 m=2 v=21 v2=-1 mode=3 u=1");
    // A bypassed macro's menu is empty and does not pop up.
    macro(1).bypass = true;
    // The count is taken before the click: an empty menu must not be handed to the driver at all.
    const size_t popups = menus.record.size();
    click(1, VSTGUI::kLButton, 350);
    EXPECT_EQ(menus.record.size(), popups);
}

} // namespace
