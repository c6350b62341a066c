// Typed step values read against a scale of 12 steps with the period 2/1:
// prefixes, harmonics, ratios, powers, plain numbers, units and offsets, with
// the host's locale set to one whose decimal point is a comma as well.
#include "tuning-source/editor/dispatch/TypedCells.h"

#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

using namespace zirade;
using namespace zirade::typed;

namespace {

// 12 steps, the period counted: step 1 (table row 2) is 9/8, step 10 is 15/8.
std::unique_ptr<Scale> twelveSteps() {
    auto s = std::make_unique<Scale>(nullptr, LIMConvertProvider{}, nullptr);
    s->setSize(12);
    const double steps[][2] = {{16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3}, {45, 32},
                               {3, 2},   {8, 5}, {5, 3}, {16, 9}, {15, 8}, {2, 1}};
    for (int i = 0; i < 12; ++i) s->setStepRatio(i, steps[i][0], steps[i][1], false);
    s->recalculate();
    return s;
}

constexpr double kNo = -1; // rejected

struct RatioCase {
    const char* text;
    RatioCell cell;
    double num, den; // kNo: rejected
};

void checkRatioTable(const char* locale) {
    SCOPED_TRACE(locale);
    const auto scale = twelveSteps();
    const LIMConvert cents;
    const RatioCase cases[] = {
        // Ratio cells without a prefix.
        {"H5", RatioCell::Ratio, 5, 4},
        {"S3", RatioCell::Ratio, 4, 3},
        {"h-3", RatioCell::Ratio, 4, 3}, // a negative harmonic is a subharmonic
        {"3/2^2", RatioCell::Ratio, 9, 8},
        {"2:3", RatioCell::Ratio, 3, 2},
        {"1/0", RatioCell::Ratio, 1, 1},
        {"3/2", RatioCell::Ratio, 3, 2},
        {"3", RatioCell::Ratio, 3, 1},
        {"1,5", RatioCell::Ratio, 1.5, 1},
        {"1.5", RatioCell::Ratio, 1.5, 1},
        {"1k2", RatioCell::Ratio, 1200, 1},
        {"3/2^-1", RatioCell::Ratio, 4, 3},
        {"3^2", RatioCell::Ratio, 9.0 / 8, 1}, // a plain power is its value over 1
        {"-3/-2", RatioCell::Ratio, 3, 2},
        {"5/1000000000", RatioCell::Ratio, 1.0 / 1048576, 1},
        {"0", RatioCell::Ratio, kNo, 0},
        {"", RatioCell::Ratio, kNo, 0},
        {"2000000", RatioCell::Ratio, kNo, 0},
        {"H0", RatioCell::Ratio, kNo, 0},
        {"S2000000", RatioCell::Ratio, kNo, 0},
        // Base steps, counted from 1; "P" is the period.
        {"2*4/3", RatioCell::Ratio, 3, 2},
        {"2*H3", RatioCell::Ratio, 27, 16}, // 27/8 folded, not multiplied again
        {"2 * S2", RatioCell::Ratio, 9, 8}, // 9/16 folded
        {"P*1/2", RatioCell::Ratio, 1, 1},
        {"p*3/2", RatioCell::Ratio, 3, 1},
        {"12*3/4", RatioCell::Ratio, 3, 2},
        {"13*5/4", RatioCell::Ratio, kNo, 0},
        {"0*5/4", RatioCell::Ratio, kNo, 0},
        // The period has no prefix: "2*3" reads as the number 2.
        {"3/2^2", RatioCell::Period, 9, 8},
        {"2*3", RatioCell::Period, 2, 1},
        {"0", RatioCell::Period, kNo, 0},
        // Parts too long or powers too large are rejected or clamped, never NaN.
        {"1234567890123456789012345678901/2", RatioCell::Ratio, 1048576, 1},
        {"12345678901234567890123456789012/2", RatioCell::Ratio, kNo, 0},
        {"3/2^1000000000", RatioCell::Ratio, kNo + 2, 0}, // finite, checked below
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.text);
        const RatioText r = c.cell == RatioCell::Ratio ? ratioCellValue(c.text, 0, *scale, cents)
                                                       : readRatioText(c.text, c.cell, *scale, cents, false);
        if (c.num == kNo) {
            EXPECT_FALSE(r.ok);
            continue;
        }
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(std::isfinite(r.value.num) && std::isfinite(r.value.den));
        if (c.num == kNo + 2) {
            EXPECT_GE(r.value.num / r.value.den, 1.0);
            EXPECT_LE(r.value.num / r.value.den, 2.0);
            continue;
        }
        EXPECT_DOUBLE_EQ(r.value.num / r.value.den, c.num / c.den);
        // Whole-number results stay exact fractions.
        if (c.num == std::floor(c.num) && c.den == std::floor(c.den) && c.den > 1) {
            EXPECT_DOUBLE_EQ(r.value.num, c.num);
            EXPECT_DOUBLE_EQ(r.value.den, c.den);
        }
    }
}

struct OffsetCase {
    const char* text;
    OffsetCell cell;
    double expected; // log: the ratio; frequency: Hz; kNo: rejected
};

