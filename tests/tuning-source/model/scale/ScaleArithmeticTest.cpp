/*
 * Checks the ratio arithmetic of a Scale: folding into the period, harmonics of a step, changes
 * against the saved state, and stretching. Each test builds its own scale with makeScale, changes
 * steps or period through the setters, and compares the results with worked fractions or a
 * separate calculation. Step indices start after the implicit 1/1, so index 11 is the period of
 * the default twelve-step scale.
 */
#include "tests/tuning-source/model/scale/ScaleTestSupport.h"

#include <string>
#include <vector>

using namespace zirade;

namespace {

struct FoldCase {
    Ratio period;
    Ratio in;
    double num, den;
};

// Powers of the period end differently by direction: from above they stop at the period itself, so
// 4/1 and 8/1 give 2/1, while from below 1/1048576 rises to 1/1. A period of 1/1 leaves the ratio
// alone, and a period of 1/2 folds 3/1 down to 3/4.
TEST(ScaleArithmetic, ReduceToPeriod) {
    const std::vector<FoldCase> cases = {
        {{2, 1}, {3, 1}, 3, 2},     {{2, 1}, {4, 1}, 2, 1},   {{2, 1}, {3, 4}, 3, 2},
        {{2, 1}, {2, 1}, 2, 1},     {{2, 1}, {1, 1}, 1, 1},   {{2, 1}, {9, 4}, 9, 8},
        {{2, 1}, {8, 1}, 2, 1},     {{2, 1}, {1, 3}, 4, 3},   {{2, 1}, {2.5, 1}, 1.25, 1},
        {{1, 2}, {3, 1}, 3, 4},     {{1, 1}, {7, 3}, 7, 3},   {{3, 1}, {10, 1}, 10, 9},
        {{2, 1}, {1, 1048576}, 1, 1},
    };
    for (const auto& c : cases) {
        auto s = makeScale();
        s->setPeriodRatio(c.period.num, c.period.den, true);
        Ratio r = c.in;
        s->reduceToPeriod(r);
        EXPECT_DOUBLE_EQ(r.num, c.num) << c.in.num << "/" << c.in.den << " in " << c.period.num << "/" << c.period.den;
        EXPECT_DOUBLE_EQ(r.den, c.den) << c.in.num << "/" << c.in.den;
    }
}

// Dividing 1000 by this period step by step would take about 69 million rounds. The test therefore
// asks only that the call ends with a value in range.
TEST(ScaleArithmetic, ReduceToPeriodEndsForTinyPeriods) {
    auto s = makeScale();
    s->setPeriodRatio(1.0000001, 1, true);
    Ratio r(1000, 1);
    s->reduceToPeriod(r);
    EXPECT_GE(r.value(), 1.0);
    EXPECT_LE(r.value(), 1.0000001 + 1e-6);
    Ratio low(1, 1000);
    s->reduceToPeriod(low);
    EXPECT_GE(low.value(), 1.0);
}

// Narrow whole-number periods need many folds (1/8 into 81/80 takes 168),
// from below and from above: the result lies in [1, period) and is the input
// times a whole power of the period, found here by plain repeated steps.
TEST(ScaleArithmetic, ReduceToPeriodFoldsIntoNarrowPeriods) {
    const struct {
        Ratio period, in;
    } cases[] = {
        {{81, 80}, {1, 8}},   {{81, 80}, {1, 243}}, {{64, 63}, {1, 243}}, {{9, 8}, {1, 8}},
        {{81, 80}, {9, 1}},   {{64, 63}, {243, 1}}, {{81, 80}, {2, 3}},   {{3, 1}, {1, 8}},
    };
    for (const auto& c : cases) {
        auto s = makeScale();
        s->setPeriodRatio(c.period.num, c.period.den, true);
        Ratio r = c.in;
        s->reduceToPeriod(r);
        const long double q = (long double)c.period.num / c.period.den;
        // The loops end because every period in the table is above 1; a period of 1 or less would
        // never bring the value into range.
        long double want = (long double)c.in.num / c.in.den;
        while (want < 1) want *= q;
        while (want >= q) want /= q;
        const std::string what = std::to_string(int(c.in.num)) + "/" + std::to_string(int(c.in.den)) + " in " +
                                 std::to_string(int(c.period.num)) + "/" + std::to_string(int(c.period.den));
        EXPECT_NEAR(r.value(), double(want), 1e-9 * double(want)) << what;
        EXPECT_GE(r.value(), 1.0) << what;
        EXPECT_LT(r.value(), c.period.value()) << what;
    }
    // The value a typed "S8" takes with a period of 81/80.
    auto s = makeScale();
    s->setPeriodRatio(81, 80, true);
    Ratio eighth(1, 8);
    s->reduceToPeriod(eighth);
    EXPECT_NEAR(eighth.value(), 1.0075703, 5e-8);
}

TEST(ScaleArithmetic, HarmonicsAndSubharmonics) {
    auto s = makeScale();
    s->setStepRatio(3, 5, 4, true);
    // Rows here count the 1/1 as row 0, so row 4 is the step set as index 3. The second argument
    // is one less than the multiplier: 5/4 * 3 = 15/4 folds to 15/8, and 5/4 / 3 = 5/12 folds to
    // 5/3. A row past the end is treated as 1/1.
    Ratio h = s->stepHarmonic(4, 2);
    EXPECT_EQ(h.num, 15);
    EXPECT_EQ(h.den, 8);
    Ratio sub = s->stepSubharmonic(4, 2);
    EXPECT_EQ(sub.num, 5);
    EXPECT_EQ(sub.den, 3);
    Ratio unison = s->stepHarmonic(0, 2);
    EXPECT_EQ(unison.num, 3);
    EXPECT_EQ(unison.den, 2);
    Ratio beyond = s->stepHarmonic(5000, 1);
    EXPECT_EQ(beyond.num, 2);
    Ratio period = s->stepHarmonic(12, 2);  // 6/1 folds to 3/2
    EXPECT_EQ(period.num, 3);
}

TEST(ScaleArithmetic, StepChangeFromSaved) {
    auto s = makeScale();
    s->setStepRatio(3, 5, 4, true);
    s->commitAsSaved(false);
    double n = 0, d = 0;
    s->stepChangeFromSaved(3, n, d);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 1);
    s->setStepRatio(3, 81, 64, true);
    // The change is the new ratio over the saved one: 81/64 divided by 5/4 is 81/80.
    s->stepChangeFromSaved(3, n, d);
    EXPECT_EQ(n, 81);
    EXPECT_EQ(d, 80);
    s->setPeriodRatio(3, 1, true);
    s->stepChangeFromSaved(11, n, d);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 2);
    // An index out of range leaves both outputs untouched, which the -7 makes visible.
    n = d = -7;
    s->stepChangeFromSaved(2048, n, d);
    EXPECT_EQ(n, -7);
}

