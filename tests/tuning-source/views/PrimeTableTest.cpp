// The prime tables: the primes and exponent values their rows show, and the
// selection rules of clicks on rows, toggles and exponents.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/vst2/VstStructs.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/PrimeTable.h"

using namespace zirade;
using VSTGUI::CFrame;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Checks how prime table rows are converted, drawn and clicked. The first test calls the static
// conversions; the others use a fixture that puts a table in an off-screen frame, sends mouse and
// key events to the frame and reads back cell values, selected rows and the focus row. Row data
// reaches a table through setRanges or from a Plug given to its constructor, and the cells show it
// after a drawing pass, so render must follow a change before cells are read. The fixture's thread
// holds the view lock except while render draws.
TEST(PrimeTableTest, RowsShowPrimesAndExponentsAsCellValues) {
    EXPECT_EQ(PrimeTable::kRows, 1229);
    // Valid rows are 0 to 1228; a row past either end has no prime and gives 0.
    const std::pair<int, int> primes[] = {{0, 2}, {1, 3}, {2, 5}, {1228, 9973}, {1229, 0}, {-1, 0}};
    for (const auto& [row, prime] : primes) EXPECT_EQ(PrimeTable::primeOfRow(row), prime) << row;
    // An exponent is clamped to -2048..2048, shifted up by 2048 and divided by 4097, the count of
    // exponents in that range. So -3 gives 2045/4097, and 5000 is taken as 2048 and gives
    // 4096/4097.
    const std::pair<int, float> exponents[] = {
        {-2048, 0.0f}, {0, 2048.0f / 4097.0f}, {2048, 4096.0f / 4097.0f}, {5000, 4096.0f / 4097.0f},
        {-5000, 0.0f}, {-3, 2045.0f / 4097.0f},
    };
    for (const auto& [e, v] : exponents) EXPECT_FLOAT_EQ(PrimeTable::exponentValue(e), v) << e;
    EXPECT_LT(PrimeTable::exponentValue(2048), 1.0f);
}

constexpr int kToggle = 900, kPrime = 901, kMin = 902, kMax = 903;

// Rows are 24 high and the columns cover x 0-32 (toggle), 32-92 (prime), 92-140 (minimum) and
// 140-188 (maximum). A click at x 10 therefore hits the toggle, 100 the minimum cell, and 200 or
// 250 the free part of the row.
class PrimeTableClicks : public ::testing::Test {
public:
    void SetUp() override {
        // The last argument, the Plug, is null here, so the rows come from setRanges below.
        table = new PrimeTable(CRect(0, 0, 300, 240), frame, 819, nullptr, nullptr, getFont("Montserrat-Bold"), 24,
                               nullptr);
        table->addToggleColumn(0, 0, 32, kToggle, false, 0xff6c889e, 0xff4ca0df, false);
        table->addNamedValueColumn(1, 32, 60, kPrime, true, 0xff6c889e, 0, false);
        table->addValueColumn(2, 92, 48, kMin, false, 0xff6c889e, 0xff6c889e, 0, false);
        table->addValueColumn(3, 140, 48, kMax, false, 0xff6c889e, 0xff6c889e, 0, false);
        frame->addView(table);
        // Untouched rows keep the defaults, enabled with a minimum exponent of 0; rows 1 and 2 are
        // made to differ so that a mixed-up row shows.
        std::vector<PrimeExponentRange> ranges(PrimeTable::kRows);
        ranges[1].minExponent = -3;
        ranges[1].maxExponent = 2048;
        ranges[2].enabled = false;
        table->setRanges(ranges);
        table->setRowCount(8);
        table->requestRebuild(false);
        render();
    }
    void TearDown() override {
        frame->removeAll();
        // The lock belongs to the frame, so it is given up before the frame's reference is.
        hold.unlock();
        frame->forget();
    }
    void render() {
        VSTGUI::CBitmap bitmap(400, 300);
        // Drawing runs without this thread's hold on the view lock; it is taken back afterwards
        // because the tests go on to touch views.
        hold.unlock();
        frame->renderToDIB(bitmap, 1.0f);
        hold.lock();
    }
    void click(int row, double x, long buttons = VSTGUI::kLButton) {
        CPoint p(x, row * 24 + 12);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    }
    std::string selected() const {
        std::string s;
        for (int r = 0; r < table->getRowCount(); ++r)
            if (table->isRowSelected(r)) s += (s.empty() ? "" : ",") + std::to_string(r);
        return s;
    }
    float cellValue(int row, int tag) const {
        for (nTableRow* r : table->getRows())
            if (r->getRowIndex() == row)
                for (VSTGUI::CView* cell : r->getCells())
                    if (auto* c = dynamic_cast<VSTGUI::CControl*>(cell); c && c->getTag() == tag) return c->getValue();
        // No cell value in use is negative, so -1 means that the row or the tag was not found.
        return -1.0f;
    }

    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
    // Members are initialised in declaration order, so this has to stay below frame, whose lock it
    // takes.
    std::unique_lock<VSTGUI::ViewLock> hold{frame->viewLock()};
    PrimeTable* table = nullptr;
};

