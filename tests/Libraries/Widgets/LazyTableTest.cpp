// The lazy table: a pool of row views over long lists, scrolling by renaming,
// and focus moves that never wait for a drawing pass.
#include <cstring>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"
#include "platform/vst2/VstStructs.h"

namespace wtest {
namespace {

struct LazyTable : FrameFixture {
    nLazyTable* table = nullptr;
    void make(int rows, CCoord height = 129, int maxRows = 2049, int mode = 3) {
        table = new nLazyTable(CRect(0, 0, 300, height), frame, 4, &rec, &editor, font, maxRows, 24, 2, mode,
                               0xFF164813);
        table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
        table->addValueColumn(1, 40, 100, 2001, false, 0xFFCCCCCC, 0xFF808080, 0, true);
        table->setRowCount(rows);
        table->requestRebuild(false);
        add(table);
        render();
    }
    std::string indices() const {
        std::string s;
        for (auto* r : table->getRows()) {
            s += s.empty() ? "" : " ";
            s += r->isHidden() ? "-" : std::to_string(r->getRowIndex());
        }
        return s;
    }
    nTableRow* viewOf(int row) const {
        for (auto* r : table->getRows())
            if (!r->isHidden() && r->getRowIndex() == row) return r;
        return nullptr;
    }
    CView* cellOf(int row) const {
        for (auto* r : table->getRows())
            if (!r->isHidden() && r->getRowIndex() == row) return r->getCells()[1];
        return nullptr;
    }
    bool tab(CView* from, bool reverse = false) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        return table->advanceNextFocusView(from, reverse);
    }
    int focusRow() const {
        CView* f = frame->getFocusView();
        for (auto* r : table->getRows())
            if (r->containsCell(f)) return r->getRowIndex();
        return -1;
    }
};

TEST_F(LazyTable, PoolFillsTheHeight) {
    make(3);
    EXPECT_EQ(table->getPoolSize(), 6u);
    EXPECT_EQ(indices(), "0 1 2 - - -");
    EXPECT_FALSE(table->isVerticalBarShown());
}

TEST_F(LazyTable, MovesByLessThanARow) {
    make(100);
    const float range = 100 * 24 - 129;
    struct Case { float px; std::string want; CCoord top; };
    for (Case c : {Case{24, "1 2 3 4 5 6", 0}, Case{25, "1 2 3 4 5 6", -1}}) {
        table->setScrollY(0);
        render();
        ASSERT_EQ(table->getRows().front()->getViewSize().top, 0);
        table->setScrollY(c.px / range);
        render();
        if (c.px == 24) {
            EXPECT_EQ(table->getRows().front()->getRowIndex(), 0) << "a full row: nothing renamed";
            EXPECT_EQ(table->getRows().front()->getViewSize().top, -24);
        } else {
            EXPECT_EQ(indices(), c.want);
            EXPECT_EQ(table->getRows().front()->getViewSize().top, c.top) << "the pool moved by 1 pixel";
        }
    }
}

TEST_F(LazyTable, EndStopAndVisibility) {
    make(2049);
    EXPECT_EQ(table->getPoolSize(), 6u);
    table->setScrollY(1);
    render();
    // The vertical bar narrows the rows, which brings the horizontal bar; the
    // last row stops above it and the pool's last view is past the end.
    ASSERT_TRUE(table->isHorizontalBarShown());
    auto* last = viewOf(2048);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getViewSize().bottom, 129 - table->getScrollBarThickness());
    EXPECT_TRUE(table->getRows().back()->isHidden());
    EXPECT_TRUE(table->isRowVisible(2048));
    EXPECT_FALSE(table->isRowVisible(0)) << "no pool view carries it";
    EXPECT_FALSE(table->isRowVisible(5000));
    table->setScrollY(0);
    render();
    EXPECT_EQ(indices(), "0 1 2 3 4 5");
    EXPECT_TRUE(table->isRowVisible(4));
    EXPECT_FALSE(table->isRowVisible(5)) << "partly below the bottom";
}

