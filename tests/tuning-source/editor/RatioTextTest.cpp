// Typed ratio texts against a scale whose period is 2/1.
#include "tuning-source/editor/RatioText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zirade;

namespace {

ScaleRef octaveScale() {
    auto s = std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr);
    return ScaleRef(s);
}

struct Case {
    const char* text;
    double num;
    double den;
};

} // namespace

TEST(RatioText, TypedTextsGiveTheirRatios) {
    const ScaleRef scale = octaveScale();
    ASSERT_EQ(scale->periodValue(), 2.0);
    const Case cases[] = {
        {"3/2^2", 9, 8},          // 9/4 folded into the period
        {"H5", 5, 4},             {"h3", 3, 2},
        {"S3", 4, 3},             {"H-3", 4, 3}, // a negative harmonic is a subharmonic
        {"2:3", 3, 2},            {"3/2", 3, 2},
        {"0", std::pow(2.0, -20), 1},
        {"3/2^-1", 4, 3},         // 2/3 folded
        {"3/2^0", 3, 2},          // exponent 0 is ignored
        {"3/2^", 3, 2},           // nothing after the caret
        {"7/0", 7, 1},            // a zero denominator counts as 1
        {"1.5", 1.5, 1},          {"1,25", 1.25, 1},
        {"5000000", 1048576, 1},  {"1/5000000", std::pow(2.0, -20), 1},
        {"-3/2", std::pow(2.0, -20), 1},
    };
    for (const Case& c : cases) {
        double num = -7, den = -7;
        EXPECT_TRUE(parseRatioText(c.text, num, den, scale)) << c.text;
        EXPECT_DOUBLE_EQ(num, c.num) << c.text;
        EXPECT_DOUBLE_EQ(den, c.den) << c.text;
    }
}

TEST(RatioText, HarmonicLetterOutOfRangeLeavesTheOutputs) {
    const ScaleRef scale = octaveScale();
    for (const char* text : {"H0", "S0", "H", "H2000000", "S-2000000", "h1048577"}) {
        double num = 11, den = 13;
        EXPECT_FALSE(parseRatioText(text, num, den, scale)) << text;
        EXPECT_EQ(num, 11) << text;
        EXPECT_EQ(den, 13) << text;
    }
    double num = 11, den = 13;
    EXPECT_TRUE(parseRatioText("H1048576", num, den, ScaleRef()));
    EXPECT_EQ(num / den, 1048576.0);
}

// Powers past a double's range: the power is taken on the quotient's
// logarithm and clamped like any typed ratio, never NaN nor a silent 1/1.
TEST(RatioText, HugePowersClampInsteadOfOverflowing) {
    const Case unfolded[] = {
        {"7^900", 1048576, 1},
        {"3/5^1000", 1, 1048576},
        {"7^-900", 1, 1048576},
        {"1/3^700", 1, 1048576},
        {"3/2^1000", 1048576, 1},
    };
    for (const Case& c : unfolded) {
        double num = 0, den = 0;
        EXPECT_TRUE(parseRatioText(c.text, num, den, ScaleRef())) << c.text;
        EXPECT_DOUBLE_EQ(num, c.num) << c.text;
        EXPECT_DOUBLE_EQ(den, c.den) << c.text;
    }
    const ScaleRef scale = octaveScale();
    for (const Case& c : unfolded) {
        double num = 0, den = 0;
        EXPECT_TRUE(parseRatioText(c.text, num, den, scale)) << c.text;
        ASSERT_TRUE(std::isfinite(num) && std::isfinite(den)) << c.text;
        EXPECT_GE(num / den, 1.0) << c.text;
        EXPECT_LE(num / den, 2.0) << c.text;
    }
}