TEST_F(PrimeTableClicks, CellsShowTheCopiedRanges) {
    EXPECT_FLOAT_EQ(cellValue(1, kMin), PrimeTable::exponentValue(-3));
    EXPECT_FLOAT_EQ(cellValue(1, kMax), 4096.0f / 4097.0f);
    EXPECT_FLOAT_EQ(cellValue(0, kMin), 2048.0f / 4097.0f);
    EXPECT_FLOAT_EQ(cellValue(2, kToggle), 0.0f);
    EXPECT_FLOAT_EQ(cellValue(3, kToggle), 1.0f);
    EXPECT_FLOAT_EQ(cellValue(4, kPrime), 6.0f) << "the prime's index in the shared table";
    // A new copy (a reset coming back) reaches the rows at the next drawing pass.
    std::vector<PrimeExponentRange> reset(PrimeTable::kRows);
    table->setRanges(reset);
    render();
    EXPECT_FLOAT_EQ(cellValue(1, kMin), 2048.0f / 4097.0f);
}

// The setup rows have a lock of their own: a refresh takes its copy at once,
// also while the worker is inside a batch (it holds the engine's mutex), and
// never touches that mutex.
TEST_F(PrimeTableClicks, TheSetupCopyIsTakenAtOnceDuringAWorkerBatch) {
    Plug plug{nullptr};
    // The fixture's table has no Plug, so it is replaced; assigning the member lets cellValue read
    // the new one.
    frame->removeAll();
    table = new PrimeTable(CRect(0, 0, 300, 240), frame, 819, nullptr, nullptr, getFont("Montserrat-Bold"), 24, &plug);
    table->addToggleColumn(0, 0, 32, kToggle, false, 0xff6c889e, 0xff4ca0df, false);
    table->addNamedValueColumn(1, 32, 60, kPrime, true, 0xff6c889e, 0, false);
    table->addValueColumn(2, 92, 48, kMin, false, 0xff6c889e, 0xff6c889e, 0, false);
    table->addValueColumn(3, 140, 48, kMax, false, 0xff6c889e, 0xff6c889e, 0, false);
    frame->addView(table);
    plug.edits().editGlobalPrimes([](std::vector<PrimeExponentRange>& rows) { rows[1].minExponent = -3; });
    {
        // The first promise tells this thread that the worker has the mutex, the second keeps the
        // worker holding it until the checks are done.
        std::promise<void> holding, done;
        std::thread worker([&] {
            std::lock_guard<std::mutex> batch(plug.mutex());
            holding.set_value();
            done.get_future().wait();
        });
        holding.get_future().wait();
        // If the refresh or the drawing waited for the engine's mutex, the test would hang here,
        // since the worker lets go only after done is set below.
        table->resetRows(8);
        render();
        EXPECT_FLOAT_EQ(cellValue(1, kMin), PrimeTable::exponentValue(-3));
        done.set_value();
        worker.join();
    }
    // Between batches too.
    plug.edits().editGlobalPrimes([](std::vector<PrimeExponentRange>& rows) { rows[1].minExponent = 5; });
    table->refreshAllRows();
    render();
    EXPECT_FLOAT_EQ(cellValue(1, kMin), PrimeTable::exponentValue(5));
    // The table points at the local plug, which is destroyed before TearDown runs, so the table
    // has to leave the frame first.
    frame->removeAll();
}

