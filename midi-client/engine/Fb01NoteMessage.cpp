/*
 * Splits a retuned note into a key and an upward fraction, and packs these into a nine-byte
 * system-exclusive message. fb01NoteFor yields the pair that the message builder expects, since
 * the builder clamps a negative fraction to 0 and cannot lower the key itself.
 */
#include "midi-client/engine/Fb01NoteMessage.h"

#include <algorithm>
#include <cmath>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/TuningValues.h"

namespace midiclient {

void buildFb01NoteMessage(uint8_t out[kFb01NoteBytes], int channel, int key, int velocity, double fraction) {
    // A fraction of 0.995 or more stays at 99 hundredths and does not carry into the next key; a
    // non-finite one becomes 0.
    const double hundredths = std::isfinite(fraction) ? std::clamp(fraction * 100.0, 0.0, 99.0) : 0.0;
    out[0] = 0xF0;
    out[1] = 0x43;
    out[2] = 0x75;
    out[3] = 0x70;
    out[4] = static_cast<uint8_t>(0x10 | (channel & 0x0F));
    out[5] = static_cast<uint8_t>(std::clamp(key, 0, 127));
    // A fraction a rounding error below a whole hundredth keeps that hundredth.
    out[6] = static_cast<uint8_t>(std::min(99.0, std::trunc(hundredths + 1e-6)));
    out[7] = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
    out[8] = 0xF7;
}

bool addFb01NoteEvent(VstEventList& list, int32_t deltaFrames, int32_t flags, int channel, int key, int velocity,
                      double fraction) {
    uint8_t bytes[kFb01NoteBytes];
    buildFb01NoteMessage(bytes, channel, key, velocity, fraction);
    VstMidiSysexEvent e{};
    e.type = kVstSysExType;
    e.byteSize = sizeof(VstMidiSysexEvent);
    e.deltaFrames = deltaFrames;
    e.flags = flags;
    e.dumpBytes = static_cast<int32_t>(kFb01NoteBytes);
    e.sysexDump = reinterpret_cast<char*>(bytes);
    return list.add(reinterpret_cast<const VstEvent*>(&e));
}

Fb01Note fb01NoteFor(int key, double retuneSemitones, double f) {
    int o = nearestSemitone(usableHz(f, key));
    // Re-bases the offset from the input key to the nearest semitone o. Key 60 raised by 0.7 has o
    // = 61 and u = -0.3, which the step below turns into key 60 with 0.7; lowered by 0.25 it
    // becomes key 59 with 0.75.
    double u = std::isfinite(retuneSemitones) ? retuneSemitones - (o - key) : 0.0;
    if (u < 0.0) {
        if (o == 0) {
            u = 0.0;
        } else {
            --o;
            u += 1.0;
        }
    }
    return {o, u};
}

} // namespace midiclient
