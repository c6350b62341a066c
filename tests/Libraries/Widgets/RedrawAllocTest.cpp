// A value text whose text did not change redraws without allocating: the
// display text is compared in a fixed buffer and the label cache hits. A
// frame's pass over containers with nothing pending allocates nothing either.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Libraries/Widgets/CTTText.h"
#include "WidgetFixture.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "tests/Libraries/AllocationCounting.h"

using namespace VSTGUI;
using namespace wtest;

TEST(Redraw, UnchangedValueTextAllocatesNothing) {
    const TTFont* font = getFont("Montserrat-Bold");
    ASSERT_NE(font, nullptr);
    StubEditor editor;
    editor.values[1] = 440.0f;
    for (bool split : {false, true}) {
        CTTText t(CRect(0, 0, 200, 30), nullptr, 1, &editor, font, split ? 2 : 1, 14, 0xFFFFFFFF, false, 1.0, 0.1,
                  0xFF808080, 0, 0, split);
        t.setValue(440.0f);
        CBitmap bm(200, 30);
        CDrawContext ctx(bm);
        t.draw(&ctx); // fills the label cache
        const long before = gAllocations.load();
        for (int i = 0; i < 100; ++i) {
            t.setValue(440.0f);
            t.draw(&ctx);
        }
        EXPECT_EQ(gAllocations.load(), before) << "split " << split;
        EXPECT_STREQ(t.getText(), "440.00 Hz");
    }
}

namespace {
// Paints its whole box: the container draws the views below it only around it.
struct OpaqueView : CView {
    using CView::CView;
    bool opaqueArea(CRect& area) const override {
        area = getViewSize();
        return true;
    }
    void draw(CDrawContext* context) override {
        context->setFillColor(CColor{10, 20, 30, 255});
        context->fillRect(getViewSize());
    }
};
} // namespace

TEST(Redraw, AFramePassWithNothingPendingAllocatesNothing) {
    // Nested containers, one with an opaque child over part of it, one without.
    CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
    auto* plain = new CViewContainer(CRect(10, 10, 90, 90));
    plain->setBackgroundColor(CColor{80, 0, 0, 255});
    plain->addView(new CView(CRect(5, 5, 40, 40)));
    auto* covered = new CViewContainer(CRect(100, 10, 190, 90));
    covered->setBackgroundColor(CColor{0, 80, 0, 255});
    covered->addView(new CView(CRect(0, 0, 90, 80)));
    covered->addView(new OpaqueView(CRect(20, 20, 60, 60)));
    auto redraw = [&] {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->invalid();
        }
        frame->update();
    };
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(plain);
        frame->addView(covered);
    }
    // The first passes size the back buffer and the region's two buffers.
    redraw();
    redraw();
    const uint64_t passes = frame->drawingPasses();
    const long before = gAllocations.load();
    for (int i = 0; i < 100; ++i) redraw();
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_EQ(frame->drawingPasses(), passes + 100);
    // Both paths drew: around the opaque child and over the plain container.
    CBitmap bm(200, 100);
    frame->renderToDIB(bm);
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, bm.getPixels() + size_t(y) * size_t(bm.getStride()) + size_t(x) * 4, 4);
        return v;
    };
    EXPECT_EQ(at(140, 50), 0xFF0A141Eu);
    EXPECT_EQ(at(105, 15), 0xFF005000u);
    EXPECT_EQ(at(50, 50), 0xFF500000u);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
