// The best-approximation list built the plain way: every pair of the
// continued fraction tested in turn. The fast search must give exactly this.
#pragma once

#include "tuning-source/model/SnapToRatio.h"

#include <algorithm>
#include <cmath>

namespace zirade {

// Filters the pairs of continuedFraction(v) one at a time and returns those that pass, in
// expansion order. The value and error tests come first, then the prime bounds and the Tenney
// height, and last the row and compound rules, which need full factorisations. A v that is not
// finite or lies outside 2^-20 to 2^20, or an L outside the prime table, gives an empty list.
inline std::vector<RatioApproximation> referenceRatioApproximations(double v, int L, double maxError,
                                                                    double tenneyLimit, int compoundLimit,
                                                                    const LIMConvert& convert, PrimeRows rows,
                                                                    const Ratio& compoundRatio) {
    std::vector<RatioApproximation> out;
    if (!std::isfinite(v) || v < 1.0 / 1048576 || v > 1048576 || L < 0 || L >= kPrimeTableSize)
        return out;
    // Casting a double outside the range of uint64_t is undefined, so NaN and negatives become 0
    // and large values UINT64_MAX.
    auto u64 = [](double x) {
        return !(x >= 0) ? uint64_t(0) : x >= kTwoPow64 ? UINT64_MAX : static_cast<uint64_t>(x);
    };
    const uint64_t P = static_cast<uint64_t>(primeTable[L]);
    const int i0 = firstEnabledPrimeIndex(rows, L);
    const uint64_t P0 = i0 <= L ? static_cast<uint64_t>(primeTable[i0]) : 2;
    const bool compound = compoundLimit != 0 && compoundRatio.isSet() && compoundRatio.isIntegral() &&
                          compoundRatio.value() != 1.0 && compoundRatio.num >= 1 && compoundRatio.den >= 1 &&
                          compoundRatio.num < kTwoPow64 && compoundRatio.den < kTwoPow64;
    const PrimeFactors compoundFactors =
        compound ? ratioPrimeFactors(u64(compoundRatio.num), u64(compoundRatio.den)) : PrimeFactors{};
    for (const auto& [m, d] : continuedFraction(v)) {
        if (m / d == v)
            continue;
        // The distance in converter units: with 1200 units to a period of 2, 5/4 against 1.2 gives
        // 1200 * log2(1.25 / 1.2), about 70.7.
        const double e = std::fabs(std::log((m / d) / v)) * convert.unitsPerPeriod / std::log(convert.periodRatio);
        // A NaN maxError makes this comparison false and so rejects nothing; a negative one
        // rejects every pair, as e is at least 0.
        if (e > maxError)
            continue;
        const uint64_t mu = u64(m), du = u64(d);
        if (mu == 0 || du == 0)
            continue;
        const uint64_t C = std::max(largestPrimeFactorUpTo(mu, P), largestPrimeFactorUpTo(du, P));
        // 1 has no prime factors: a numerator or denominator 1 passes the lower bound.
        const auto smallest = [](uint64_t n) { return n == 1 ? UINT64_MAX : smallestPrimeFactor(n); };
        if (C > P || std::min(smallest(mu), smallest(du)) < P0)
            continue;
        double T = 0;
        if (tenneyLimit != 0) {
            T = log2OfProduct(du, mu);
            if (std::isinf(T) || T > tenneyLimit)
                continue;
        }
        if (!rows.empty() || compound) {
            const PrimeFactors mf = factorizeOverPrimeTable(mu);
            const PrimeFactors df = factorizeOverPrimeTable(du);
            if (!rows.empty() && (hasDisabledPrimeFactor(mu, i0, L, rows) || hasDisabledPrimeFactor(du, i0, L, rows) ||
                                  !exponentsWithinRanges(i0, L, mf, df, rows)))
                continue;
            if (compound) {
                // Signed exponents of m/d: 5/4 gives 5^1 and 2^-2, and with a compound ratio of
                // 2/1 only the 5 is left to count.
                PrimeFactors x = subtractPrimeFactors(mf, df);
                removeCompoundPowers(x, compoundFactors);
                if (compoundCount(x) > compoundLimit)
                    continue;
            }
        }
        out.push_back({m, d, static_cast<int64_t>(C), e, T});
    }
    return out;
}

} // namespace zirade
