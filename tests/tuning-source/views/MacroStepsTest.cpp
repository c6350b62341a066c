// The step and discrete lists of the selected macro: which destinations are
// listed, the menus of rows and steps, the entries every choice posts, the
// reset of one switch value, and drops of tuning-table steps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "tests/tuning-source/views/MacroViewsTestSupport.h"
#include "tuning-source/views/MacroStepDragPage.h"
#include "tuning-source/views/MacroStepList.h"

using namespace zirade;
using namespace macrotest;
using VSTGUI::CFrame;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The tag decides which kind of macro a list shows: in the cases below a switch macro in the step
// list yields no destinations at all. make() also derives the column tags from it, 650 and 651 for
// the step list, 653 and 654 for the discrete list.
constexpr long kStepList = 648;
constexpr long kDiscreteList = 652;

// Each case starts with make(), then fills the port with macros through bend() or switchMacro(),
// then calls show() if it needs rows to click. The list owns the port, so the raw port pointer is
// good only as long as the list is.
class MacroStepsTest : public ::testing::Test {
public:
    // make() calls this as well, so that one test can go through many lists. The frame check
    // matters on the first make(), when nothing is locked yet: unlocking a unique_lock that holds
    // nothing throws.
    void TearDown() override {
        VSTGUI::setMenuDriver(nullptr);
        if (frame) {
            frame->removeAll();
            // The lock comes from the frame, so it is released before the frame's reference is
            // given up.
            hold.unlock();
            frame->forget();
        }
    }
    // A list of the kind showing the shown macro, with its step and value columns.
    void make(long tag, int combined = 0) {
        TearDown();
        VSTGUI::setMenuDriver(&menus);
        // The driver registered is the member itself, so assigning a fresh one keeps the address
        // valid while dropping the answers and the record left by the previous case.
        menus = VSTGUI::ScriptedMenuDriver();
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        // The lock stays held for the rest of the case; only show() lets it go for a while.
        hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        auto owned = std::make_unique<FakePort>();
        // Taken before the move into the list, after which the unique_ptr is empty and this
        // pointer is the test's only way to the port.
        port = owned.get();
        list = new MacroStepList(CRect(0, 0, 500, 300), frame, tag, nullptr, nullptr, getFont("Montserrat-Bold"),
                                 nullptr);
        list->setEntryPort(std::move(owned));
        const bool discrete = tag == kDiscreteList;
        // The first column covers x from 16 to 304 and the second starts there, so clicks at x =
        // 100 hit the step column and clicks at x = 350 the value column.
        list->addValueColumn(0, 16, 288, discrete ? 653 : 650, true, 0xff6c889e, 0xff6c889e, 0, true);
        list->addValueColumn(1, 304, 152, discrete ? 654 : 651, false, 0xff6c889e, 0xff6c889e, 0, true);
        frame->addView(list);
        list->setValue(float(combined));
    }
    // Bend destinations by their step items.
    Macro& bend(std::vector<std::vector<int32_t>> destinations, bool scale = false) {
        // The lists are the port's own, so a macro can be added or altered after make() and the
        // list finds it when it next asks the port.
        Macro& m = port->add(kMacroKindBend, scale);
        for (auto& items : destinations) {
            auto mod = std::make_unique<MacroStepMod>();
            mod->steps = items;
            // 5/4 is the amount that later cases count on: being made of whole numbers it is left
            // alone by "Snap to ratio", and it equals the first approximation offered, which
            // therefore posts nothing.
            mod->amountNum = 5;
            mod->amountDen = 4;
            m.stepMods.push_back(std::move(mod));
        }
        return m;
    }
    // Switch destinations by their step item.
    Macro& switchMacro(std::vector<int32_t> items, bool scale = false) {
        Macro& m = port->add(kMacroKindSwitch, scale);
        for (int32_t item : items) {
            auto mod = std::make_unique<MacroDiscreteStepMod>();
            // The values are left unset, so entries built from such a destination read "set=0"
            // until a test fills one in.
            mod->discreteStep = item;
            m.discreteStepMods.push_back(std::move(mod));
        }
        return m;
    }
    // Rows for the listed destinations, built by a drawing pass.
    void show() {
        // Only listed destinations get a row. A row number is therefore a place in
        // listedDestinations(), which can differ from the destination's own index.
        list->setRowCount(int(list->listedDestinations().size()));
        list->requestRebuild(false);
        VSTGUI::CBitmap bitmap(600, 400);
        // The lock is let go around the drawing pass and taken again afterwards, so that the
        // clicks that follow run under it like the rest of the case.
        hold.unlock();
        frame->renderToDIB(bitmap, 1.0f);
        hold.lock();
    }
    void click(int row, long buttons, double x) {
        // Rows are 24 high and the click goes to the middle of one: row 1 gives y = 36.
        CPoint p(x, row * 24 + 12);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    }
    // Right-click on a row; the row menu's entries.
    std::string rowMenu(int row) {
        click(row, VSTGUI::kRButton, 100);
        return entries(list->rowMenu());
    }

