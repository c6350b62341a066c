// One voice of the audition synthesizer: oscillator, envelope and the note it
// plays. Used only by the thread that renders.
#pragma once

#include "tuning-source/synth/Envelope.h"
#include "tuning-source/synth/PolyBLEPOscillator.h"

#include <cstdint>

namespace zirade {

struct Voice {
    Voice() {
        envelope.setEndCallback([](void* self) { static_cast<Voice*>(self)->active = false; }, this);
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    PolyBLEPOscillator oscillator;
    Envelope envelope;
    int32_t note = -1;
    int32_t channel = 0;
    float velocityGain = 0.f;
    bool active = false;
    bool sustained = false;
};

} // namespace zirade
