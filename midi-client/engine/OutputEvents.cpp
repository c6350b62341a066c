/*
 * Each add function fills one event record on the stack, zeroed first, and passes it to the list
 * as a VstEvent; the answer is the list's own. Once a block's events are gathered, handToHost
 * passes the whole list to the owner and by default empties it for the next batch. No state is
 * kept here and no lock is taken, so the list must stay with one thread while events are added and
 * handed on.
 */
#include "midi-client/engine/OutputEvents.h"

#include <cmath>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/MidiOutputOwner.h"

namespace midiclient {

namespace {

// Layout of the records as the host reads them.
static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24 && offsetof(VstMidiEvent, detune) == 28);
static_assert(sizeof(VstTunedNoteEvent) == 36 && offsetof(VstTunedNoteEvent, channel) == 16 &&
              offsetof(VstTunedNoteEvent, pitch) == 18 && offsetof(VstTunedNoteEvent, tuning) == 20 &&
              offsetof(VstTunedNoteEvent, velocity) == 24 && offsetof(VstTunedNoteEvent, length) == 28 &&
              offsetof(VstTunedNoteEvent, noteId) == 32);
// The pointer sits at offset 32 because the fields before and around it are 8 bytes wide, so a
// 32-bit build stops here.
static_assert(sizeof(VstMidiSysexEvent) == 48 && offsetof(VstMidiSysexEvent, dumpBytes) == 16 &&
              offsetof(VstMidiSysexEvent, sysexDump) == 32);

// Converting NaN or infinity to int is undefined, hence the 0. Fractions are cut toward zero:
// -12.7 gives -12, and 100 gives 63.
char detuneOf(float cents) {
    if (!std::isfinite(cents)) return 0;
    const float c = cents < -64.f ? -64.f : cents > 63.f ? 63.f : cents;
    return static_cast<char>(static_cast<int>(c));
}

VstMidiEvent midiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames, int32_t flags) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = deltaFrames;
    e.flags = flags;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

} // namespace

bool addMidiEvent(VstEventList& list, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames) {
    VstMidiEvent e = midiEvent(status, data1, data2, deltaFrames, kVstMidiEventIsRealtime);
    return list.add(reinterpret_cast<const VstEvent*>(&e));
}

bool addNoteEvent(VstEventList& list, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames, int32_t flags,
                  int32_t noteLength, float tuningCents, uint8_t noteOffVelocity, int32_t noteOffset) {
    const uint8_t kind = status & 0xF0;
    if (kind == 0x80 || kind == 0x90) {
        VstTunedNoteEvent n{};
        n.type = kVstTunedNoteType;
        n.byteSize = sizeof(VstTunedNoteEvent);
        n.deltaFrames = deltaFrames;
        // The status decides the note-on bit, whatever the caller's flags say. A 9n with velocity
        // 0 stays a note-on.
        n.flags = kind == 0x90 ? (flags | kVstTunedNoteOn) : (flags & ~kVstTunedNoteOn);
        n.channel = static_cast<int16_t>(status & 0x0F);
        n.pitch = static_cast<int16_t>(data1 & 0x7F);
        n.tuning = std::isfinite(tuningCents) ? tuningCents : 0.f;
        n.velocity = static_cast<float>(data2 & 0x7F) / 127.f;
        // A tuned note carries neither noteLength, noteOffset nor noteOffVelocity; those three
        // reach only the MIDI event below.
        n.length = 0;
        n.noteId = -1;
        return list.add(reinterpret_cast<const VstEvent*>(&n));
    }
    VstMidiEvent e = midiEvent(status, data1, data2, deltaFrames, flags);
    e.noteLength = noteLength;
    e.noteOffset = noteOffset;
    e.detune = detuneOf(tuningCents);
    e.noteOffVelocity = static_cast<char>(noteOffVelocity);
    return list.add(reinterpret_cast<const VstEvent*>(&e));
}

bool addSysexEvent(VstEventList& list, const uint8_t* bytes, size_t size, int32_t deltaFrames, int32_t flags) {
    // dumpBytes is a signed 32-bit field, so a larger size would turn negative.
    if (!bytes || size == 0 || size > 0x7FFFFFFF) return false;
    VstMidiSysexEvent e{};
    e.type = kVstSysExType;
    e.byteSize = sizeof(VstMidiSysexEvent);
    e.deltaFrames = deltaFrames;
    e.flags = flags;
    e.dumpBytes = static_cast<int32_t>(size);
    e.sysexDump = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    return list.add(reinterpret_cast<const VstEvent*>(&e));
}

void handToHost(VstEventList& list, MidiOutputOwner& owner, bool clear) {
    if (list.getCount() <= 0) return;
    // Clearing has to wait until this call returns, because the host reads the events out of the
    // list's own storage.
    owner.sendEventsToHost(list.getEvents());
    if (clear) list.clear();
}

} // namespace midiclient
