// Allocations of a lazy table's drawing passes, counted by replacing the
// global allocation functions (so this is a binary of its own), reported as
// the counter allocs_per_step. A full redraw with nothing pending: target 0.
// A one-row scroll and the pass that applies it: measured, no target (every
// pool row shows a new row, and laying out a changed text allocates).
// Aligned and C-level (malloc) allocations are not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tests/Libraries/AllocationCounting.h"
#include "bench/widgets/TableBenchEditor.h"

using namespace VSTGUI;

namespace {

using Editor = sorvane::bench::TableBenchEditor;

// 1,000 rows of 24 pixels and six value-text columns in a 600 x 480 frame
// drawn into its back buffer (no window), as the software back end does.
struct Scene {
    Editor editor;
    CFrame* frame = new CFrame(CRect(0, 0, 600, 480), nullptr, nullptr);
    nLazyTable* table = nullptr;
    static constexpr float kRange = 1000 * 24 - 480;

    Scene() {
        table = new nLazyTable(CRect(0, 0, 600, 480), frame, 1, nullptr, &editor, getFont("Montserrat-Bold"), 1000, 24,
                               2, 3, 0xFF164813);
        for (int c = 0; c < 6; ++c)
            table->addValueColumn(c, float(c * 95), 90, 2001 + c * 3000, false, 0xFFCCCCCC, 0xFF808080, 2, true);
        table->setRowCount(1000);
        table->requestRebuild(false);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->addView(table);
        }
        redraw();
        // Every label of the rows met while scrolling is cached from here on.
        for (int row = 0; row < 900; ++row) scrollTo(row);
        scrollTo(0);
    }
    ~Scene() {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    void redraw() {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->invalid();
        }
        frame->update();
    }
    void scrollTo(int row) {
        table->setScrollY(float(row) * 24 / kRange);
        redraw();
    }
    int firstRow() {
        std::lock_guard<ViewLock> g(frame->viewLock());
        int first = 1 << 30;
        for (CView* v : table->getChildren())
            if (auto* r = dynamic_cast<nTableRow*>(v)) first = std::min(first, r->getRowIndex());
        return first;
    }
};

void report(benchmark::State& state, long allocations) {
    state.counters["allocs_per_step"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocs_total"] = double(allocations);
}

void BM_LazyTableRedrawNothingPendingAllocs(benchmark::State& state) {
    Scene scene;
    const long before = gAllocations.load();
    for (auto _ : state) scene.redraw();
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_LazyTableRedrawNothingPendingAllocs)->Unit(benchmark::kMillisecond);

void BM_LazyTableScrollOneRowAllocs(benchmark::State& state) {
    Scene scene;
    int row = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        row = (row + 1) % 900;
        scene.scrollTo(row);
    }
    const long allocations = gAllocations.load() - before;
    report(state, allocations);
    // The scroll really moved the rows (else the count says nothing).
    if (row > 1 && scene.firstRow() < row - 1) state.SkipWithError("the rows did not follow the scroll");
}
BENCHMARK(BM_LazyTableScrollOneRowAllocs)->Unit(benchmark::kMillisecond);

} // namespace
