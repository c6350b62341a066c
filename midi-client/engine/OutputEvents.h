// The event records the client writes into its output list (MIDI type 1, note
// with tuning type 9, system exclusive type 6) and the hand-over to the host.
// Called on the audio thread by whoever owns the list.
#pragma once

#include <cstddef>
#include <cstdint>

class VstEventList;
struct VstEvents;

namespace midiclient {

// A MIDI event with flags 1 (real time) and no detune.
bool addMidiEvent(VstEventList& list, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames);
// Note-ons and note-offs (80..9F) become notes with their tuning in cents;
// other statuses MIDI events whose detune is the tuning clamped to -64..63.
bool addNoteEvent(VstEventList& list, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames, int32_t flags,
                  int32_t noteLength, float tuningCents, uint8_t noteOffVelocity, int32_t noteOffset);
// A system-exclusive event; the list keeps its own copy of the bytes.
bool addSysexEvent(VstEventList& list, const uint8_t* bytes, size_t size, int32_t deltaFrames, int32_t flags);

class MidiOutputOwner;

// Hands the list's events to the owner's host when it holds any; clears it when asked.
void handToHost(VstEventList& list, MidiOutputOwner& owner, bool clear = true);

} // namespace midiclient