TEST_F(LazyTable, SelectionCoversRowsWithoutViews) {
    make(2049);
    table->setKeysEnabled(true);
    VstKeyCode all{'a', 0, MODIFIER_CONTROL};
    EXPECT_EQ(frame->onKeyDown(all), 1);
    EXPECT_EQ(table->countSelectedRows(), 2049);
    VstKeyCode end{0, VKEY_END, 0};
    EXPECT_EQ(frame->onKeyDown(end), 1);
    EXPECT_EQ(table->countSelectedRows(), 1);
    render();
    EXPECT_TRUE(table->isRowSelected(2048));
    EXPECT_TRUE(table->isRowVisible(2048)) << "End scrolled the row in";
    ASSERT_NE(viewOf(2048), nullptr);
    EXPECT_TRUE(viewOf(2048)->isSelected());
}

// Mode 4 selects row 0 when built with nothing selected; a Shift press
// extends the selection from it.
TEST_F(LazyTable, RangeRunsFromTheRowTheBuildSelected) {
    make(50, 129, 2049, 4);
    ASSERT_TRUE(table->isRowSelected(0));
    press(50, 2 * 24 + 12, kLButton | widgets::fineModifier);
    release(50, 2 * 24 + 12, kLButton | widgets::fineModifier);
    EXPECT_EQ(table->countSelectedRows(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(table->isRowSelected(row)) << row;
}

TEST_F(LazyTable, FocusMovesWithoutWaiting) {
    make(2049);
    // Across a visible row.
    ASSERT_TRUE(table->isRowVisible(3));
    EXPECT_TRUE(tab(cellOf(2)));
    EXPECT_EQ(focusRow(), 3);
    EXPECT_TRUE(table->isRowSelected(3));
    // Into a row out of view: scrolled in at once, no drawing pass in between.
    ASSERT_FALSE(table->isRowVisible(5));
    EXPECT_TRUE(tab(cellOf(4)));
    EXPECT_EQ(focusRow(), 5);
    EXPECT_TRUE(table->isRowVisible(5));
    EXPECT_EQ(table->countSelectedRows(), 1);
    // Backwards into a row above the view.
    int first = -1;
    for (auto* r : table->getRows())
        if (!r->isHidden() && table->isRowVisible(r->getRowIndex())) {
            first = r->getRowIndex();
            break;
        }
    ASSERT_GT(first, 0);
    EXPECT_TRUE(tab(cellOf(first), true));
    EXPECT_EQ(focusRow(), first - 1);
    EXPECT_TRUE(table->isRowVisible(first - 1));
    // The last row keeps focus; so does row 0 backwards.
    table->setScrollY(1);
    render();
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->setFocusView(cellOf(2048));
    }
    EXPECT_TRUE(tab(cellOf(2048)));
    EXPECT_EQ(focusRow(), 2048);
    EXPECT_FALSE(tab(nullptr)) << "not a row of the table";
}

// A row renamed by scrolling while one of its cells has a gesture open (a drag,
// a wheel gesture, an open entry): the gesture ends on the tag it began on, a
// typed text goes to that tag, the rest of a drag changes nothing, and a later
// wheel step starts a gesture of the new tag.
TEST_F(LazyTable, GesturesEndOnTheTagTheyBeganOnWhenTheRowIsRecycled) {
    make(2049);
    const float range = 2049 * 24 - 129;
    auto gestures = [&] {
        std::vector<std::string> out;
        for (auto& e : rec.events)
            if (e.rfind("beginEdit", 0) == 0 || e.rfind("endEdit", 0) == 0 || e.rfind("setParameterText", 0) == 0)
                out.push_back(e);
        return out;
    };
    auto recycle = [&] {
        table->setScrollY(25 / range); // one row further: every pool view is renamed
        render();
    };
    auto wheelOn = [&](CView* cell) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        CRect r = cell->getViewSize();
        return cell->onWheel(CPoint(r.left + 5, r.top + 5), 1.f, 0);
    };
    auto quiet = [&] {
        clock.advance(CFrame::kDeferredEndMs + 10);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    };
    enum class Act { Drag, Wheel, WheelAgain, Entry, Destroyed };
    struct Case {
        Act act;
        std::vector<std::string> want;
    };
    for (const Case& c : {
             Case{Act::Drag, {"beginEdit 2003", "endEdit 2003"}},
             Case{Act::Wheel, {"beginEdit 2003", "endEdit 2003"}},
             Case{Act::WheelAgain, {"beginEdit 2003", "endEdit 2003", "beginEdit 2004", "endEdit 2004"}},
             Case{Act::Entry, {"beginEdit 2003", "setParameterText 2003 \"0.5\" 0", "endEdit 2003"}},
             // Last: the table goes while an entry is open; the cell's
             // destructor ends the gesture.
             Case{Act::Destroyed, {"beginEdit 2003", "endEdit 2003"}},
         }) {
        table->setScrollY(0);
        render();
        ASSERT_EQ(table->getRows().front()->getRowIndex(), 0);
        rec.events.clear();
        CView* cell = cellOf(2);
        ASSERT_NE(cell, nullptr);
        if (c.act == Act::Drag) {
            CRect r = cell->getViewSize();
            press(r.left + 50, 2 * 24 + 10);
            recycle();
            move(r.left + 50, 2 * 24 - 10); // upwards: the value would rise
            release(r.left + 50, 2 * 24 - 10);
            EXPECT_EQ(rec.count("valueChanged 2004"), 0) << "the rest of the drag changes no other row";
        } else if (c.act == Act::Destroyed) {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                frame->setFocusView(cell); // an open entry is a gesture
            }
            recycle();
            EXPECT_EQ(static_cast<CControl*>(cell)->getTag(), 2004);
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeView(table, true);
            table = nullptr;
        } else if (c.act == Act::Entry) {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                frame->setFocusView(cell); // opens the entry
            }
            for (int i = 0; i < 4; ++i) key(VKEY_BACK); // the entry opens with "0.00"
            type("0.5");
            recycle();
            key(VKEY_RETURN);
        } else {
            EXPECT_TRUE(wheelOn(cell));
            recycle();
            if (c.act == Act::WheelAgain) {
                EXPECT_TRUE(wheelOn(cell));
            }
            quiet();
        }
        if (c.act != Act::Destroyed) {
            EXPECT_EQ(static_cast<CControl*>(cell)->getTag(), 2004) << "the cell now shows row 3";
        }
        EXPECT_EQ(gestures(), c.want) << "case " << int(c.act);
        EXPECT_TRUE(rec.balanced()) << "case " << int(c.act);
    }
}

