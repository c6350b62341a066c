// Small helpers shared by the macro evaluation files: a copy of the active
// scale's step values, the non-negative remainder and powers through the
// interval converter. Used on the thread that computes the tuning.
#pragma once

#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"

#include <mutex>
#include <vector>

namespace zirade::macroeval {

// Two ratios closer than this count as the same.
constexpr double kSameRatioTolerance = 1.1920928955078125e-7;  // 2^-23

inline int posMod(int a, int n) {
    if (n <= 0) return 0;
    const int r = a % n;
    return r < 0 ? r + n : r;
}

// The active scale, locked for the duration of one evaluation: S(k) for
// k < N, with S(k) = 1 outside 0..N-1 (so S(-1) = 1).
struct ActiveSteps {
    explicit ActiveSteps(MacroHost* host);
    ActiveSteps(const ActiveSteps&) = delete;
    ActiveSteps& operator=(const ActiveSteps&) = delete;
    int n = 0;
    double period = 1.0;
    double value(int k) const { return (k >= 0 && k < n) ? scale_->stepValue(k) : 1.0; }

private:
    ScaleRef ref_;
    std::unique_lock<std::recursive_mutex> lock_;
    const Scale* scale_ = nullptr;
};

// r^x, measured in the converter's period: C^(x log r / log C).
double power(const LIMConvert* conv, double r, double x);

} // namespace zirade::macroeval
