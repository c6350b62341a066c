// Value texts: setValue plus the software redraw of "440.00 Hz" (target
// 60 microseconds), and fitting a 250-character name into 100 pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {

// Answers alike for every tag: the display is the value with two decimals, and a text handed to
// setParameterText is dropped.
struct Editor : iWidgetEditor {
    float value = 440;
    void getParameterDisplay(int32_t, char* text, size_t capacity, int, int) override {
        char buf[64];
        // 440 gives "440.00 Hz". Even the largest float has 39 digits before the point, so 64
        // bytes hold the text.
        std::snprintf(buf, sizeof buf, "%.2f Hz", double(value));
        copyTextCut(text, capacity, buf);
    }
    void getTagText(int32_t tag, char* text, size_t capacity, int mode) override {
        getParameterDisplay(tag, text, capacity, mode, -1);
    }
    void getParameterName(int32_t, char* text, size_t capacity) override { copyTextCut(text, capacity, "Freq"); }
    void setParameterText(int32_t, const char*, int) override {}
    float getParameter(int32_t) override { return value; }
};

void BM_SetValueAndRedraw(benchmark::State& state) {
    const TTFont* font = getFont("Montserrat-Bold");
    Editor editor;
    CTTText t(CRect(0, 0, 200, 30), nullptr, 1, &editor, font, 2, 14, 0xFFFFFFFF, false, 1.0, 0.1, 0xFF808080, 0, 0,
              true);
    CBitmap bm(200, 30);
    CDrawContext ctx(bm);
    // The value passed in and the editor's own both stay at 440, so a changing text is not part of
    // the cost.
    for (auto _ : state) {
        t.setValue(440.0f);
        t.draw(&ctx);
        benchmark::DoNotOptimize(bm.getPixels());
    }
}
BENCHMARK(BM_SetValueAndRedraw);

void BM_FitName250(benchmark::State& state) {
    const TTFont* font = getFont("Montserrat-Bold");
    std::string name;
    // The letters cycle from a to z, nine full rounds and sixteen more, ending at p.
    for (int i = 0; i < 250; ++i) name += char('a' + i % 26);
    // Declared outside the loop so that its capacity can serve the next pass.
    std::string out;
    int measurements = 0;
    for (auto _ : state) {
        // A new TextMeasure for each pass keeps m.count to a single fit; the counter reports the
        // last pass, not a sum.
        TextMeasure m{font, 14};
        fitWithEllipsis(m, name.c_str(), 100, out);
        measurements = m.count;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["measurements"] = measurements;
}
BENCHMARK(BM_FitName250);

} // namespace
