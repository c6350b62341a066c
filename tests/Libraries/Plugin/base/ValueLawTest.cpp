// The twelve value laws, both ways, and their step counts.
#include <gtest/gtest.h>

#include <cmath>

#include "Libraries/Framework/ParameterLaws.h"

namespace {

// One check of toValue: under the law and range given, the normalized v must yield plain.
struct ForwardCase {
    int32_t law;
    float lo, hi, v, plain;
};

TEST(ValueLaws, PlainFromNormalized) {
    // Law 1 is geometric, 20 * 1000^0.5 = 632.4555; laws 2, 3 and 11 raise v to the power 2, 3 and
    // 4, as in 16 * 0.5^4 = 1. Law 4 over 0..127 has 128 steps, so 0.5 gives 64 and 1 is held at
    // 127. Laws 5 and 7 give multiples of 6 and 12, both 60 at the middle. Law 9 yields 1 *
    // 1024^0.5 = 32.
    const ForwardCase cases[] = {
        {0, -60.f, 12.f, 0.5f, -24.f},
        {1, 20.f, 20000.f, 0.5f, 632.4555f},
        {2, 0.f, 100.f, 0.5f, 25.f},
        {3, 0.f, 100.f, 0.5f, 12.5f},
        {4, 0.f, 127.f, 1.f, 127.f},
        {4, 0.f, 127.f, 0.5f, 64.f},
        {4, 0.f, 127.f, 0.f, 0.f},
        {5, 0.f, 127.f, 0.5f, 60.f},
        {6, 0.f, 1.f, 0.999f, 0.f},
        {6, 0.f, 1.f, 1.f, 1.f},
        {7, 0.f, 127.f, 0.5f, 60.f},
        {8, -100.f, 100.f, 0.5f, 0.f},
        {8, -100.f, 100.f, 1.f, 100.f},
        {9, 1.f, 1024.f, 0.5f, 32.f},
        {9, 1.f, 1024.f, 1.f, 1024.f},
        {10, 0.f, 10.f, 0.3f, 3.f},
        {11, 0.f, 16.f, 0.5f, 1.f},
        {12, 5.f, 10.f, 0.5f, 5.f},   // unknown law: 0, clamped to the range
        {0, 0.f, 10.f, 1.5f, 10.f},   // v clamped to 0..1
        {0, 0.f, 10.f, -0.5f, 0.f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ParameterLaws::toValue(c.law, c.lo, c.hi, c.v), c.plain, 1e-3f)
            << "law " << c.law << " v " << c.v;
    }
}

// The same check the other way round: plain goes in and v is expected.
struct InverseCase {
    int32_t law;
    float lo, hi, plain, v;
};

TEST(ValueLaws, NormalizedFromPlain) {
    // Stepped laws return the lower edge of a step: with 0..4 there are five steps, so 2 gives 2 /
    // 5 = 0.4, not 2 / 4. In the same way 6 of 0..11 gives 6 / 12 and 12 of 0..23 gives 12 / 24.
    // An unknown law gives 0.
    const InverseCase cases[] = {
        {0, -60.f, 12.f, -24.f, 0.5f},
        {1, 20.f, 20000.f, 632.4555f, 0.5f},
        {2, 0.f, 100.f, 25.f, 0.5f},
        {3, 0.f, 100.f, 12.5f, 0.5f},
        {4, 0.f, 127.f, 64.f, 0.5f},
        {4, 0.f, 4.f, 2.f, 0.4f},
        {5, 0.f, 11.f, 6.f, 0.5f},
        {7, 0.f, 23.f, 12.f, 0.5f},
        {8, -100.f, 100.f, 0.f, 0.5f},
        {8, -100.f, 100.f, -100.f, 0.f},
        {10, 0.f, 10.f, 5.f, 0.5f},
        {11, 0.f, 16.f, 1.f, 0.5f},
        {12, 0.f, 16.f, 1.f, 0.f},
        {0, 0.f, 10.f, 20.f, 1.f}, // plain clamped to the range
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ParameterLaws::toNormalized(c.law, c.lo, c.hi, c.plain), c.v, 1e-5f)
            << "law " << c.law << " plain " << c.plain;
    }
}

