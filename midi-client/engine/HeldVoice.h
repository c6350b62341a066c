// One sounding input note as the event handler remembers it, and the fixed
// list of them in order of note-on. Audio thread only; never allocates.
#pragma once

#include <cstdint>

namespace midiclient {

struct HeldVoice {
    uint8_t channel;
    int8_t key;
    int8_t outputKey; // -1 none
    uint8_t velocity;
    double retune;    // semitones (pitch bend), FB-01 fraction, 0 for detune
};

class HeldVoiceList {
public:
    static constexpr int kCapacity = 512;

    // When full the oldest entry gives way.
    void add(const HeldVoice& v) {
        if (count == kCapacity) removeAt(0);
        items[count++] = v;
    }
    void removeAt(int i) {
        for (int j = i; j + 1 < count; ++j) items[j] = items[j + 1];
        --count;
    }
    // First / last entry of (channel, key); channel -1 matches any. -1 when none.
    int first(int channel, int key) const {
        for (int i = 0; i < count; ++i)
            if (matches(i, channel, key)) return i;
        return -1;
    }
    int last(int channel, int key, bool withOutputKey = false) const {
        for (int i = count - 1; i >= 0; --i)
            if (matches(i, channel, key) && (!withOutputKey || items[i].outputKey >= 0)) return i;
        return -1;
    }
    void removeAll(int channel, int key) {
        for (int i = 0; i < count;)
            if (matches(i, channel, key)) removeAt(i);
            else ++i;
    }
    void clear() { count = 0; }
    int size() const { return count; }
    HeldVoice& operator[](int i) { return items[i]; }
    const HeldVoice& operator[](int i) const { return items[i]; }

private:
    bool matches(int i, int channel, int key) const {
        return (channel < 0 || items[i].channel == channel) && items[i].key == key;
    }
    HeldVoice items[kCapacity];
    int count = 0;
};

} // namespace midiclient
