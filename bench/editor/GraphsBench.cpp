// The graph page's line graph with the real engine, a 2047-step scale,
// harmonics and a 100-step reference scale, on the headless OpenGL surface (to
// glFinish) and in software: a pass after a full refresh (target 10 ms on
// OpenGL) and a redraw with nothing flagged, which rebuilds nothing (its cost
// is the drawing alone: the 2047 dots and ticks); a frame with nothing flagged
// of a 12-step scale (target 0.3 ms, without allocation); a tuning-line
// rebuild of 2047 steps (target 2 ms); a drag move on the line graph to the
// value change it hands the editor (target 50 us).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/LabelWidths.h"
#include "tuning-source/views/LineGraph.h"

using namespace VSTGUI;
using namespace zirade;

// Allocations so far, counted by the program's replaced operator new.
long benchAllocations();

namespace {

constexpr int kSteps = 2047;
constexpr int kWidth = 782;

// Counts the value changes a drag hands over.
struct CountingListener : CControlListener {
    void valueChanged(CControl*) override { ++changes; }
    long changes = 0;
};

struct GraphBench {
    explicit GraphBench(int steps = kSteps) {
        for (float& w : widths.width) w = 8;
        widths.tallest = 10;
        {
            // No entry is posted: the bench owns the scales.
            auto scale = plug.getActiveScale().lock();
            scale->setSize(steps);
            for (int i = 0; i + 1 < steps; ++i) scale->setStepRatio(i, 1.0 + (i + 1.0) / steps, 1.0, false);
            scale->recalculate();
        }
        plug.makeDefaultScale(1, nullptr);
        {
            auto reference = plug.getScale(1).lock();
            reference->setSize(100);
            for (int i = 0; i + 1 < 100; ++i) reference->setStepRatio(i, std::pow(2.0, (i + 1.0) / 100), 1, true);
            reference->setPeriodRatio(2, 1, true);
        }
        EDLEntryPtr entry = makeScaleEDLEntry(1, ScaleEDLEntry::kReference);
        plug.applyNow(entry);
        for (int h = 0; h < 16; ++h) harmonics.push_back({h, 3, double(h + 2), 1.0, h % 3 == 0 ? 1 : 0});
        graph = new LineGraph(CRect(0, 0, kWidth, 135), &listener, 722, getFont("Montserrat-Bold"), &plug, &widths,
                              &harmonics);
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(graph);
        graph->setMarkedSteps({3});
        graph->setHarmonicsPending();
        graph->refresh(true);
        graph->draw(&context);
        // The engine's own threads allocate too: frames are counted once they are quiet.
        plug.waitForEditLog(std::chrono::seconds(10));
        while (plug.readouts().isStatisticsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~GraphBench() {
        {
            std::lock_guard<ViewLock> hold(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    Plug plug{nullptr};
    LabelWidths widths;
    std::vector<Harmonic> harmonics;
    CountingListener listener;
    CFrame* frame = new CFrame(CRect(0, 0, kWidth, 135), nullptr, nullptr);
    CBitmap bitmap{kWidth, 135};
    CDrawContext context{bitmap};
    LineGraph* graph = nullptr;
};

void BM_LineGraphFullRefreshPass2047(benchmark::State& state) {
    GraphBench b;
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->setHarmonicsPending();
        b.graph->refresh(true);
        b.graph->draw(&b.context);
    }
}
BENCHMARK(BM_LineGraphFullRefreshPass2047)->Unit(benchmark::kMillisecond);

void BM_LineGraphRedrawNothingFlagged(benchmark::State& state) {
    GraphBench b;
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->draw(&b.context);
    }
}
BENCHMARK(BM_LineGraphRedrawNothingFlagged)->Unit(benchmark::kMicrosecond);

// A frame of a 12-step scale with nothing flagged, in software: nothing is
// rebuilt and nothing allocated.
void BM_LineGraphFrameNothingFlagged12(benchmark::State& state) {
    GraphBench b(12);
    {
        // The first frames settle what the engine's last changes flagged.
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        for (int i = 0; i < 3; ++i) b.graph->draw(&b.context);
    }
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
        std::snprintf(message, sizeof message, "a line graph frame with nothing flagged allocated (%ld in %lld frames)",
                      allocations, static_cast<long long>(state.iterations()));
        state.SkipWithError(message);
    }
}
BENCHMARK(BM_LineGraphFrameNothingFlagged12)->Unit(benchmark::kMicrosecond);

// The same passes through OpenGL (llvmpipe where no GPU is present), to glFinish.
void glPasses(benchmark::State& state, bool fullRefresh) {
    std::string why;
    auto gl = EglHeadless::create(kWidth, 135, &why);
    if (!gl || !gl->makeCurrent()) {
        state.SkipWithError(("no headless OpenGL: " + why).c_str());
        return;
    }
    {
        GraphBench b;
        auto ctx = std::make_unique<CGLContext>(kWidth, 135);
        auto pass = [&] {
            std::lock_guard<ViewLock> hold(b.frame->viewLock());
            if (fullRefresh) {
                b.graph->setHarmonicsPending();
                b.graph->refresh(true);
            }
            ctx->beginFrame(true);
            ctx->setClipRect(CRect(0, 0, kWidth, 135));
            b.graph->draw(ctx.get());
            glFinish();
        };
        pass(); // dots and labels made and uploaded once
        for (auto _ : state) pass();
    }
    gl->doneCurrent();
}

void BM_LineGraphFullRefreshPass2047GL(benchmark::State& state) { glPasses(state, true); }
BENCHMARK(BM_LineGraphFullRefreshPass2047GL)->Unit(benchmark::kMillisecond);

void BM_LineGraphRedrawNothingFlaggedGL(benchmark::State& state) { glPasses(state, false); }
BENCHMARK(BM_LineGraphRedrawNothingFlaggedGL)->Unit(benchmark::kMicrosecond);

void BM_TuningLineRebuild2047(benchmark::State& state) {
    GraphBench b;
    auto* line = new TuningLine(CRect(0, 0, 958, 25), nullptr, 593, getFont("Montserrat-Bold"), &b.plug, &b.widths);
    {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.frame->addView(line);
    }
    for (auto _ : state) {
        line->refresh(true);
        line->rebuildNow();
    }
}
BENCHMARK(BM_TuningLineRebuild2047)->Unit(benchmark::kMicrosecond);

void BM_LineGraphDragMove(benchmark::State& state) {
    GraphBench b;
    float x = -1;
    for (const auto& m : b.graph->markersSnapshot())
        if (m.step == 1000) x = m.position;
    CPoint at(x, 50);
    {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.graph->onMouseDown(at, TuningLine::kLeft);
    }
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 20 ? 1 : dx + 1;
        CPoint to(x + dx, 50);
        b.graph->onMouseMoved(to, TuningLine::kLeft);
    }
    CPoint end(x, 50);
    b.graph->onMouseUp(end, 0);
    state.counters["changes"] = double(b.listener.changes);
    if (b.listener.changes == 0) state.SkipWithError("the drag handed over no value change");
}
BENCHMARK(BM_LineGraphDragMove)->Unit(benchmark::kMicrosecond);

} // namespace
