// Which mouse notes the keyboard posts while the mouse plays it: the key
// under the held button sounds; with Alt held a left key keeps sounding
// (latched) until played again or the keyboard goes away. UI thread only.
#pragma once

#include <array>
#include <cstddef>

namespace zirade {

class KeyboardPlay {
public:
    static constexpr int kKeyCount = 128;
    struct Notes {
        int off = -1; // key to post a mouse note-off for, -1 none
        int on = -1;  // key to post a mouse note-on for, -1 none
    };

    // The key under the pointer changed to `candidate` (-1 none).
    Notes move(int candidate, bool alt);
    // The button went up; returns the key to end, -1 none.
    int release(bool alt);
    // Every key still sounding (latched or held), for the note-offs on close;
    // writes them to `out`, returns their count and forgets them.
    int drain(std::array<int, kKeyCount>& out);

    int sounding() const { return held; }
    bool latched(int key) const { return key >= 0 && key < kKeyCount && left[size_t(key)]; }

private:
    void latch(int key);

    int held = -2; // -2 before the first press, -1 none
    std::array<bool, kKeyCount> left{};
};

} // namespace zirade
