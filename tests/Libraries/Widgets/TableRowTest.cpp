// Table rows, headings and the table container.
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"

namespace wtest {
namespace {

// Tables and table containers are built in a frame, rendered so that the requested rebuild takes
// effect, and then examined through their cells, headings, recorded events and pixels. TableRows
// holds a bare table and expects make, then the columns, then show. ControlCells fills such a
// table with one column of each control kind, and Container places it in an nTableContainer that
// adds a heading with each column. Selection and cell values set through the table are changed
// under the frame's view lock.
struct TableRows : FrameFixture {
    nTable* table = nullptr;
    // The table starts at y 30 with rows 24 high, so row n begins at 30 + 24n: row 0 covers 30 to
    // 54 and row 2 begins at 78. The last colour, 0x164813, is the one the selection test looks
    // for.
    nTable* make(int mode) {
        table = new nTable(CRect(0, 30, 300, 230), frame, 3, &rec, &editor, font, 10, false, 24, 2, mode, 0xFFCCCCCC,
                           0xFF164813);
        return table;
    }
    // The rows and cells come from the rebuild asked for here, so tests read getRows only after
    // this render.
    void show(int rows = 3) {
        table->setRowCount(rows);
        table->requestRebuild(false);
        add(table);
        render();
    }
    // True when at least one pixel column between top and bottom has a colour close to rgb. The
    // tolerance of 40 lets the softened edges of text vary.
    bool inkOf(const CBitmap& bm, int top, int bottom, uint32_t rgb) {
        return !inkColumns(bm, top, bottom, [&](uint32_t c) { return near(c, rgb, 40); }).empty();
    }
};

TEST_F(TableRows, WidthZeroColumnMakesNoCell) {
    make(3);
    table->addValueColumn(0, 0, 60, 100, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->addValueColumn(1, 60, 0, 200, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->addValueColumn(2, 60, 60, 300, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    show();
    auto* row = table->getRows()[1];
    // Three columns but two cells: the cell index is not the column index once a column has width
    // 0, so index 1 here is the third column.
    ASSERT_EQ(row->getCells().size(), 2u);
    auto* second = dynamic_cast<CControl*>(row->getCells()[1]);
    EXPECT_EQ(second->getTag(), 301) << "the following column's tag, per row";
    std::lock_guard<ViewLock> g(frame->viewLock());
    table->setCellValue(1, 301, 0.25f);
    EXPECT_FLOAT_EQ(second->getValue(), 0.25f);
    // 201 would be the tag of the skipped column in row 1. The call must find nothing and leave
    // the neighbouring cell at 0.25.
    table->setCellValue(1, 201, 0.75f); // no cell carries it
    EXPECT_FLOAT_EQ(second->getValue(), 0.25f);
}

TEST_F(TableRows, SetSelectedInModeZeroChangesNothing) {
    make(0);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    show();
    auto* row = table->getRows()[0];
    row->setSelected(true);
    EXPECT_FALSE(row->isSelected());
    auto bm = render();
    // The point is in the middle of row 0 and right of the number column, which ends at 40, so it
    // reads the row's background and not a digit.
    EXPECT_NE(rgbAt(*bm, 200, 30 + 12), 0x164813u);
}

TEST_F(TableRows, ReadOnlyCellsKeepTheirColourThenGreyAfterSelection) {
    editor.values[100] = 440;
    make(3);
    // The last argument is false, so the cell keeps the column's tag of 100, the one the editor
    // has a value for.
    table->addValueColumn(0, 0, 150, 100, true, 0xFF3050F0, 0xFF3050F0, 0, false);
    show(1);
    auto* cell = dynamic_cast<CTTText*>(table->getRows()[0]->getCells()[0]);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->disabled);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        table->setRowCellsValue(0, 0.5f); // the cell fetches its text
    }
    auto bm = render();
    EXPECT_TRUE(inkOf(*bm, 30, 54, 0x3050F0)) << "column colour although disabled";
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        table->setRowSelected(0, true);
        // Both calls come before the next render, so the grey is left behind by the deselection
        // itself and does not depend on a selected row having been drawn.
        table->setRowSelected(0, false);
    }
    bm = render();
    EXPECT_TRUE(inkOf(*bm, 30, 54, 0x808080)) << "grey after select and deselect";
    EXPECT_FALSE(inkOf(*bm, 30, 54, 0x3050F0));
}

TEST_F(TableRows, RowZeroInsertMarkInsideTheRow) {
    make(3);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    show();
    table->getRows()[0]->setInsertMark(1);
    table->getRows()[2]->setInsertMark(1);
    auto bm = render();
    EXPECT_EQ(rgbAt(*bm, 200, 30), 0xCCCCCCu) << "row 0: 0 to 2 pixels inside";
    EXPECT_EQ(rgbAt(*bm, 200, 31), 0xCCCCCCu);
    EXPECT_NE(rgbAt(*bm, 200, 29), 0xCCCCCCu) << "not above the row";
    // Row 2 begins at 30 + 48 = 78, so y 77 is the pixel just above its edge. Row 0 gets no such
    // pixel, as the mark there stays inside.
    EXPECT_EQ(rgbAt(*bm, 200, 30 + 47), 0xCCCCCCu) << "row 2: the line straddles its top edge";
}

// One column of each control kind, per-row tags from 500, 600, ...
struct ControlCells : TableRows {
    void build() {
        // Set before show, because the selector cells take their text from the editor.
        editor.fixedText = "SEL";
        make(3);
        table->addSelectorColumn(0, 0, 50, 500, false, 0xFF3050F0, 0, true);
        table->addToggleColumn(1, 50, 30, 600, false, 0xFF30F050, 0xFF808080, true);
        // The last argument is false here, so the link cells in all rows share tag 700, while the
        // other columns add the row number to theirs.
        table->addLinkColumn(2, 80, 30, 700, false, 0xFFF0F030, 0xFF404040, false);
        // The doubled backslash leaves a literal backslash and n in the string, which the menu
        // splits on. A lone dash becomes a separator.
        table->addMenuColumn(3, 110, 80, 800, "MONO\\n-\\nPOLY", 0xFFF05030, 0, true);
        table->addKickButtonColumn(4, 190, 60, 900, "GO", 0xFF30F0F0, 1, true);
        show(3);
    }
    CView* cell(int row, size_t col) { return table->getRows()[size_t(row)]->getCells()[col]; }
    // Cell rectangles are relative to their row, while press expects frame coordinates. The toggle
    // in row 1 has its centre at (65, 12) in the row, which becomes (65, 30 + 24 + 12) = (65, 66).
    CPoint centre(CView* v) {
        CRect r = v->getViewSize();
        CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        v->localToFrame(p);
        return p;
    }
    void click(CView* v) {
        CPoint p = centre(v);
        press(p.h, p.v);
        release(p.h, p.v);
    }
};

TEST_F(ControlCells, EachKindBuildsItsControl) {
    build();
    struct Case {
        size_t col;
        const char* type;
        long tagRow2;
        bool inset;
    };
    // At row 2 the expected tag is the column's base plus 2, except for the link column with its
    // shared tag. Inset cells stand 2 pixels in from the column's edges.
    const Case cases[] = {
        {0, "nSelector", 502, false},
        {1, "nBypassButton", 602, true},
        {2, "nLinkIconButton", 700, true},
        {3, "nOptionMenu", 802, false},
        {4, "nTTKickButton", 902, false},
    };
    // These repeat the offsets and widths given in build and must change with them. The toggle,
    // for one, spans 50 + 2 = 52 to 80 - 2 = 78.
    const float x[] = {0, 50, 80, 110, 190}, w[] = {50, 30, 30, 80, 60};
    for (const Case& c : cases) {
        CView* v = cell(2, c.col);
        auto* ctl = dynamic_cast<CControl*>(v);
        ASSERT_NE(ctl, nullptr) << c.type;
        // A type cannot be stored in the case table, so the column number picks the cast; the type
        // string serves only as the failure message.
        bool typed = (c.col == 0 && dynamic_cast<nSelector*>(v)) || (c.col == 1 && dynamic_cast<nBypassButton*>(v)) ||
                     (c.col == 2 && dynamic_cast<nLinkIconButton*>(v)) ||
                     (c.col == 3 && dynamic_cast<nOptionMenu*>(v)) || (c.col == 4 && dynamic_cast<nTTKickButton*>(v));
        EXPECT_TRUE(typed) << c.type;
        EXPECT_EQ(ctl->getTag(), c.tagRow2) << c.type;
        CRect r = v->getViewSize();
        float in = c.inset ? 2 : 0;
        EXPECT_FLOAT_EQ(float(r.left), x[c.col] + in) << c.type;
        EXPECT_FLOAT_EQ(float(r.right), x[c.col] + w[c.col] - in) << c.type;
        EXPECT_FLOAT_EQ(float(r.top), in) << c.type;
    }
    EXPECT_STREQ(static_cast<nSelector*>(cell(0, 0))->getText(), "SEL") << "filled by the editor";
    auto* menu = static_cast<nOptionMenu*>(cell(1, 3));
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_STREQ(menu->getEntry(0), "MONO");
    EXPECT_TRUE(menu->isSeparator(1));
    EXPECT_STREQ(menu->getEntry(2), "POLY");
    EXPECT_EQ(menu->getDisabledColour(), 0xFF808080u);
    auto* toggle = static_cast<nBypassButton*>(cell(0, 1));
    EXPECT_EQ(toggle->getOffColour(), 0xFF30F050u);
}

TEST_F(ControlCells, ClicksReachTheListenerWithTheRowsTag) {
    build();
    struct Case {
        size_t col;
        int row;
        std::vector<std::string> expected;
    };
    // The toggle and link report one new value per click, whereas the kick button reports 1 and
    // then 0 inside a single edit.
    const Case cases[] = {
        {1, 1, {"beginEdit 601", "valueChanged 601 1", "endEdit 601"}},
        {2, 2, {"beginEdit 700", "valueChanged 700 1", "endEdit 700"}},
        {4, 0, {"beginEdit 900", "valueChanged 900 1", "valueChanged 900 0", "endEdit 900"}},
    };
    for (const Case& c : cases) {
        // Each expected list is compared whole, so events left from the previous click would make
        // it fail.
        rec.events.clear();
        click(cell(c.row, c.col));
        EXPECT_EQ(rec.events, c.expected) << "column " << c.col;
        EXPECT_TRUE(rec.balanced());
    }
}

TEST_F(ControlCells, SelectionRecoloursKickToggleAndMenuCells) {
    build();
    const uint32_t sel = table->getSelectedTextColour();
    // Guards the comparisons below, which would say little if the table had no selected text
    // colour.
    ASSERT_NE(sel, 0u);
    auto* kick = static_cast<nTTKickButton*>(cell(1, 4));
    auto* toggle = static_cast<nBypassButton*>(cell(1, 1));
    auto* menu = static_cast<nOptionMenu*>(cell(1, 3));
    // On first and off second: the second round shows that each cell gets its column's colours
    // back, including the menu's grey for disabled entries.
    for (bool on : {true, false}) {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            table->setRowSelected(1, on);
        }
        EXPECT_EQ(kick->shownColour(), on ? sel : 0xFF30F0F0u) << on;
        EXPECT_EQ(toggle->getOffColour(), on ? sel : 0xFF30F050u) << on;
        EXPECT_EQ(menu->getTextColour(), on ? sel : 0xFFF05030u) << on;
        EXPECT_EQ(menu->getDisabledColour(), on ? sel : 0xFF808080u) << on;
    }
    EXPECT_EQ(static_cast<nTTKickButton*>(cell(0, 4))->shownColour(), 0xFF30F0F0u) << "other rows keep theirs";
}

struct Container : TableRows {
    nTableContainer* box = nullptr;
    void build() {
        box = new nTableContainer(CRect(0, 0, 400, 260), frame, -1, &rec, font, 25, 4, CColor{22, 46, 64, 255});
        make(3);
        // The table is tied to the container before the columns are added, since each WithHeading
        // call puts a column into the table as well as a heading into the container.
        box->setTable(table);
        box->addRowNumberColumnWithHeading("nr", 0, 0, 40, 0xFF6C889E, 0, 0, false, 600);
        // The accented letter takes two bytes in UTF-8, C3 89, and must come through unchanged
        // while the plain letters around it are raised.
        box->addValueColumnWithHeading("ÉtaT", 1, 40, 100, 100, false, 0xFFCCCCCC, 0xFF808080, 0, true, true, 601);
        box->addTextColumnWithHeading("Mixed Case", 2, 140, 100, 0xFF6C889E, 0, "x", false, true, 602);
        table->setRowCount(3);
        table->requestRebuild(false);
        box->addView(table);
        add(box);
        render();
    }
};

TEST_F(Container, HeadingsAreUpperCaseAsciiAndSortMarksMove) {
    build();
    ASSERT_EQ(box->getHeadings().size(), 3u);
    EXPECT_EQ(box->getHeadings()[0]->getText(), "NR");
    EXPECT_EQ(box->getHeadings()[1]->getText(), "\xC3\x89TAT") << "only ASCII letters change";
    EXPECT_EQ(box->getHeadings()[2]->getText(), "MIXED CASE");
    box->setSortColumn(0, false);
    box->setSortColumn(2, true);
    // The first call marked heading 0, so finding the mark only on heading 2 shows that the second
    // call took it away from there.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box->getHeadings()[size_t(i)]->isSortMarkShown(), i == 2) << i;
    EXPECT_TRUE(box->getHeadings()[2]->getSortDirection());
    EXPECT_EQ(box->findHeadingByTag(601), box->getHeadings()[1]);
    EXPECT_EQ(box->getColumnCount(), 3);
    auto bm = render();
    // x 390 lies past the last heading, which ends at 240, and y 10 is within the 25 high band.
    // The colour 22, 46, 64 is 0x162E40.
    EXPECT_EQ(rgbAt(*bm, 390, 10), 0x162E40u) << "the heading band";
    box->setHeadingTextAt(1, "new");
    render();
    // The new text stays in lower case: the raising of letters seen above does not apply to a text
    // set this way.
    EXPECT_EQ(box->getHeadings()[1]->getText(), "new") << "adopted in the drawing pass";
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        box->removeColumnWithHeading(0);
    }
    // One call removes both the heading and its column, so the two counts stay equal.
    EXPECT_EQ(box->getHeadings().size(), 2u);
    EXPECT_EQ(table->getColumnCount(), 2);
}

