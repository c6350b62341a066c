// Software drawing: a full redraw of an editor-sized scene, and one text bitmap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

// 300 rectangles, 400 cached labels and 50 anti-aliased lines.
class SceneView : public CView {
public:
    // Slots start null, one per label. The texts repeat after 97, so label 97 reads "Label 0"
    // again and 400 labels share 97 distinct strings.
    SceneView(const CRect& r, CDIB* target) : CView(r), target(target), slots(400, nullptr) {
        for (int i = 0; i < 400; ++i) texts.push_back("Label " + std::to_string(i % 97));
    }
    ~SceneView() override {
        for (CDIB* s : slots) StaticTextLabelCache::instance().release(s);
    }
    void draw(CDrawContext* ctx) override {
        for (int i = 0; i < 300; ++i) {
            // The offsets scatter the rectangles but keep them in view: x + 40 is at most 979 and
            // y + 24 at most 693. At i = 30 the corner is (170, 250).
            CCoord x = CCoord((i * 37) % 940), y = CCoord((i * 53) % 670);
            ctx->setFillColor({uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255});
            ctx->drawRect(CRect(x, y, x + 40, y + 24), kDrawFilled);
        }
        const TTFont* font = getFont("OpenSans-Regular");
        for (int i = 0; i < 400; ++i) {
            CCoord x = CCoord((i % 10) * 99), y = CCoord((i / 10) * 17);
            // Passing the slot's address lets the label bitmap persist between draws; the
            // destructor hands it back to the cache.
            drawText(ctx, CRect(x, y, x + 95, y + 17), font, texts[size_t(i)].c_str(), 13, 0, true, 0xFFE0E0E0,
                     &slots[size_t(i)]);
        }
        // Lines bypass the context and go straight into the bitmap, so the view must be given the
        // same CDIB that the frame renders to.
        for (int i = 0; i < 50; ++i)
            target->drawThickLine(float(i * 19), 10, float(980 - i * 7), 690, 1.5f, 200, 220, 255, 1);
    }

private:
    CDIB* target;
    std::vector<CDIB*> slots;
    std::vector<std::string> texts;
};

void BM_FullSoftwareRedraw992x702(benchmark::State& state) {
    CDIB target(992, 702);
    auto* frame = new CFrame(CRect(0, 0, 992, 702), nullptr, nullptr);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(new SceneView(CRect(0, 0, 992, 702), &target));
    }
    frame->renderToDIB(target); // fills the label cache
    for (auto _ : state) {
        frame->renderToDIB(target);
        benchmark::DoNotOptimize(target.getPixels());
    }
    // Drops the frame's reference, and the scene view goes with it. The target is declared first,
    // so it outlives the view's pointer to it.
    frame->forget();
}
BENCHMARK(BM_FullSoftwareRedraw992x702)->Unit(benchmark::kMillisecond);

void BM_RenderTextBitmap30Chars15px(benchmark::State& state) {
    const TTFont* font = getFont("OpenSans-Regular");
    const char* text = "Tuning 12-EDO, period 1200.0 c"; // 30 characters
    for (auto _ : state) {
        // The caller owns each returned bitmap, so the timing covers its allocation and deletion
        // as well as the drawing.
        CDIB* bm = renderTextBitmap(font, text, 15, 0xFFFFFFFF, 0, 0, 0);
        benchmark::DoNotOptimize(bm);
        delete bm;
    }
}
BENCHMARK(BM_RenderTextBitmap30Chars15px)->Unit(benchmark::kMicrosecond);

} // namespace