TEST(ValueLaws, SteppedLawsGiveEveryValueBack) {
    struct Range {
        int32_t law;
        float lo, hi, step;
    };
    // Each step size walks through values the law can yield, such as 0, 6, ... 126 for law 5. A
    // value in between could not come back unchanged.
    const Range ranges[] = {{4, 0.f, 127.f, 1.f}, {4, -12.f, 12.f, 1.f}, {5, 0.f, 126.f, 6.f},
                            {7, 0.f, 120.f, 12.f}, {10, 0.f, 50.f, 1.f}, {6, 0.f, 1.f, 1.f}};
    for (const auto& r : ranges) {
        // Steps are whole numbers, so p gathers no rounding error and the results can be compared
        // exactly. The risk is at the lower edge of a step: a v rounded down by a hair would fall
        // into the step before.
        for (float p = r.lo; p <= r.hi; p += r.step) {
            const float v = ParameterLaws::toNormalized(r.law, r.lo, r.hi, p);
            EXPECT_EQ(ParameterLaws::toValue(r.law, r.lo, r.hi, v), p) << "law " << r.law << " plain " << p;
        }
    }
}

TEST(ValueLaws, PowerOfTwoLawInvertsTruly) {
    for (float lo : {1.f, 3.f, 20.f}) {
        const float hi = lo * 1024.f;
        // Doubling is exact in floats, so p visits lo, 2 * lo, ... 1024 * lo, eleven values per
        // range. They lie a tenth of the scale apart, and since 0.1 has no exact float, toValue
        // must still hit the whole number instead of the one below.
        for (float p = lo; p <= hi; p *= 2.f) {
            const float v = ParameterLaws::toNormalized(9, lo, hi, p);
            EXPECT_EQ(ParameterLaws::toValue(9, lo, hi, v), std::floor(p)) << "lo " << lo << " plain " << p;
        }
    }
}

TEST(ValueLaws, ContinuousLawsRoundTrip) {
    struct Range {
        int32_t law;
        float lo, hi;
    };
    const Range ranges[] = {{0, -60.f, 12.f}, {1, 20.f, 20000.f}, {2, 0.f, 100.f},
                            {3, 0.f, 100.f},  {8, -100.f, 100.f}, {11, 0.f, 16.f}};
    for (const auto& r : ranges)
        for (float v = 0.f; v <= 1.f; v += 0.0625f)
            EXPECT_NEAR(ParameterLaws::toNormalized(r.law, r.lo, r.hi, ParameterLaws::toValue(r.law, r.lo, r.hi, v)),
                        v, 1e-4f)
                << "law " << r.law << " v " << v;
}

TEST(ValueLaws, DegenerateRangesGiveNumbers) {
    for (int32_t law = 0; law < 12; ++law) {
        // These ranges break the formulas: a lower end of 0 or below has no usable ratio hi / lo
        // for a geometric law, and 5..5 has zero width, where a plain division would be 0 / 0. The
        // check rules out NaN and says nothing about which number comes back.
        for (auto [lo, hi] : {std::pair{0.f, 100.f}, std::pair{-10.f, 10.f}, std::pair{5.f, 5.f}}) {
            for (float x : {0.f, 0.5f, 1.f}) {
                EXPECT_FALSE(std::isnan(ParameterLaws::toValue(law, lo, hi, x))) << law << " " << lo << " " << hi;
                EXPECT_FALSE(std::isnan(ParameterLaws::toNormalized(law, lo, hi, lo + x * (hi - lo))))
                    << law << " " << lo << " " << hi;
            }
        }
    }
}

TEST(ValueLaws, StepCountsAndSizes) {
    struct Case {
        int32_t law;
        float lo, hi;
        int32_t count, size;
    };
    // Law 5 over 0..127 yields 0, 6, ... 126, so 22 values, and law 7 yields 0, 12, ... 120, so
    // 11. The on/off law counts 1 although it has two values, unlike law 4, where 0..4 counts 5.
    // Continuous laws report 0 steps but still a size of 1.
    const Case cases[] = {{6, 0.f, 1.f, 1, 1},   {4, 0.f, 4.f, 5, 1},   {9, 1.f, 16.f, 16, 1},
                          {10, 0.f, 9.f, 10, 1}, {5, 0.f, 127.f, 22, 6}, {7, 0.f, 127.f, 11, 12},
                          {0, 0.f, 10.f, 0, 1},  {8, 0.f, 10.f, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParameterLaws::stepCount(c.law, c.lo, c.hi), c.count) << c.law;
        EXPECT_EQ(ParameterLaws::stepSize(c.law), c.size) << c.law;
    }
}

} // namespace
