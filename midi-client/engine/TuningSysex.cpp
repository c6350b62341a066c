/*
 * Builds one MIDI Tuning Standard message per call: settings are clamped, then header, data and
 * closing F7 go through a ByteWriter. With tet12 the wanted pitches and scale name give way to
 * plain 12-TET. Order matters, since the checksum reads back the bytes written so far and the
 * single-note count is filled in after its keys. Single notes may take several messages: the
 * caller passes the same startKey again until the result is 0.
 */
#include "midi-client/engine/TuningSysex.h"

#include <cmath>
#include <cstring>

#include "midi-client/engine/ByteWriter.h"
#include "midi-client/engine/TuningValues.h"

namespace midiclient {

namespace {

// Length of the UTF-8 sequence a lead byte starts, or 0 when it starts none.
size_t sequenceLength(const unsigned char* p) {
    const unsigned char c = p[0];
    size_t n = 0;
    // C0, C1 and F5..FF never occur in valid UTF-8, and 80..BF only continue a sequence, so n
    // stays 0 for them.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    // The string's closing zero is no continuation byte, so a sequence cut short ends the check
    // before it reads past the end.
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

double keyHz(const TuningMessageInput& in, int key) {
    return usableHz(in.targetHz ? in.targetHz[key] : 0.0, key);
}

double keyOffset(const TuningMessageInput& in, int key) {
    const double inv = in.inv12TetHz ? in.inv12TetHz[key] : 1.0 / twelveTetHz(key);
    const double offset = offsetFrom12Tet(keyHz(in, key), inv);
    return std::isfinite(offset) ? offset : 0.0;
}

void putNote(ByteWriter& w, const TuningMessageInput& in, int key, bool tet12) {
    // The key number is its own 12-TET note with a zero fraction, so key 69 goes out as 45 00 00
    // with no rounding through Hz.
    if (tet12) {
        w.put(static_cast<uint8_t>(key));
        w.put(0);
        w.put(0);
        return;
    }
    const MtsNoteValue v = mtsNoteValue(keyHz(in, key));
    w.put(v.semitone);
    w.put(v.msb);
    w.put(v.lsb);
}

void putName(ByteWriter& w, const TuningMessageInput& in, bool tet12) {
    uint8_t name[16];
    sysexName(tet12 ? "12-TET" : in.scaleName, name);
    for (uint8_t b : name) w.put(b);
}

void putScaleOctData(ByteWriter& w, const TuningMessageInput& in, bool tet12) {
    const bool twoByte = in.settings.twoByteScaleOct;
    // The message has one offset per pitch class, and the octave from key 60 supplies them;
    // tunings of other octaves are not carried.
    for (int key = 60; key < 72; ++key) {
        if (twoByte) {
            // 40 00 is the centre, 8192, meaning no offset; the one-byte form has its centre at
            // 64.
            uint8_t msb = 0x40, lsb = 0;
            if (!tet12) scaleOctTwoBytes(keyOffset(in, key), msb, lsb);
            w.put(msb);
            w.put(lsb);
        } else {
            w.put(tet12 ? 64 : scaleOctOneByte(keyOffset(in, key)));
        }
    }
}

// Exclusive-or of the bytes from the universal id to the last data byte.
void putChecksum(ByteWriter& w, const SysexSettings& s) {
    // Call it after the last data byte and before F7. The sum starts at index 1 to leave out F0.
    uint8_t sum = 0;
    if (w.ok())
        for (size_t i = 1; i < w.size(); ++i) sum ^= w.at(i);
    w.put(s.fixedChecksum ? 0x7F : static_cast<uint8_t>(sum & 0x7F));
}

// Channel mask bytes ff gg hh; a mask that would address no channel
// ("KEEP CHAN" as the low channel) addresses all sixteen.
void putChannelMask(ByteWriter& w, const SysexSettings& s) {
    // Channels count from 0: chanLo 2 and chanHi 3 give mask 0C, sent as 00 00 0C. A low channel
    // above the high one also leaves the mask empty.
    uint32_t mask = 0;
    for (int ch = 0; ch < 16; ++ch)
        if (ch >= s.chanLo && ch <= s.chanHi) mask |= 1u << ch;
    if (mask == 0) mask = 0xFFFF;
    w.put(static_cast<uint8_t>((mask >> 14) & 0x03));
    w.put(static_cast<uint8_t>((mask >> 7) & 0x7F));
    w.put(static_cast<uint8_t>(mask & 0x7F));
}

} // namespace

void sysexName(const char* utf8, uint8_t out[16]) {
    // Short names are padded with zeros; a name of 16 characters has no closing zero.
    std::memset(out, 0, 16);
    if (!utf8) return;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t n = 0;
    while (*p && n < 16) {
        if (*p >= 0x20 && *p < 0x7F) {
            out[n++] = *p++;
            continue;
        }
        const size_t len = *p >= 0x80 ? sequenceLength(p) : 0;
        // A whole sequence becomes one question mark, and so does a stray or control byte. Moving
        // on by at least 1 keeps the loop from standing still.
        p += len ? len : 1;
        out[n++] = '?';
    }
}

int32_t dumpKindForMode(int32_t sysexMode) {
    switch (sysexMode) {
    case kSysexModeSingle: return kTuningSingleNote;
    case kSysexModeScaleOct: return kTuningScaleOct;
    case kSysexModeScaleOctExt: return kTuningScaleOctMask;
    default: return kTuningBulk;
    }
}

size_t buildTuningSysex(const TuningMessageInput& in, int32_t kind, uint8_t* out, size_t capacity, int32_t* startKey,
                        const uint8_t* keyMask, bool tet12) {
    const SysexSettings s = in.settings.clamped();
    // bankNum 3 sends bank byte 2. With bankNum 0 the bulk and single-note forms drop the byte,
    // while the scale/octave form, which has a fixed place for it, sends 0.
    const bool withBank = s.bankNum != 0;
    const uint8_t bank = static_cast<uint8_t>(withBank ? s.bankNum - 1 : 0);
    const uint8_t device = static_cast<uint8_t>(s.deviceId1 - 1);
    ByteWriter w(out, capacity);

    auto head = [&](uint8_t universal, uint8_t subId) {
        w.put(0xF0);
        w.put(universal);
        w.put(device);
        w.put(0x08);
        w.put(subId);
    };

    switch (kind) {
    case kTuningBulk:
        // With a bank the message is 409 bytes: 7 of header, 16 of name, 128 * 3 of notes,
        // checksum and F7. Without one it is 408.
        head(0x7E, withBank ? 0x04 : 0x01);
        if (withBank) w.put(bank);
        w.put(static_cast<uint8_t>(s.progNum));
        putName(w, in, tet12);
        for (int key = 0; key < 128; ++key) putNote(w, in, key, tet12);
        putChecksum(w, s);
        break;
    case kTuningSingleNote: {
        // Form 02 exists only as real-time, so without a bank 7F is sent even when realTime is
        // off.
        head(withBank && !s.realTime ? 0x7E : 0x7F, withBank ? 0x07 : 0x02);
        if (withBank) w.put(bank);
        w.put(static_cast<uint8_t>(s.progNum));
        const size_t countAt = w.size();
        // Holds the place of the count, known only after the loop has applied the key mask and the
        // limit.
        w.put(0);
        int key = startKey ? *startKey : 0;
        if (key < 0) key = 0;
        int count = 0;
        // With singleLimit 50 and no mask, successive calls start at keys 0, 50 and 100; the third
        // leaves startKey at 128, and a fourth returns 0. The limit of at most 127 keeps the count
        // within seven bits.
        for (; key < 128 && count < s.singleLimit; ++key) {
            if (keyMask && !keyMask[key]) continue;
            w.put(static_cast<uint8_t>(key));
            putNote(w, in, key, tet12);
            ++count;
        }
        if (startKey) *startKey = key;
        // Header bytes are already in the buffer, but 0 tells the caller there is no message to
        // send.
        if (count == 0) return 0;
        if (w.ok()) w.at(countAt) = static_cast<uint8_t>(count);
        break;
    }
    case kTuningScaleOct:
        head(0x7E, s.twoByteScaleOct ? 0x06 : 0x05);
        w.put(bank);
        w.put(static_cast<uint8_t>(s.progNum));
        putName(w, in, tet12);
        putScaleOctData(w, in, tet12);
        putChecksum(w, s);
        break;
    case kTuningScaleOctMask:
        head(s.realTime ? 0x7F : 0x7E, s.twoByteScaleOct ? 0x09 : 0x08);
        putChannelMask(w, s);
        putScaleOctData(w, in, tet12);
        break;
    default: return 0;
    }
    w.put(0xF7);
    return w.result();
}

} // namespace midiclient