// Typed text commits in its row's context, so the editor can tell the row of
// a column tag; a cell recycled to another row while open commits outside it.
TEST_F(LazyTable, TypedTextCommitsInItsRowsContext) {
    make(20);
    editor.rowContextOf = table;
    for (const auto& c : {std::pair<bool, std::string>{false, "row context 2"}, {true, "row context -1"}}) {
        table->setScrollY(0);
        render();
        rec.events.clear();
        CView* cell = cellOf(2);
        ASSERT_NE(cell, nullptr);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->setFocusView(cell);
        }
        type("7");
        if (c.first) {
            table->setScrollY(25.0 / (20 * 24 - 129)); // one row further: the cell shows row 3
            render();
        }
        key(VKEY_RETURN);
        EXPECT_EQ(rec.count(c.second), 1) << "recycled " << c.first;
        EXPECT_EQ(table->getCurrentRow(), -1) << "the context ends with the commit";
    }
}

// Every report of a cell's gesture (its begin, values, typed text and end)
// reaches the listener with the cell's row as the table's current row, so an
// editor can tell which row a column tag is for; the table's previous current
// row comes back after each.
TEST_F(LazyTable, CellGesturesReportInTheirRowsContext) {
    make(20);
    // One tag for the whole column, as the prime tables have: only the row tells the rows apart.
    table->addToggleColumn(2, 140, 32, 3001, false, 0xFF6C889E, 0xFF4CA0DF, false);
    table->requestRebuild(true);
    render();
    rec.rowContextOf = table;
    editor.rowContextOf = table;
    enum class Act { Drag, Wheel, Reset, Entry, Toggle };
    struct Case {
        Act act;
        int before; // the table's current row before the gesture
    };
    for (const Case& c : {Case{Act::Drag, -1}, Case{Act::Drag, 7}, Case{Act::Wheel, -1}, Case{Act::Reset, 5},
                          Case{Act::Toggle, 4}, Case{Act::Entry, -1}}) {
        SCOPED_TRACE("act " + std::to_string(int(c.act)) + " before " + std::to_string(c.before));
        clock.advance(1000); // no double click of the last case's press
        rec.events.clear();
        editor.values[2003] = 0.3f;
        CView* cell = cellOf(2);
        ASSERT_NE(cell, nullptr);
        static_cast<CControl*>(cell)->setValue(0.3f);
        table->setCurrentRow(c.before);
        const CRect r = cell->getViewSize();
        const CCoord x = r.left + 50, y = 2 * 24 + 10;
        if (c.act == Act::Drag) {
            press(x, y);
            move(x, y - 20);
            release(x, y - 20);
        } else if (c.act == Act::Wheel) {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                EXPECT_TRUE(cell->onWheel(CPoint(r.left + 5, r.top + 5), 1.f, 0));
            }
            clock.advance(CFrame::kDeferredEndMs + 10);
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->tick();
        } else if (c.act == Act::Toggle) {
            press(156, y);
            release(156, y);
        } else if (c.act == Act::Reset) {
            std::lock_guard<ViewLock> g(frame->viewLock());
            static_cast<CTTText*>(cell)->resetToDefault();
        } else {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                frame->setFocusView(cell);
            }
            type("7");
            key(VKEY_RETURN);
        }
        int reports = 0;
        for (const std::string& e : rec.events) {
            if (e.rfind("setParameterText", 0) == 0) continue; // its context is the line after it
            const char* tag = c.act == Act::Toggle ? " 3001" : " 2003";
            if (e.find(tag) == std::string::npos && e.rfind("row context", 0) != 0) continue;
            ++reports;
            const bool inRow = e.size() >= 3 && (e.compare(e.size() - 3, 3, " @2") == 0 || e == "row context 2");
            EXPECT_TRUE(inRow) << e;
        }
        EXPECT_GE(reports, 3) << "a begin, a value or the typed text, and an end";
        const std::string tag = c.act == Act::Toggle ? " 3001" : " 2003";
        EXPECT_EQ(rec.count("beginEdit" + tag), 1);
        EXPECT_EQ(rec.count("endEdit" + tag), 1);
        EXPECT_TRUE(rec.balanced());
        EXPECT_EQ(table->getCurrentRow(), c.before) << "the previous current row comes back";
    }
}