    CFrame* frame = nullptr;
    std::unique_lock<VSTGUI::ViewLock> hold;
    VSTGUI::ScriptedMenuDriver menus;
    FakePort* port = nullptr;
    MacroStepList* list = nullptr;
};

// With 12 steps an item counts as inside the scale when it is below 12. One such item is enough:
// {13, 4} is listed because of the 4, while {12} is not. The insert index is one past the last
// listed destination and not the number of destinations, so {1}, {40, 12} gives 1 although there
// are two.
TEST_F(MacroStepsTest, OnlyDestinationsTouchingTheActiveScaleAreListed) {
    struct Case {
        const char* what;
        long tag;
        std::function<void(MacroStepsTest&)> fill;
        std::vector<int> listed;
        int insert;
    };
    const Case cases[] = {
        {"bend: steps above the scale skipped", kStepList,
         [](MacroStepsTest& t) { t.bend({{15}, {2}, {20, 30}, {13, 4}}); }, {1, 3}, 4},
        {"bend: the last destination above the scale", kStepList, [](MacroStepsTest& t) { t.bend({{1}, {40, 12}}); },
         {0}, 1},
        {"bend: none listed", kStepList, [](MacroStepsTest& t) { t.bend({{12}}); }, {}, 0},
        {"switch: one step item each", kDiscreteList, [](MacroStepsTest& t) { t.switchMacro({3, 13, 11, 12}); },
         {0, 2}, 3},
        {"a switch in the step list shows nothing", kStepList, [](MacroStepsTest& t) { t.switchMacro({3}); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.tag);
        port->stepCount = 12;
        // Filling comes after the step count is set, but nothing is cached here: both expectations
        // below are worked out from the port's present state.
        c.fill(*this);
        EXPECT_EQ(list->listedDestinations(), c.listed);
        EXPECT_EQ(list->insertIndex(), c.insert);
    }
    // A scale macro is shown from combined index 146 on.
    make(kStepList, 147);
    // Combined index 147 is scale macro 1, since 147 - 146 = 1. The three macros have one, two and
    // three destinations, so the result tells which of them was looked up.
    bend({{1}});
    bend({{1}, {2}}, true);
    bend({{3}, {4}, {5}}, true);
    EXPECT_EQ(list->listedDestinations(), (std::vector<int>{0, 1, 2}));
}

// "Snap to ratio" depends on ratios being shown, and in the step list "Best approximations" needs
// both that and at least one approximation found. The paste entry is there from the start but
// stays disabled until something has been copied.
TEST_F(MacroStepsTest, MenusFollowTheListAndTheValueDisplay) {
    struct Case {
        const char* what;
        long tag;
        bool ratios;
        bool approximations;
        bool copyFirst;
        const char* menu;
    };
    const Case cases[] = {
        {"step list with ratios", kStepList, true, true, false, "Delete|Snap to ratio|Best approximations>"},
        {"no approximations found", kStepList, true, false, false, "Delete|Snap to ratio"},
        {"interval measures shown", kStepList, false, true, false, "Delete"},
        {"discrete list, empty clipboard", kDiscreteList, true, false, false,
         "Delete|Snap to ratio|Copy all values|~Paste all values|Reset all values"},
        {"discrete list after a copy", kDiscreteList, false, false, true,
         "Delete|Copy all values|Paste all values|Reset all values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.tag);
        if (c.tag == kStepList) bend({{1}, {2}});
        else switchMacro({1, 2});
        port->ratios = c.ratios;
        if (c.approximations) port->found.push_back(RatioApproximation{5, 4, 5, 0.1, 4.3});
        show();
        if (c.copyFirst) {
            list->prepareRowMenu();
            // Answer 1 is "Copy all values" only because this case has ratios off; with them on,
            // "Snap to ratio" would sit at that position.
            menus.answers.push_back({1});
            click(0, VSTGUI::kRButton, 100);
        }
        EXPECT_EQ(rowMenu(1), c.menu);
        if (c.approximations && c.ratios) {
            const RatioApproximation a{5, 4, 5, 0.1, 4.3};
            EXPECT_EQ(entries(subMenu(list->rowMenu(), "Best approximations")), a.toString());
        }
    }
    // The step menu of a row marks its items: every item of a bend, the one of a switch.
    make(kStepList);
    // Five steps give items 0 to 4, and the last one is titled "Period". Items 0 and 2 are thus
    // marked as Step 1 and Step 3, and item 4 of the switch below as Period.
    port->stepCount = 5;
    bend({{0, 2}});
    show();
    click(0, VSTGUI::kLButton, 100);
    EXPECT_EQ(menus.record.back(), "popup 93002 \"*Step 1|Step 2|*Step 3|Step 4|Period\"");
    make(kDiscreteList);
    port->stepCount = 5;
    switchMacro({4});
    show();
    click(0, VSTGUI::kLButton, 100);
    EXPECT_EQ(menus.record.back(), "popup 93002 \"Step 1|Step 2|Step 3|Step 4|*Period\"");
}

TEST_F(MacroStepsTest, ChoicesPostTheirMacroEntries) {
    struct Case {
        const char* what;
        long tag;
        std::function<void(MacroStepsTest&)> act;
        const char* sent;
    };
    // The first right-click only builds the menu, so that the title can be looked up in it. The
    // second one opens it again with that position queued as the answer. This keeps the cases
    // independent of how many entries a menu has.
    auto rowChoice = [](const char* title) {
        return [title = std::string(title)](MacroStepsTest& t) {
            t.rowMenu(1);
            t.menus.answers.push_back({position(t.list->rowMenu(), title)});
            t.click(1, VSTGUI::kRButton, 100);
        };
    };
    // The shown macro is global macro 1 (after macro 0); its second row is destination 2.
    const Case cases[] = {
        {"step item of a bend row (8)", kStepList,
         [](MacroStepsTest& t) {
             t.menus.answers.push_back({3});
             t.click(1, VSTGUI::kLButton, 100);
         },
         "ratioModRatioIndex s=-1 m=1 v=3 v2=0 mode=0 u=1 mod=2"},
        {"step item of a switch row (9)", kDiscreteList,
         [](MacroStepsTest& t) {
             t.menus.answers.push_back({4});
             t.click(1, VSTGUI::kLButton, 100);
         },
         "ratioModDiscreteRatioIndex s=-1 m=1 v=4 v2=0 mode=0 u=1 mod=2"},
        {"snap of an amount (10)", kStepList,
         [&](MacroStepsTest& t) {
             // An amount that is not made of whole numbers is needed for the port to be asked for
             // a snap. Its fixed reply of 3/2 shows up as v=3 v2=2.
             t.port->global.at(1)->stepMods[2]->amountNum = 1.26;
             t.port->global.at(1)->stepMods[2]->amountDen = 1;
             rowChoice("Snap to ratio")(t);
         },
         "snap 1.26/1 | ratioModAmt s=-1 m=1 v=3 v2=2 mode=0 u=1 mod=2"},
        {"snap of an unset value uses the step's interval (11)", kDiscreteList, rowChoice("Snap to ratio"),
         "snap 4/3 | ratioModDiscreteVal s=-1 m=1 v=3 v2=2 mode=0 u=1 mod=2 at=7"},
        {"reset all values (12)", kDiscreteList, rowChoice("Reset all values"),
         "ratioModAllDiscreteVals s=-1 m=1 v=0 v2=0 mode=0 u=1 mod=2 {1 set=0}"},
        {"paste all values with an empty clipboard", kDiscreteList, rowChoice("Paste all values"), ""},
        {"copy and paste all values (12)", kDiscreteList,
         [&](MacroStepsTest& t) {
             (t.port->global.at(1)->discreteStepMods[2]->values[9]) = Ratio(9, 8);
             // One value, 9/8 at index 9, has been set beforehand. "set=1" in the pasted entry
             // shows that it came through the clipboard, and the single expected line shows that
             // copying posts nothing.
             rowChoice("Copy all values")(t);
             rowChoice("Paste all values")(t);
         },
         "ratioModAllDiscreteVals s=-1 m=1 v=0 v2=0 mode=0 u=1 mod=2 {1 set=1}"},
        {"insert at the end of a bend (13)", kStepList,
         [](MacroStepsTest& t) {
             // The point lies below the two listed rows, at y = 60. The expected mod=3 is one past
             // destination 2, the last one listed.
             CPoint p(250, 2 * 24 + 12);
             t.menus.answers.push_back({1});
             t.list->openInsertMenu(p);
         },
         "insertRatioMod s=-1 m=1 v=0 v2=0 mode=0 u=1 mod=3 [1/1:1]"},
        {"delete a bend row (14)", kStepList, rowChoice("Delete"),
         "removeRatioMod s=-1 m=1 v=1 v2=0 mode=0 u=1 mod=2"},
        {"insert into a switch (15)", kDiscreteList,
         [](MacroStepsTest& t) {
             CPoint p(250, 2 * 24 + 12);
             t.menus.answers.push_back({6});
             t.list->openInsertMenu(p);
         },
         "insertDiscreteRatioMod s=-1 m=1 v=0 v2=0 mode=0 u=1 mod=3 {6 set=0}"},
        {"delete a switch row (16)", kDiscreteList, rowChoice("Delete"),
         "removeDiscreteRatioMod s=-1 m=1 v=1 v2=0 mode=0 u=1 mod=2"},
        {"reset of one value by the reset modifier", kDiscreteList,
         [](MacroStepsTest& t) { t.click(1, VSTGUI::kLButton | widgets::resetModifier, 350); },
         "ratioModDiscreteVal s=-1 m=1 v=-1 v2=1 mode=0 u=1 mod=2 at=7"},
        {"an approximation equal to the amount posts nothing", kStepList,
         [](MacroStepsTest& t) {
             t.port->found = {RatioApproximation{5, 4, 5, 0, 0}, RatioApproximation{6, 5, 5, 0, 0}};
             t.rowMenu(1);
             // An answer with two numbers goes through a sub-menu: first the position of "Best
             // approximations", then the entry inside it. Entry 0 is 5/4, the amount the row
             // already has.
             t.menus.answers.push_back({position(t.list->rowMenu(), "Best approximations"), 0});
             t.click(1, VSTGUI::kRButton, 100);
         },
         ""},
        {"an approximation", kStepList,
         [](MacroStepsTest& t) {
             t.port->found = {RatioApproximation{5, 4, 5, 0, 0}, RatioApproximation{6, 5, 5, 0, 0}};
             t.rowMenu(1);
             t.menus.answers.push_back({position(t.list->rowMenu(), "Best approximations"), 1});
             t.click(1, VSTGUI::kRButton, 100);
         },
         "ratioModAmt s=-1 m=1 v=6 v2=5 mode=0 u=1 mod=2"},
        {"an amount of whole numbers is not snapped", kStepList, rowChoice("Snap to ratio"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.tag, 1);
        port->stepCount = 12;
        // The plain value is rounded and not cut off, so 6.6 gives at=7 in the entries for a
        // single value.
        port->plain = 6.6; // value index 7
        // This is macro 0, there only so that the shown macro has index 1 and a wrong index would
        // be noticed as m=0.
        bend({{1}});
        // Item 14 is outside the 12 steps, so destination 1 gets no row. Row 1 is then destination
        // 2, and posting the row number by mistake would give mod=1.
        if (c.tag == kStepList) bend({{1}, {14}, {2}});
        else switchMacro({1, 14, 2});
        show();
        c.act(*this);
        EXPECT_EQ(port->sentText(), c.sent);
    }
}

// The value sent is the macro's zero-based place among the macros of its kind, with bypassed ones
// not counted. Global macro 3 is the third bend, but the bypassed bend at index 2 is skipped, so
// it sends 1. Bends in the global list and in the scale list use different tags.
TEST_F(MacroStepsTest, DropsAddToTheShownMacroByItsPlaceAmongItsKind) {
    struct Case {
        const char* what;
        long tag;
        int combined;
        const char* sent;
    };
    // Global list: bend, switch, bend (bypassed), bend, switch; the scale list: bend, bend.
    const Case cases[] = {
        {"third bend, one bypassed bend before it", kStepList, 3, "table 90008=1"},
        {"second switch", kDiscreteList, 4, "table 90011=1"},
        {"second scale bend", kStepList, 147, "table 90009=1"},
        {"a bypassed macro takes nothing", kStepList, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.tag, c.combined);
        bend({{1}});
        switchMacro({1});
        bend({{1}}).bypass = true;
        bend({{1}});
        switchMacro({1});
        bend({{1}}, true);
        bend({{1}}, true);
        const std::string item = tuningTableItem("[2,5]");
        VSTGUI::CDropSource source;
        source.add(item.data(), long(item.size()), VSTGUI::CDropSource::kText);
        VSTGUI::CDragContainer drag(source);
        EXPECT_EQ(list->onDragEnter(&drag, CPoint(5, 5)), 2);
        // The drop is accepted even for the bypassed macro; what tells that case apart is that no
        // table message follows.
        EXPECT_TRUE(list->onDrop(&drag, CPoint(5, 5)));
        std::vector<std::string> sent;
        // Editor messages are in the log too, so only lines beginning with "table" are kept, and
        // just the first of them is compared.
        for (const std::string& s : port->sent())
            if (s.rfind("table", 0) == 0) sent.push_back(s);
        EXPECT_EQ(sent.empty() ? std::string() : sent.front(), c.sent);
        // Whatever the drop leads to, the editor message must be the first thing logged.
        EXPECT_EQ(port->log.front(), "editor 750=1");
    }
}

} // namespace

namespace {

// Dropped numbers count from 1, with 0 as the tonic, while the entry holds items from 0. So
// [0,2,5] becomes 1,4, and [3,12,13] becomes 2,11 because 13 would be item 12, outside a scale of
// 12. The setting that switches to mode 2 is posted only if the macro is not in it already, and in
// the same group as the steps.
TEST(DragPageTest, DroppedStepsSelectTheMacrosStepsInOneGroup) {
    struct Case {
        const char* what;
        // Each list holds two macros, so 1 and 147 pick the second one of the global and the scale
        // list, and 5 lies past the end.
        int selected;     // combined index
        int randomMode;   // of the macro at list index 1
        const char* steps;
        const char* sent;
    };
    const Case cases[] = {
        {"steps 0, 2 and 5 of 12", 1, 0, "[0,2,5]",
         "editor 750=1 | editor 750=0 | group[setting s=-1 m=1 tag=673 v=2; "
         "randomStepDrop s=-1 m=1 v=0 v2=0 mode=0 u=1 [1/1:1,4]]"},
        {"a macro already in mode 2", 1, 2, "[3,12,13]",
         "editor 750=1 | editor 750=0 | group[randomStepDrop s=-1 m=1 v=0 v2=0 mode=0 u=1 [1/1:2,11]]"},
        {"the scale macro of the same position", 147, 0, "[1]",
         "editor 750=1 | editor 750=0 | group[setting s=3 m=1 tag=673 v=2; "
         "randomStepDrop s=3 m=1 v=0 v2=0 mode=0 u=1 [1/1:0]]"},
        {"no step inside the scale", 1, 0, "[13,20]", "editor 750=1 | editor 750=0"},
        {"no macro selected", -1, 0, "[2]", "editor 750=1 | editor 750=0"},
        {"beyond the list", 5, 0, "[2]", "editor 750=1 | editor 750=0"},
        {"the tonic alone is refused", 1, 0, "[0]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VSTGUI::CFrame* frame = new VSTGUI::CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
        auto* page = new MacroStepDragPage(CRect(0, 0, 300, 200), frame, 1, 2, VSTGUI::CColor{}, nullptr, nullptr);
        auto owned = std::make_unique<FakePort>();
        FakePort& port = *owned;
        page->setEntryPort(std::move(owned));
        port.stepCount = 12;
        port.selected = c.selected;
        // Both lists get the same pair of macros, and only the s= and mode parts of the log tell
        // them apart. The scale macro stays in mode 0, so its case expects the setting entry.
        for (bool scale : {false, true}) {
            port.add(kMacroKindRandomise, scale);
            port.add(kMacroKindRandomise, scale).randomMode = scale ? 0 : c.randomMode;
        }
        const std::string item = tuningTableItem(c.steps);
        VSTGUI::CDropSource source;
        source.add(item.data(), long(item.size()), VSTGUI::CDropSource::kText);
        VSTGUI::CDragContainer drag(source);
        page->onDragEnter(&drag, CPoint(5, 5));
        // The return value is true in all cases, also when the steps are refused, so the log below
        // carries the real check.
        EXPECT_TRUE(page->onDrop(&drag, CPoint(5, 5)));
        EXPECT_EQ(port.sentText(), c.sent);
        // The page was never added to the frame, so the test gives up its own reference, and does
        // so while the frame is still there.
        page->forget();
        frame->forget();
    }
}

} // namespace
