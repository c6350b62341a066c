// The circle graph on a headless software context: a full rebuild of a
// 2047-step scale with a 100-step reference scale (target 5 ms), and a frame
// with nothing flagged (target 0.3 ms), which allocates nothing; and a pass of
// the graph with its ruler and reference lines on the headless OpenGL surface
// (llvmpipe where no GPU is present), to glFinish (target 10 ms).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/CircleGraph.h"

using namespace VSTGUI;
using namespace zirade;

// Allocations so far, counted by the program's replaced operator new.
long benchAllocations();

namespace {

void equalSteps(ScaleRef ref, int steps) {
    auto scale = ref.lock();
    scale->setSize(steps);
    for (int i = 0; i + 1 < steps; ++i) scale->setStepRatio(i, std::pow(2.0, (i + 1.0) / steps), 1, true);
    scale->setPeriodRatio(2, 1, true);
}

struct CircleBench {
    explicit CircleBench(int steps) {
        for (float& w : widths.width) w = 8;
        widths.tallest = 10;
        equalSteps(plug.getActiveScale(), steps);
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
        // The engine's own threads allocate too: the frames are counted once they are quiet.
        plug.waitForEditLog(std::chrono::seconds(10));
        while (plug.readouts().isStatisticsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    CircleBench b(2047);
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->refresh(true);
        b.graph->rebuildNow();
    }
}
BENCHMARK(BM_CircleGraphFullRebuild)->Unit(benchmark::kMillisecond);

// Labels drawn (interval labels) through their cached bitmaps; 12 and 2047 steps.
void BM_CircleGraphFrameNothingFlagged(benchmark::State& state) {
    CircleBench b(int(state.range(0)));
    long allocations = 0;
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        const long before = benchAllocations();
        b.graph->draw(&b.context);
        allocations += benchAllocations() - before;
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) {
        static char message[96];
        std::snprintf(message, sizeof message, "a circle graph frame with nothing flagged allocated (%ld in %lld frames)",
                      allocations, static_cast<long long>(state.iterations()));
        state.SkipWithError(message);
    }
}
BENCHMARK(BM_CircleGraphFrameNothingFlagged)->Arg(12)->Arg(2047)->Unit(benchmark::kMicrosecond);

// A frame of the graph on OpenGL after a refresh of its markers, as the graph
// page draws it while a step is dragged: the 12-step scale with the ruler, and
// 2047 steps with the reference scale's lines.
void BM_CircleGraphPassGL(benchmark::State& state) {
    std::string why;
    auto gl = EglHeadless::create(472, 382, &why);
    if (!gl || !gl->makeCurrent()) {
        state.SkipWithError(("no headless OpenGL: " + why).c_str());
        return;
    }
    {
        CircleBench b(int(state.range(0)));
        b.graph->setInnerCircleMode(state.range(0) > 12 ? 2 : 1);
        auto ctx = std::make_unique<CGLContext>(472, 382);
        auto pass = [&] {
            std::lock_guard<ViewLock> hold(b.frame->viewLock());
            b.graph->refresh(false);
            ctx->beginFrame(true);
            ctx->setClipRect(CRect(0, 0, 472, 382));
            b.graph->draw(ctx.get());
            glFinish();
        };
        pass(); // discs, dots and labels made and uploaded once
        for (auto _ : state) pass();
    }
    gl->doneCurrent();
}
BENCHMARK(BM_CircleGraphPassGL)->Arg(12)->Arg(2047)->Unit(benchmark::kMillisecond);

} // namespace