// A kick button held while its row is recycled reports nothing to the row it
// now shows; its gesture ends on the tag it was pressed on.
TEST_F(LazyTable, KickButtonHeldThroughARecycleReportsNothing) {
    table = new nLazyTable(CRect(0, 0, 300, 129), frame, 4, &rec, &editor, font, 2049, 24, 2, 3, 0xFF164813);
    table->addKickButtonColumn(0, 0, 80, 3001, "GO", 0xFFCCCCCC, 1, true);
    table->setRowCount(2049);
    table->requestRebuild(false);
    add(table);
    render();
    press(40, 2 * 24 + 10);
    table->setScrollY(25.f / (2049 * 24 - 129)); // one row further: every pool view is renamed
    render();
    release(40, 2 * 24 + 10);
    std::vector<std::string> want = {"beginEdit 3003", "endEdit 3003"};
    EXPECT_EQ(rec.events, want);
    // A press and release without a recycle still reports 1 then 0.
    rec.events.clear();
    press(40, 2 * 24 + 10);
    release(40, 2 * 24 + 10);
    want = {"beginEdit 3004", "valueChanged 3004 1", "valueChanged 3004 0", "endEdit 3004"};
    EXPECT_EQ(rec.events, want);
}

// Tab through the frame: from a value text before the table into its first
// row, row by row inside it (selecting each), kept at its ends, and Shift+Tab
// from a text after it into its last row, which comes into view. Both table
// classes, through the key path of the frame and of an open entry.
TEST_F(LazyTable, TabFromTheFrameEntersTheTableAndMovesRowByRow) {
    for (bool lazy : {true, false}) {
        SCOPED_TRACE(lazy ? "nLazyTable" : "nTable");
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeAll();
        }
        const int count = lazy ? 2049 : 50;
        nTable* t = lazy ? new nLazyTable(CRect(0, 0, 300, 129), frame, 4, &rec, &editor, font, count, 24, 2, 3,
                                          0xFF164813)
                         : new nTable(CRect(0, 0, 300, 129), frame, 4, &rec, &editor, font, count, false, 24, 2, 3,
                                      0xFFCCCCCC, 0xFF164813);
        t->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
        t->addValueColumn(1, 40, 100, 2001, false, 0xFFCCCCCC, 0xFF808080, 0, true);
        t->setRowCount(count);
        t->requestRebuild(false);
        auto text = [&](CCoord y, long tag) {
            return new CTTText(CRect(0, y, 100, y + 20), &rec, tag, &editor, font, 0, 12, 0xFFCCCCCC, false, 1.0, 0.1,
                               0x2E6288, 0, 0, false);
        };
        CTTText* before = text(200, 3000);
        CTTText* after = text(240, 3001);
        add(before);
        add(t);
        add(after);
        render();
        auto focusRow = [&]() {
            CView* f = frame->getFocusView();
            for (auto* r : t->getRows())
                if (r->containsCell(f)) return r->getRowIndex();
            return -1;
        };
        auto focusOn = [&](CView* v) {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->setFocusView(v);
        };
        focusOn(before);
        EXPECT_EQ(key(VKEY_TAB), 1);
        EXPECT_EQ(focusRow(), 0) << "into the first row";
        EXPECT_TRUE(t->isRowSelected(0));
        EXPECT_EQ(key(VKEY_TAB), 1);
        EXPECT_EQ(focusRow(), 1);
        EXPECT_TRUE(t->isRowSelected(1));
        EXPECT_EQ(t->countSelectedRows(), 1);
        EXPECT_EQ(key(VKEY_TAB, MODIFIER_SHIFT), 1);
        EXPECT_EQ(focusRow(), 0);
        EXPECT_EQ(key(VKEY_TAB, MODIFIER_SHIFT), 1);
        EXPECT_EQ(focusRow(), 0) << "backwards from the first row the focus stays in the table";
        // The same through a plain frame call (an entry's Tab goes this way).
        focusOn(before);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            EXPECT_TRUE(frame->advanceNextFocusView(before, false));
        }
        EXPECT_EQ(focusRow(), 0);
        // Backwards from after the table: its last row, brought into view.
        focusOn(after);
        EXPECT_EQ(key(VKEY_TAB, MODIFIER_SHIFT), 1);
        render();
        const int last = focusRow();
        EXPECT_GE(last, 0);
        EXPECT_TRUE(t->isRowSelected(last));
        EXPECT_EQ(t->countSelectedRows(), 1);
        EXPECT_TRUE(t->isRowVisible(last)) << "row " << last;
        if (!lazy) {
            EXPECT_EQ(last, count - 1);
        }
        // Forwards from the last row of the list the focus stays.
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            t->scrollToRow(count - 1);
        }
        render();
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            for (auto* r : t->getRows())
                if (!r->isHidden() && r->getRowIndex() == count - 1) frame->setFocusView(r->getCells()[1]);
        }
        ASSERT_EQ(focusRow(), count - 1);
        EXPECT_EQ(key(VKEY_TAB), 1);
        EXPECT_EQ(focusRow(), count - 1);
        focusOn(nullptr);
    }
}

