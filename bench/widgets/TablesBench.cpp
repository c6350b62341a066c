// Tables: scrolling a 1,000-row lazy table (600 x 480, 24-pixel rows, six
// value-text columns) by one row costs one software drawing pass (target 4 ms);
// rebuilding the rows of a 200-row table that keeps its cells (target 5 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

struct Editor : iWidgetEditor {
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int, int) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d.00 c", int(tag));
        copyTextCut(text, capacity, buf);
    }
    void getTagText(int32_t tag, char* text, size_t capacity, int mode) override {
        getParameterDisplay(tag, text, capacity, mode, -1);
    }
    void getParameterName(int32_t, char* text, size_t capacity) override { copyTextCut(text, capacity, "Step"); }
    void setParameterText(int32_t, const char*, int) override {}
    float getParameter(int32_t) override { return 0.5f; }
};

template <class Table>
Table* addColumns(Table* t) {
    for (int c = 0; c < 6; ++c) t->addValueColumn(c, float(c * 95), 90, 2001 + c * 3000, false, 0xFFCCCCCC,
                                                   0xFF808080, 2, true);
    return t;
}

void BM_LazyTableScrollOneRow(benchmark::State& state) {
    Editor editor;
    const TTFont* font = getFont("Montserrat-Bold");
    CFrame* frame = new CFrame(CRect(0, 0, 600, 480), nullptr, nullptr);
    auto* table = addColumns(new nLazyTable(CRect(0, 0, 600, 480), frame, 1, nullptr, &editor, font, 1000, 24, 2, 3,
                                            0xFF164813));
    table->setRowCount(1000);
    table->requestRebuild(false);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(table);
    }
    CBitmap bm(600, 480);
    frame->renderToDIB(bm);
    const float range = 1000 * 24 - 480;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 900;
        table->setScrollY(float(row) * 24 / range);
        frame->renderToDIB(bm);
    }
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_LazyTableScrollOneRow)->Unit(benchmark::kMillisecond);

void BM_RebuildKeepingCells(benchmark::State& state) {
    Editor editor;
    const TTFont* font = getFont("Montserrat-Bold");
    CFrame* frame = new CFrame(CRect(0, 0, 600, 480), nullptr, nullptr);
    auto* table = addColumns(new nTable(CRect(0, 0, 600, 480), frame, 1, nullptr, &editor, font, 200, false, 24, 2, 3,
                                        0xFFCCCCCC, 0xFF164813));
    table->setRowCount(200);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(table);
    }
    CBitmap bm(600, 480);
    frame->renderToDIB(bm);
    for (auto _ : state) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        table->requestRebuild(true, true);
    }
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_RebuildKeepingCells)->Unit(benchmark::kMillisecond);

} // namespace
