/*
 * Checks the Ratio type and its helper functions. The parts are doubles, so a ratio may hold whole
 * numbers or a decimal over 1; set reduces and clamps its input, while the constructor stores it
 * untouched. Other cases cover the tolerant comparison, the mapping to a 0..1 control value, and
 * the integer arithmetic behind reducing and prime limits.
 */
#include "tuning-source/model/Ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zirade;

namespace {

struct SetCase {
    double n, d;
    double num, den;
};

TEST(RatioSet, ClampsReducesAndFallsBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<SetCase> cases = {
        {6, 4, 3, 2},
        {1.5, 1, 1.5, 1},
        {3, 1.5, 2, 1},
        {2000000, 1, 1048576, 1},
        {1048576, 1, 1048576, 1},
        {0, 1, 1, 1048576},
        {-1, 1, 1, 1048576},
        {1, 2000000, 1, 1048576},
        {-6, -4, 3, 2},
        {nan, 1, 1, 1},
        {1, nan, 1, 1},
        {inf, 1, 1, 1},
        {inf, inf, 1, 1},
        {0, 0, 1, 1},
        {1, 0, 1048576, 1},
        // whole parts from 2^63 up to 2^64 reduce exactly
        {std::ldexp(1.0, 63) * 1.5, std::ldexp(1.0, 63), 3, 2},
        // exactly 2^64 takes the oversized branch
        {std::ldexp(1.0, 64), std::ldexp(1.0, 63), 2, 1},
        {std::ldexp(1.0, 65), std::ldexp(1.0, 64) * 1.5, std::ldexp(1.0, 65) / (std::ldexp(1.0, 64) * 1.5), 1},
    };
    for (const auto& c : cases) {
        Ratio r;
        r.set(c.n, c.d);
        EXPECT_EQ(r.num, c.num) << c.n << "/" << c.d;
        EXPECT_EQ(r.den, c.den) << c.n << "/" << c.d;
    }
}

TEST(RatioSet, ConstructorKeepsPartsUnchanged) {
    Ratio r(6, 4);
    EXPECT_EQ(r.num, 6);
    EXPECT_EQ(r.den, 4);
    EXPECT_EQ(ratioFromDouble(1.25).num, 1.25);
}

TEST(Ratio, UnsetMarker) {
    Ratio r(3, 2);
    r.clear();
    EXPECT_FALSE(r.isSet());
    // The marker is recognised by the quotient -1, not by particular parts, so -2/2 counts as
    // unset too.
    EXPECT_FALSE(Ratio(-2, 2).isSet());
    EXPECT_TRUE(Ratio(1, 1).isSet());
    EXPECT_TRUE(Ratio(0, 0).isSet());  // NaN value counts as set
    EXPECT_EQ(r.toNormalized(), 0.5);
}

// Values are compared, not parts, with a tolerance of about one millionth: a difference of
// 0.0000009 is equal and 0.0000011 is not.
TEST(Ratio, Equality) {
    EXPECT_TRUE(Ratio(3, 2) == Ratio(6, 4));
    EXPECT_TRUE(Ratio(3, 2) == Ratio(1.5, 1));
    EXPECT_FALSE(Ratio(1, 1) == Ratio(1.0000011, 1));
    EXPECT_TRUE(Ratio(1, 1) == Ratio(1.0000009, 1));
    EXPECT_TRUE(Ratio(1, 1) != Ratio(1.00001, 1));
}

// The mapping is (log2(value) / 20 + 1) / 2, so 1/1 sits in the middle and 2/1 gives (0.05 + 1) /
// 2 = 0.525.
TEST(Ratio, NormalizedMapping) {
    EXPECT_EQ(Ratio(1, 1).toNormalized(), 0.5);
    EXPECT_DOUBLE_EQ(Ratio(2, 1).toNormalized(), 0.525);
    EXPECT_DOUBLE_EQ(Ratio(1048576, 1).toNormalized(), 1.0);
    EXPECT_DOUBLE_EQ(Ratio(1, 1048576).toNormalized(), 0.0);
    EXPECT_EQ(ratioValueFromNormalized(0.5), 1.0);
    EXPECT_DOUBLE_EQ(ratioValueFromNormalized(0.525), 2.0);
    for (double v : {0.1, 0.37, 0.5, 0.8})
        EXPECT_NEAR(normalizedFromRatioValue(ratioValueFromNormalized(v)), v, 1e-12);
}

TEST(Ratio, ReduceRatioWithoutClamping) {
    double n = 4000000, d = 2;
    reduceRatio(n, d);
    EXPECT_EQ(n, 2000000);
    EXPECT_EQ(d, 1);
    n = 2.5;
    d = 2;
    reduceRatio(n, d);
    EXPECT_EQ(n, 1.25);
    EXPECT_EQ(d, 1);
    n = 7;
    d = 5;
    reduceRatio(n, d);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(d, 5);
}

TEST(RatioArithmetic, GcdLcmAndPrimeFactors) {
    EXPECT_EQ(greatestCommonDivisor(12, 18), 6u);
    EXPECT_EQ(greatestCommonDivisor(0, 9), 9u);
    EXPECT_EQ(greatestCommonDivisor(9, 0), 9u);
    EXPECT_EQ(greatestCommonDivisor(1ull << 63, 3ull << 61), 1ull << 61);
    EXPECT_EQ(leastCommonMultiple(4, 6), 12.0);

    const std::vector<std::pair<uint64_t, uint64_t>> factors = {
        {0, 0}, {1, 1}, {2, 2}, {8, 2}, {9, 3}, {15, 5}, {49, 7}, {97, 97}, {3 * 3 * 101, 101},
        {1000003ull * 2, 1000003ull}};
    for (auto [n, p] : factors)
        EXPECT_EQ(largestPrimeFactor(n), p) << n;
}

TEST(RatioArithmetic, PrimeLimit) {
    EXPECT_EQ(Ratio(5, 4).primeLimit(), 5);
    EXPECT_EQ(Ratio(9, 8).primeLimit(), 3);
    EXPECT_EQ(Ratio(1, 1).primeLimit(), 1);
    // Parts that are not whole, or that reach 2^63, have no prime limit and report -1.
    EXPECT_EQ(Ratio(1.5, 1).primeLimit(), -1);
    EXPECT_EQ(Ratio(std::ldexp(1.0, 63), 1).primeLimit(), -1);
    EXPECT_EQ(Ratio(2147483647.0, 3).primeLimit(), 2147483647);
    // A prime above the int range reports the largest int.
    EXPECT_EQ(Ratio(9007199254740881.0, 1).primeLimit(), 2147483647);
}

TEST(RatioArithmetic, UniqueRatios) {
    // The first of equal neighbours is kept: 2/2 goes as a repeat of 1/1, and 1.5000001 falls
    // within the tolerance of 3/2. The returned end marks the three kept entries.
    std::vector<Ratio> v = {{1, 1}, {2, 2}, {3, 2}, {1.5000001, 1}, {2, 1}};
    auto end = uniqueRatios(v.data(), v.data() + v.size());
    ASSERT_EQ(end - v.data(), 3);
    EXPECT_EQ(v[0].num, 1);
    EXPECT_EQ(v[1].num, 3);
    EXPECT_EQ(v[2].num, 2);
    EXPECT_EQ(v[2].den, 1);
}

TEST(RatioArithmetic, MultipleTest) {
    RatioMultipleTest t{2, 1, 2.0, 0.01};
    EXPECT_TRUE(t(Ratio(2, 1)));
    EXPECT_TRUE(t(Ratio(4, 1)));
    EXPECT_TRUE(t(Ratio(8.005, 1)));
    EXPECT_FALSE(t(Ratio(3, 1)));
    EXPECT_FALSE(t(Ratio(1, 1)));
}

} // namespace
