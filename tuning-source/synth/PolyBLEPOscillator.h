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

private:
    double integrator_ = 0.0;
};

} // namespace zirade
