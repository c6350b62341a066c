#include "tuning-source/synth/PolyBLEPOscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zirade {

double PolyBLEPOscillator::polyBlep(double x) const {
    const double delta = increment_ / twoPi_;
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

double PolyBLEPOscillator::nextSample() {
    if (waveform_ == kSine) return sineSample();
    const double u = phase_ / twoPi_;
    double out = 0.0;
    if (waveform_ == kSaw) {
        out = phase_ / std::numbers::pi - 1.0 - polyBlep(u);
    } else {
        const double square = (phase_ < std::numbers::pi ? 1.0 : -1.0) + polyBlep(u) - polyBlep(u < 0.5 ? u + 0.5 : u - 0.5);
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
