// What the entry handlers ask of MIDI input: a message applied to the engine
// and scale selection by MIDI. Called on the edit-log worker under its mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"

#include <cstdint>

namespace zirade {

class MidiEdits {
public:
    virtual ~MidiEdits() = default;

    // One 3-byte message applied to the engine; keyboard entries go into undo.
    virtual void handleMidiMessage(const uint8_t* message, bool internal, EDLEntryList& undo) = 0;
    // Scale selection by MIDI, per scale parameter (morph: the morph scale's).
    virtual int getScaleMidiControl(bool morph) const = 0;
    virtual int getScaleMidi(bool morph) const = 0;
    virtual int getScaleStepMidi(bool morph) const = 0;
    // An edit of the scale selection by MIDI: stored, and the state marked changed.
    virtual void changeScaleSelectMidi(bool morph, int control, int midi, int stepMidi) = 0;
};

} // namespace zirade
