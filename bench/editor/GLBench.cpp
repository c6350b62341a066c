// OpenGL drawing on the headless surface (llvmpipe where no GPU is present):
// the 992 x 702 reference scene to glFinish, and one idle pass of an editor
// with nothing to do.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/opengl/EglHeadless.h"

using namespace VSTGUI;

namespace {

// The software benchmark's scene: 300 rectangles, 400 cached labels and 50
// lines 1.5 wide, all through the draw context.
class SceneView : public CView {
public:
    explicit SceneView(const CRect& r) : CView(r), slots(400, nullptr) {
        for (int i = 0; i < 400; ++i) texts.push_back("Label " + std::to_string(i % 97));
    }
    ~SceneView() override {
        for (CDIB* s : slots) StaticTextLabelCache::instance().release(s);
    }
    void draw(CDrawContext* ctx) override {
        for (int i = 0; i < 300; ++i) {
            CCoord x = CCoord((i * 37) % 940), y = CCoord((i * 53) % 670);
            ctx->setFillColor({uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255});
            ctx->drawRect(CRect(x, y, x + 40, y + 24), kDrawFilled);
        }
        const TTFont* font = getFont("OpenSans-Regular");
        for (int i = 0; i < 400; ++i) {
            CCoord x = CCoord((i % 10) * 99), y = CCoord((i / 10) * 17);
            drawText(ctx, CRect(x, y, x + 95, y + 17), font, texts[size_t(i)].c_str(), 13, 0, true, 0xFFE0E0E0,
                     &slots[size_t(i)]);
        }
        ctx->setFrameColor({200, 220, 255, 255});
        ctx->setLineWidth(1.5);
        for (int i = 0; i < 50; ++i) {
            ctx->moveTo(CPoint(CCoord(i * 19), 10));
            ctx->lineTo(CPoint(CCoord(980 - i * 7), 690));
        }
    }

private:
    std::vector<CDIB*> slots;
    std::vector<std::string> texts;
};

void BM_GLReferenceScene992x702(benchmark::State& state) {
    std::string why;
    auto gl = EglHeadless::create(992, 702, &why);
    if (!gl || !gl->makeCurrent()) {
        state.SkipWithError(("no headless OpenGL: " + why).c_str());
        return;
    }
    {
        auto ctx = std::make_unique<CGLContext>(992, 702);
        auto* frame = new CFrame(CRect(0, 0, 992, 702), nullptr, nullptr);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->addView(new SceneView(CRect(0, 0, 992, 702)));
        }
        auto drawOnce = [&] {
            ctx->beginFrame(true);
            ctx->setClipRect(CRect(0, 0, 992, 702));
            frame->drawRect(ctx.get(), CRect(0, 0, 992, 702));
            glFinish();
        };
        drawOnce(); // label bitmaps made and uploaded once
        for (auto _ : state) drawOnce();
        frame->forget();
    }
    gl->doneCurrent();
}
BENCHMARK(BM_GLReferenceScene992x702)->Unit(benchmark::kMillisecond);

class IdleEditor : public QuexEd {
public:
    IdleEditor() : QuexEd(nullptr, kTuningSourceEditor) {}
    void idleHook() override { ++runs; }
    long runs = 0;
};

// Every call is a new pacing tick, so the whole pass runs with nothing dirty.
void BM_IdleWorkWithNothingToDo(benchmark::State& state) {
    auto* ed = new IdleEditor;
    ed->open(nullptr);
    ManualClock clock(1000);
    ed->getFrame()->setClock(&clock);
    clock.advance(40);
    ed->doIdleStuff(); // the first run lays out
    for (auto _ : state) {
        clock.advance(40);
        ed->doIdleStuff();
    }
    if (ed->runs < long(state.iterations())) state.SkipWithError("the idle work did not run");
    ed->close();
    delete ed;
}
BENCHMARK(BM_IdleWorkWithNothingToDo)->Unit(benchmark::kMicrosecond);

} // namespace
