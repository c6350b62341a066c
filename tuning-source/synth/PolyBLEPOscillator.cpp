#include "tuning-source/synth/PolyBLEPOscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zirade {

namespace {

constexpr double kInvTwoPi = 0.5 * std::numbers::inv_pi;

// x: the phase in 0..1; delta: the increment in the same unit. Most samples
// lie away from a step, so the division is only paid next to one.
inline double polyBlepAt(double x, double delta) {
    if (x < delta) {
        const double y = x / delta;
        return 2.0 * y - y * y - 1.0;
    }
    if (x > 1.0 - delta) {
        const double y = (x - 1.0) / delta;
        return y * y + 2.0 * y + 1.0;
    }
    return 0.0;
}

} // namespace

double PolyBLEPOscillator::nextSample() {
    if (waveform_ == kSine) return sineSample();
    const double u = phase_ * kInvTwoPi;
    const double delta = increment_ * kInvTwoPi;
    double out = 0.0;
    if (waveform_ == kSaw) {
        out = 2.0 * u - 1.0 - polyBlepAt(u, delta);
    } else {
        const double square =
            (phase_ < std::numbers::pi ? 1.0 : -1.0) + polyBlepAt(u, delta) - polyBlepAt(u < 0.5 ? u + 0.5 : u - 0.5, delta);
        if (waveform_ == kTriangle) {
            const double m = std::min(1.0, increment_);
            integrator_ = (1.0 - m) * integrator_ + m * square;
            out = integrator_;
        } else {
            out = square;
        }
    }
    advancePhase();
    return out;
}

} // namespace zirade
