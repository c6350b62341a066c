// Small helpers shared by the macro evaluation files: a copy of the active
// scale's step values, the non-negative remainder and powers through the
// interval converter. Used on the thread that computes the tuning.
#pragma once

#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"

#include <vector>

namespace zirade::macroeval {

// Two ratios closer than this count as the same.
constexpr double kSameRatioTolerance = 1.1920928955078125e-7;  // 2^-23

inline int posMod(int a, int n) {
    if (n <= 0) return 0;
    const int r = a % n;
    return r < 0 ? r + n : r;
}

// The active scale's step values, read once under its lock: S(k) for k < N,
// with S(k) = 1 outside 0..N-1 (so S(-1) = 1).
struct ActiveSteps {
    explicit ActiveSteps(MacroHost* host);
    int n = 0;
    double period = 1.0;
    std::vector<double> values;
    double value(int k) const {
        return (k >= 0 && k < static_cast<int>(values.size())) ? values[static_cast<size_t>(k)] : 1.0;
    }
};

// r^x, measured in the converter's period: C^(x log r / log C).
double power(const LIMConvert* conv, double r, double x);

} // namespace zirade::macroeval