TEST(ScaleArithmetic, PeriodNormalizedAndStretching) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setPeriodNormalized(0.5, false, true);
    EXPECT_EQ(s->periodValue(), 1.0);
    s->setPeriodNormalized(0.525, false, true);
    EXPECT_DOUBLE_EQ(s->periodValue(), 2.0);
    // 12 equal steps of the octave stretched to the tritave
    const double x = (std::log2(3.0) / 20 + 1) / 2;
    s->setPeriodNormalized(x, true, true);
    EXPECT_NEAR(s->periodValue(), 3.0, 1e-12);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(s->stepValue(i), std::pow(3.0, (i + 1) / 12.0), 1e-12) << i;
    expectConsistent(*s, "stretched");
    // from a 1/1 period nothing can be stretched
    s->setPeriodRatio(1, 1, true);
    const double before = s->stepValue(4);
    s->setPeriodNormalized(0.525, true, true);
    EXPECT_EQ(s->stepValue(4), before);
    EXPECT_DOUBLE_EQ(s->periodValue(), 2.0);
}

TEST(ScaleArithmetic, RowCountAndFileName) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    EXPECT_EQ(s->rowCount(), 13);
    s->setSortOrder(kSortKeyboard, false);
    EXPECT_EQ(s->rowCount(), 13);
    s->setMappingEntry(4, -1, true);
    EXPECT_EQ(s->rowCount(), 13);  // 11 + 1 + 1
    // Both kinds of slash become underscores, which turns "../x" into the plain name ".._x". A
    // name that is empty or just ".." cannot name a file and becomes "Untitled".
    const struct {
        const char* name;
        const char* file;
    } names[] = {{"a\\b/c", "a_b_c"}, {"../x", ".._x"}, {"..", "Untitled"}, {"", "Untitled"}, {"A\\B", "A_B"}};
    for (const auto& n : names) {
        s->setName(n.name);
        EXPECT_EQ(s->getFileSafeName(), n.file) << n.name;
    }
}

} // namespace
