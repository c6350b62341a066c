// The row table: selection by mouse and keys, rebuilds in the drawing pass,
// menus through the menu driver, the table lock, decorations on the software
// back end.
#include <atomic>
#include <thread>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableInsert.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/COptionMenu.h"
#include "platform/vst2/VstStructs.h"

namespace wtest {
namespace {

// A subclass replacing the hooks, as the tuning source's tables do.
struct TestTable : nTable {
    using nTable::nTable;
    // The counters record how often the table calls each hook; a test reads a count before and
    // after an action and compares the two.
    int rebuilds = 0, rowMenus = 0, insertMenus = 0, made = 0;
    std::function<void()> duringRebuild;
    // Counts the call first, then lets the base class build the rows. The callback runs once the
    // base has returned, so it sees the finished rows; an unset std::function tests false and is
    // skipped.
    void rebuildRows(bool cells) override {
        ++rebuilds;
        nTable::rebuildRows(cells);
        if (duringRebuild) duringRebuild();
    }
    nTableRow* makeRow(const CRect& r, long tag, int row) override {
        ++made;
        return nTable::makeRow(r, tag, row);
    }
    // The two menu hooks only count and add no entries; a test attaches its own menu with
    // setRowMenu() or setInsertMenu().
    void prepareRowMenu() override { ++rowMenus; }
    void prepareInsertMenu() override { ++insertMenus; }
};

// Fixture with one table in the frame and a scripted menu driver, so that a popup answers from a
// list instead of waiting for a user.
struct Table : FrameFixture {
    TestTable* table = nullptr;
    ScriptedMenuDriver menus;
    void SetUp() override {
        FrameFixture::SetUp();
        setMenuDriver(&menus);
    }
    void TearDown() override {
        // The driver is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes away.
        setMenuDriver(nullptr);
        FrameFixture::TearDown();
    }
    // Builds a 300 by 200 table with rows 24 high, a number column at x 0 to 40 and a text column
    // at x 40 to 140. The mouse positions in the tests rest on these sizes.
    void make(int mode, int rows = 5, int maxRows = 10, bool marker = false) {
        table = new TestTable(CRect(0, 0, 300, 200), frame, 3, &rec, &editor, font, maxRows, marker, 24, 2, mode,
                              0xFFCCCCCC, 0xFF164813);
        table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
        table->addTextColumn(1, 40, 100, 0xFF6C889E, 0, "row", false);
        table->setRowCount(rows);
        // This only asks for a rebuild. The rows come into being in the drawing pass, so render()
        // must run before a test touches getRows().
        table->requestRebuild(false);
        add(table);
        render();
        table->setKeysEnabled(true);
    }
    // Table operations run under the view lock, as on the UI thread.
    void sel(int row, bool on) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        table->setRowSelected(row, on);
    }
    // Lists the selected rows, so rows 1 and 3 give "1,3" and no selection gives "". On the way it
    // checks that each row view agrees with the table. A row counted by the table but not yet
    // built shows as "?", which makes a stale table fail the comparison.
    std::string selected() const {
        std::string s;
        for (int i = 0; i < table->getRowCount(); ++i)
            if (size_t(i) >= table->getRows().size()) {
                s += "?";
            } else if (table->isRowSelected(i)) {
                s += s.empty() ? "" : ",";
                s += std::to_string(i);
                EXPECT_TRUE(table->getRows()[size_t(i)]->isSelected()) << "row view " << i;
            } else if (table->getSelectionMode() != 0) {
                EXPECT_FALSE(table->getRows()[size_t(i)]->isSelected()) << "row view " << i;
            }
        return s;
    }
    // Clicks at x 50, in the text column, and at half the row's height: row 2 is y 60. With five
    // rows, row 7 is y 180, which is below the last row at 120 but still inside the table, so it
    // hits the background.
    void click(int row, long mods = 0, long button = kLButton) {
        press(50, row * 24 + 12, button | mods);
        release(50, row * 24 + 12, button | mods);
    }
    // VstKeyCode holds the character first, then the virtual key and the modifier, unlike the
    // order of the parameters here. The answer is 1 for a key that was taken and -1 for one that
    // was not.
    long keyPress(unsigned char virt, unsigned char mod = 0, char ch = 0) {
        VstKeyCode k{ch, virt, mod};
        return frame->onKeyDown(k);
    }
};

TEST_F(Table, SelectionByMouseInEveryMode) {
    struct Case {
        const char* what;
        std::function<void(Table&)> act;
        // Modes 1 and 2 hold at most one row, so toggles and ranges there end as a plain
        // selection; 3 and 4 hold several. Mode 0 selects nothing. Toggling off the only row
        // empties the selection in mode 3 but leaves it in mode 4.
        const char* want[5]; // modes 0..4
    };
    const long ctrl = widgets::resetModifier, shift = widgets::fineModifier;
    std::vector<Case> cases = {
        {"plain", [](Table& t) { t.click(2); }, {"", "2", "2", "2", "2"}},
        {"toggle the only row", [&](Table& t) { t.click(1); t.click(1, ctrl); }, {"", "1", "1", "", "1"}},
        {"toggle a second row", [&](Table& t) { t.click(1); t.click(3, ctrl); }, {"", "3", "3", "1,3", "1,3"}},
        {"range", [&](Table& t) { t.click(1); t.click(3, shift); }, {"", "3", "3", "1,2,3", "1,2,3"}},
        // Mode 4 starts with row 0 selected by the build: a range runs from it.
        {"range from the build's row", [&](Table& t) { t.click(2, shift); }, {"", "2", "2", "2", "0,1,2"}},
        {"background", [](Table& t) { t.click(2); t.click(7); }, {"", "", "2", "", "2"}},
        {"right-click unselected", [](Table& t) { t.click(2); t.click(4, 0, kRButton); }, {"", "4", "4", "4", "4"}},
        {"right-click selected", [&](Table& t) { t.click(1); t.click(3, ctrl); t.click(3, 0, kRButton); },
         {"", "3", "3", "1,3", "1,3"}},
    };
    for (int mode = 0; mode <= 4; ++mode)
        for (auto& c : cases) {
            // A new table for each case keeps the selection and the anchor of one case from
            // reaching the next.
            make(mode);
            auto* menu = new COptionMenu(CRect(), table, 77);
            menu->addEntry("Delete");
            table->setRowMenu(menu);
            menus.answers.clear();
            c.act(*this);
            std::string want = c.want[mode];
            // Modes 2 and 4 select row 0 when a rebuild finds nothing selected.
            EXPECT_EQ(selected(), want) << "mode " << mode << ": " << c.what;
            // The view tree is changed under the view lock. The guard ends with the loop body, so
            // the next make() starts without it.
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeView(table);
        }
}

// A drag over a table reaches the table as one view, never its rows.
TEST_F(Table, DragsStopAtTheTable) {
    make(1);
    CDragContainer drag(std::vector<std::string>{"/s/a.scl"});
    std::lock_guard<ViewLock> g(frame->viewLock());
    // The point y 36 is the middle of row 1, so a row view does lie under the drag. The frame
    // records the table as the drag view, while the table, asked the same question, has recorded
    // no child.
    EXPECT_EQ(frame->onDragEnter(&drag, CPoint(50, 36)), CView::kDropNone);
    EXPECT_EQ(frame->getDragView(), table);
    EXPECT_EQ(table->getDragView(), nullptr);
    EXPECT_EQ(frame->onDragMove(&drag, CPoint(50, 60)), CView::kDropNone);
    EXPECT_EQ(table->getDragView(), nullptr);
    frame->onDragLeave(&drag, CPoint(50, 60));
    EXPECT_EQ(frame->getDragView(), nullptr);
}

TEST_F(Table, PendingClickKeepsTheSelectionUntilRelease) {
    make(3);
    click(1);
    click(3, widgets::resetModifier);
    // A plain press on a row that is already part of a larger selection might start something
    // other than a click, so both rows must stay selected while the button is down. Only the
    // release reduces the selection to row 3.
    press(50, 3 * 24 + 12);
    EXPECT_EQ(selected(), "1,3");
    release(50, 3 * 24 + 12);
    EXPECT_EQ(selected(), "3");
}

TEST_F(Table, Keys) {
    struct Case {
        int mode;
        std::vector<int> start; // rows selected in order
        unsigned char virt, mod;
        char ch;
        long answer;
        // Seven rows make row 6 the last. Up on row 0, Down on row 6 and select-all in a
        // single-row mode have nothing to do, so they answer -1 and leave the selection alone.
        const char* want;
        int anchor;
    };
    const unsigned char S = MODIFIER_SHIFT, C = MODIFIER_CONTROL;
    std::vector<Case> cases = {
        {3, {2}, 0, C, 'a', 1, "0,1,2,3,4,5,6", 2},
        {1, {2}, 0, C, 'a', -1, "2", 2},
        {3, {2}, VKEY_END, 0, 0, 1, "6", 6},
        {3, {2}, VKEY_END, S, 0, 1, "2,3,4,5,6", 2},
        {3, {2}, VKEY_HOME, 0, 0, 1, "0", 0},
        {3, {2}, VKEY_HOME, S, 0, 1, "0,1,2", 2},
        {3, {2}, VKEY_UP, 0, 0, 1, "1", 1},
        {3, {0}, VKEY_UP, 0, 0, -1, "0", 0},
        {3, {6}, VKEY_DOWN, 0, 0, -1, "6", 6},
        {3, {2}, VKEY_DOWN, 0, 0, 1, "3", 3},
        {3, {2, 3, 4}, VKEY_DOWN, S, 0, 1, "2,3,4,5", 2},
        {3, {2}, VKEY_UP, S, 0, 1, "1,2", 2},
        {3, {2, 1}, VKEY_DOWN, S, 0, 1, "2", 2},
    };
    for (auto& c : cases) {
        make(c.mode, 7);
        for (int r : c.start) sel(r, true);
        // Selecting a row makes it the anchor, so after {2, 1} the anchor would be 1. Switching
        // row 2 off and on again moves it back to 2 without changing the set. Shift and Down then
        // shrinks rows 1 to 2 from the top, leaving "2".
        if (c.mode == 3 && c.start.size() > 1) {
            // The anchor is the first row of the start list.
            sel(c.start.front(), false);
            sel(c.start.front(), true);
        }
        EXPECT_EQ(keyPress(c.virt, c.mod, c.ch), c.answer) << int(c.virt) << "/" << int(c.mod);
        EXPECT_EQ(selected(), c.want) << int(c.virt) << "/" << int(c.mod);
        EXPECT_EQ(table->getAnchor(), c.anchor) << int(c.virt) << "/" << int(c.mod);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(table);
    }
}

TEST_F(Table, ShiftArrowsAroundTheAnchor) {
    make(3, 8);
    sel(2, true);
    sel(3, true);
    sel(4, true);
    sel(2, false);
    sel(2, true); // anchor 2, rows 2 to 4
    // Both presses act on the same table, so the second starts from what the first left. The end
    // away from the anchor moves: 4 goes to 5 and back to 4, while row 2 stays put.
    EXPECT_EQ(keyPress(VKEY_DOWN, MODIFIER_SHIFT), 1);
    EXPECT_EQ(selected(), "2,3,4,5");
    EXPECT_EQ(keyPress(VKEY_UP, MODIFIER_SHIFT), 1);
    EXPECT_EQ(selected(), "2,3,4");
    EXPECT_EQ(table->getAnchor(), 2);
}

TEST_F(Table, SeparatorsFollowTheRowCount) {
    make(3, 5);
    auto seps = [&] {
        std::string s;
        for (auto* r : table->getRows()) s += r->isSeparatorVisible() ? '1' : '0';
        return s;
    };
    // One digit per row, top to bottom. The last row has no separator, so after a row is added the
    // former last row must gain one.
    EXPECT_EQ(seps(), "11110");
    table->setRowCount(6);
    table->requestRebuild(true);
    render();
    EXPECT_EQ(seps(), "111110");
}

TEST_F(Table, FullTableShowsNoPlus) {
    make(3, 4, 5, true);
    EXPECT_TRUE(table->isChild(table->getInsertMarker()));
    // Four rows and the plus marker take five row heights, 120. When the fifth row fills the
    // table, the marker goes and its place is taken by the row, so the height stays the same.
    EXPECT_FLOAT_EQ(table->getContentHeight(), 5 * 24);
    table->setRowCount(5);
    table->requestRebuild(true);
    render();
    EXPECT_FALSE(table->isChild(table->getInsertMarker()));
    EXPECT_EQ(table->getRows().back()->isSeparatorVisible(), false);
    EXPECT_FLOAT_EQ(table->getContentHeight(), 5 * 24);
}

TEST_F(Table, InsertMenuOpensOnThePlus) {
    make(3, 3, 10, true);
    auto* menu = new COptionMenu(CRect(), table, 78);
    menu->addEntry("Add");
    table->setInsertMenu(menu);
    menus.answers.push_back({0});
    CRect m = table->getInsertMarker()->getViewSize();
    // The marker is as wide as the row number column set up by make(), so left + 20 and top + 12
    // fall in its middle.
    EXPECT_EQ(m.width(), 40);
    press(m.left + 20, m.top + 12);
    release(m.left + 20, m.top + 12);
    EXPECT_EQ(table->insertMenus, 1);
    EXPECT_EQ(menus.popups, 1);
    // The menu was opened from the plus and not from a row, hence -1.
    EXPECT_EQ(table->getMenuRow(), -1);
}

TEST_F(Table, BusyLockDefersTheRebuild) {
    make(3, 3);
    // make() has already caused rebuilds, so the test compares with this count and not with zero.
    int before = table->rebuilds;
    table->setRowCount(4);
    table->requestRebuild(true);
    std::atomic<bool> held{false}, done{false};
    std::thread other([&] {
        table->lock();
        held = true;
        while (!done) std::this_thread::yield();
        table->unlock();
    });
    while (!held) std::this_thread::yield();
    // The other thread gives up the lock only once done is set, which happens after this call. A
    // pass that waited for the lock would hang here. It must return with the old three rows and
    // the request still pending.
    render();
    EXPECT_EQ(table->rebuilds, before) << "the pass only tries the lock";
    EXPECT_TRUE(table->isRebuildPending());
    EXPECT_EQ(table->getRows().size(), 3u);
    done = true;
    // Joining first makes sure that the lock has been released before the next pass tries it.
    other.join();
    render();
    EXPECT_EQ(table->rebuilds, before + 1);
    EXPECT_EQ(table->getRows().size(), 4u);
}

TEST_F(Table, PressDuringARebuildIsSwallowed) {
    // Neither expected result equals this starting value, so the test also fails if no row is made
    // and no press happens.
    CMouseEventResult during = kMouseEventNotImplemented, up = kMouseEventNotImplemented;
    // The base rebuild raises its flag before placing rows; a row made then presses.
    struct PressingTable : TestTable {
        using TestTable::TestTable;
        CMouseEventResult* d = nullptr;
        CMouseEventResult* u = nullptr;
        nTableRow* makeRow(const CRect& r, long tag, int row) override {
            CPoint p(10, 10);
            *d = onMouseDown(p, kLButton);
            *u = onMouseUp(p, kLButton);
            return TestTable::makeRow(r, tag, row);
        }
    };
    auto* p = new PressingTable(CRect(0, 0, 300, 200), frame, 3, &rec, &editor, font, 10, false, 24, 2, 3,
                                0xFFCCCCCC, 0xFF164813);
    // makeRow() writes through both pointers unchecked, so they are set before the first row can
    // be made.
    p->d = &during;
    p->u = &up;
    p->setRowCount(2);
    add(p);
    render();
    EXPECT_EQ(during, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(up, kMouseEventNotHandled);
    // selected() reads the fixture's table. The swallowed press must not have selected a row
    // either.
    table = p;
    EXPECT_EQ(selected(), "");
}

// A value cell whose change makes the listener drop a column and rebuild at
// once, from inside the cell's own handler.
struct RebuildingListener : CControlListener {
    nTable* table = nullptr;
    int changes = 0;
    void valueChanged(CControl*) override {
        // Only the first change acts. A later change in the same drag would otherwise remove the
        // text column, which has moved to index 0.
        if (changes++ == 0 && table) {
            table->removeColumn(0);
            table->requestRebuild(true, true);
        }
    }
};

TEST_F(Table, RebuildFromInsideACellHandler) {
    RebuildingListener l;
    auto* t = new TestTable(CRect(0, 0, 300, 200), frame, 3, &l, &editor, font, 10, false, 24, 2, 3, 0xFFCCCCCC,
                            0xFF164813);
    l.table = t;
    t->addValueColumn(0, 0, 100, 500, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    t->addTextColumn(1, 100, 50, 0xFF6C889E, 0, "x", false);
    t->setRowCount(3);
    add(t);
    render();
    // The drag below proves something only if it lands on a value cell, so the test stops here if
    // it would not.
    ASSERT_NE(dynamic_cast<CTTText*>(t->getRows()[1]->getCells()[0]), nullptr);
    press(20, 24 + 10);
    // The press at y 34 is in row 1. Moving up to 26 and then 19 changes the value and goes on
    // after the listener may have replaced the cell, so the later events must cope with its
    // absence.
    move(20, 24 + 2);
    move(20, 24 - 5);
    release(20, 24 - 5);
    EXPECT_GE(l.changes, 1);
    EXPECT_EQ(t->getColumnCount(), 1);
    EXPECT_EQ(t->getRows()[1]->getCells().size(), 1u) << "the cells were rebuilt (ASan watches the old one)";
    render();
}

TEST_F(Table, RebuildWhileTheRowMenuIsOpenIsApplied) {
    make(3, 3);
    auto* menu = new COptionMenu(CRect(), table, 77);
    menu->addEntry("Delete");
    table->setRowMenu(menu);
    struct RenderingDriver : MenuDriver {
        Table* t;
        bool rebuilt = false;
        // Runs inside the table's handling of the right press. The rebuild therefore replaces the
        // rows, including the one clicked, while that handler is still on the stack. The empty
        // answer means that nothing was chosen.
        std::vector<long> popup(COptionMenu&, const CPoint&) override {
            t->table->setRowCount(2);
            t->table->requestRebuild(false);
            t->render(); // the render thread keeps drawing while the popup is up
            rebuilt = t->table->rebuiltInThisPass();
            return {};
        }
    } driver;
    driver.t = this;
    setMenuDriver(&driver);
    click(1, 0, kRButton);
    EXPECT_TRUE(driver.rebuilt);
    EXPECT_EQ(table->rowMenus, 1);
    EXPECT_EQ(table->getRows().size(), 2u);
}

TEST_F(Table, HiddenPageGetsNoKeys) {
    auto* page = new nPage(CRect(0, 0, 400, 300), frame, 9, 1);
    table = new TestTable(CRect(0, 0, 300, 200), frame, 3, &rec, &editor, font, 10, false, 24, 2, 3, 0xFFCCCCCC,
                          0xFF164813);
    table->setRowCount(3);
    // Keys are enabled from the start, so the refusal of the first Home key comes from the page
    // not being shown. Setting the page's value to 1, its own number, shows it.
    table->setKeysEnabled(true);
    page->addView(table);
    add(page);
    render();
    EXPECT_EQ(keyPress(VKEY_HOME), -1);
    EXPECT_FALSE(table->isRowSelected(0));
    page->setValue(1);
    render();
    EXPECT_EQ(keyPress(VKEY_HOME), 1);
    EXPECT_EQ(selected(), "0");
}

TEST_F(Table, SelectionIsDrawnOnTheSoftwareBackEnd) {
    make(3, 5);
    click(1);
    auto bm = render();
    // At x 200 there is no column, as these end at 140, so no text disturbs the pixel. Row 1 has
    // the selection colour given to the constructor and row 2 stays black. The separator is read
    // on the first line of the selected row, where it must show in place of the fill.
    EXPECT_EQ(rgbAt(*bm, 200, 24 + 12), 0x164813u) << "selection fill";
    EXPECT_EQ(rgbAt(*bm, 200, 2 * 24 + 12), 0u);
    EXPECT_EQ(rgbAt(*bm, 200, 24), 0x101C26u) << "separator under row 0";
}

} // namespace
} // namespace wtest
