// The held chord's common integer form.
#include "tuning-source/engine/scale/HeldChord.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace zirade {

namespace {

constexpr double kCommonFormLimit = 18446744073709551616.0;

// A zero operand returns the other one, which lets a fold start from 0. Shared factors of two are
// counted in shift and put back at the end: 8 and 12 give 4.
uint64_t binaryGcd(uint64_t a, uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0) a >>= 1;
    do {
        while ((b & 1) == 0) b >>= 1;
        if (a > b) std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

} // namespace

// For 1/1, 5/4, 3/2 the denominator product is 8, the numerators become 8, 10, 12, and dividing by
// 2 leaves 4, 5, 6.
void toCommonIntegerForm(RatioPairs& list) {
    double d = 1.0;
    for (const auto& p : list) d *= p.second;
    if (d <= 1.0) return;
    bool overflow = false;
    for (auto& p : list) {
        p.first = d / p.second * p.first;
        overflow |= p.first > kCommonFormLimit;
    }
    double g = 0.0;
    // Past 2^64 the integer gcd cannot be used; dividing by the first numerator scales the list to
    // start at 1 instead.
    if (overflow) {
        g = list.empty() ? 1.0 : list.front().first;
    } else {
        uint64_t common = 0;
        for (const auto& p : list) {
            const auto n = static_cast<uint64_t>(std::llround(p.first));
            if (n != 0) common = binaryGcd(common, n);
        }
        g = static_cast<double>(common);
    }
    if (g > 1.0)
        for (auto& p : list) p.first /= g;
}

} // namespace zirade
