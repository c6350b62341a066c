// Whether a MIDI key is a black key of the standard keyboard (any key
// number, negative ones included). Pure; any thread.
#pragma once

namespace zirade {

inline bool isBlackKey(int key) {
    const int pc = ((key % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

} // namespace zirade
