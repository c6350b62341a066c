// The scroll box: requests handed over and applied in the drawing pass, bars,
// thumb drags and the wheel, on a headless frame.
#include <thread>

#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nScrollBox.h"
#include "WidgetFixture.h"

namespace wtest {
namespace {

// Scroll requests to an nScrollBox are compared with what the next drawing pass makes of them. A
// test calls make, which stacks children and draws once so that the bars and range are settled. It
// then asks for a position or sends wheel and pointer events, calls pass, and reads where a child
// has ended up. ExtentBox lets a test zero the stored content size and so have the bars decided
// again.
struct ExtentBox : nScrollBox {
    using nScrollBox::nScrollBox;
    void forgetExtent() { contentWidth = contentHeight = 0; }
};

// A box at (10, 10) 200 x 100 holding `n` children 180 x 30 stacked from the top.
struct ScrollBox : FrameFixture {
    ExtentBox* box = nullptr;
    std::vector<CView*> kids;
    // The children are kept in stacking order, so the front one shows the scroll offset and the
    // back one shows the end stop. The closing pass matters: a request made before the bars are
    // decided would meet a box without them.
    void make(int n, CCoord childWidth = 180, CCoord childHeight = 30, CRect r = CRect(10, 10, 210, 110)) {
        box = new ExtentBox(r, frame, 1, &rec, true, true);
        for (int i = 0; i < n; ++i) {
            auto* v = new CView(CRect(0, i * childHeight, childWidth, (i + 1) * childHeight));
            kids.push_back(v);
            box->addView(v);
        }
        add(box);
        pass();
    }
    void pass() { render(); }
    CCoord top0() const { return kids.front()->getViewSize().top; }
};

TEST_F(ScrollBox, RequestsAppliedInThePass) {
    make(10); // content 300, box 100: range 200
    ASSERT_TRUE(box->isVerticalBarShown());
    EXPECT_FALSE(box->isHorizontalBarShown());
    box->setScrollY(0.25f);
    box->setScrollY(0.5f);
    EXPECT_EQ(top0(), 0) << "nothing moves before the pass";
    pass();
    // 0.5 of the range of 200 moves the children up by 100. Had both requests been applied, or
    // only the first, the top would differ.
    EXPECT_EQ(top0(), -100) << "only the second request applies";
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.5f);
    CRect m;
    kids[0]->getMouseableArea(m);
    EXPECT_EQ(m.top, -100) << "mouse areas move too";
    box->setScrollY(1.0f);
    pass();
    // At the end the offset is 200, so the last child's bottom goes from 300 to 100, the height of
    // the box.
    EXPECT_EQ(kids.back()->getViewSize().bottom, 100) << "the end stop";
    box->setScrollY(-3.0f);
    pass();
    EXPECT_EQ(top0(), 0);
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.f) << "clamped when applied";
}

TEST_F(ScrollBox, RequestDroppedWithoutBar) {
    make(2); // content 60 < 100
    EXPECT_FALSE(box->isVerticalBarShown());
    box->setScrollY(1.0f);
    pass();
    EXPECT_EQ(top0(), 0);
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.f);
    // A request without a bar is used up by the pass, so it cannot fire later through the pending
    // flag.
    EXPECT_FALSE(box->isScrollPending());
}

TEST_F(ScrollBox, BarChangeReappliesTheLastRequest) {
    make(10);
    box->setScrollX(1.0f); // no horizontal bar yet: dropped
    pass();
    EXPECT_EQ(kids[0]->getViewSize().left, 0);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Placed below the tenth child, which ends at 300, and wider than the box, so the content
        // now needs a horizontal bar.
        auto* wide = new CView(CRect(0, 300, 400, 330));
        box->addView(wide);
        kids.push_back(wide);
    }
    box->forgetExtent(); // as a table's rebuild does
    pass(); // decides the horizontal bar and re-arms the request
    EXPECT_TRUE(box->isHorizontalBarShown());
    pass();
    // The vertical bar takes 13 of the 200 width and leaves 187 visible. The range is 400 - 187 =
    // 213, so at fraction 1 the right edge lands on 187.
    EXPECT_EQ(kids.back()->getViewSize().right, 200 - 13) << "last child ends at the vertical bar";
    EXPECT_FLOAT_EQ(box->getScrollX(), 1.f);
}

