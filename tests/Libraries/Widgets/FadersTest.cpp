// Faders and the line dial: relative drags without jumps, fine and snapping
// gestures, the pointer kept in the frame, detent, wheel over markers,
// segment bitmaps and the dial's picture.
#include <gtest/gtest.h>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/CLineDial.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "WidgetFixture.h"

using namespace wtest;

namespace {

// Sends simulated presses, moves, releases and wheel turns through the frame to one fader or dial
// at a time, then compares its value with a worked figure. The same gestures leave edit events in
// rec, and hide, warp and show entries in the backend's pointer list, which the tests read
// afterwards. Tests advance the clock themselves, to keep two clicks from pairing up and to let a
// wheel gesture run out before asking whether the edits balance. The line fader and the dial are
// also rendered, and their lit rectangle, rebuild counter or work pixels inspected.
struct Faders : FrameFixture {
    // A horizontal fader 100 pixels long at x 10..110.
    nFader* fader(const char* markers = nullptr, bool detent = false) {
        // With 100 pixels of travel, one pixel of plain drag is 0.01 of the value; the expected
        // figures below rest on that.
        auto* f = new nFader(CRect(10, 10, 110, 22), &rec, 20, markers, nullptr, nFader::kStyleHorizontal, detent);
        add(f);
        return f;
    }
    // A wheel turn has no release to end its edit, so the edit stays open until time has passed
    // and the frame ticks. Call this before checking that wheel edits balance.
    void settle() {
        clock.advance(300);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
};

TEST_F(Faders, DragIsRelativeAndFineGesturesNeverJump) {
    const long fine = widgets::fineModifier;
    struct Step {
        CPoint at;
        long buttons;
        float want;
    };
    // Plain drags add a hundredth per pixel, fine ones a thousandth. In "fine mid-drag" 20 plain
    // pixels give 0.2 + 0.2 = 0.4, pressing the key in place holds 0.4, 10 fine pixels add 0.01,
    // letting the key go holds 0.41, and 10 plain pixels add 0.1 for 0.51. Without a new anchor at
    // each key change the value would jump, since the whole distance from the press would be
    // rescaled.
    struct Case {
        const char* name;
        float start;
        std::vector<Step> steps;
    } cases[] = {
        {"plain", 0.2f, {{CPoint(30, 16), kLButton, 0.2f}, {CPoint(50, 16), kLButton, 0.4f}}},
        {"up counts as right", 0.2f, {{CPoint(30, 16), kLButton, 0.2f}, {CPoint(30, 6), kLButton, 0.3f}}},
        {"fine start", 0.2f, {{CPoint(30, 16), kLButton | fine, 0.2f}, {CPoint(40, 16), kLButton | fine, 0.21f}}},
        {"fine mid-drag",
         0.2f,
         {{CPoint(30, 16), kLButton, 0.2f},
          {CPoint(50, 16), kLButton, 0.4f},
          {CPoint(50, 16), kLButton | fine, 0.4f},
          {CPoint(60, 16), kLButton | fine, 0.41f},
          {CPoint(60, 16), kLButton, 0.41f}, // released key re-anchors too
          {CPoint(70, 16), kLButton, 0.51f}}},
        {"clamped", 0.9f, {{CPoint(100, 16), kLButton, 0.9f}, {CPoint(300, 16), kLButton, 1.0f}}},
    };
    for (const auto& c : cases) {
        auto* f = fader();
        f->setValue(c.start);
        rec.events.clear();
        bool first = true;
        for (const auto& s : c.steps) {
            if (first) press(s.at.h, s.at.v, s.buttons);
            else move(s.at.h, s.at.v, s.buttons);
            first = false;
            EXPECT_NEAR(f->getValue(), s.want, 1e-4) << c.name;
        }
        release(c.steps.back().at.h, c.steps.back().at.v);
        EXPECT_TRUE(rec.balanced()) << c.name;
        EXPECT_EQ(backend().pointerEvents.back(), "show");
        // Keeps the next case's press from pairing with this one as a double click, which would
        // jump to the pointer.
        clock.advance(600);
        // The cases share one rectangle, so the used fader has to go before the next is added. The
        // view tree is changed under the view lock.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(f);
    }
}

TEST_F(Faders, LeavingTheFrameWarpsBackAndTheValueContinues) {
    auto* f = fader();
    f->setValue(0.2f);
    press(30, 16);
    move(40, 16);
    EXPECT_NEAR(f->getValue(), 0.3f, 1e-5);
    // The move that leaves the frame adds nothing itself: the value holds at 0.3 while the pointer
    // is put back to the press point at x 30. The next move to 40 is then 10 pixels from the new
    // anchor, giving 0.3 + 0.1.
    move(500, 16); // outside the 400-pixel frame
    EXPECT_NEAR(f->getValue(), 0.3f, 1e-5);
    EXPECT_EQ(backend().pointerEvents.back(), "warp 30 16");
    move(40, 16); // measured from the press point again
    EXPECT_NEAR(f->getValue(), 0.4f, 1e-5);
    release(40, 16);
    EXPECT_EQ(backend().pointerEvents.back(), "show");
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Faders, CentreDetentHoldsTheMiddle) {
    // Raw values up to 0.5 pass unchanged, 0.5 to 0.7 are held at 0.5, and above that 0.2 is taken
    // off: 0.71 gives 0.51 and 1.2 gives 1.0. The raw scale therefore has to run to 1.2 for the
    // top to be reachable.
    struct Case {
        float raw, want;
    } cases[] = {{0.3f, 0.3f}, {0.5f, 0.5f}, {0.6f, 0.5f}, {0.7f, 0.5f}, {0.71f, 0.51f}, {1.2f, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(nFader::detent(c.raw), c.want, 1e-5) << c.raw;
    // Dragged: the travel is shortened by 1.2, so 72 pixels from zero reach the middle's end.
    auto* f = new nFaderH(CRect(10, 10, 130, 22), &rec, 21, nullptr);
    add(f);
    f->setValue(0);
    // The fader is 120 pixels long and its raw scale spans 1.2, so a pixel is again 0.01 raw: 50,
    // 70 and 120 pixels from here give raw 0.5, 0.7 and 1.2.
    press(10, 16);
    move(60, 16); // raw 0.5
    EXPECT_NEAR(f->getValue(), 0.5f, 1e-5);
    move(80, 16); // raw 0.7
    EXPECT_NEAR(f->getValue(), 0.5f, 1e-5);
    move(130, 16); // raw 1.2
    EXPECT_NEAR(f->getValue(), 1.0f, 1e-5);
    release(130, 16);
    EXPECT_TRUE(rec.balanced());
    // A press never moves a detent fader, whatever side of the hold it is on;
    // from the middle it takes the rest of the hold (10 pixels) to leave it.
    struct Press {
        float start, dx, want;
    } presses[] = {{0.2f, 0, 0.2f}, {0.5f, 0, 0.5f}, {0.8f, 0, 0.8f}, {0.5f, 10, 0.5f}, {0.5f, 11, 0.51f},
                   {0.5f, -11, 0.49f}, {0.8f, -5, 0.75f}};
    // The start value is turned back into a raw one. From 0.5 the anchor is raw 0.6, the centre of
    // the hold, so 10 pixels reach 0.7 and still read 0.5, while 11 reach 0.71 and read 0.51. From
    // 0.8 the anchor is raw 1.0, and 5 pixels down give 0.95, read as 0.75.
    for (const auto& p : presses) {
        clock.advance(1000); // no double click
        f->setValue(p.start);
        press(70, 16);
        EXPECT_NEAR(f->getValue(), p.start, 1e-5) << p.start;
        move(70 + p.dx, 16);
        EXPECT_NEAR(f->getValue(), p.want, 1e-4) << p.start << " " << p.dx;
        release(70 + p.dx, 16);
    }
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Faders, AltSnapsToMarkersWhileDraggingAndWalksThemByWheel) {
    auto* f = fader("0, 0.25,0.5");
    EXPECT_EQ(f->getMarkers(), (std::vector<float>{0, 0.25f, 0.5f}));
    // With Alt a turn goes to the next marker strictly beyond the value, so 0.25 goes up to 0.5,
    // and past the last or first marker the value stays put. Without it a turn adds 0.1, or 0.01
    // with Shift.
    struct Case {
        float start, distance;
        long buttons;
        float want;
    } cases[] = {
        {0.3f, 1, kAlt, 0.5f}, {0.3f, -1, kAlt, 0.25f}, {0.5f, 1, kAlt, 0.5f}, {0.0f, -1, kAlt, 0.0f},
        {0.25f, 1, kAlt, 0.5f}, {0.3f, 1, 0, 0.4f},     {0.3f, 1, kShift, 0.31f},
    };
    for (const auto& c : cases) {
        f->setValue(c.start);
        EXPECT_TRUE(wheel(20, 16, c.distance, c.buttons));
        EXPECT_NEAR(f->getValue(), c.want, 1e-5) << c.start << " " << c.distance;
    }
    settle();
    EXPECT_TRUE(rec.balanced());
    // Dragging with altModifier snaps to the nearest marker.
    f->setValue(0.2f);
    press(30, 16);
    move(41, 16, kLButton | widgets::altModifier); // raw 0.31 after re-anchoring at 0.2... nearest 0.25
    EXPECT_NEAR(f->getValue(), 0.25f, 1e-5);
    release(41, 16);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Faders, DoubleClickJumpsAndResetClickTakesTheDefault) {
    auto* f = fader();
    f->setValue(0.1f);
    f->setDefaultValue(0.75f);
    // The jump is absolute: x 70 is 60 pixels into the 100, hence 0.6 whatever the value was.
    dblclick(70, 16);
    EXPECT_NEAR(f->getValue(), 0.6f, 1e-5);
    clock.advance(600);
    press(20, 16, kLButton | widgets::resetModifier);
    EXPECT_NEAR(f->getValue(), 0.75f, 1e-5);
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(backend().pointerEvents.back(), "show");
    // A listener that never sets the value back: the fader draws its last value.
    render();
    EXPECT_NEAR(f->getDisplayedValue(), 0.75f, 1e-5);
}

TEST_F(Faders, LineFaderLightsFromStartOrDefaultAndRebuildsOnlyOnChange) {
    auto* f = new SLineFader(CRect(10, 10, 110, 22), &rec, 22, nullptr, 0x090b0d, nFader::kStyleHorizontal, true,
                             0x4e9acc);
    add(f);
    f->setDefaultValue(0.5f);
    // A bipolar fader lights the span between its default and its value. The default 0.5 lies at x
    // 60 and 0.7 at x 80; at the default itself nothing is lit. For 0.25 the exact edge would be x
    // 35, but the lit part starts at 36 because it is cut to whole segments.
    struct Case {
        float value;
        CRect lit;
    } cases[] = {{0.5f, CRect()}, {0.7f, CRect(60, 10, 80, 22)}, {0.25f, CRect(36, 10, 60, 22)}};
    for (const auto& c : cases) {
        f->setValue(c.value);
        render();
        EXPECT_EQ(f->litRect, c.lit) << c.value;
    }
    // Three draws at three values share one build: a new value changes just which part of the
    // bitmaps is shown.
    EXPECT_EQ(f->rebuilds, 1);
    f->setBipolar(false);
    f->setValue(0.3f);
    render();
    EXPECT_EQ(f->litRect, CRect(10, 10, 40, 22));
    // Polarity, learn state and device scale each cost one more build at the next draw, so the
    // counter rises by one per change from here on.
    EXPECT_EQ(f->rebuilds, 2);
    f->setMIDILearn(true);
    render();
    EXPECT_EQ(f->rebuilds, 3);
    render(2); // a new device size
    EXPECT_EQ(f->rebuilds, 4);
    // Resized: applied at the next draw.
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        f->setViewSize(CRect(10, 10, 210, 22));
    }
    render();
    // The value is still 0.3, now over 200 pixels: 10 + 60 = 70.
    EXPECT_EQ(f->litRect, CRect(10, 10, 70, 22));
    // Disabled: grey, ignores presses and the wheel.
    f->setDisabled(true);
    rec.events.clear();
    // This result tells the frame not to send the moves and the release, so a disabled fader never
    // holds the mouse and opens no edit.
    EXPECT_EQ(press(50, 16), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(wheel(50, 16, 1));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(f->segmentColour(), 0x808080u);
}

TEST_F(Faders, VerticalLineFaderLightsFromTheBottom) {
    auto* f = new SLineFader(CRect(10, 10, 22, 110), &rec, 23, nullptr, 0x090b0d, nFader::kStyleVertical, false,
                             0x50a1dd);
    add(f);
    f->setMarkers(",0.5");
    // The empty entry before the comma yields no drawn marker.
    EXPECT_EQ(f->getDrawnMarkers(), std::vector<float>{0.5f});
    f->setValue(0.25f);
    render();
    EXPECT_EQ(f->litRect, CRect(10, 86, 22, 110)); // top on a whole segment pitch
    // Vertical drags: up raises the value.
    press(16, 80);
    move(16, 70);
    EXPECT_NEAR(f->getValue(), 0.35f, 1e-5);
    release(16, 70);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Faders, DialDrawsItsArcAndPointerAndNarrowDialsNothing) {
    // The pointer sweeps 270 degrees clockwise, from lower left at 0 through straight up at 0.5 to
    // lower right at 1, so the sampled pixels for 0 and 1 mirror each other about x 20.
    struct Case {
        float value;
        int x, y; // a pixel on the pointer
    } cases[] = {{0.5f, 20, 8}, {0.0f, 13, 27}, {1.0f, 27, 27}};
    for (const auto& c : cases) {
        auto* d = new CLineDial(CRect(0, 0, 40, 40), &rec, 24);
        add(d);
        d->setValue(c.value);
        render();
        const CDIB* w = d->getWork();
        ASSERT_NE(w, nullptr);
        const uint8_t* p = w->getPixels() + size_t(c.y) * size_t(w->getStride()) + size_t(c.x) * 4;
        EXPECT_GT(p[0], 150) << c.value;
        // The arc's gap at the bottom stays empty.
        const uint8_t* gap = w->getPixels() + size_t(38) * size_t(w->getStride()) + size_t(20) * 4;
        EXPECT_EQ(gap[3], 0);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(d);
    }
    for (int width : {0, 1, 3}) {
        auto* d = new CLineDial(CRect(0, 0, width, 3), &rec, 25);
        add(d);
        render();
        // A dial this small may have no work bitmap at all; if it has one, the alpha of its pixels
        // must be zero.
        if (const CDIB* w = d->getWork()) {
            for (int y = 0; y < w->getHeight(); ++y)
                for (int x = 0; x < w->getWidth(); ++x)
                    EXPECT_EQ(w->getPixels()[size_t(y) * size_t(w->getStride()) + size_t(x) * 4 + 3], 0);
        }
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(d);
    }
}

TEST_F(Faders, DialFollowsTheKnobModeDrag) {
    auto* d = new CLineDial(CRect(100, 100, 140, 140), &rec, 26);
    add(d);
    // Circular mode takes the value from the angle: left is 45 of 270 degrees, or 1/6, and right
    // is 225 of 270, or 5/6. Relative circular mode adds the angle turned, so left to top adds
    // 90/270 = 1/3. Linear mode adds 0.1 for 20 pixels up or right, a tenth of that with Shift,
    // and stops at 1.
    struct Case {
        long mode;
        float start;
        CPoint press, to;
        long buttons;
        float want;
    } cases[] = {
        {kCircularMode, 0.2f, CPoint(120, 105), CPoint(120, 105), kLButton, 0.5f}, // straight up: the middle
        {kCircularMode, 0.2f, CPoint(105, 120), CPoint(135, 120), kLButton, 5.0f / 6},
        {kRelativCircularMode, 0.2f, CPoint(105, 120), CPoint(120, 105), kLButton, 0.2f + 1.0f / 3},
        {kLinearMode, 0.2f, CPoint(120, 120), CPoint(120, 100), kLButton, 0.3f},
        {kLinearMode, 0.2f, CPoint(120, 120), CPoint(140, 120), kLButton | kShift, 0.21f},
        {kLinearMode, 0.9f, CPoint(120, 120), CPoint(120, 0), kLButton, 1.0f},
    };
    for (const auto& c : cases) {
        setGlobalKnobMode(c.mode);
        d->setValue(c.start);
        press(c.press.h, c.press.v, c.buttons);
        move(c.to.h, c.to.v, c.buttons);
        release(c.to.h, c.to.v, c.buttons);
        EXPECT_NEAR(d->getValue(), c.want, 1e-4) << c.mode;
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);
    }
    // The mode is global and the last case left it linear; it is set back before the wheel check
    // and for whatever runs later.
    setGlobalKnobMode(kCircularMode);
    d->setValue(0.5f);
    EXPECT_TRUE(wheel(120, 120, 1));
    EXPECT_NEAR(d->getValue(), 0.6f, 1e-5);
    settle();
    EXPECT_TRUE(rec.balanced());
}

} // namespace
