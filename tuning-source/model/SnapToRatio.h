// Snapping values to simple just ratios, and best rational approximations.
#pragma once

#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zirade {

enum class SnapResult {
    Snapped,   // outputs hold the ratio found (or the clamped extreme)
    Failed,    // outputs hold value/1 (time cap or Tenney limit)
    Unchanged, // outputs untouched: bad index, no prime enabled, or a non-finite value
};

// Searches for the ratio with the smallest denominator within maxError (converter
// units) of value that obeys the prime, compound and Tenney-height limits.
SnapResult snapToRatio(double value, int primeLimitIndex, double maxError, double tenneyLimit,
                       int compoundLimit, const LIMConvert& convert, double& outNum, double& outDen,
                       PrimeRows rows, const Ratio& compoundRatio, bool showAlert, int timeCapMs);

// The alert text of a failed snap.
std::string snapFailureText(double value);
inline constexpr const char* kSnapAlertCaption = "Sorvane Zirade";

struct RatioApproximation {
    double num = 1.0;
    double den = 1.0;
    int64_t primeLimit = 1;
    double error = 0.0;
    double tenneyHeight = 0.0;

    // "num/den (Prime limit=p, Error=e)".
    std::string toString() const;
};

// Convergents and semiconvergents of value's continued fraction, denominators growing.
std::vector<std::pair<double, double>> continuedFraction(double value);

std::vector<RatioApproximation> findRatioApproximations(double value, int primeLimitIndex,
                                                        double maxError, double tenneyLimit,
                                                        int compoundLimit, const LIMConvert& convert,
                                                        PrimeRows rows, const Ratio& compoundRatio);

// Reads "num/den" (as toString writes it); 1/1 for a null text.
Ratio parseRatio(const char* text);

} // namespace zirade
