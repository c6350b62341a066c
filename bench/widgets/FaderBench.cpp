// Faders and the dial: a line fader's redraw with its segments cached, a
// rebuild of a 112 x 12 fader's segments at scale 2 (target 50 us), and a
// line dial's redraw (target 50 us).
#include <benchmark/benchmark.h>

#include "Libraries/Widgets/CLineDial.h"
#include "Libraries/Widgets/LineFader.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {

void BM_LineFaderCachedRedraw(benchmark::State& state) {
    SLineFader f(CRect(0, 0, 112, 12), nullptr, 1, nullptr, 0x090b0d, nFader::kStyleHorizontal, false, 0x4e9acc);
    CBitmap bm(112, 12);
    CDrawContext ctx(bm);
    f.draw(&ctx);
    float v = 0;
    for (auto _ : state) {
        f.setValue(v);
        v = v > 1 ? 0 : v + 0.01f;
        f.draw(&ctx);
    }
}
BENCHMARK(BM_LineFaderCachedRedraw);

void BM_LineFaderSegmentsAtScale2(benchmark::State& state) {
    SLineFader f(CRect(0, 0, 112, 12), nullptr, 1, nullptr, 0x090b0d, nFader::kStyleHorizontal, true, 0x4e9acc);
    f.setMarkers("0.25,0.5,0.75");
    for (auto _ : state) f.rebuildSegments(224, 24, 2.0f);
}
BENCHMARK(BM_LineFaderSegmentsAtScale2);

void BM_LineDialRedraw(benchmark::State& state) {
    CLineDial d(CRect(0, 0, 40, 40), nullptr, 1);
    CBitmap bm(40, 40);
    CDrawContext ctx(bm);
    float v = 0;
    for (auto _ : state) {
        d.setValue(v);
        v = v > 1 ? 0 : v + 0.01f;
        d.draw(&ctx);
    }
}
BENCHMARK(BM_LineDialRedraw);

} // namespace

