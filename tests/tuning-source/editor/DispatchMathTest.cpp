// The dispatch's pure parts: control laws, exact fraction moves of linked
// rows, the nearest-index search, the ranges table and the snap sources.
#include "tuning-source/editor/dispatch/DispatchMath.h"
#include "tuning-source/editor/dispatch/SnapSources.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zirade;

namespace {

// Both results are expected in lowest terms: 4/3 - 5/4 gives 1/12, and 9/8 + 1/12 would come out
// as 116/96 but must be returned as 29/24. Once a term isn't whole, the result is a plain value
// over 1.
TEST(DispatchMath, LinkedRowsMoveByAnExactDifferenceWhenWhole) {
    struct Case {
        double num, den, oldNum, oldDen; // the dragged step, new and old
        double rowNum, rowDen;           // a linked row
        double diffNum, diffDen, movedNum, movedDen;
    };
    // Doubles near 2^64 are thousands apart, so subtracting 1.25 gives 2^64 back. That makes the
    // expected difference and the expected moved row the same number.
    const double big = 18446744073709551616.0; // 2^64: no longer exact
    const Case cases[] = {
        {4, 3, 5, 4, 9, 8, 1, 12, 29, 24},       // the snapped drag
        {3, 2, 3, 2, 5, 4, 0, 1, 5, 4},          // no move
        {9, 10, 2, 1, 21, 20, -11, 10, -1, 20},  // below zero: the scale clamps it
        {7, 4, 3, 2, 6, 5, 1, 4, 29, 20},
        {3, 2, 5, 4, 9, 8, 1, 4, 11, 8},
        {1.3, 1, 5, 4, 9, 8, 1.3 - 1.25, 1, 1.125 + (1.3 - 1.25), 1}, // not whole: values over 1
        {big, 1, 5, 4, 9, 8, big - 1.25, 1, big - 1.25 + 1.125, 1},
    };
    for (const Case& c : cases) {
        const Fraction d = ratioDifference(c.num, c.den, c.oldNum, c.oldDen);
        EXPECT_DOUBLE_EQ(d.num, c.diffNum) << c.num << "/" << c.den;
        EXPECT_DOUBLE_EQ(d.den, c.diffDen) << c.num << "/" << c.den;
        // The difference just computed is fed in, not the expected one, so a wrong ratioDifference
        // also shows up as a wrong moved row.
        const Fraction m = addDifference(c.rowNum, c.rowDen, d);
        EXPECT_DOUBLE_EQ(m.num, c.movedNum) << c.num << "/" << c.den;
        EXPECT_DOUBLE_EQ(m.den, c.movedDen) << c.num << "/" << c.den;
    }
}

TEST(DispatchMath, ControlLawsAndTheirInverses) {
    struct Case {
        double (*law)(double);
        double in, out;
    };
    // The wide law has 1/1 at its centre and 2^20 either way at its ends. The narrow one starts a
    // hundredth of a cent above 1/1, so slider 0 never means exactly 1.
    const Case cases[] = {
        {sliderValueToWideRatio, 0.5, 1.0},      {sliderValueToWideRatio, 0.0, std::ldexp(1.0, -20)},
        {sliderValueToWideRatio, 1.0, 1048576.0}, {ratioToSliderValue, std::pow(2.0, 0.01 / 1200), 0.0},
        {ratioToSliderValue, 2.0, 1.0},           {sliderValueToRatio, 0.0, std::pow(2.0, 0.01 / 1200)},
        {sliderValueToRatio, 1.0, 2.0},           {frequencyToSliderValue, 0.001, 0.0},
        {frequencyToSliderValue, 22000.0, 1.0},
    };
    // The tolerance grows with the expected value: about 1e-6 for 1048576, but still 1e-12 for
    // results up to 1.
    for (const Case& c : cases) EXPECT_NEAR(c.law(c.in), c.out, 1e-12 * std::max(1.0, c.out)) << c.in;
    for (double v : {0.1, 0.37, 0.9}) EXPECT_NEAR(ratioToSliderValue(sliderValueToRatio(v)), v, 1e-12);
}

TEST(DispatchMath, SmallHelpers) {
    const struct {
        int n;
        bool prime;
    } primes[] = {{-4, true}, {0, true}, {1, true}, {2, true}, {4, false}, {9, false}, {13, true}, {25, false}};
    // Values below 2 report true as well, so a caller can't use this check to reject 0, 1 or
    // negative numbers.
    for (const auto& c : primes) EXPECT_EQ(isPrime(c.n), c.prime) << c.n;

    const int sorted[] = {2, 5, 9, 20};
    const struct {
        int a, index;
    } nearest[] = {{5, 1}, {6, 1}, {7, 1}, {8, 2}, {-3, 0}, {100, 3}, {14, 2}, {15, 3}, {2, 0}};
    // A tie goes to the lower index: 7 is 2 away from both 5 and 9 and yields index 1. Values
    // outside the list take the nearest end.
    for (const auto& c : nearest) EXPECT_EQ(findNearestIndex(sorted, 4, c.a), c.index) << c.a;
    // An empty list also yields 0, so callers must check the count before they index with the
    // result.
    EXPECT_EQ(findNearestIndex(sorted, 0, 3), 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so the order of the operands matters; the ordinary number
    // has to win here.
    EXPECT_EQ(maxOfIntAndFloat(3, float(nan)), 3.0);
    EXPECT_EQ(maxOfIntAndFloat(3, 4.5f), 4.5);
    EXPECT_EQ(maxOfFloatAndDouble(2.0f, nan), 2.0);
    // The lowest int has no positive counterpart in int, so the result must be of a wider type.
    EXPECT_EQ(absOfInt(-2147483647 - 1), 2147483648.0);
}

// Neighbouring tags fix the edges, such as 4048 against 4049 and 999999 against 1000000. A page's
// tags needn't be contiguous: 3, 521 and 8000 all belong to ScalePage, while 8004 is already a
// FrequencyCell.
TEST(TagDispatch, RangesAreTriedInOrder) {
    using R = TagDispatch::Range;
    const struct {
        int tag;
        R range;
    } cases[] = {{2001, R::RatioCell},       {4048, R::RatioCell},      {4049, R::None},
                 {8000, R::ScalePage},       {8004, R::FrequencyCell},  {10048, R::FrequencyCell},
                 {11001, R::IntervalCell},   {5001, R::LogCell},        {7048, R::LogCell},
                 {7, R::None},               {8, R::Macro},             {299, R::Macro},
                 {300, R::None},             {80100, R::ExportFormat},  {80200, R::None},
                 {100000, R::GeneratorCell}, {999999, R::GeneratorCell}, {1000000, R::GeneratorMenu},
                 {2000000, R::MenuStepper},  {14001, R::None},          {521, R::ScalePage},
                 {3, R::ScalePage},          {628, R::MacroPage},       {646, R::MacroPage},
                 {647, R::None},             {650, R::None},            {651, R::MacroPage},
                 {715, R::MacroPage},        {716, R::None}};
    for (const auto& c : cases) EXPECT_EQ(TagDispatch::rangeOf(c.tag), c.range) << c.tag;
}

TEST(SnapSources, GridRoundsToUnitsOfThePeriod) {
    LIMConvert cents; // 1200 per 2/1
    LIMConvert octaves;
    // One unit here is a whole 3/1, despite the variable's name. The value 8 is about 1.89 units,
    // rounds to 2 and gives 9/1; 1/8 mirrors that to 1/9.
    octaves.set(1.0, 3.0, 1.0, "tritaves");
    const struct {
        const LIMConvert* units;
        double v, grid, num, den;
    } cases[] = {
        {&cents, std::pow(2.0, 149.0 / 1200), 100.0, std::pow(2.0, 100.0 / 1200), 1.0},
        {&cents, std::pow(2.0, 150.0 / 1200), 100.0, std::pow(2.0, 200.0 / 1200), 1.0}, // halves away from zero
        {&cents, 1.0 / std::pow(2.0, 150.0 / 1200), 100.0, 1.0 / std::pow(2.0, 200.0 / 1200), 1.0},
        {&octaves, 8.0, 1.0, 9.0, 1.0},    // whole powers stay exact
        {&octaves, 1.0 / 8, 1.0, 1.0, 9.0},
    };
    for (const auto& c : cases) {
        const Fraction f = snapToGrid(c.v, c.grid, *c.units);
        EXPECT_NEAR(f.num / f.den, c.num / c.den, 1e-9) << c.v;
        // Powers of 3 must be exact in both terms. The cents targets are irrational, so only their
        // quotient is compared, with a tolerance.
        if (c.units == &octaves) {
            EXPECT_EQ(f.num, c.num);
            EXPECT_EQ(f.den, c.den);
        }
    }
}

// In the first case 1.3 is about 454 cents and the middle of 5/4 (386) and 3/2 (702) is 544, so
// 5/4 wins although the dragged row's 4/3 (498) is closer. The ends differ: 1.9 lies above the
// whole list and takes 7/4, while 1.2 lies below it and gets nothing.
TEST(SnapSources, HarmonicsSkipSelectedRowsAndTheDraggedOne) {
    LIMConvert cents;
    // Rows (steps from 1) with ratios ascending.
    const std::vector<Harmonic> list = {{0, 1, 5, 4}, {1, 2, 4, 3}, {2, 3, 3, 2}, {3, 4, 7, 4}};
    const struct {
        double v;
        int edited;
        std::vector<int> selected;
        bool snaps;
        double num, den;
    } cases[] = {
        {1.3, 2, {}, true, 5, 4},          // below the middle of 5/4..3/2 in cents
        {1.4, 2, {}, true, 3, 2},          // above it
        {1.2, 1, {}, false, 0, 0},         // below every unselected harmonic: no candidate
        {1.45, 2, {3}, true, 4, 3},        // row 3 selected: 3/2 is no candidate; the dragged row's own one is
        {1.9, 1, {}, true, 7, 4},
    };
    for (const auto& c : cases) {
        // Selection goes by the step number, which starts at 1, so row 3 is the list's third
        // entry, 3/2.
        auto selected = [&](int row) {
            return std::find(c.selected.begin(), c.selected.end(), row) != c.selected.end();
        };
        const auto f = snapToHarmonics(list, c.v, c.edited, selected, cents);
        ASSERT_EQ(f.has_value(), c.snaps) << c.v;
        if (f) {
            // Exact equality works because the harmonic's own numerator and denominator are
            // expected back, not a ratio rebuilt from cents.
            EXPECT_EQ(f->num, c.num) << c.v;
            EXPECT_EQ(f->den, c.den) << c.v;
        }
    }
    EXPECT_FALSE(snapToHarmonics({}, 1.3, 1, [](int) { return false; }, cents).has_value());
}

// The unison is a candidate although no step stores it: 1.01 gives 1/1. Values outside the scale
// stop at its ends and aren't folded by the period, so 3.0 gives 2/1 and not 3/2.
TEST(SnapSources, ReferenceScaleGivesItsStoredStep) {
    LIMConvert cents;
    Scale ref(nullptr, LIMConvertProvider{}, nullptr);
    ref.setSize(4); // three steps and the period
    ref.setStepRatio(0, 9, 8, false);
    ref.setStepRatio(1, 5, 4, false);
    ref.setStepRatio(2, 3, 2, false);
    ref.setStepRatio(3, 2, 1, true);
    const struct {
        double v, num, den;
    } cases[] = {{1.1, 9, 8}, {1.2, 5, 4}, {1.45, 3, 2}, {0.5, 1, 1}, {3.0, 2, 1}, {1.01, 1, 1}};
    for (const auto& c : cases) {
        const Fraction f = snapToReference(c.v, ref, cents);
        EXPECT_EQ(f.num, c.num) << c.v;
        EXPECT_EQ(f.den, c.den) << c.v;
    }
}

} // namespace
