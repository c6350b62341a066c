// The setup prime table while the worker resets and edits the global rows:
// every copy the view draws, and every copy another thread reads, is a whole
// table, never one torn by an edit under way.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/PrimeTable.h"

using namespace zirade;
using VSTGUI::CFrame;
using VSTGUI::CRect;

namespace {

constexpr int kMin = 902;
// The rows every edit sets alike: a copy showing them unlike was torn.
constexpr int kEditedRows = 8;
constexpr int kRounds = 150;

// Sets the minimum exponent of the first rows to one value, in one entry.
EDLEntryPtr setRows(int exponent) {
    auto e = makePrimeTableParamEDLEntry(tags::kGUISetupPrimeTable, kSetupPrimeTableMinExp, -1, -1);
    for (int r = 0; r < kEditedRows; ++r) e->changes.push_back({r, double(exponent)});
    return e;
}

bool alike(const std::vector<PrimeExponentRange>& rows) {
    if (rows.size() < size_t(kEditedRows)) return false;
    for (int r = 1; r < kEditedRows; ++r)
        if (rows[size_t(r)].minExponent != rows[0].minExponent) return false;
    return true;
}

TEST(PrimeTableThreads, CopiesStayWholeWhileTheWorkerResetsTheRows) {
    LibraryBinding binding;
    binding.loadFile("/nonexistent/libsorvane.so");
    Plug plug(nullptr, &binding);
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
    auto* table = new PrimeTable(CRect(0, 0, 300, 240), frame, tags::kGUISetupPrimeTable, nullptr, nullptr,
                                 getFont("Montserrat-Bold"), 24, &plug);
    table->addToggleColumn(0, 0, 32, 900, false, 0xff6c889e, 0xff4ca0df, false);
    table->addNamedValueColumn(1, 32, 60, 901, true, 0xff6c889e, 0, false);
    table->addValueColumn(2, 92, 48, kMin, false, 0xff6c889e, 0xff6c889e, 0, false);
    table->addValueColumn(3, 140, 48, 903, false, 0xff6c889e, 0xff6c889e, 0, false);
    {
        std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
        frame->addView(table);
        table->resetRows(kEditedRows);
    }
    auto shownAlike = [&] {
        std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
        float first = -1.0f;
        int cells = 0;
        for (nTableRow* row : table->getRows())
            for (VSTGUI::CView* cell : row->getCells())
                if (auto* c = dynamic_cast<VSTGUI::CControl*>(cell);
                    c && c->getTag() == kMin && row->getRowIndex() < kEditedRows) {
                    if (cells++ == 0) first = c->getValue();
                    else if (c->getValue() != first) return false;
                }
        return cells > 0;
    };

    // The edits: a reset and a change of the rows per round, on the worker.
    std::thread editor([&] {
        for (int i = 0; i < kRounds; ++i) {
            plug.edits().pushEntry(makeResetPrimeTableEDLEntry(tags::kGUISetupPrimeTable, -1, -1));
            plug.edits().pushEntry(setRows(-(i % 7) - 1));
        }
        plug.edits().pushEntry(setRows(-3));
    });
    // Another reader of the global rows.
    int tornReads = 0;
    std::thread reader([&] {
        for (int i = 0; i < kRounds * 4; ++i)
            if (!alike(plug.snapPreferences().getGlobalPrimeTable())) ++tornReads;
    });
    // The UI thread: the view takes its copy and draws it.
    int tornDrawings = 0;
    for (int i = 0; i < kRounds; ++i) {
        {
            std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
            table->refreshAllRows();
        }
        VSTGUI::CBitmap bitmap(400, 300);
        frame->renderToDIB(bitmap, 1.0f);
        if (!shownAlike()) ++tornDrawings;
    }
    editor.join();
    reader.join();
    EXPECT_EQ(tornReads, 0);
    EXPECT_EQ(tornDrawings, 0);

    // The last edit reaches the view.
    ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(30)));
    {
        std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
        table->refreshAllRows();
    }
    VSTGUI::CBitmap bitmap(400, 300);
    frame->renderToDIB(bitmap, 1.0f);
    {
        std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
        int shown = 0;
        for (nTableRow* row : table->getRows())
            for (VSTGUI::CView* cell : row->getCells())
                if (auto* c = dynamic_cast<VSTGUI::CControl*>(cell);
                    c && c->getTag() == kMin && row->getRowIndex() < kEditedRows && ++shown) {
                    EXPECT_FLOAT_EQ(c->getValue(), PrimeTable::exponentValue(-3)) << row->getRowIndex();
                }
        EXPECT_EQ(shown, kEditedRows);
    }
    {
        std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}

} // namespace
