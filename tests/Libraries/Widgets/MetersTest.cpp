// The shared gain law, the level meter and the meter readout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Libraries/Widgets/CMeterText.h"
#include "Libraries/Widgets/CVU.h"
#include "Libraries/Widgets/GainLaw.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {
// A 7 x 9 strip of the whole pixel-font character set; glyph g is inked in
// its first 2 + g % 5 columns, so strings have distinct shapes.
std::unique_ptr<CDIB> fontStrip() {
    const int n = int(std::strlen(DIBPixelFont::kCharacters)), cell = 7, h = 9;
    auto strip = std::make_unique<CDIB>(cell * n, h);
    std::memset(strip->getPixels(), 0, size_t(strip->getStride()) * h);
    for (int g = 0; g < n; ++g)
        for (int c = 0; c < 2 + g % 5; ++c)
            for (int y = 1; y < h - 1; ++y) {
                uint8_t* p = strip->getPixels() + y * strip->getStride() + (g * cell + c) * 4;
                p[0] = p[1] = p[2] = 255;
            }
    return strip;
}
bool grey(uint32_t c) { return (c >> 16 & 0xFF) == (c >> 8 & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF); }
// Pixels of a lit bar: coloured, neither grey nor the peak line's blue.
int litPixels(const CBitmap& bm, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const uint32_t c = rgbAt(bm, x, y);
            n += !grey(c) && c != 0x0F3A8B;
        }
    return n;
}
} // namespace

TEST(GainLaw, PositionsAndValuesFollowTheLawBothWays) {
    struct Case {
        float gain, position;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 0}, {-1, 0}, {1, 0.69000f}, {8, 1}, {9, 1}, {1000, 1}, {inf, 1}, {nan, 1}, {0.5f, 0.60951f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_NEAR(gainlaw::positionFromGain(c.gain), c.position, 5e-4);
    }
    // 0 dB sits at 0.690 of the travel, to three places.
    EXPECT_EQ(std::lround(gainlaw::positionFromGain(1) * 1000), 690);
    for (float p : {0.0f, 0.1f, 0.5f, 0.69f, 0.9f, 1.0f})
        EXPECT_NEAR(gainlaw::positionFromGain(gainlaw::gainFromPosition(p)), p, 1e-5);
    EXPECT_EQ(gainlaw::gainFromPosition(-0.5f), 0);
    EXPECT_EQ(gainlaw::gainFromPosition(2), 8);

    struct Range {
        float minDb, maxDb, gain, value;
    };
    const Range ranges[] = {
        {-60, 18, 1, 60.0f / 78},                                      // 0 dB inside the range
        {-60, 18, 8, 1},                                               // +18.06 dB is past the top
        {-60, 18, 0, 0},                                               // silence
        {-60, 18, 1e-6f, 0},                                           // below the bottom
        {-12, -12, 1, 0}, {0, 0, 8, 0}, {0, 0, 0, 0},                  // an empty range: always 0
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.minDb);
        const float v = gainlaw::valueFromGain(r.gain, r.minDb, r.maxDb);
        EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, r.value, 1e-5);
    }
    EXPECT_NEAR(gainlaw::gainFromValue(60.0f / 78, -60, 18), 1, 1e-5);
}

struct Meters : FrameFixture {
    std::unique_ptr<CDIB> strip = fontStrip();
    CVU* meter(bool withFont = true, long linked = 0, bool gr = false) {
        auto* m = new CVU(CRect(10, 10, 70, 230), &rec, withFont ? strip.get() : nullptr, linked, gr);
        add(m);
        return m;
    }
    // Columns inked in the readout row, left of the "dB" label.
    std::vector<int> leftReadout(const CBitmap& bm, const CVU& m) {
        const int y = 10 + CVU::kTopMargin + m.meterHeight() + 12;
        return inkColumns(bm, y, y + 9, [](uint32_t c) { return c == 0x848484; });
    }
};

