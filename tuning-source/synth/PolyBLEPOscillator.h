// The oscillator with band-limited steps (polynomial corrections at each
// discontinuity) for saw and square, and a triangle integrated from that
// square. Used only by the thread that renders the synthesizer.
#pragma once

#include "tuning-source/synth/Oscillator.h"

namespace zirade {

class PolyBLEPOscillator : public Oscillator {
public:
    double nextSample() override;
    void resetIntegrator() { integrator_ = 0.0; }

    // Adds gain * sample * levels[i] to mix[i] for the next frames samples:
    // the same samples nextSample() gives, in a loop chosen once per waveform.
    void addTo(double* mix, const double* levels, int frames, double gain);

private:
    template <int Wave>
    void addWave(double* mix, const double* levels, int frames, double gain);
    void addSine(double* mix, const double* levels, int frames, double gain);

    double integrator_ = 0.0;
};

} // namespace zirade