TEST_F(ScrollBox, ResizeReturnsToTheStart) {
    make(10);
    box->setScrollY(1.0f);
    pass();
    ASSERT_LT(top0(), 0);
    // Only the height changes, from 100 to 110. The content still overflows, so the return to 0
    // comes from the resize and not from a vanished bar.
    box->setViewSize(CRect(10, 10, 210, 120));
    pass();
    EXPECT_EQ(top0(), 0);
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.f);
}

TEST_F(ScrollBox, WheelCoarseAndFine) {
    // The large range keeps the steps whole in pixels: a coarse notch of 0.1 is 2000 and a fine
    // one of 0.001 is 20, which gives 2000 - 20 = 1980 below.
    make(1, 180, 20100); // range 20000
    EXPECT_TRUE(wheel(50, 50, -1));
    pass();
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.1f);
    EXPECT_EQ(top0(), -2000);
    EXPECT_TRUE(wheel(50, 50, 1, widgets::fineModifier));
    pass();
    EXPECT_NEAR(box->getScrollY(), 0.099f, 1e-6);
    EXPECT_EQ(top0(), -1980);
}

TEST_F(ScrollBox, WheelWithoutAxesGoesToTheChildren) {
    box = new ExtentBox(CRect(0, 0, 200, 100), frame, 1, &rec, false, false);
    add(box);
    EXPECT_FALSE(wheel(50, 50, -1));
    pass();
    EXPECT_FALSE(box->isScrollPending());
}

TEST_F(ScrollBox, ThumbFollowsThePointer) {
    make(10);
    // Vertical strip: x 197..210; fraction (y - 10 - 4) / (100 - 8).
    EXPECT_EQ(press(200, 60), kMouseEventHandled);
    pass();
    EXPECT_NEAR(box->getScrollY(), 46.f / 92.f, 1e-5);
    move(200, 0);
    pass();
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.f) << "above the box: a negative fraction applied as 0";
    move(200, 106);
    pass();
    EXPECT_FLOAT_EQ(box->getScrollY(), 1.f);
    release(200, 106);
    // If the drag were still on, y 14 would give (14 - 14) / 92 = 0 and the box would jump to the
    // start.
    move(200, 14);
    pass();
    EXPECT_FLOAT_EQ(box->getScrollY(), 1.f) << "the release ended the drag";
    EXPECT_EQ(box->getViewAt(CPoint(200, 50)), box) << "a shown strip is the box's own";
}

TEST_F(ScrollBox, TinyBoxDragAsksForTheStart) {
    // The strip formula divides by 8 - 8 = 0 at this height, so the press has no usable fraction.
    // The box is scrolled to the end first, so that reading 0 afterwards proves the press moved
    // it.
    make(10, 180, 30, CRect(10, 10, 210, 18)); // 8 high
    ASSERT_TRUE(box->isVerticalBarShown());
    box->setScrollY(1.0f);
    pass();
    EXPECT_EQ(press(200, 12), kMouseEventHandled);
    release(200, 12);
    pass();
    EXPECT_FLOAT_EQ(box->getScrollY(), 0.f);
    EXPECT_EQ(top0(), 0);
}

TEST_F(ScrollBox, SecondThreadRequestWithinTwoTicks) {
    make(10);
    frame->open();
    std::thread t([&] { box->setScrollY(0.5f); });
    // The join comes before the first tick, so the request is already handed over and the tick
    // count below measures only its application.
    t.join();
    for (int tick = 0; tick < 2 && top0() == 0; ++tick) {
        frame->tick();
        frame->update();
    }
    EXPECT_EQ(top0(), -100);
}

} // namespace
} // namespace wtest
