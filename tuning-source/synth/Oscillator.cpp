/*
 * Produces one sample per call, either from a recursive sine whose state is s1_ and s2_ or from a
 * running phase that the other shapes read and then advance. A new sample rate restarts the sine,
 * while a new frequency leaves both the sine state and the phase in place.
 */
#include "tuning-source/synth/Oscillator.h"

#include <cmath>
#include <numbers>

namespace zirade {

Oscillator::Oscillator() : twoPi_(2.0 * std::numbers::pi) {
    increment_ = twoPi_ * frequency_ / sampleRate_;
    restartSine();
}

void Oscillator::restartSine() {
    const double f = sineFrequency_;
    const double r = sampleRate_;
    t_ = -1.0 / std::tan(std::numbers::pi * f / r);
    k_ = std::cos(twoPi_ * f / r);
    // Theta lies one sample early, so the first sineSample() after a restart gives cos(twoPi_ *
    // startPhase_), which is 1 for a start phase of 0.
    const double theta = twoPi_ * (startPhase_ - f / r);
    s1_ = std::cos(theta);
    s2_ = std::sin(theta) / t_;
    g_ = 1.0;
}

void Oscillator::setSampleRate(double rate) {
    if (rate <= 0.0) return;
    sampleRate_ = rate;
    sineFrequency_ = frequency_;
    restartSine();
    increment_ = twoPi_ * frequency_ / sampleRate_;
}

void Oscillator::setFrequency(double f) {
    if (f == frequency_) return;
    const double t = -1.0 / std::tan(std::numbers::pi * f / sampleRate_);
    // s2 is stored scaled by t: the next sample rescales it once.
    g_ = t_ / t;
    t_ = t;
    k_ = std::cos(twoPi_ * f / sampleRate_);
    frequency_ = f;
    sineFrequency_ = f;
    increment_ = twoPi_ * f / sampleRate_;
}

double Oscillator::sineSample() {
    const double d = (s1_ + g_ * s2_) * k_;
    const double out = d + g_ * s2_;
    s2_ = d - s1_;
    s1_ = out;
    g_ = 1.0;
    return out;
}

void Oscillator::advancePhase() {
    phase_ += increment_;
    while (phase_ >= twoPi_) phase_ -= twoPi_;
}

double Oscillator::nextSample() {
    if (waveform_ == kSine) return sineSample();
    double out = 0.0;
    switch (waveform_) {
    case kSaw: out = phase_ / std::numbers::pi - 1.0; break;
    case kSquare: out = phase_ < std::numbers::pi ? 1.0 : -1.0; break;
    case kTriangle: out = 2.0 * (std::fabs(phase_ / std::numbers::pi - 1.0) - 0.5); break;
    default: break;
    }
    // Advancing after the read makes the first sample after resetPhase() -1 for the saw and 1 for
    // the square and triangle.
    advancePhase();
    return out;
}

} // namespace zirade