TEST_F(PrimeTableClicks, ClicksKeepOrRestoreTheSelection) {
    const long reset = widgets::resetModifier;
    struct Case {
        const char* what;
        std::function<void(PrimeTableClicks&)> act;
        const char* selection;
        int focus;
    };
    // A plain click selects row 1 alone, then the modifier adds rows 2 and 4; the focus row ends
    // at 4, the last one clicked.
    auto threeSelected = [reset](PrimeTableClicks& t) {
        t.click(1, 250);
        t.click(2, 250, VSTGUI::kLButton | reset);
        t.click(4, 250, VSTGUI::kLButton | reset);
    };
    const Case cases[] = {
        {"reset-modifier clicks beside the cells build a selection", threeSelected, "1,2,4", 4},
        {"a toggle on an unselected row selects it", [](PrimeTableClicks& t) { t.click(3, 10); }, "3", 3},
        {"a toggle on a selected row leaves the selection",
         [&](PrimeTableClicks& t) {
             threeSelected(t);
             t.click(2, 10);
         },
         "1,2,4", 2},
        {"a single click on a selected row leaves it alone",
         [&](PrimeTableClicks& t) {
             threeSelected(t);
             t.click(2, 200);
         },
         "2", 2},
        {"a double-click on an exponent brings the saved rows back",
         [&](PrimeTableClicks& t) {
             threeSelected(t);
             t.click(2, 100);
             EXPECT_EQ(t.selected(), "2") << "after the first click";
             CPoint p(100, 2 * 24 + 12);
             // The second press carries the plain button without a double-click flag, and no
             // release follows: the press by itself must bring rows 1 and 4 back.
             t.frame->onMouseDown(p, VSTGUI::kLButton);
         },
         "1,2,4", 2},
        {"a click on no row clears the selection",
         [&](PrimeTableClicks& t) {
             threeSelected(t);
             // Row 9 means y 228, still inside the table's height of 240 but below its eight rows,
             // which end at 192.
             t.click(9, 200);
         },
         "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row -1 selects nothing, so a case does not start with the rows of the one before.
        table->selectOnly(-1);
        c.act(*this);
        EXPECT_EQ(selected(), c.selection);
        EXPECT_EQ(table->getFocusRow(), c.focus);
        frame->setFocusView(nullptr);
        render();
    }
}

// Tab moves the focus row along; at the first row backwards and the last forwards it stays.
TEST_F(PrimeTableClicks, TabMovesTheFocusRowAndStopsAtTheEnds) {
    auto rowOfFocus = [&] {
        VSTGUI::CView* f = frame->getFocusView();
        for (nTableRow* r : table->getRows())
            if (f && r->containsCell(f)) return r->getRowIndex();
        return -1;
    };
    auto tab = [&](bool back) {
        VstKeyCode k{0, VSTGUI::VKEY_TAB, static_cast<unsigned char>(back ? MODIFIER_SHIFT : 0)};
        frame->onKeyDown(k);
        // Drawn after each key, so that changes waiting for a drawing pass are in place when the
        // focus is looked up.
        render();
    };
    click(0, 100);
    frame->setFocusView(nullptr);
    for (nTableRow* r : table->getRows())
        if (r->getRowIndex() == 0)
            for (VSTGUI::CView* cell : r->getCells())
                if (auto* c = dynamic_cast<VSTGUI::CControl*>(cell); c && c->getTag() == kMin) frame->setFocusView(c);
    ASSERT_EQ(rowOfFocus(), 0);
    // A row has four columns, so four steps are enough to leave row 0; the loop stops as soon as
    // the focus does.
    for (int i = 0; i < 4 && rowOfFocus() == 0; ++i) tab(false);
    EXPECT_EQ(rowOfFocus(), 1);
    EXPECT_EQ(table->getFocusRow(), 1);
    EXPECT_EQ(selected(), "1");
    for (int i = 0; i < 8; ++i) tab(true);
    EXPECT_EQ(rowOfFocus(), 0) << "Shift-Tab in the first row keeps the focus there";
    EXPECT_EQ(table->getFocusRow(), 0);
    // Eight rows of four columns make 32 cells at most, so 40 steps run into the end of the table
    // from anywhere.
    for (int i = 0; i < 40; ++i) tab(false);
    EXPECT_EQ(rowOfFocus(), 7) << "Tab in the last row keeps the focus there";
    EXPECT_EQ(table->getFocusRow(), 7);
    EXPECT_EQ(selected(), "7");
}

} // namespace
