#include "tuning-source/synth/PolyBLEPOscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zirade {

namespace {

constexpr double kInvTwoPi = 0.5 * std::numbers::inv_pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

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

inline double sawAt(double phase, double delta) {
    const double u = phase * kInvTwoPi;
    return 2.0 * u - 1.0 - polyBlepAt(u, delta);
}

inline double squareAt(double phase, double delta) {
    const double u = phase * kInvTwoPi;
    return (phase < std::numbers::pi ? 1.0 : -1.0) + polyBlepAt(u, delta) - polyBlepAt(u < 0.5 ? u + 0.5 : u - 0.5, delta);
}

inline void advance(double& phase, double increment) {
    phase += increment;
    while (phase >= kTwoPi) phase -= kTwoPi;
}

} // namespace

double PolyBLEPOscillator::nextSample() {
    if (waveform_ == kSine) return sineSample();
    const double delta = increment_ * kInvTwoPi;
    double out = 0.0;
    if (waveform_ == kSaw) {
        out = sawAt(phase_, delta);
    } else {
        const double square = squareAt(phase_, delta);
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

// The state lives in locals for the loop: stores into mix could otherwise
// alias the members and force a reload per sample.
template <int Wave>
void PolyBLEPOscillator::addWave(double* mix, const double* levels, int frames, double gain) {
    const double increment = increment_;
    const double delta = increment * kInvTwoPi;
    const double m = std::min(1.0, increment);
    const double keep = 1.0 - m;
    double phase = phase_;
    double integrator = integrator_;
    for (int i = 0; i < frames; ++i) {
        double out;
        if constexpr (Wave == kSaw) {
            out = sawAt(phase, delta);
        } else if constexpr (Wave == kSquare) {
            out = squareAt(phase, delta);
        } else {
            integrator = keep * integrator + m * squareAt(phase, delta);
            out = integrator;
        }
        advance(phase, increment);
        mix[i] += gain * out * levels[i];
    }
    phase_ = phase;
    integrator_ = integrator;
}

void PolyBLEPOscillator::addSine(double* mix, const double* levels, int frames, double gain) {
    if (frames <= 0) return;
    const double k = k_;
    double s1 = s1_;
    double s2 = s2_;
    // The first sample takes the rescale left by a frequency change.
    {
        const double d = (s1 + g_ * s2) * k;
        const double out = d + g_ * s2;
        s2 = d - s1;
        s1 = out;
        mix[0] += gain * out * levels[0];
    }
    for (int i = 1; i < frames; ++i) {
        const double d = (s1 + s2) * k;
        const double out = d + s2;
        s2 = d - s1;
        s1 = out;
        mix[i] += gain * out * levels[i];
    }
    s1_ = s1;
    s2_ = s2;
    g_ = 1.0;
}

void PolyBLEPOscillator::addTo(double* mix, const double* levels, int frames, double gain) {
    switch (waveform_) {
    case kSine: addSine(mix, levels, frames, gain); break;
    case kSaw: addWave<kSaw>(mix, levels, frames, gain); break;
    case kSquare: addWave<kSquare>(mix, levels, frames, gain); break;
    case kTriangle: addWave<kTriangle>(mix, levels, frames, gain); break;
    default:
        // Any other waveform is silent but keeps the phase running, as nextSample() does.
        for (int i = 0; i < frames; ++i) advancePhase();
        break;
    }
}

} // namespace zirade
