// Per-voice oscillator: a sine by recursion (kept across frequency changes
// without a jump) and plain saw, square and triangle. Used only by the thread
// that renders the synthesizer.
#pragma once

#include <cstdint>

namespace zirade {

class Oscillator {
public:
    enum Waveform : int32_t { kSine = 0, kSaw = 1, kSquare = 2, kTriangle = 3 };

    Oscillator();
    virtual ~Oscillator() = default;

    virtual double nextSample();

    void setWaveform(int32_t waveform) { waveform_ = waveform; }
    int32_t waveform() const { return waveform_; }
    // A change keeps the sine's phase and amplitude.
    void setFrequency(double frequency);
    double frequency() const { return frequency_; }
    // Takes the rate, restarts the sine and recomputes the increment.
    void setSampleRate(double rate);
    void resetPhase() { phase_ = 0.0; }
    void restartSine();

protected:
    double sineSample();
    void advancePhase();

    int32_t waveform_ = kSine;
    double twoPi_;
    double frequency_ = 440.0;
    double phase_ = 0.0;
    double increment_ = 0.0;
    // Sine recursion.
    double sampleRate_ = 44100.0;
    double startPhase_ = 0.0;
    double sineFrequency_ = 440.0;
    double s1_ = 1.0;
    double s2_ = 0.0;
    double k_ = 1.0;
    double g_ = 1.0;
    double t_ = -1.0;
};

} // namespace zirade