void checkOffsetTable(const char* locale) {
    SCOPED_TRACE(locale);
    const auto scale = twelveSteps();
    const LIMConvert cents;
    const double tonic = scale->getTonicFreq();
    const double up10 = std::pow(2.0, 10.0 / 1200);
    const OffsetCase cases[] = {
        {"4+10", OffsetCell::Log, 1.25 * up10},
        {"4-10", OffsetCell::Log, 1.25 / up10},
        {"4 - 10", OffsetCell::Log, 1.25 / up10},
        {"P+0", OffsetCell::Log, 2.0},
        {"700", OffsetCell::Log, std::pow(2.0, 700.0 / 1200)},
        {"-100", OffsetCell::Log, std::pow(2.0, -100.0 / 1200)},
        {"13+5", OffsetCell::Log, kNo},
        {"0+5", OffsetCell::Log, kNo},
        {"1+5", OffsetCell::Frequency, tonic * 16 / 15 + 5},
        {"12-0,5", OffsetCell::Frequency, tonic * 2 - 0.5},
        {"440", OffsetCell::Frequency, 440},
        {"P+10", OffsetCell::Frequency, kNo},
        // An offset that leaves no frequency above 0 Hz.
        {"1-500", OffsetCell::Frequency, kNo},
        {"0", OffsetCell::Frequency, kNo},
        {"-3", OffsetCell::Frequency, kNo},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.text);
        const OffsetText o = readOffsetText(c.text, c.cell, scale->getSize());
        if (c.cell == OffsetCell::Log) {
            if (c.expected == kNo) {
                EXPECT_FALSE(o.ok);
                continue;
            }
            ASSERT_TRUE(o.ok);
            double u = 0;
            const Fraction f = logCellValue(o, *scale, cents, u);
            EXPECT_NEAR(f.num / f.den, c.expected, 1e-9);
            continue;
        }
        const RatioText r = o.ok ? frequencyCellValue(o, *scale) : RatioText{};
        if (c.expected == kNo) {
            EXPECT_FALSE(r.ok);
            continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.value.num / r.value.den * tonic, c.expected, 1e-9);
    }
}

} // namespace

TEST(TypedCells, RatioTextsOfEveryCell) { checkRatioTable("C"); }

TEST(TypedCells, OffsetTextsOfLogAndFrequencyCells) { checkOffsetTable("C"); }

// The host's locale never changes how a number reads.
TEST(TypedCells, TextsReadTheSameUnderACommaLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    checkRatioTable("de_DE.UTF-8");
    checkOffsetTable("de_DE.UTF-8");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(TypedCells, IntervalCellsTakeUnitsAndBaseIntervals) {
    const auto scale = twelveSteps();
    const LIMConvert cents;
    struct Case {
        const char* text;
        int step;          // the edited step
        bool unitsMeasure; // the interval cells show cents
        double interval;   // the new interval; kNo: rejected
    };
    const Case cases[] = {
        {"100", 3, true, std::pow(2.0, 100.0 / 1200)},
        {"3/2", 3, true, 1.5}, // a ratio stays a ratio
        {"100", 3, false, 100},
        {"2000000", 3, false, kNo},
        {"9/8", 3, false, 9.0 / 8},
        // Base step 2: the interval from step 1 to step 2, 6/5 over 9/8.
        {"2*1/1", 3, false, 16.0 / 15},
        {"2*3/2", 3, false, 1.5 * 16 / 15},
        // Step 12 lies past the period: the edited step's own interval, 5/4 over 6/5.
        {"12*1/1", 3, false, 25.0 / 24},
        {"13*1/1", 3, false, kNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RatioText r = intervalCellValue(c.text, c.step, *scale, cents, c.unitsMeasure);
        if (c.interval == kNo) {
            EXPECT_FALSE(r.ok);
            continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.value.num / r.value.den, c.interval, 1e-12);
    }
    // Exact steps give an exact reduced interval.
    const RatioText exact = intervalCellValue("2*1/1", 3, *scale, cents, false);
    EXPECT_EQ(exact.value.num, 16);
    EXPECT_EQ(exact.value.den, 15);
}

TEST(TypedCells, WholeNumbersAndExactFractions) {
    const struct {
        const char* text;
        int value;
    } numbers[] = {{"12", 12}, {"  -7x", -7}, {"+3", 3}, {"x3", 0}, {"", 0}, {"99999999999999999999", 2147483647},
                   {"-99999999999999999999", -2147483647}};
    for (const auto& n : numbers) EXPECT_EQ(wholeNumber(n.text), n.value) << n.text;

    const Fraction exact = product({9, 8}, {4, 3});
    EXPECT_EQ(exact.num, 3);
    EXPECT_EQ(exact.den, 2);
    const Fraction inexact = product({1.5, 1}, {4, 3});
    EXPECT_DOUBLE_EQ(inexact.num, 2.0);
    EXPECT_EQ(inexact.den, 1);
    const Fraction over = quotient({5, 4}, {3, 2});
    EXPECT_EQ(over.num, 5);
    EXPECT_EQ(over.den, 6);
}
