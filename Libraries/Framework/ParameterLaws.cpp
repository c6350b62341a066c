/*
 * Each law has one case in toValue() and a counterpart in toNormalized(), while stepCount() and
 * stepSize() describe the stepped laws under the same numbers, so a law changed in one switch may
 * need a matching change in the others. Inputs are clamped before the formula and results after
 * it, which lets a formula overshoot its range. No state is kept between calls.
 */
#include "Libraries/Framework/ParameterLaws.h"

#include <algorithm>
#include <cmath>

namespace {

float clampf(float x, float lo, float hi) {
    if (!(x >= lo)) return lo; // also catches NaN
    if (x > hi) return hi;
    return x;
}

// Equal bounds would make log(hi / lo) zero, and the inverse laws divide by it. A reversed range
// still passes.
bool logRangeValid(float lo, float hi) { return lo > 0.f && hi > 0.f && hi != lo; }

} // namespace

float ParameterLaws::toValue(int32_t law, float lo, float hi, float v) {
    v = clampf(v, 0.f, 1.f);
    const float range = hi - lo;
    float p = 0.f;
    switch (law) {
    case 0: p = range * v + lo; break;
    case 1:
        // A log law needs positive bounds; without them it degrades to linear.
        p = logRangeValid(lo, hi) ? lo * std::exp(std::log(hi / lo) * v) : range * v + lo;
        break;
    case 2: p = v * v * range + lo; break;
    case 3: p = v * v * v * range + lo; break;
    case 4: {
        // Range plus one gives each whole value a bin of its own: for 0..3, v = 0.5 gives 2, and v
        // = 1 gives 4, which the final clamp brings to 3. The small addend below keeps a product
        // rounded just under a whole number from losing a step.
        const float x = (range + 1.f) * v + lo;
        p = static_cast<float>(std::floor(static_cast<double>(x) + 0.00001));
        break;
    }
    case 5: {
        const float x = (range + 1.f) * v + lo;
        const double t = std::floor(static_cast<double>(x) + 0.5);
        // Drops to a multiple of 6: for 0..18, v = 0.5 gives x = 9.5 and t = 10, so p = 10 - 4 =
        // 6.
        p = static_cast<float>(t - static_cast<double>(static_cast<int64_t>(t) % 6));
        break;
    }
    case 6: p = std::floor(range * v + lo); break;
    case 7: {
        const float t = std::floor((range + 1.f) * v + lo);
        p = t - static_cast<float>(static_cast<int64_t>(t) % 12);
        break;
    }
    case 8: {
        const double c = 2.0 * v - 1.0;
        p = static_cast<float>((c * c * c * 0.5 + 0.5) * range + lo);
        break;
    }
    case 9:
        if (logRangeValid(lo, hi)) {
            // Whole octaves above lo: for 20..20000, v = 0.5 gives 4.98, floored to 4, so p = 20 *
            // 16 = 320.
            const double octaves = std::floor(std::log(hi / lo) * v / std::log(2.0));
            p = static_cast<float>(std::floor(lo * std::pow(2.0, octaves)));
        } else {
            p = lo;
        }
        break;
    case 10: {
        const float x = range * v + lo;
        p = static_cast<float>(std::floor(static_cast<double>(x) + 0.000002));
        break;
    }
    case 11: p = v * v * v * v * range + lo; break;
    default: p = 0.f; break;
    }
    // Sorting the bounds lets a reversed range work; the 0 of an unknown law is also moved into
    // the range.
    return clampf(p, std::min(lo, hi), std::max(lo, hi));
}

float ParameterLaws::toNormalized(int32_t law, float lo, float hi, float p) {
    p = clampf(p, std::min(lo, hi), std::max(lo, hi));
    const float range = hi - lo;
    // An empty range has one value; it sits at 0.
    if (range == 0.f && law >= 0 && law < kLawCount) return 0.f;
    float v = 0.f;
    switch (law) {
    case 0:
    case 6:
    case 10: v = (p - lo) / range; break;
    case 1: v = logRangeValid(lo, hi) ? std::log(p / lo) / std::log(hi / lo) : (p - lo) / range; break;
    case 2: v = static_cast<float>(std::pow(static_cast<double>((p - lo) / range), 0.5)); break;
    case 3: v = static_cast<float>(std::cbrt(static_cast<double>((p - lo) / range))); break;
    case 4:
    case 5:
    case 7: v = (p - lo) / (range + 1.f); break;
    case 8: {
        const double t = 2.0 * (p - lo) / range - 1.0;
        // cbrt accepts the negative t of the lower half, where pow with a fractional exponent
        // would give NaN.
        v = static_cast<float>(0.5 + 0.5 * std::cbrt(t));
        break;
    }
    case 9:
        // Lands inside the bin of the nearest power-of-two step, so the forward law gives p back.
        if (logRangeValid(lo, hi) && p > 0.f) {
            const double octaves = std::max(0.0, std::floor(std::log2(p / lo) + 0.5));
            // For 20..20000 and p = 320, octaves is 4 and v about 0.4014, which toValue() floors
            // back to 4; without the 1e-4, rounding could leave it at 3.
            v = octaves == 0.0 ? 0.f
                               : static_cast<float>((octaves + 1e-4) * std::log(2.0) / std::log(hi / lo));
        }
        break;
    case 11: v = static_cast<float>(std::pow(static_cast<double>((p - lo) / range), 0.25)); break;
    default: v = 0.f; break;
    }
    return clampf(v, 0.f, 1.f);
}

int32_t ParameterLaws::stepCount(int32_t law, float lo, float hi) {
    const int32_t span = static_cast<int32_t>(hi - lo);
    switch (law) {
    case 6: return 1;
    case 4:
    case 9:
    case 10: return span + 1;
    // Both ends count: 0..24 gives 24 / 6 + 1 = 5 values.
    case 5: return span / 6 + 1;
    case 7: return span / 12 + 1;
    default: return 0;
    }
}

int32_t ParameterLaws::stepSize(int32_t law) {
    switch (law) {
    case 5: return 6;
    case 7: return 12;
    default: return 1;
    }
}
