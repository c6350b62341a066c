#include "tuning-source/editlog/MidiEDLEntry.h"

namespace zirade {

std::unique_ptr<ScaleSelectMidiEDLEntry> makeScaleSelectMidiEDLEntry(uint8_t morph, int32_t midiControl, int32_t midi,
                                                                     int32_t stepMidi) {
    return std::make_unique<ScaleSelectMidiEDLEntry>(morph, midiControl, midi, stepMidi);
}

} // namespace zirade
