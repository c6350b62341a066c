// Pages, frames, overlays and grips on a headless frame.
#include <memory>

#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/ResizeGrips.h"
#include "Libraries/Widgets/SetupWindow.h"
#include "Libraries/Widgets/UIPreferences.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nPageSelect.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "WidgetFixture.h"

namespace wtest {
namespace {

using Pages = FrameFixture;

// The pages share tag 7 and differ in page number; a page shows itself while its value equals its
// number. Each keeps a value of its own, so all pages of a tag have to be told of a change.
TEST_F(Pages, PagesOfOneTagAreAlternatives) {
    auto* a = new nPage(CRect(0, 0, 100, 100), frame, 7, 0);
    auto* b = new nPage(CRect(0, 0, 100, 100), frame, 7, 1);
    auto* c = new nPage(CRect(0, 0, 100, 100), frame, 7, 3);
    add(a);
    add(b);
    add(c);
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(c->isHidden()) << "a page numbered 3 starts hidden";
    struct Case { float value; bool aShown, bShown; };
    // Value 2 belongs to neither page and hides both. The last case returns to 0, so a page must
    // be able to come back after being hidden.
    for (Case k : {Case{1, false, true}, Case{2, false, false}, Case{0, true, false}}) {
        a->setValue(k.value);
        b->setValue(k.value);
        EXPECT_EQ(!a->isHidden(), k.aShown) << k.value;
        EXPECT_EQ(!b->isHidden(), k.bShown) << k.value;
    }
    // This page was never given a value and still has its initial 0. Changing its number from 3 to
    // 0 is enough to show it.
    c->setPageNumber(0);
    EXPECT_FALSE(c->isHidden()) << "a new page number applies the current value";
}

TEST_F(Pages, FillOrTransparent) {
    // Covers the whole frame in red, 200 = 0xC8, so that a page above it that paints nothing can
    // be told from one that paints.
    auto* under = new nPage(CRect(0, 0, 400, 300), frame, 1, 0, nullptr, CColor{200, 0, 0, 255});
    add(under);
    add(new nPage(CRect(10, 10, 50, 50), frame, 1, 0, nullptr, CColor{3, 3, 3, 255}));
    add(new nPage(CRect(60, 10, 100, 50), frame, 1, 0));
    auto bm = render();
    EXPECT_EQ(rgbAt(*bm, 20, 20), 0x030303u);
    EXPECT_EQ(rgbAt(*bm, 70, 20), 0xC80000u) << "a page without fill draws nothing";
}

TEST_F(Pages, DraggedPageStaysReachable) {
    auto* p = new nDraggablePageTiled(CRect(50, 50, 250, 150), frame, 1, 0);
    add(p);
    EXPECT_EQ(press(60, 60), kMouseEventHandled);
    // The page is 200 by 100 in a frame of 400 by 300. A move of 940 pixels would put its left
    // edge at 990; it is held at 400 - 100 = 300.
    move(1000, 60);
    EXPECT_EQ(p->getViewSize().left, 300) << "100 pixels stay inside on the right";
    move(1000, -500);
    EXPECT_EQ(p->getViewSize().top, 0) << "never above the frame";
    // Unlimited, the page would lie from -1010 to -810. It is held with its right edge at 100, and
    // its top at 200 instead of 990.
    move(-1000, 1000);
    EXPECT_EQ(p->getViewSize().right, 100);
    EXPECT_EQ(p->getViewSize().top, 200);
    release(0, 0);
    CRect m;
    // The area that takes the mouse is kept apart from the view size. If it stayed behind, the
    // page could no longer be grabbed where it is drawn.
    p->getMouseableArea(m);
    EXPECT_EQ(m.left, p->getViewSize().left) << "the mouse area follows";
}

TEST_F(Pages, ShortBitmapHasNoNegativeMiddle) {
    // Heights on both sides of 100, all less than the page's 200, so the bitmap has to be
    // stretched over the page by its slices even when it is too short to have a middle.
    for (int h : {10, 60, 99, 100, 130}) {
        CBitmap bm(20, h);
        auto* p = new nDraggablePageTiled(CRect(0, 0, 20, 200), frame, 1, 0, &bm);
        add(p);
        render(); // ASan watches the slices
        std::lock_guard<ViewLock> g(frame->viewLock());
        // The page was given a pointer to bm, so it leaves the frame before bm goes out of scope
        // at the end of the turn.
        frame->removeView(p);
    }
}

TEST_F(Pages, SectionDisabledBelowItsHead) {
    auto* s = new nSection(CRect(0, 0, 200, 200), frame, 1, 0x102030);
    add(s);
    auto bm = render();
    EXPECT_EQ(rgbAt(*bm, 100, 100), 0x102030u);
    s->setDisabled(true);
    // A disabled section still answers in its head and lets points below it pass: row 10 is hit,
    // row 24 is not.
    EXPECT_TRUE(s->hitTest(CPoint(10, 10)));
    EXPECT_FALSE(s->hitTest(CPoint(10, 24)));
    CPoint p(10, 50);
    // Calls the section directly and so goes past the hit test; it has to refuse the press and the
    // wheel by itself as well.
    EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventNotHandled);
    EXPECT_FALSE(s->onWheel(p, kMouseWheelAxisY, 1, 0));
    bm = render();
    EXPECT_NE(rgbAt(*bm, 100, 100), 0x102030u) << "shaded";
    EXPECT_EQ(rgbAt(*bm, 100, 10), 0x102030u);
}

TEST_F(Pages, RoundFrameResizesInItsPass) {
    auto* f = new roundEdgedFrame(CRect(10, 10, 110, 110), frame, -1, CColor{255, 0, 0, 255},
                                  CColor{0, 0, 255, 255}, 3, 6);
    add(f);
    render();
    f->setViewSize(CRect(10, 10, 210, 110));
    EXPECT_EQ(f->getViewSize().right, 210) << "answers the new size at once";
    CRect now;
    // The qualified call bypasses the override and reads the base class's rectangle, which keeps
    // its old right edge until the pass applies the new size.
    EXPECT_EQ(static_cast<CView*>(f)->CView::getViewSize(now).right, 110) << "resized only in the pass";
    auto bm = render();
    // x = 150 lies beyond the old edge of 110, so fill there proves that the size was applied
    // before the drawing and not after it.
    EXPECT_TRUE(bluish(rgbAt(*bm, 150, 60))) << "the new size in the same pass";
    f->setColour(CColor{0, 255, 0, 255});
    bm = render();
    // The shift binds tighter than the mask, so this picks out the green byte. Row 10 is the top
    // edge of the frame, where the outline runs.
    EXPECT_EQ(rgbAt(*bm, 150, 10) >> 8 & 0xFF, 0xFFu) << "new outline";
}

// A press shows the button's own page 3 at once, and leaving the button brings back the page that
// was set before. The listener hears of it at the release, once, with the value that holds then: 1
// outside, 3 inside.
TEST_F(Pages, PageSelectReleasedOutsideRestores) {
    auto* s = new nPageSelect(CRect(10, 10, 50, 30), &rec, 42, 3);
    add(s);
    s->setValue(1);
    press(20, 20);
    EXPECT_EQ(s->getValue(), 3);
    move(200, 200);
    EXPECT_EQ(s->getValue(), 1);
    release(200, 200);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], "valueChanged 42 1");
    rec.events.clear();
    press(20, 20);
    release(20, 20);
    EXPECT_EQ(rec.events.back(), "valueChanged 42 3");
    EXPECT_EQ(press(20, 20, kRButton), kMouseEventNotHandled);
}

