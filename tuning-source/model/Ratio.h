// Frequency ratios held as two doubles, with clamping, reduction and
// the small arithmetic the scale model shares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirade {

constexpr double kRatioMax = 1048576.0;           // 2^20
constexpr double kRatioMin = 1.0 / 1048576.0;     // 2^-20
constexpr double kTwoPow64 = 18446744073709551616.0;
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kRatioEqualTolerance = 1e-6;

// |floor(x) - x| < 2^-52.
bool isIntegerValue(double x);

struct Ratio {
    double num = 1.0;
    double den = 1.0;

    Ratio() = default;
    Ratio(double n, double d) : num(n), den(d) {}

    // Clamped to 2^-20..2^20 and reduced; non-finite input gives 1/1.
    void set(double n, double d);
    double value() const { return num / den; }
    void clear() { num = -1.0; den = 1.0; }
    bool isSet() const { return value() != -1.0; }
    bool isIntegral() const { return isIntegerValue(num) && isIntegerValue(den); }
    void invert();
    void invertAndReduce();
    void reduce();
    double toNormalized() const;
    int primeLimit() const;

    bool operator==(const Ratio& o) const;
    bool operator!=(const Ratio& o) const { return !(*this == o); }
};

Ratio ratioFromDouble(double value);
// Inverse of the 0..1 control mapping: 2^((2v-1)*20) over 1, unclamped.
double ratioValueFromNormalized(double v);
double normalizedFromRatioValue(double value);

// Reduces in place without clamping.
void reduceRatio(double& num, double& den);
// A ratio read from outside, brought into 2^-20..2^20 as Ratio::set brings it
// (not a number: 1/1); one already within the range is kept as it is.
void clampRatioToRange(double& num, double& den);

uint64_t greatestCommonDivisor(uint64_t a, uint64_t b);
double leastCommonMultiple(uint64_t a, uint64_t b);
// 0 for n = 0.
uint64_t largestPrimeFactor(uint64_t n);
double log2OfProduct(uint64_t a, uint64_t b);

// Removes ratios equal to the last one kept; returns the new end.
Ratio* uniqueRatios(Ratio* first, Ratio* last);

// Matches the target ratio and its multiples (within a tolerance).
struct RatioMultipleTest {
    double targetNum;
    double targetDen;
    double targetValue;
    double epsilon;
    bool operator()(const Ratio& r) const;
};

} // namespace zirade
