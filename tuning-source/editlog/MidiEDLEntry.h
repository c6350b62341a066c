#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <memory>
#include <vector>

namespace zirade {

// A block's MIDI messages, three bytes each (kind 34).
struct MidiEDLEntry : EDLEntry {
    explicit MidiEDLEntry(uint8_t internal = 0) : EDLEntry(EDLKind::kMidi, 0), internal(internal) {}
    // Appends one message; a two-byte message is padded with 0.
    void addMessage(uint8_t status, uint8_t data1, uint8_t data2 = 0) {
        messages.push_back(status);
        messages.push_back(data1);
        messages.push_back(data2);
    }
    size_t messageCount() const { return messages.size() / 3; }

    std::vector<uint8_t> messages;
    uint8_t internal;  // 1: made inside the tuning source
};

// Learned MIDI sources that select scales (kind 38).
struct ScaleSelectMidiEDLEntry : EDLEntry {
    ScaleSelectMidiEDLEntry(uint8_t morph, int32_t midiControl, int32_t midi, int32_t stepMidi)
        : EDLEntry(EDLKind::kScaleSelectMidi, 1), morph(morph), midiControl(midiControl), midi(midi),
          stepMidi(stepMidi) {}
    uint8_t morph;  // 0 the active scale's source, 1 the morph scale's
    int32_t midiControl;
    int32_t midi;
    int32_t stepMidi;
};

std::unique_ptr<ScaleSelectMidiEDLEntry> makeScaleSelectMidiEDLEntry(uint8_t morph, int32_t midiControl, int32_t midi,
                                                                     int32_t stepMidi);

} // namespace zirade
