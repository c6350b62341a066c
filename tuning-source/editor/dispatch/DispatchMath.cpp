// The dispatch's control laws and fraction arithmetic.
#include "tuning-source/editor/dispatch/DispatchMath.h"

#include "tuning-source/model/Ratio.h"

#include <cmath>

namespace zirade {

namespace {

// Converts between slider positions, ratios and frequencies, and does fraction arithmetic on
// doubles. Both fraction functions first check that their parts are whole and below 2^64, bring
// the two fractions over a common denominator from lcm64, then pass the result through reduced.
// When a check fails they fall back to plain division with a denominator of 1.
constexpr double kTwo64 = 18446744073709551616.0;

// A whole number that converts to uint64_t without loss.
bool isWhole64(double x) { return std::isfinite(x) && x >= 0.0 && x < kTwo64 && isIntegerValue(x); }
bool fitsMagnitude(double x) { return std::isfinite(x) && std::fabs(x) < kTwo64; }

// Divides |n| and d by their common divisor when both fit 64 bits.
Fraction reduced(double n, double d) {
    // Zero is kept out of the divisor step and becomes 0/1 below. The divisor is taken from |n|,
    // so the sign stays on the numerator: -6/4 gives -3/2.
    if (fitsMagnitude(n) && fitsMagnitude(d) && d > 0.0 && n != 0.0) {
        const uint64_t g = greatestCommonDivisor(uint64_t(std::fabs(n)), uint64_t(d));
        if (g > 1) return {n / double(g), d / double(g)};
    }
    if (n == 0.0) return {0.0, 1.0};
    return {n, d};
}

// lcm as a double; negative when it overflowed 2^64.
double lcm64(double a, double b) {
    const double l = leastCommonMultiple(uint64_t(a), uint64_t(b));
    return std::isfinite(l) && l > 0.0 && l < kTwo64 ? l : -1.0;
}

} // namespace

double sliderValueToWideRatio(double v) { return std::pow(2.0, (2.0 * v - 1.0) * 20.0); }
double ratioToSliderValue(double r) { return (1200.0 * std::log2(r) - 0.01) / 1199.99; }
double sliderValueToRatio(double v) { return std::pow(2.0, (v * 1199.99 + 0.01) / 1200.0); }
double frequencyToSliderValue(double f) { return (f - 0.001) / 21999.999; }

bool isPrime(int n) {
    for (int i = 2; i <= n / 2; ++i)
        if (n % i == 0) return false;
    return true;
}

int findNearestIndex(const int* sorted, int count, int a) {
    if (!sorted || count <= 0) return 0;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (sorted[mid] == a) return mid;
        if (sorted[mid] < a) lo = mid + 1;
        else hi = mid - 1;
    }
    // lo is the first element above a, hi the last below it.
    if (lo <= 0) return 0;
    if (lo >= count) return count - 1;
    // The differences are widened because two far-apart ints can overflow an int. For 1, 5, 9 and
    // a = 7 the loop ends with hi at 5 and lo at 9; both lie 2 away, so the lower index is
    // returned.
    const long long below = (long long)a - sorted[hi], above = (long long)sorted[lo] - a;
    return above < below ? lo : hi;
}

double maxOfIntAndFloat(int i, float f) { return std::fmax(double(i), double(f)); }
double maxOfFloatAndDouble(float f, double d) { return std::fmax(double(f), d); }
double absOfInt(int i) { return std::fabs(double(i)); }

Fraction ratioDifference(double num, double den, double oldNum, double oldDen) {
    if (isWhole64(num) && isWhole64(den) && isWhole64(oldNum) && isWhole64(oldDen) && den > 0.0 && oldDen > 0.0) {
        const double l = lcm64(den, oldDen);
        if (l > 0.0) {
            // For 3/2 - 5/4 the common denominator is 4, so n = 2 * 3 - 1 * 5 = 1 and the result
            // is 1/4.
            const double n = l / den * num - l / oldDen * oldNum;
            if (fitsMagnitude(n) && isIntegerValue(n)) return reduced(n, l);
        }
    }
    return {num / den - oldNum / oldDen, 1.0};
}

Fraction addDifference(double n, double d, const Fraction& diff) {
    // The numerator of diff is tested by magnitude because a difference may be negative. Adding
    // 1/4 to 5/4 gives 6/4, reduced to 3/2.
    if (isWhole64(n) && isWhole64(d) && d > 0.0 && isWhole64(std::fabs(diff.num)) && isWhole64(diff.den) &&
        diff.den > 0.0) {
        const double m = lcm64(d, diff.den);
        if (m > 0.0) {
            const double sum = m / d * n + m / diff.den * diff.num;
            if (fitsMagnitude(sum) && isIntegerValue(sum)) return reduced(sum, m);
        }
    }
    return {n / d + diff.num / diff.den, 1.0};
}

} // namespace zirade