TEST_F(Container, ControlColumnsGetHeadingsThatActAsKickButtons) {
    build();
    // Held while the columns are added and released before render, hence a unique_lock.
    std::unique_lock<ViewLock> adding(frame->viewLock());
    box->addSelectorColumnWithHeading("sel", 3, 240, 30, 500, false, 0xFFCCCCCC, 0, true, true, 603);
    box->addToggleColumnWithHeading("on", 4, 270, 20, 600, false, 0xFFCCCCCC, 0xFF808080, true, true, 604);
    box->addLinkColumnWithHeading("ln", 5, 290, 20, 700, false, 0xFFCCCCCC, 0xFF808080, true, true, 605);
    box->addMenuColumnWithHeading("mode", 6, 310, 40, 800, "A\\nB", 0xFFCCCCCC, 0, true, true, 606);
    box->addKickButtonColumnWithHeading("go", 7, 350, 40, 900, "GO", 0xFFCCCCCC, 1, true, false, 607);
    adding.unlock();
    ASSERT_EQ(box->getHeadings().size(), 8u);
    ASSERT_EQ(table->getColumnCount(), 8);
    const char* texts[] = {"SEL", "ON", "LN", "MODE", "GO"};
    for (int i = 0; i < 5; ++i) {
        // Three headings come from build, so the new ones start at index 3, and their tags run
        // from 603 to 607 in the same order.
        nTableHeading* h = box->getHeadings()[size_t(3 + i)];
        EXPECT_EQ(h->getText(), texts[i]);
        EXPECT_EQ(h->getTag(), 603 + i);
        EXPECT_TRUE(dynamic_cast<nTTKickButton*>(h) != nullptr);
    }
    render();
    // A heading reports like a kick button: 1 then 0 on a release over it.
    nTableHeading* h = box->findHeadingByTag(603);
    // The heading's centre is turned into frame coordinates, since press and release take those.
    CRect hr = h->getViewSize();
    CPoint p((hr.left + hr.right) / 2, (hr.top + hr.bottom) / 2);
    h->localToFrame(p);
    rec.events.clear();
    press(p.h, p.v);
    release(p.h, p.v);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 603", "valueChanged 603 1", "valueChanged 603 0",
                                                    "endEdit 603"}));
    // Inert, it takes the press and reports nothing.
    h->setInert(true);
    rec.events.clear();
    press(p.h, p.v);
    release(p.h, p.v);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Container, ResizeWaitsForThePass) {
    build();
    box->setViewSize(CRect(0, 0, 300, 260));
    // Called without arguments, getViewSize answers with the requested size at once, before the
    // pass has applied it.
    EXPECT_EQ(box->getViewSize().right, 300);
    CRect now;
    // The qualified call skips any override and reads the rectangle CView itself holds, which
    // stays 400 wide until the render below.
    EXPECT_EQ(static_cast<CView*>(box)->CView::getViewSize(now).right, 400);
    render();
    EXPECT_EQ(static_cast<CView*>(box)->CView::getViewSize(now).right, 300);
}

} // namespace
} // namespace wtest
