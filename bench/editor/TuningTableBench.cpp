// The tuning table on a headless software frame over a 2047-step scale, in
// the shipped size (960 x 129): scrolling by one row costs one drawing pass
// (target 4 ms), the idle refresh of the shown rows 0.5 ms, and a rebuild
// that keeps the selection 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;
using namespace zirade;

namespace {

constexpr int kSteps = 2047;

// A plug whose active scale has 2047 equal steps, and its table with the
// editor's seven columns (the macro column shown), rows built.
struct TableBench {
    TableBench() {
        plug.waitForEditLog(std::chrono::seconds(5));
        {
            auto s = plug.getActiveScale().lock();
            s->setSize(kSteps);
            for (int i = 0; i < kSteps - 1; ++i)
                s->setStepRatio(i, std::pow(2.0, double(i + 1) / kSteps), 1, false);
            s->setSortOrder(kSortStep, false);
        }
        table = new TuningTable(CRect(0, 0, 960, 129), frame, 581, nullptr, nullptr, &plug,
                                getFont("Montserrat-Bold"));
        table->addRowNumberColumn(0, 0, 80, 0xff808080, 1, 0);
        table->addValueColumn(1, 96, 88, 14000, true, 0xff808080, 0xff4ca0df, 1, true);
        table->addValueColumn(2, 184, 144, 2000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
        table->addValueColumn(3, 328, 144, 5000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
        table->addValueColumn(4, 472, 144, 8000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
        table->addValueColumn(5, 616, 144, 11000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
        table->addValueColumn(6, 760, 144, 582, true, 0xff808080, 0xff808080, 1, false);
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(table);
        table->setRowCount(kSteps + 1);
        table->requestRebuild(false, true);
        for (int step : {3, 400, 2000}) table->setStepSelected(step, true);
    }
    ~TableBench() {
        {
            std::lock_guard<ViewLock> hold(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    Plug plug{nullptr};
    CFrame* frame = new CFrame(CRect(0, 0, 960, 129), nullptr, nullptr);
    TuningTable* table = nullptr;
};

void BM_TuningTableScrollOneRow(benchmark::State& state) {
    TableBench b;
    CBitmap bitmap(960, 129);
    b.frame->renderToDIB(bitmap, 1.0f);
    float y = 0;
    for (auto _ : state) {
        y += 24;
        if (y > 24 * 2000) y = 0;
        b.table->setScrollY(y);
        b.frame->renderToDIB(bitmap, 1.0f);
    }
}
BENCHMARK(BM_TuningTableScrollOneRow)->Unit(benchmark::kMillisecond);

void BM_TuningTableIdleRefresh(benchmark::State& state) {
    TableBench b;
    CBitmap bitmap(960, 129);
    b.frame->renderToDIB(bitmap, 1.0f);
    std::lock_guard<ViewLock> hold(b.frame->viewLock());
    for (auto _ : state) benchmark::DoNotOptimize(b.table->refreshRowValues());
}
BENCHMARK(BM_TuningTableIdleRefresh)->Unit(benchmark::kMicrosecond);

void BM_TuningTableRebuildKeepingState(benchmark::State& state) {
    TableBench b;
    std::lock_guard<ViewLock> hold(b.frame->viewLock());
    for (auto _ : state) b.table->requestRebuild(true, true);
    state.counters["selected"] = b.table->countSelectedRows();
}
BENCHMARK(BM_TuningTableRebuildKeepingState)->Unit(benchmark::kMillisecond);

} // namespace
