/*
 * Turns each key's frequency into its nearest semitone plus a fine byte for the remainder, and
 * frames those bytes as a full dump or a single-key message. Both builders clamp the settings
 * first and close with a 7-bit sum that starts at the table number and leaves out the header bytes
 * before it.
 */
#include "midi-client/engine/WaldorfMessages.h"

#include <algorithm>
#include <cmath>

#include "midi-client/engine/ByteWriter.h"
#include "midi-client/engine/TuningValues.h"

namespace midiclient {

namespace {

double clampReal(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}

// Distance in semitones from the nearest semitone, -0.5..0.5.
double fromNearest(double f) {
    // Past the keyboard the nearest semitone stops at 0 or 127: a pitch of 130 differs by 3 and is
    // held to 0.5.
    return clampReal(semitonesOf(f) - nearestSemitone(f), -0.5, 0.5);
}

double keyHz(const TuningMessageInput& in, int key) {
    // Without a frequency table, 0.0 makes usableHz fall back to the key's 12-TET pitch.
    return usableHz(in.targetHz ? in.targetHz[key] : 0.0, key);
}

uint8_t tableNumber(const SysexSettings& s) {
    return static_cast<uint8_t>(std::min(3, s.progNum));
}

} // namespace

uint8_t waldorfFineMicrowave(double f) {
    const double u = fromNearest(f) + 0.5;
    // The halves have different slopes, so that the top stays within 7 bits: -0.25 gives u = 0.25
    // and 32, +0.25 gives 95.5, cut to 95.
    const int value = u <= 0.5 ? static_cast<int>(std::trunc(u * 128.0))
                               : static_cast<int>(std::trunc((2.0 * u - 1.0) * 63.0 + 64.0));
    return static_cast<uint8_t>(value & 0x7F);
}

uint8_t waldorfFineWave(double f) {
    const double cents = clampReal(fromNearest(f) * 100.0, -50.0, 50.0);
    return static_cast<uint8_t>(std::lround(64.0 + cents));
}

size_t buildWaldorfDump(const TuningMessageInput& in, uint8_t* out, size_t capacity, bool tet12) {
    const SysexSettings s = in.settings.clamped();
    const bool wave = s.waldorfModel == 0;
    const uint8_t table = tableNumber(s);
    ByteWriter w(out, capacity);
    w.put(0xF0);
    w.put(0x3E);
    w.put(wave ? 0x03 : 0x00);
    w.put(static_cast<uint8_t>(s.deviceId1 - 1));
    w.put(wave ? 0x05 : 0x46);
    w.put(table);
    unsigned sum = table;
    for (int key = 0; key < 128; ++key) {
        // 0x40 is the in-tune value of both fine formats, so plain 12-TET needs no frequencies.
        uint8_t semitone = static_cast<uint8_t>(key), fine = 0x40;
        if (!tet12) {
            const double f = keyHz(in, key);
            semitone = static_cast<uint8_t>(nearestSemitone(f));
            fine = wave ? waldorfFineWave(f) : waldorfFineMicrowave(f);
        }
        w.put(semitone);
        w.put(fine);
        sum += semitone + fine;
    }
    w.put(static_cast<uint8_t>(sum & 0x7F));
    w.put(0xF7);
    return w.result();
}

size_t buildWaldorfKeyMessage(const TuningMessageInput& in, uint8_t* out, size_t capacity, int key, int part) {
    const SysexSettings s = in.settings.clamped();
    key &= 127;
    part = part ? 1 : 0;
    const double f = keyHz(in, key);
    const uint8_t table = tableNumber(s);
    // Key 100 with part 1 has address 201, sent as the 7-bit bytes 1 and 73.
    const int address = key * 2 + part;
    const uint8_t a1 = static_cast<uint8_t>((address >> 7) & 0x7F);
    const uint8_t a2 = static_cast<uint8_t>(address & 0x7F);
    const uint8_t value = part == 0 ? static_cast<uint8_t>(nearestSemitone(f)) : waldorfFineMicrowave(f);
    ByteWriter w(out, capacity);
    for (uint8_t b : {uint8_t(0xF0), uint8_t(0x3E), uint8_t(0x00), static_cast<uint8_t>(s.deviceId1 - 1),
                      uint8_t(0x63), table, a1, a2, value,
                      static_cast<uint8_t>((table + a1 + a2 + value) & 0x7F), uint8_t(0xF7)})
        w.put(b);
    return w.result();
}

} // namespace midiclient