TEST_F(Meters, SilenceReadsMinusInfinityOverEmptyBars) {
    CVU* m = meter();
    auto bm = render();
    EXPECT_EQ(m->meterHeight(), 220 - 38);
    EXPECT_EQ(m->peak(0), 0);
    const int x0 = 10 + CVU::kScaleColumn + CVU::kGap, x1 = 70 - CVU::kRightMargin;
    EXPECT_EQ(litPixels(*bm, x0, 10 + CVU::kTopMargin, x1, 10 + CVU::kTopMargin + m->meterHeight()), 0);

    // The left readout is exactly "-inf" in the strip, centred on the scale column
    // but kept inside the view.
    DIBPixelFont f(strip.get());
    std::vector<uint8_t> buf(64 * 4 * 9, 0);
    const int w = f.getStringWidth("-inf");
    f.drawString(buf.data(), 64 * 4, 9, 0, 0, "-inf", 0xFFFFFFFF, 1.0f);
    std::vector<int> want;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 9; ++y)
            if (buf[size_t(y * 64 + x) * 4]) {
                want.push_back(10 + std::max(0, CVU::kScaleColumn / 2 - w / 2) + x);
                break;
            }
    std::vector<int> got;
    for (int x : leftReadout(*bm, *m))
        if (x < 40) got.push_back(x); // the right readout sits past x = 50
    EXPECT_EQ(got, want);
}

