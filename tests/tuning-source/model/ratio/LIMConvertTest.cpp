/*
 * Checks conversion between frequency ratios and a logarithmic unit. A converter starts out in
 * cents; set replaces the unit by one given as a number of units per ratio, and the later
 * conversions follow it.
 */
#include "tuning-source/model/LIMConvert.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirade;

namespace {

TEST(LIMConvert, CentsByDefault) {
    LIMConvert c;
    EXPECT_EQ(c.ratioToUnits(2.0), 1200.0);
    EXPECT_EQ(c.unitsToRatio(1200.0), 2.0);
    EXPECT_NEAR(c.ratioToUnits(1.5), 701.955000865, 1e-8);
    EXPECT_EQ(c.ratioToUnits(1.0), 0.0);
    EXPECT_EQ(c.unitsToRatio(0.0), 1.0);
    EXPECT_EQ(c.unitNameUpper, "CENTS");
    EXPECT_EQ(c.unitNameCapitalised, "Cents");
}

TEST(LIMConvert, CommasAndNames) {
    LIMConvert c;
    ASSERT_TRUE(c.set(1, 81, 80, "commas"));
    EXPECT_EQ(c.unitNameUpper, "COMMAS");
    EXPECT_EQ(c.unitNameCapitalised, "Commas");
    EXPECT_NEAR(c.ratioToUnits(81.0 / 80.0), 1.0, 1e-12);
    EXPECT_NEAR(c.ratioToUnits(2.0), 55.79, 0.01);
    ASSERT_TRUE(c.set(1200, 2, 1, nullptr));
    EXPECT_EQ(c.unitName, "");
    EXPECT_EQ(c.unitNameUpper, "");
    EXPECT_EQ(c.unitNameCapitalised, "");
}

// One converter serves all the cases, so a refused measure must leave the cents in force for the
// next one.
TEST(LIMConvert, RefusesMeasuresWithoutSize) {
    LIMConvert c;
    for (auto [u, n, d] : {std::tuple{1.0, 1.0, 1.0}, {1.0, 80.0, 81.0}, {0.0, 81.0, 80.0}, {1.0, 1.0, 0.0},
                           {std::nan(""), 81.0, 80.0}}) {
        EXPECT_FALSE(c.set(u, n, d, "commas")) << u << " " << n << "/" << d;
        EXPECT_EQ(c.ratioToUnits(2.0), 1200.0);
    }
}

TEST(LIMConvert, RatioFromUnits) {
    LIMConvert c;
    Ratio r = c.ratioFromUnits(700);
    EXPECT_EQ(r.den, 1);
    EXPECT_NEAR(r.num, std::pow(2.0, 700.0 / 1200.0), 1e-15);
    ASSERT_TRUE(c.set(1, 81, 80, "commas"));
    // Whole unit counts keep exact whole parts, here 81 * 81 over 80 * 80. Half a comma has no
    // such fraction and comes back as a decimal over 1.
    r = c.ratioFromUnits(2);
    EXPECT_EQ(r.num, 6561);
    EXPECT_EQ(r.den, 6400);
    r = c.ratioFromUnits(0.5);
    EXPECT_EQ(r.den, 1);
    EXPECT_NEAR(r.num, std::sqrt(81.0 / 80.0), 1e-15);
    r = unitsToRatioRecord(c, -1);
    EXPECT_DOUBLE_EQ(r.value(), 80.0 / 81.0);
    // Beyond 2^20 the ratio is clamped.
    r = c.ratioFromUnits(100000);
    EXPECT_EQ(r.num, 1048576);
}

} // namespace
