// The scale list on a headless software frame over 128 scales: a rebuild of
// its 128 rows that keep their cells (target 3 ms); the recolour of the rows
// after the selection and the active row change, which allocates nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/ScaleList.h"

using namespace VSTGUI;
using namespace zirade;

// Allocations so far, counted by the program's replaced operator new.
long benchAllocations();

namespace {

// 128 scales and the list's five columns on a headless frame, held under the view lock.
struct ListOf128 {
    explicit ListOf128(CCoord lastColumnWidth) {
        plug.waitForEditLog(std::chrono::seconds(5));
        while (plug.getNumScales() < 128) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            insert->index = plug.getNumScales();
            plug.pushEntry(std::move(insert));
            plug.waitForEditLog(std::chrono::seconds(5));
        }
        frame = new CFrame(CRect(0, 0, 600, 400), nullptr, nullptr);
        list = new views::ScaleList(CRect(0, 0, 600, 400), frame, 527, nullptr, nullptr, getFont("Montserrat-Bold"),
                                    &plug);
        list->addRowNumberColumn(0, 0, 48, 0xff808080, 1, 0);
        list->addValueColumn(1, 48, 72, 1500, true, 0xff8bafc6, 0xff4ca0df, 1, true);
        list->addNamedValueColumn(2, 128, 240, 1000, false, 0xff8bafc6, 0, true);
        list->addTextColumn(3, 368, 72, 0xff808080, 1, "", true);
        list->addTextColumn(4, 440, lastColumnWidth, 0xff8bafc6, 1, "", true);
        hold = std::unique_lock<ViewLock>(frame->viewLock());
        frame->addView(list);
        list->setRowCount(plug.getNumScales());
        list->requestRebuild(false, true);
    }
    ~ListOf128() {
        frame->removeAll();
        hold.unlock();
        frame->forget();
    }
    Plug plug{nullptr};
    CFrame* frame = nullptr;
    views::ScaleList* list = nullptr;
    std::unique_lock<ViewLock> hold;
};

void BM_ScaleListRebuild128(benchmark::State& state) {
    ListOf128 f(0);
    for (auto _ : state) f.list->requestRebuild(true, true);
    state.counters["rows"] = f.list->getRowCount();
}
BENCHMARK(BM_ScaleListRebuild128)->Unit(benchmark::kMillisecond);

void BM_ScaleListRecolourAfterSelection(benchmark::State& state) {
    long recoloured = 0, allocations = 0;
    {
        ListOf128 f(64);
        f.list->selectOnly(0);
        f.list->recolourRows();
        int row = 0;
        for (auto _ : state) {
            row = (row + 1) % 128;
            f.list->selectOnly(row);
            f.list->setValue(float(row));
            // Only the recolour is counted: the selection's own lists may grow.
            const long before = benchAllocations();
            recoloured += f.list->recolourRows();
            allocations += benchAllocations() - before;
        }
        state.counters["allocations"] = double(allocations);
    }
    if (recoloured != long(state.iterations())) state.SkipWithError("a pass did not recolour");
    else if (allocations != 0) state.SkipWithError("the recolour after a selection change allocated");
}
BENCHMARK(BM_ScaleListRecolourAfterSelection)->Unit(benchmark::kMicrosecond);

} // namespace
