// The Yamaha FB-01 fractional-key note message (9 bytes) and the key and
// fraction a retuned note is sent with. Pure functions, any thread; the event
// form writes into the caller's list (no locking of its own).
#pragma once

#include <cstddef>
#include <cstdint>

class VstEventList;

namespace midiclient {

constexpr size_t kFb01NoteBytes = 9;

// F0 43 75 70 1c kk ff vv F7: key clamped to 0..127, fraction 0..1 sent as
// hundredths 0..99, velocity 0 for a note-off.
void buildFb01NoteMessage(uint8_t out[kFb01NoteBytes], int channel, int key, int velocity, double fraction);

// Adds the message as one system-exclusive event; false when the list refused it.
bool addFb01NoteEvent(VstEventList& list, int32_t deltaFrames, int32_t flags, int channel, int key, int velocity,
                      double fraction);

// Output key and fraction of input key k sounding at f: the nearest semitone,
// moved one down when f lies below it (fraction 0 at key 0).
struct Fb01Note {
    int key;
    double fraction;
};
Fb01Note fb01NoteFor(int key, double retuneSemitones, double f);

} // namespace midiclient
