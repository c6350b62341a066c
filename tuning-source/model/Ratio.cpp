/*
 * Keeps ratios as pairs of doubles, exact fractions where both parts are whole and a decimal over
 * 1 otherwise. Ratio::set is the gate that brings input into the allowed range, and
 * ratioFromDouble and clampRatioToRange go through it. The free functions supply the integer
 * arithmetic, the mapping to a 0..1 scale and the tolerant comparisons used on lists.
 */
#include "tuning-source/model/Ratio.h"

#include "tuning-source/model/Primes.h"

#include <algorithm>
#include <cmath>

namespace zirade {

bool isIntegerValue(double x) {
    // Only a value a hair above a whole number passes as one; just below, floor drops to the
    // previous integer. NaN and infinity fail the comparison.
    return std::fabs(std::floor(x) - x) < 2.220446049250313e-16;
}

namespace {

bool wholeBelow2Pow64(double x) {
    // Callers cast to uint64_t after this test, and that cast is undefined outside the range.
    return x >= 0.0 && x < kTwoPow64 && isIntegerValue(x);
}

void reduceWhole(double& n, double& d) {
    uint64_t g = greatestCommonDivisor(static_cast<uint64_t>(n), static_cast<uint64_t>(d));
    // The divisor is 0 when both parts are 0, and dividing by it would produce NaN.
    if (g >= 2) {
        n /= static_cast<double>(g);
        d /= static_cast<double>(g);
    }
}

} // namespace

void Ratio::set(double n, double d) {
    double v = n / d;
    // Catches 0/0 as well, which becomes 1/1; 3/0 has finite parts and goes on to the upper clamp.
    if (!std::isfinite(n) || !std::isfinite(d) || std::isnan(v)) {
        num = den = 1.0;
        return;
    }
    if (v > kRatioMax) {
        num = kRatioMax;
        den = 1.0;
        return;
    }
    if (v < kRatioMin) {
        num = 1.0;
        den = kRatioMax;
        return;
    }
    if (n < 0.0) {  // both negative: same value with positive parts
        n = -n;
        d = -d;
    }
    if (n >= kTwoPow64 || d >= kTwoPow64) {
        num = d != 1.0 ? v : n;
        den = 1.0;
        return;
    }
    // Whole parts stay a fraction, so 6/4 becomes 3/2, while 2.5/2 falls through to 1.25/1.
    if (isIntegerValue(n) && isIntegerValue(d)) {
        reduceWhole(n, d);
        num = n;
        den = d;
        return;
    }
    num = d != 1.0 ? v : n;
    den = 1.0;
}

void Ratio::invert() { std::swap(num, den); }

void Ratio::invertAndReduce() {
    invert();
    reduce();
}

void Ratio::reduce() { reduceRatio(num, den); }

double Ratio::toNormalized() const {
    if (!isSet())
        return 0.5;
    return normalizedFromRatioValue(value());
}

int Ratio::primeLimit() const {
    if (!isIntegerValue(num) || !isIntegerValue(den))
        return -1;
    if (num < 0.0 || den < 0.0 || num >= kTwoPow63 || den >= kTwoPow63)
        return -1;
    // The larger of both sides counts: 15/8 gives 5, and 1/1 gives 1.
    double a = static_cast<double>(largestPrimeFactor(static_cast<uint64_t>(num)));
    double b = static_cast<double>(largestPrimeFactor(static_cast<uint64_t>(den)));
    // A prime above the int range is reported as the largest int.
    return static_cast<int>(std::min(std::max(a, b), 2147483647.0));
}

bool Ratio::operator==(const Ratio& o) const {
    if (num == o.num && den == o.den)
        return true;
    return std::fabs(value() - o.value()) < kRatioEqualTolerance;
}

Ratio ratioFromDouble(double value) {
    Ratio r;
    r.set(value, 1.0);
    return r;
}

double ratioValueFromNormalized(double v) {
    // Spans 20 octaves each way: 0 gives 2^-20, 0.5 gives 1, 0.525 gives 2 and 1 gives 2^20.
    return std::pow(2.0, (2.0 * v - 1.0) * 20.0);
}

double normalizedFromRatioValue(double value) {
    double n = (std::log2(value) / 20.0 + 1.0) / 2.0;
    // A negative value has no logarithm, and clamp would let the NaN through.
    if (std::isnan(n))
        return 0.0;
    return std::clamp(n, 0.0, 1.0);
}

void clampRatioToRange(double& num, double& den) {
    const double v = num / den;
    // NaN fails both comparisons and so reaches set, which turns it into 1/1.
    if (v >= kRatioMin && v <= kRatioMax)
        return;
    Ratio r;
    r.set(num, den);
    num = r.num;
    den = r.den;
}

void reduceRatio(double& num, double& den) {
    if (wholeBelow2Pow64(num) && wholeBelow2Pow64(den)) {
        reduceWhole(num, den);
    } else if (den != 1.0) {
        num = num / den;
        den = 1.0;
    }
}

uint64_t greatestCommonDivisor(uint64_t a, uint64_t b) {
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // Binary gcd: the shared twos are counted here and restored at the end. For 48 and 36 the
    // shift is 2, the odd parts come down to 3, and 3 << 2 is 12.
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0)
        a >>= 1;
    do {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b)
            std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

double leastCommonMultiple(uint64_t a, uint64_t b) {
    uint64_t g = greatestCommonDivisor(a, b);
    if (g == 0)
        return 0.0;
    // Multiplying as doubles avoids 64-bit overflow at the price of rounding large results.
    return static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(g);
}

uint64_t largestPrimeFactor(uint64_t n) { return greatestPrimeFactor(n); }

double log2OfProduct(uint64_t a, uint64_t b) {
    return std::log2(static_cast<double>(a) * static_cast<double>(b));
}

// Compacts in place and returns the new end. Only neighbours are merged, so equal ratios must
// already be adjacent.
Ratio* uniqueRatios(Ratio* first, Ratio* last) {
    if (last - first < 2)
        return last;
    Ratio* kept = first;
    for (Ratio* it = first + 1; it != last; ++it) {
        if (!(*kept == *it))
            *++kept = *it;
    }
    return kept + 1;
}

bool RatioMultipleTest::operator()(const Ratio& r) const {
    if (r.num == targetNum && r.den == targetDen)
        return true;
    double x = r.num / r.den;
    if (std::fabs(x - targetValue) < kRatioEqualTolerance)
        return true;
    if (x > targetValue) {
        // The remainder of a near multiple lies close to 0 or just under the target, so both ends
        // are tested. With target 2, 6 leaves 0 and passes, while 5 leaves 1.
        double m = std::fmod(x, targetValue);
        return epsilon > std::fabs(m - targetValue) || epsilon > m;
    }
    return false;
}

} // namespace zirade
