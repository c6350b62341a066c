/*
 * Checks how a macro takes in settings by tag, in three forms: plain numbers, values scaled to
 * 0..1 and intervals. Plain numbers are limited and, for whole-number settings, truncated before
 * they are stored. The scaled forms must return to the same number after a round trip, and
 * intervals are reduced and held within limits. An unknown tag gives 0 or a null pointer.
 */
#include "tuning-source/macros/Macro.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zirade;

namespace {

struct ParamCase {
    int tag;
    double value;
    double stored;
};

// Truncation goes towards zero, so -4.5 is stored as -4, while the limits turn 0.1 into 1 where
// the lowest value is 1. The Tenney height keeps its fraction: 12.25 stays 12.25.
TEST(MacroSettings, SetParameterClampsThenTruncates) {
    const std::vector<ParamCase> cases = {
        {kMacroSnapPrimeLimit, 1, 2},        {kMacroSnapPrimeLimit, 5000, 1230},
        {kMacroSnapPrimeLimit, 7.9, 7},      {kMacroPAdjPriority, 2.7, 2},
        {kMacroPAdjPriority, -0.5, 0},       {kMacroPAdjPriority, 9, 4},
        {kMacroPAdjPriorityNum, 27.9, 27},   {kMacroPAdjPickup, 5, 3},
        {kMacroPAdjMode, 0.1, 1},            {kMacroScaleMorphType, 3, 2},
        {kMacroScaleMorphMode, -2, 0},       {kMacroScaleMorphFixedScale, -1, 1},
        {kMacroScaleMorphScale, -4.5, -4},   {kMacroRandomMode, 3.5, 3},
        {kMacroSnapTenneyHeight, 150, 100},  {kMacroSnapTenneyHeight, 12.25, 12.25},
        {kMacroSnapCompoundLimit, 11, 10},   {kMacroTransposeType, 7, 4},
        {kMacroTransposeAdaptive, 1, 1},     {kMacroTransposeAllowDrift, 0, 0},
        {kMacroTransposeDriftScale, -9, -9},
    };
    for (const auto& c : cases) {
        // A Bend accepts the settings of other kinds too; the tag alone picks the field.
        Macro m(kMacroKindBend);
        m.setParameter(c.tag, c.value);
        EXPECT_EQ(m.getParameter(c.tag), c.stored) << c.tag << " " << c.value;
    }
    Macro m(kMacroKindBend);
    m.setParameter(12345, 3);
    EXPECT_EQ(m.getParameter(12345), 0);
}

TEST(MacroSettings, NormalisedSnapSettings) {
    EXPECT_EQ(snapParamFromNormalised(kMacroSnapCompoundLimit, 1.0), 10);
    // The scale has 11 parts for values up to 10, so 1.0 works out as 11 and is limited to 10. The
    // prime limit does the same: 2 + 1229 = 1231 becomes 1230.
    EXPECT_FLOAT_EQ(snapParamToNormalised(kMacroSnapCompoundLimit, 10), 10.0f / 11);
    EXPECT_EQ(snapParamFromNormalised(kMacroSnapPrimeTableMinExp, 0.5), 0);
    EXPECT_EQ(snapParamFromNormalised(kMacroSnapPrimeLimit, 0.0), 2);
    EXPECT_EQ(snapParamFromNormalised(kMacroSnapPrimeLimit, 1.0), 1230);
    EXPECT_EQ(snapParamFromNormalised(kMacroSnapPrimeLimit, 7.0), 1230);
    EXPECT_FLOAT_EQ(snapParamToNormalised(kMacroSnapPrimeLimit, 1230), 1228.0f / 1229);
    // Covers every prime limit, as a rounding error just below a whole number would lose one on
    // truncation.
    for (int v = 2; v <= 1230; ++v)
        ASSERT_EQ(snapParamFromNormalised(kMacroSnapPrimeLimit, snapParamToNormalised(kMacroSnapPrimeLimit, v)), v);
    EXPECT_DOUBLE_EQ(snapParamFromNormalised(kMacroSnapTenneyHeight, 0.123), 12.3);
    EXPECT_EQ(snapParamToNormalised(999, 5), 0);
    EXPECT_EQ(snapParamFromNormalised(999, 0.5), 0);
    for (int v = -2048; v <= 2048; v += 97)
        EXPECT_EQ(snapParamFromNormalised(kSetupPrimeTableMaxExp, snapParamToNormalised(kSetupPrimeTableMaxExp, v)), v);
    Macro m(kMacroKindSnapToRatio);
    m.setParameter(kMacroSnapCompoundLimit, 10);
    EXPECT_FLOAT_EQ(m.normalisedParameter(kMacroSnapCompoundLimit), 10.0f / 11);
}

TEST(MacroSettings, IntervalSettings) {
    EXPECT_DOUBLE_EQ(macroIntervalToNormalised(Ratio(2, 1)), 1.0);
    EXPECT_NEAR(macroIntervalToNormalised(Ratio(1.000005776243187, 1)), 0.0, 1e-9);
    Ratio unset;
    unset.clear();
    EXPECT_NEAR(macroIntervalToNormalised(unset), 0.000408, 1e-6);

    struct Case { double n, d, num, den; };
    // 6/2 is above an octave and becomes 2/1, 8/6 is reduced to 4/3, and 1/1 is raised to the
    // smallest interval. A numerator that is not whole, such as 1.2, is kept.
    for (const Case c : {Case{6, 2, 2, 1}, {8, 6, 4, 3}, {1, 1, 1.000005776243187, 1}, {3, 2, 3, 2}, {1.2, 1, 1.2, 1}}) {
        Ratio r;
        clampMacroInterval(r, c.n, c.d);
        EXPECT_EQ(r.num, c.num) << c.n << "/" << c.d;
        EXPECT_EQ(r.den, c.den) << c.n << "/" << c.d;
    }

    Macro m(kMacroKindSnapToRatio);
    // This tag counts as an interval just when the flag says so, yet setIntervalForTag accepts it
    // without one.
    EXPECT_FALSE(isMacroIntervalTag(kMacroSnapError, false));
    EXPECT_TRUE(isMacroIntervalTag(kMacroSnapError, true));
    ASSERT_NE(m.setIntervalForTag(kMacroSnapError, Ratio(3, 2)), nullptr);
    EXPECT_EQ(m.convertError.num, 3);
    const int tags[] = {kMacroRefFreqRange, kMacroRefFreqStep, kMacroPAdjRange, kMacroScaleMorphShift,
                        kMacroRandomRange, kMacroExpandRange, kMacroCollapseRange};
    for (int tag : tags) {
        EXPECT_TRUE(isMacroIntervalTag(tag, false));
        ASSERT_NE(m.setIntervalForTag(tag, Ratio(5, 4)), nullptr);
        EXPECT_EQ(m.intervalForTag(tag)->num, 5);
    }
    EXPECT_EQ(m.refFreqRange.num, 5);
    EXPECT_EQ(m.randomAmount.den, 4);
    EXPECT_EQ(m.setIntervalForTag(kMacroSnapPrimeLimit, Ratio(5, 4)), nullptr);
    // The Tenney height belongs to this group although setParameter keeps its fraction.
    EXPECT_TRUE(isSnapIntegerTag(kMacroSnapTenneyHeight));
    EXPECT_FALSE(isSnapIntegerTag(kMacroSnapError));
}

} // namespace
