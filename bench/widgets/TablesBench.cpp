// Tables: scrolling a 1,000-row lazy table (600 x 480, 24-pixel rows, six
// value-text columns) by one row costs one software drawing pass (target 4 ms);
// rebuilding the rows of a 200-row table that keeps its cells (target 5 ms).
#include <benchmark/benchmark.h>

#include <mutex>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "bench/widgets/TableBenchEditor.h"

using namespace VSTGUI;

namespace {

using Editor = sorvane::bench::TableBenchEditor;

// Gives nLazyTable and nTable the same six columns, so both benchmarks work on alike cells. The
// second argument steps 0, 95 .. 475 and the fourth 2001, 5001 .. 17001, a spacing wider than the
// 1,000 rows of the larger table.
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
    // One pass runs before the timing, so the loop does not pay for the first drawing of the
    // table.
    frame->renderToDIB(bm);
    // Content height less the visible height: 24000 - 480 = 23520 pixels. setScrollY gets a
    // fraction of it: row 1 is 24 / 23520, about 0.001, and row 899 about 0.917, after which the
    // modulo jumps back to row 0.
    const float range = 1000 * 24 - 480;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 900;
        table->setScrollY(float(row) * 24 / range);
        frame->renderToDIB(bm);
    }
    {
        // The guard's scope closes before forget(), because the lock it releases belongs to the
        // frame.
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
    // The lock is taken inside the loop, so its cost counts in the result; a drawing pass does
    // not.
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