TEST_F(LazyTable, RemovedWhileFocusMoves) {
    make(50);
    CView* cell = cellOf(4);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(table, false); // the container's reference is ours now
    }
    EXPECT_FALSE(tab(cell)) << "a detached table has no frame to move focus in";
    table->forget();
}

// The first drawing pass after a rebuild draws what every later pass draws:
// rows know which scroll bars show before they are drawn, so no separator
// crosses the horizontal bar's strip and no row reaches under the vertical bar.
TEST_F(LazyTable, TablesDrawTheirFirstPassAsTheSettledOnes) {
    struct Case {
        const char* name;
        bool lazy;
        CCoord width;
        int rows;
    } cases[] = {
        {"lazy, both bars", true, 180, 2049}, // the vertical bar brings the horizontal one
        {"lazy, vertical bar", true, 300, 2049},
        {"lazy, no bars", true, 300, 3},
        {"rows, vertical bar", false, 180, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRect r(10, 10, 10 + c.width, 139);
        nTable* t = c.lazy ? new nLazyTable(r, frame, 4, &rec, &editor, font, 2049, 24, 2, 3, 0xFF164813)
                           : new nTable(r, frame, 4, &rec, &editor, font, 12, false, 24, 2, 3, 0xFFCCCCCC, 0xFF164813);
        t->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
        t->addTextColumn(1, 40, 120, 0xFFCCCCCC, 0, "step", false);
        t->setRowCount(c.rows);
        t->requestRebuild(false);
        add(t);
        const auto first = render();
        const auto second = render();
        const auto third = render();
        int differ = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) differ += rgbAt(*first, x, y) != rgbAt(*second, x, y);
        EXPECT_EQ(differ, 0) << "pixels of the first pass unlike the second";
        EXPECT_EQ(std::memcmp(second->getPixels(), third->getPixels(), size_t(second->getStride()) * 300), 0);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(t, true);
    }
}

} // namespace
} // namespace wtest