TEST_F(Meters, FullScaleReachesTheTopAndLouderClamps) {
    CVU* m = meter();
    m->setLevels(8, 8);
    auto at8 = render();
    const int x0 = 10 + CVU::kScaleColumn + CVU::kGap, x1 = 70 - CVU::kRightMargin, top = 10 + CVU::kTopMargin;
    EXPECT_GT(litPixels(*at8, x0, top, x1, top + 2), 0);
    EXPECT_EQ(litPixels(*at8, x0, top - 3, x1, top), 0);
    for (float loud : {20.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
        m->setLevels(loud, loud);
        auto bm = render();
        EXPECT_EQ(std::memcmp(bm->getPixels(), at8->getPixels(), size_t(bm->getStride()) * 300), 0) << loud;
        EXPECT_EQ(m->peak(0), 8);
    }
    // Half the law's travel: the bar ends half way up.
    m->setLevels(gainlaw::gainFromPosition(0.5f), 0);
    auto half = render();
    const int mid = top + m->meterHeight() / 2;
    EXPECT_GT(litPixels(*half, x0, mid + 1, (x0 + x1) / 2, mid + 4), 0);
    EXPECT_EQ(litPixels(*half, x0, top, (x0 + x1) / 2, mid - 3), 0);
    EXPECT_EQ(litPixels(*half, (x0 + x1) / 2, top, x1, top + m->meterHeight()), 0); // right channel silent
}

TEST_F(Meters, WithoutTheFontOnlyTheBarsAreDrawn) {
    CVU* m = meter(false);
    m->setLevels(1, 1);
    auto bm = render();
    EXPECT_FALSE(m->hasFont());
    EXPECT_GT(litPixels(*bm, 10, 10, 70, 230), 0);
    EXPECT_TRUE(leftReadout(*bm, *m).empty());
    // Scale 2 draws too.
    auto bm2 = render(2);
    EXPECT_GT(litPixels(*bm2, 20, 20, 140, 460), 0);
}

TEST_F(Meters, PeakHoldRepeatsEveryTime) {
    CVU* m = meter(true, 3);
    // A right click on a linked meter turns the alternate scale on (hold 1.5 s)
    // and reports the flag under the linked tag.
    EXPECT_EQ(press(30, 50, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    release(30, 50, kRButton);
    EXPECT_TRUE(m->getAlternateScale());
    EXPECT_EQ(m->holdTimeMs(), 1500u);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "valueChanged 3 1");
    EXPECT_EQ(m->getTag(), 0);
    EXPECT_EQ(m->getValue(), 0);

    struct Step {
        uint64_t advance;
        float level, peak;
    };
    const Step steps[] = {
        {0, 1, 1},         // first frame takes the level
        {1000, 0.5f, 1},   // held
        {600, 0.5f, 0.5f}, // 1.6 s: released and held again
        {1000, 0.25f, 0.5f},
        {600, 0.25f, 0.25f}, // the second hold ends too
        {1400, 0.1f, 0.25f},
        {200, 0.1f, 0.1f},
    };
    for (const Step& s : steps) {
        clock.advance(s.advance);
        m->setLevels(s.level, s.level);
        render();
        EXPECT_FLOAT_EQ(m->peak(0), s.peak) << "at +" << s.advance;
    }
    // A left press takes the current levels at once.
    m->setLevels(0.7f, 0.2f);
    press(30, 50);
    release(30, 50);
    EXPECT_FLOAT_EQ(m->peak(0), 0.7f);
    EXPECT_FLOAT_EQ(m->peak(1), 0.2f);
}

TEST_F(Meters, PeaksFollowTheLevelsWithoutHoldAndInModeOne) {
    CVU* m = meter(true, 0, true);
    m->setLevels(2, 1);
    m->setGainReduction(0.5f, 0.25f);
    render();
    // No linked tag: a right click does not toggle the scale.
    press(30, 50, kRButton);
    EXPECT_FALSE(m->getAlternateScale());
    m->setLevels(0.5f, 0.5f);
    clock.advance(1);
    render();
    EXPECT_FLOAT_EQ(m->peak(0), 0.5f);
    m->displayMode = 1;
    m->setLevels(0.3f, 0.4f);
    render();
    EXPECT_FLOAT_EQ(m->peak(1), 0.4f);
    EXPECT_FLOAT_EQ(m->grPeak(1), 0.25f);
}

TEST_F(Meters, SizeChangesApplyAtTheNextDrawAndEmptyViewsDrawNothing) {
    CVU* m = meter();
    m->setLevels(1, 1);
    m->setViewSize(CRect(10, 10, 10, 10));
    CRect r;
    EXPECT_EQ(m->getViewSize(r).getWidth(), 0);
    auto empty = render();
    EXPECT_EQ(litPixels(*empty, 0, 0, 400, 300), 0);
    m->setViewSize(CRect(10, 10, 110, 120));
    render(2);
    EXPECT_EQ(m->meterHeight(), 110 - 38);
    CView* copy = m->newCopy();
    EXPECT_TRUE(copy->isTypeOf("CVU"));
    EXPECT_TRUE(copy->isTypeOf("CControl"));
    copy->forget();
}

TEST_F(Meters, ReadoutHoldsWhilePressedAndDrawsOnOpenGLOnly) {
    auto* t = new CMeterText(CRect(100, 100, 160, 120), &rec, strip.get());
    add(t);
    t->setValue(-12.5f);
    EXPECT_STREQ(t->getText(), "-12.5");
    press(120, 110);
    EXPECT_TRUE(t->isHeld());
    t->setValue(3);
    EXPECT_STREQ(t->getText(), "-12.5");
    release(120, 110);
    t->setValue(3);
    EXPECT_STREQ(t->getText(), "3.0");
    t->setValue(-1e30f);
    EXPECT_EQ(std::strlen(t->getText()), 15u);
    t->setValue(-7.25f);
    auto white = [](uint32_t c) { return c == 0xFFFFFF; };
    EXPECT_TRUE(inkColumns(*render(), 100, 120, white).empty()); // software: nothing
    const bool saved = openGLEnabled;
    openGLEnabled = true;
    auto cols = inkColumns(*render(), 100, 120, white);
    openGLEnabled = saved;
    ASSERT_FALSE(cols.empty());
    DIBPixelFont f(strip.get());
    EXPECT_EQ(cols.front(), 100 + (60 - f.getStringWidth("-7.2")) / 2); // "%.1f" rounds to even
    CView* copy = t->newCopy();
    EXPECT_TRUE(copy->isTypeOf("CMeterText"));
    copy->forget();
}
