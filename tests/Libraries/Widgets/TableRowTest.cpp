// Table rows, headings and the table container.
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"

namespace wtest {
namespace {

struct Rows : FrameFixture {
    nTable* table = nullptr;
    nTable* make(int mode) {
        table = new nTable(CRect(0, 30, 300, 230), frame, 3, &rec, &editor, font, 10, false, 24, 2, mode, 0xFFCCCCCC,
                           0xFF164813);
        return table;
    }
    void show(int rows = 3) {
        table->setRowCount(rows);
        table->requestRebuild(false);
        add(table);
        render();
    }
    bool inkOf(const CBitmap& bm, int top, int bottom, uint32_t rgb) {
        return !inkColumns(bm, top, bottom, [&](uint32_t c) { return near(c, rgb, 40); }).empty();
    }
};

TEST_F(Rows, WidthZeroColumnMakesNoCell) {
    make(3);
    table->addValueColumn(0, 0, 60, 100, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->addValueColumn(1, 60, 0, 200, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->addValueColumn(2, 60, 60, 300, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    show();
    auto* row = table->getRows()[1];
    ASSERT_EQ(row->getCells().size(), 2u);
    auto* second = dynamic_cast<CControl*>(row->getCells()[1]);
    EXPECT_EQ(second->getTag(), 301) << "the following column's tag, per row";
    std::lock_guard<ViewLock> g(frame->viewLock());
    table->setCellValue(1, 301, 0.25f);
    EXPECT_FLOAT_EQ(second->getValue(), 0.25f);
    table->setCellValue(1, 201, 0.75f); // no cell carries it
    EXPECT_FLOAT_EQ(second->getValue(), 0.25f);
}

TEST_F(Rows, SetSelectedInModeZeroChangesNothing) {
    make(0);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    show();
    auto* row = table->getRows()[0];
    row->setSelected(true);
    EXPECT_FALSE(row->isSelected());
    auto bm = render();
    EXPECT_NE(rgbAt(*bm, 200, 30 + 12), 0x164813u);
}

TEST_F(Rows, ReadOnlyCellsKeepTheirColourThenGreyAfterSelection) {
    editor.values[100] = 440;
    make(3);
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
        table->setRowSelected(0, false);
    }
    bm = render();
    EXPECT_TRUE(inkOf(*bm, 30, 54, 0x808080)) << "grey after select and deselect";
    EXPECT_FALSE(inkOf(*bm, 30, 54, 0x3050F0));
}

TEST_F(Rows, RowZeroInsertMarkInsideTheRow) {
    make(3);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    show();
    table->getRows()[0]->setInsertMark(1);
    table->getRows()[2]->setInsertMark(1);
    auto bm = render();
    EXPECT_EQ(rgbAt(*bm, 200, 30), 0xCCCCCCu) << "row 0: 0 to 2 pixels inside";
    EXPECT_EQ(rgbAt(*bm, 200, 31), 0xCCCCCCu);
    EXPECT_NE(rgbAt(*bm, 200, 29), 0xCCCCCCu) << "not above the row";
    EXPECT_EQ(rgbAt(*bm, 200, 30 + 47), 0xCCCCCCu) << "row 2: the line straddles its top edge";
}

struct Container : Rows {
    nTableContainer* box = nullptr;
    void build() {
        box = new nTableContainer(CRect(0, 0, 400, 260), frame, -1, &rec, font, 25, 4, CColor{22, 46, 64, 255});
        make(3);
        box->setTable(table);
        box->addRowNumberColumnWithHeading("nr", 0, 0, 40, 0xFF6C889E, 0, 0, false, 600);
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
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box->getHeadings()[size_t(i)]->isSortMarkShown(), i == 2) << i;
    EXPECT_TRUE(box->getHeadings()[2]->getSortDirection());
    EXPECT_EQ(box->findHeadingByTag(601), box->getHeadings()[1]);
    EXPECT_EQ(box->getColumnCount(), 3);
    auto bm = render();
    EXPECT_EQ(rgbAt(*bm, 390, 10), 0x162E40u) << "the heading band";
    box->setHeadingTextAt(1, "new");
    render();
    EXPECT_EQ(box->getHeadings()[1]->getText(), "new") << "adopted in the drawing pass";
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        box->removeColumnWithHeading(0);
    }
    EXPECT_EQ(box->getHeadings().size(), 2u);
    EXPECT_EQ(table->getColumnCount(), 2);
}

TEST_F(Container, ResizeWaitsForThePass) {
    build();
    box->setViewSize(CRect(0, 0, 300, 260));
    EXPECT_EQ(box->getViewSize().right, 300);
    CRect now;
    EXPECT_EQ(static_cast<CView*>(box)->CView::getViewSize(now).right, 400);
    render();
    EXPECT_EQ(static_cast<CView*>(box)->CView::getViewSize(now).right, 300);
}

} // namespace
} // namespace wtest
