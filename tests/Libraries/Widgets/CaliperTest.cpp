// The caliper sliders: position by the gain law, the box and its mirror,
// balanced drags and wheel turns, and the value text opened by a double click.
#include <cmath>

#include "Libraries/Widgets/CaliperSlider.h"
#include "Libraries/Widgets/GainLaw.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

struct Calipers : FrameFixture {
    // 228 high: 200 pixels of travel.
    template <class T = CaliperSlider>
    T* slider(float minDb = -60, float maxDb = 18, bool mirrored = false, long tag = 7) {
        auto* s = new T(CRect(20, 20, 120, 248), &rec, tag, &editor, font, "output gain with a long name, cut here",
                        minDb, maxDb, mirrored);
        add(s);
        return s;
    }
    void settle() {
        clock.advance(300);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    static bool arrowBlue(uint32_t c) { return near(c, 0x50A1DD, 40); }
};

TEST_F(Calipers, ZeroDecibelsSitsAtTheLawPositionAndTheBoxFollows) {
    CaliperSlider* s = slider();
    EXPECT_STREQ(s->getLabel(), "OUTPUT GAIN WITH A LONG NAME, CUT H"); // 35 characters, upper case
    EXPECT_NEAR(s->getPosition(), 0.2009f, 5e-4); // value 0 is -60 dB
    struct Case {
        float db, position;
    };
    const Case cases[] = {{0, 0.690f}, {18.0618f, 1}, {-60, 0.2009f}, {-6.0206f, 0.6095f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        s->setValue((c.db + 60) / 78);
        EXPECT_NEAR(s->getPosition(), c.position, 5e-4);
        const CRect& box = s->getCaliperBox();
        EXPECT_EQ(box.top, 20 + std::trunc((1 - s->getPosition()) * 200));
        EXPECT_EQ(box.left, 20);
        EXPECT_EQ(box.getWidth(), 44);
        EXPECT_EQ(box.getHeight(), 13);
        // The value text hangs under the box.
        const CRect& t = s->getValueText()->getViewSize();
        EXPECT_EQ(t.top, box.top + 16);
        EXPECT_EQ(t.bottom, box.bottom + 23);
    }
    // Gains above 8 sit at the top.
    CaliperSlider* loud = slider(-20, 40, false, 8);
    loud->setValue(1);
    EXPECT_EQ(loud->getPosition(), 1);
    EXPECT_EQ(loud->getCaliperBox().top, 20);
}

TEST_F(Calipers, MirroredBoxLiesToTheRightWithItsArrowPointingLeft) {
    CaliperSlider* plain = slider(-60, 18, false, 7);
    auto* mirrored = slider(-60, 18, true, 8);
    mirrored->setViewSize(CRect(200, 20, 300, 248));
    mirrored->setValue(60.0f / 78);
    plain->setValue(60.0f / 78);
    EXPECT_EQ(mirrored->getCaliperBox().left - 200, plain->getCaliperBox().left - 20 + 22);
    auto bm = render();
    const int y = int(plain->getCaliperBox().top) + 6;
    auto plainArrow = inkColumns(*bm, y - 1, y + 2, arrowBlue);
    std::vector<int> right, left;
    for (int x : plainArrow) (x < 160 ? right : left).push_back(x);
    ASSERT_FALSE(right.empty());
    ASSERT_FALSE(left.empty());
    EXPECT_GE(right.front(), plain->getCaliperBox().right);     // arrow right of the box
    EXPECT_LT(left.back(), mirrored->getCaliperBox().left);     // arrow left of the mirrored box
    EXPECT_GE(left.front(), mirrored->getCaliperBox().left - 23); // its line is 15 long after a 6 px tip
}

TEST_F(Calipers, DragFollowsTheLawInOneBalancedGesture) {
    CaliperSlider* s = slider();
    s->setValue(60.0f / 78); // 0 dB
    const float p0 = s->getPosition();
    const CRect box = s->getCaliperBox();
    const CCoord x = box.left + 10, y = box.top + 5;
    press(x, y);
    move(x, y - 20); // a tenth of the travel up
    EXPECT_NEAR(s->getPosition(), p0 + 0.1f, 2e-3);
    const float g = gainlaw::gainFromPosition(p0 + 0.1f);
    EXPECT_NEAR(s->getValue(), (20 * std::log10(g) + 60) / 78, 2e-3);
    move(x, 1); // past the top of the travel: the range's top
    EXPECT_NEAR(s->getValue(), 1, 1e-6);
    EXPECT_EQ(s->getPosition(), gainlaw::positionFromGain(std::pow(10.0f, 18.0f / 20)));
    release(x, 1);
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(rec.count("beginEdit 7"), 1);
    EXPECT_EQ(rec.count("endEdit 7"), 1);
    EXPECT_GE(rec.count("valueChanged 7"), 2);

    // An empty decibel range maps every drag to 0. It lies over the first
    // caliper: the press is not passed between the two.
    rec.events.clear();
    CaliperSlider* flat = slider(-6, -6, false, 9);
    const CRect fb = flat->getCaliperBox();
    press(fb.left + 5, fb.top + 5);
    move(fb.left + 5, fb.top - 30);
    EXPECT_EQ(flat->getValue(), 0);
    EXPECT_FALSE(std::isnan(flat->getPosition()));
    release(fb.left + 5, fb.top - 30);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Calipers, WheelStepsThroughTheLawAsADeferredGesture) {
    CaliperSlider* s = slider();
    s->setValue(60.0f / 78);
    s->setWheelInc(0.1f);
    const float p0 = s->getPosition();
    EXPECT_TRUE(wheel(100, 200, 1)); // below the box and its text
    EXPECT_NEAR(s->getPosition(), p0 + 0.1f, 2e-3);
    EXPECT_TRUE(wheel(100, 200, -1, kShift));
    EXPECT_NEAR(s->getPosition(), p0 + 0.09f, 2e-3);
    settle();
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(rec.count("valueChanged 7"), 2);
}

TEST_F(Calipers, DoubleClickOpensTheValueTextInsteadOfJumping) {
    CaliperSlider* s = slider();
    s->setValue(0.5f);
    const float before = s->getValue();
    const CRect box = s->getCaliperBox();
    dblclick(box.left + 10, box.top + 5);
    EXPECT_TRUE(s->getValueText()->isEntryGestureOpen());
    EXPECT_EQ(s->getValue(), before);
    key(VKEY_ESCAPE);
    EXPECT_FALSE(s->getValueText()->isEntryGestureOpen());
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Calipers, LabelColourFollowsLearnLinkAndTint) {
    auto* s = slider<TintableCaliperSlider>();
    EXPECT_TRUE(s->isTypeOf("TintableCaliperSlider"));
    EXPECT_TRUE(s->isTypeOf("CaliperSlider"));
    auto labelInk = [&](uint32_t colour) {
        auto bm = render();
        const CRect& b = s->getCaliperBox();
        return !inkColumns(*bm, int(b.top) + 1, int(b.bottom) - 1, [&](uint32_t c) { return near(c, colour, 24); })
                    .empty();
    };
    EXPECT_TRUE(labelInk(CaliperSlider::kLabelColour));
    s->setLinked(true);
    EXPECT_TRUE(labelInk(CaliperSlider::kLinkColour));
    s->setTinted(true);
    EXPECT_TRUE(labelInk(TintableCaliperSlider::kTintColour));
    s->setMIDILearn(true);
    EXPECT_TRUE(labelInk(CaliperSlider::kLearnColour));
    render(2); // scale 2 draws too
}
