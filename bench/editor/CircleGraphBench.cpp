// The circle graph on a headless software context: a full rebuild of a
// 2047-step scale with a 100-step reference scale (target 5 ms), and a frame
// with nothing flagged (target 0.3 ms), which allocates nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "tests/Libraries/AllocationCounting.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/CircleGraph.h"

using namespace VSTGUI;
using namespace zirade;

namespace {

void equalSteps(ScaleRef ref, int steps) {
    auto scale = ref.lock();
    scale->setSize(steps);
    for (int i = 0; i + 1 < steps; ++i) scale->setStepRatio(i, std::pow(2.0, (i + 1.0) / steps), 1, true);
    scale->setPeriodRatio(2, 1, true);
}

struct CircleBench {
    CircleBench() {
        for (float& w : widths.width) w = 8;
        widths.tallest = 10;
        equalSteps(plug.getActiveScale(), 2047);
        plug.makeDefaultScale(1, nullptr);
        equalSteps(plug.getScale(1), 100);
        EDLEntryPtr entry = makeScaleEDLEntry(1, ScaleEDLEntry::kReference);
        plug.applyNow(entry);
        graph = new CircleGraph(CRect(0, 0, 472, 382), nullptr, 745, getFont("Montserrat-Bold"), &plug, &widths,
                                &harmonics);
        graph->setInnerCircleMode(2);
        graph->setLabelModes(1, 1);
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(graph);
        graph->draw(&context);
    }
    ~CircleBench() {
        {
            std::lock_guard<ViewLock> hold(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    Plug plug{nullptr};
    LabelWidths widths;
    std::vector<Harmonic> harmonics;
    CircleGraph* graph = nullptr;
    CFrame* frame = new CFrame(CRect(0, 0, 472, 382), nullptr, nullptr);
    CBitmap bitmap{472, 382};
    CDrawContext context{bitmap};
};

void BM_CircleGraphFullRebuild(benchmark::State& state) {
    CircleBench b;
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->refresh(true);
        b.graph->rebuildNow();
    }
}
BENCHMARK(BM_CircleGraphFullRebuild)->Unit(benchmark::kMillisecond);

void BM_CircleGraphFrameNothingFlagged(benchmark::State& state) {
    CircleBench b;
    const long before = gAllocations.load();
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->draw(&b.context);
    }
    const long allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("a circle graph frame with nothing flagged allocated");
}
BENCHMARK(BM_CircleGraphFrameNothingFlagged)->Unit(benchmark::kMicrosecond);

} // namespace
