// Views that keep a shape bitmap made at the context's pixel scale make it
// again when the scale changes: a view drawn at one scale and then at another
// gives the pixels of one drawn at the second scale from the start.
#include <cstring>
#include <functional>

#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nToolTips.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace wtest;

namespace {

// Each view in a table of factories is drawn in an unopened frame at one scale and then another,
// and the picture is compared with one drawn at the second scale alone. drawnAt builds a new frame
// and view, renders once per scale into the same view so that any bitmap it keeps survives from
// pass to pass, and hands back the last picture through pixelsOf. differing reduces two pictures
// to a count of unequal pixels, so zero means the same image. A maker without a function gives the
// bare background, which serves to show that a view draws something.
struct Maker {
    const char* name;
    std::function<CView*(CFrame*, Recorder*, StubEditor*, const TTFont*)> make;
};

const Maker kMakers[] = {
    {"roundEdgedFrame",
     [](CFrame* f, Recorder*, StubEditor*, const TTFont*) -> CView* {
         return new roundEdgedFrame(CRect(11, 13, 191, 93), f, 1, CColor{87, 133, 166, 255}, CColor{28, 40, 51, 255},
                                    3, 6);
     }},
    {"nToolTips",
     [](CFrame*, Recorder*, StubEditor*, const TTFont* font) -> CView* {
         auto* t = new nToolTips(CRect(10, 10, 300, 40), 2, font, 0xFF808080);
         t->setTipText("Drag to change");
         return t;
     }},
    {"nTableContainer",
     [](CFrame* f, Recorder* r, StubEditor*, const TTFont* font) -> CView* {
         return new nTableContainer(CRect(10, 10, 210, 150), f, 3, r, font, 25, 4, CColor{22, 46, 64, 255});
     }},
    {"QuexSelectorButtonStrip",
     [](CFrame*, Recorder* r, StubEditor*, const TTFont* font) -> CView* {
         return new QuexSelectorButtonStrip(CRect(10, 10, 311, 36), r, 4, 3, "A,B,C", font, 0xFFCCCCCC, 0xFF8BAFC6,
                                            0xFF0B1720, 0, 12, 0, 0xFF2B3740);
     }},
    {"nStrokedTextValueButton",
     [](CFrame*, Recorder* r, StubEditor*, const TTFont* font) -> CView* {
         return new nStrokedTextValueButton(CRect(21, 20, 181, 58), r, 5, "ON", "ON", font, 11,
                                            CColor{30, 40, 50, 255}, CColor{80, 110, 140, 255}, 0, 15, true, false, 1,
                                            0, 0);
     }},
    {"nStrokedTTKickButton",
     [](CFrame*, Recorder* r, StubEditor*, const TTFont* font) -> CView* {
         return new nStrokedTTKickButton(CRect(21, 20, 181, 58), r, 6, font, "GO", 0xcccccc,
                                         CColor{80, 110, 140, 255}, CColor{30, 40, 50, 255}, 0, -1, 11, false);
     }},
    {"SliderTooltip",
     [](CFrame*, Recorder* r, StubEditor* e, const TTFont* font) -> CView* {
         auto* t = new SliderTooltip(CRect(20, 20, 100, 44), r, e, font);
         t->setTag(7);
         t->setVisible(true);
         return t;
     }},
    {"MouseoverTooltip",
     [](CFrame*, Recorder* r, StubEditor* e, const TTFont* font) -> CView* {
         // The stub editor belongs to the fixture and is not reset between makers, so this text
         // stays set for whatever is drawn later. This entry is last in the table, which keeps the
         // text away from the other tooltips.
         e->fixedText = "Hint";
         auto* t = new MouseoverTooltip(CRect(0, 200, 400, 240), r, e, font, 14);
         t->setTag(8);
         t->setValue(0);
         t->setVisible(true);
         return t;
     }},
};

// Copies row by row and leaves out any padding between the row's last pixel and the stride, so
// stray padding bytes cannot make equal pictures differ. At four bytes a pixel, a 400 wide row
// gives 1600 bytes.
std::vector<uint8_t> pixelsOf(const CBitmap& bm) {
    std::vector<uint8_t> out;
    for (int y = 0; y < bm.getHeight(); ++y) {
        const uint8_t* row = bm.getPixels() + size_t(y) * size_t(bm.getStride());
        out.insert(out.end(), row, row + size_t(bm.getWidth()) * 4);
    }
    return out;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures of unequal size cannot be matched pixel by pixel. The sum is never zero here,
    // because at least one of the two is not empty, so callers see a difference.
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    // Four bytes are compared at once, so a pixel that differs in several channels still counts
    // once.
    for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 4) != 0;
    return n;
}

struct ScaleChange : FrameFixture {
    // The frame's pixels at each scale in turn; the last picture is returned.
    std::vector<uint8_t> drawnAt(const Maker& m, std::initializer_list<float> scales) {
        // Declared before the frame and alive until after its release. Nothing advances it, so the
        // pictures being compared are drawn at the same clock time.
        ManualClock c{10000};
        CFrame* f = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr, nullptr, &c);
        f->setBackgroundColor(CColor{9, 11, 13, 255});
        // An empty function tests false, which leaves the frame with its background only.
        if (m.make) {
            std::lock_guard<ViewLock> g(f->viewLock());
            f->addView(m.make(f, &rec, &editor, font));
        }
        std::vector<uint8_t> last;
        for (float s : scales) {
            // A scale of 1.5 gives a 600 x 450 bitmap for the 400 x 300 frame; the view sizes
            // themselves stay unscaled.
            CBitmap bm(int(400 * s), int(300 * s));
            f->renderToDIB(bm, s);
            last = pixelsOf(bm);
        }
        {
            std::lock_guard<ViewLock> g(f->viewLock());
            f->removeAll();
        }
        f->forget();
        return last;
    }
};

TEST_F(ScaleChange, ViewsRedrawTheirShapesAtTheNewScale) {
    for (const Maker& m : kMakers) {
        SCOPED_TRACE(m.name);
        // The pairs cover growing, shrinking and a scale that is not whole, where shape edges can
        // fall between pixels.
        for (auto [first, then] : {std::pair{1.0f, 2.0f}, std::pair{2.0f, 1.0f}, std::pair{1.0f, 1.5f}}) {
            SCOPED_TRACE(testing::Message() << first << " then " << then);
            const auto fresh = drawnAt(m, {then});
            const auto changed = drawnAt(m, {first, then});
            // Without this check a view that painted nothing would pass the comparison below, as
            // two bare backgrounds are equal.
            EXPECT_GT(differing(fresh, drawnAt(Maker{"empty", nullptr}, {then})), 0u) << "draws nothing";
            EXPECT_EQ(differing(fresh, changed), 0u);
        }
    }
}

} // namespace