// One grip reports both directions, x under tag 508 and y under 509; the other reports x alone.
// The numbers are pixels since the previous event, not since the press.
TEST_F(Pages, ResizeGripsReportPixelsAndCursors) {
    auto* xy = new nResizeBoxXY(CRect(300, 200, 320, 220), &rec);
    auto* x = new nResizeBox(CRect(350, 250, 370, 270), &rec);
    add(xy);
    add(x);
    // Starts outside the grips, so that the next move enters one and has to change the cursor.
    move(100, 100, 0);
    move(305, 205, 0);
    EXPECT_EQ(backend().cursor, 4);
    press(305, 205);
    // From (305, 205) to (310, 202) gives 5 and -3; the next move gives 1 and 0. The zero is
    // reported too, so the events come in pairs.
    move(310, 202);
    move(311, 202);
    release(311, 202);
    std::vector<std::string> want{"valueChanged 508 5", "valueChanged 509 -3", "valueChanged 508 1",
                                  "valueChanged 509 0"};
    EXPECT_EQ(rec.events, want);
    // The tag is 508 again after reporting under 509, so the grip is still found under its usual
    // tag.
    EXPECT_EQ(xy->getTag(), 508);
    move(100, 100, 0);
    EXPECT_EQ(backend().cursor, 0);
    move(355, 255, 0);
    EXPECT_EQ(backend().cursor, 2);
    rec.events.clear();
    press(355, 255);
    // 3 pixels to the right are reported, the 15 upwards are dropped.
    move(358, 240);
    release(358, 240);
    EXPECT_EQ(rec.events, std::vector<std::string>{"valueChanged 508 3"});
    x->setDisabled(true);
    // A disabled grip still takes the press, so it does not fall through to what lies below, and
    // the cursor must still be put back on leaving.
    EXPECT_EQ(press(355, 255), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    move(100, 100, 0);
    EXPECT_EQ(backend().cursor, 0);
}

TEST_F(Pages, DarkenClosesOnClickAndBypassNeverTakesTheMouse) {
    // Fills the frame and reports 1 under tag 9 when clicked, which shows whether a click got past
    // the overlay above it.
    auto* under = new nPageSelect(CRect(0, 0, 400, 300), &rec, 9, 1);
    add(under);
    auto* grey = new nBypassOverlay(CRect(0, 0, 400, 300), &rec, 5, font, 0xFF481313, "BYPASSED");
    add(grey);
    grey->setValue(1);
    EXPECT_TRUE(grey->isVisible());
    press(10, 10);
    release(10, 10);
    EXPECT_EQ(rec.events, std::vector<std::string>{"valueChanged 9 1"}) << "the click went through the grey";
    auto bm = render();
    // 128 * 128 / 255 is about 64, which is 0x40.
    EXPECT_TRUE(near(rgbAt(*bm, 5, 5), 0x404040, 2)) << "grey 128 at alpha 128 (premultiplied)";
    rec.events.clear();

    auto* dark = new nDarken(CRect(0, 0, 400, 300), &rec, 11, 204, 0, true);
    add(dark);
    EXPECT_FALSE(dark->isVisible());
    EXPECT_EQ(press(10, 10), kMouseEventHandled) << "invisible at 0: the click goes below";
    release(10, 10);
    rec.events.clear();
    dark->setValue(1);
    // Now the overlay takes the press itself, sets its value back to 0 and so hides again; the
    // button below reports nothing.
    EXPECT_EQ(press(10, 10), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(rec.events, std::vector<std::string>{"valueChanged 11 0"});
    EXPECT_FALSE(dark->isVisible());
}

TEST_F(Pages, SetupListSelectsByBand) {
    auto* s = new SetupWindow(CRect(10, 10, 160, 200), &rec, 30, font);
    add(s);
    struct Case { CCoord y; const char* event; float value; };
    // The cases share one list, so the value carries over: presses at 10 and at 130 below its top
    // hit no entry and leave the 1 or 3 chosen before.
    for (Case c : {Case{10 + 60, "valueChanged 30 1", 1}, Case{10 + 10, nullptr, 1}, Case{10 + 110, "valueChanged 30 3", 3},
                   Case{10 + 130, nullptr, 3}}) {
        rec.events.clear();
        EXPECT_EQ(press(50, c.y), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(rec.events.size(), c.event ? 1u : 0u) << c.y;
        if (c.event && !rec.events.empty()) {
            EXPECT_EQ(rec.events[0], c.event);
        }
        EXPECT_EQ(s->getValue(), c.value);
    }
    EXPECT_EQ(s->getOldValue(), -1) << "the change is noticed";
    rec.events.clear();
    s->selectItem(-1);
    EXPECT_EQ(s->getValue(), 3);
    EXPECT_TRUE(rec.events.empty());
    render();
}

// The settings panel's wheel: 0.1 a notch against the wheel, clamped, noticed
// as a change even when the value stays; the horizontal axis is not its own.
TEST_F(Pages, SettingsPanelWheel) {
    struct Case {
        float start, distance, want;
    };
    // The new value is start - 0.1 * distance: 0.5 and -2 give 0.7, while 0.05 and 3 give -0.25,
    // held at 0. The last case has its minimum lowered to -2, so its -1 is a plain result and not
    // a limit.
    for (Case c : {Case{0.5f, 1, 0.4f}, Case{0.5f, -2, 0.7f}, Case{0.05f, 3, 0}, Case{0.95f, -1, 1}, Case{0, 1, 0},
                   Case{-0.5f, 5, -1}}) {
        UIPreferences p(CRect(0, 0, 100, 20), &rec, 520);
        p.setMin(c.start < 0 ? -2 : 0);
        p.setValue(c.start);
        p.setDirty(false);
        EXPECT_TRUE(p.onWheel(CPoint(5, 5), kMouseWheelAxisY, c.distance, 0));
        EXPECT_NEAR(p.getValue(), c.want, 1e-6) << c.start << " by " << c.distance;
        // The old value is set to something the new one cannot equal, so the change is noticed
        // even if the number stayed. That is -1 as a rule, and 0 when the new value is itself -1.
        EXPECT_EQ(p.getOldValue(), c.want == -1 ? 0.f : -1.f);
        EXPECT_TRUE(p.isDirty()) << "noticed even when clamped in place";
    }
    UIPreferences p(CRect(0, 0, 100, 20), &rec, 520);
    p.setValue(0.5f);
    EXPECT_FALSE(p.onWheel(CPoint(5, 5), kMouseWheelAxisX, 1, 0));
    EXPECT_EQ(p.getValue(), 0.5f);
    EXPECT_TRUE(p.onWheel(CPoint(5, 5), 1.f, 0)) << "the axis-less form is the vertical one";
    EXPECT_NEAR(p.getValue(), 0.4f, 1e-6);
    EXPECT_TRUE(p.isTypeOf("UIPreferences"));
    EXPECT_TRUE(rec.events.empty()) << "the listener is not told";
}

} // namespace
} // namespace wtest
