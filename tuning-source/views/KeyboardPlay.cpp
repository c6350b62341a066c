/*
 * Turns pointer changes into the keys to start and end, leaving the posting to the caller. The
 * held key is tracked apart from the flags of latched keys, and drain empties both.
 */
#include "tuning-source/views/KeyboardPlay.h"

namespace zirade {

void KeyboardPlay::latch(int key) {
    if (key >= 0 && key < kKeyCount) left[size_t(key)] = true;
}

KeyboardPlay::Notes KeyboardPlay::move(int candidate, bool alt) {
    Notes notes;
    // Moving within one key changes nothing. From 60 to 62 gives off 60 and on 62; with Alt, 60 is
    // latched and off stays -1.
    if (candidate == held) return notes;
    if (held >= 0) {
        if (alt)
            latch(held);
        else
            notes.off = held;
    }
    if (candidate >= 0 && candidate < kKeyCount) {
        notes.on = candidate;
        // Played again: it is the held key now, ended like any other.
        left[size_t(candidate)] = false;
        held = candidate;
    } else {
        held = -1;
    }
    return notes;
}

int KeyboardPlay::release(bool alt) {
    int off = -1;
    if (held >= 0) {
        if (alt)
            latch(held);
        else
            off = held;
    }
    held = -1;
    return off;
}

int KeyboardPlay::drain(std::array<int, kKeyCount>& out) {
    int count = 0;
    for (int k = 0; k < kKeyCount; ++k)
        if (left[size_t(k)] || k == held) out[size_t(count++)] = k;
    left.fill(false);
    held = -1;
    return count;
}

} // namespace zirade
