// The tuning-message builders: byte layouts, value edges, unsafe input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/Fb01NoteMessage.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/TuningValues.h"
#include "midi-client/engine/WaldorfMessages.h"

using namespace midiclient;

namespace {

using Bytes = std::vector<uint8_t>;

// Input for the builders: key 69 at 440 Hz and the given number of steps per octave, with inv
// always the reciprocal of 12-TET. The default of 12 puts each key on its own 12-TET pitch, so
// messages carry zero offsets; 19 puts key 70 only 63.16 cents above key 69.
struct Tuning {
    double hz[128];
    double inv[128];
    std::string name = "test";

    explicit Tuning(double stepsPerOctave = 12.0) {
        for (int k = 0; k < 128; ++k) {
            hz[k] = 440.0 * std::pow(2.0, (k - 69) / stepsPerOctave);
            inv[k] = 1.0 / (440.0 * std::pow(2.0, (k - 69) / 12.0));
        }
    }
    TuningMessageInput input(SysexSettings s = {}) const { return {hz, inv, name.c_str(), s}; }
};

// Runs the builder on a buffer of the largest size and returns exactly the bytes it reported, so a
// refusal comes back as an empty vector. start is both read and advanced by the builder; mask
// picks the keys of single-note messages.
Bytes build(const TuningMessageInput& in, int32_t kind, int32_t* start = nullptr, const uint8_t* mask = nullptr,
            bool tet12 = false) {
    uint8_t buffer[kTuningSysexMaxBytes];
    const size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer, start, mask, tet12);
    return Bytes(buffer, buffer + n);
}

// XOR of the bytes after F0 up to the one before the checksum. In a 408-byte dump that is 1 to
// 405, with the checksum at 406. Writing i + 2 < size keeps the unsigned arithmetic from wrapping
// on very short input.
uint8_t xorChecksum(const Bytes& m) {
    uint8_t sum = 0;
    for (size_t i = 1; i + 2 < m.size(); ++i) sum ^= m[i];
    return sum & 0x7F;
}

// Checks that only the first and last byte have the high bit set, since a status byte in the body
// would break the message. A failed ASSERT here leaves this helper only, not the test that called
// it.
void expectSevenBitBody(const Bytes& m) {
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m.front(), 0xF0);
    EXPECT_EQ(m.back(), 0xF7);
    for (size_t i = 1; i + 1 < m.size(); ++i) EXPECT_LT(m[i], 0x80) << "byte " << i;
}

TEST(TuningSysex, TwelveTetBulkDumpIsTheStandardLayout) {
    Tuning t;
    for (bool flag : {false, true}) {
        // The last argument only changes the name to "12-TET"; the tuning is 12-TET in both
        // passes, so the values must be equal.
        Bytes m = build(t.input(), kTuningBulk, nullptr, nullptr, flag);
        ASSERT_EQ(m.size(), 408u);
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 6), (Bytes{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00}));
        const std::string name(reinterpret_cast<const char*>(&m[6]), 16);
        // The explicit length of 16 keeps the zero padding in the comparison, which a plain
        // literal would cut at its first zero.
        EXPECT_EQ(name, flag ? std::string("12-TET\0\0\0\0\0\0\0\0\0\0", 16) : std::string("test\0\0\0\0\0\0\0\0\0\0\0\0", 16));
        // Entry k fills bytes 22 + 3k to 24 + 3k: semitone k and a fraction of zero.
        for (int k = 0; k < 128; ++k) EXPECT_EQ(Bytes(&m[22 + 3 * k], &m[25 + 3 * k]), (Bytes{uint8_t(k), 0, 0})) << k;
        EXPECT_EQ(m[406], xorChecksum(m));
        expectSevenBitBody(m);
    }
}

// Fixes how bank and flags shape each head. Bank 0 means no bank, and bank 5 is sent as 4. Bulk
// and scale/octave dumps keep 7E even with realTime set, while a single-note message without a
// bank keeps 7F even with it clear.
TEST(TuningSysex, HeadsAndLengthsOfEveryForm) {
    Tuning t;
    struct Row {
        int32_t kind;
        int32_t bank;
        bool realTime;
        bool twoByte;
        Bytes head;
        size_t length;
    } rows[] = {
        {kTuningBulk, 0, false, false, {0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00}, 408},
        {kTuningBulk, 5, true, false, {0xF0, 0x7E, 0x00, 0x08, 0x04, 0x04, 0x00}, 409},
        {kTuningSingleNote, 0, false, false, {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01}, 12},
        {kTuningSingleNote, 5, false, false, {0xF0, 0x7E, 0x00, 0x08, 0x07, 0x04, 0x00, 0x01}, 13},
        {kTuningSingleNote, 5, true, false, {0xF0, 0x7F, 0x00, 0x08, 0x07, 0x04, 0x00, 0x01}, 13},
        {kTuningScaleOct, 0, true, false, {0xF0, 0x7E, 0x00, 0x08, 0x05, 0x00, 0x00}, 37},
        {kTuningScaleOct, 5, false, true, {0xF0, 0x7E, 0x00, 0x08, 0x06, 0x04, 0x00}, 49},
        {kTuningScaleOctMask, 5, false, false, {0xF0, 0x7E, 0x00, 0x08, 0x08, 0x03, 0x7F, 0x7F}, 21},
        {kTuningScaleOctMask, 0, true, true, {0xF0, 0x7F, 0x00, 0x08, 0x09, 0x03, 0x7F, 0x7F}, 33},
    };
    for (const Row& r : rows) {
        SysexSettings s;
        s.bankNum = r.bank;
        s.realTime = r.realTime;
        s.twoByteScaleOct = r.twoByte;
        Bytes m = build(t.input(s), r.kind);
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " bank " << r.bank << " rt " << r.realTime);
        // The lengths follow from the parts. A scale/octave dump is 7 head bytes, 16 of name, 12
        // values, checksum and F7, so 37, and 49 with two bytes per value. The masked form is 8 +
        // 12 + 1 = 21, or 33.
        ASSERT_EQ(m.size(), r.length);
        EXPECT_EQ(Bytes(m.begin(), m.begin() + r.head.size()), r.head);
        expectSevenBitBody(m);
        // The other two forms have no checksum; the byte before their F7 is a tuning value.
        if (r.kind == kTuningBulk || r.kind == kTuningScaleOct) {
            EXPECT_EQ(m[m.size() - 2], xorChecksum(m));
        }
    }
}

// The value is a semitone and a 14-bit fraction. 60.99999 gives 0.99999 x 16384 = 16383.84, which
// rounds to 16384 and no longer fits, so it must carry into semitone 61. The top stops at 7F 7F 7E
// because 7F 7F 7F tells a receiver to leave the key unchanged.
TEST(TuningSysex, NoteValueEdges) {
    struct Row {
        double semitones;
        MtsNoteValue want;
    } rows[] = {
        {60.99999, {0x3D, 0x00, 0x00}},     // fraction rounds up to the next semitone
        {60.5, {0x3C, 0x40, 0x00}},
        {135.0, {0x7F, 0x7F, 0x7E}},        // above semitone 127: never 7F 7F 7F
        {127.9999999, {0x7F, 0x7F, 0x7E}},
        {-20.0, {0x00, 0x00, 0x00}},        // below key 0
    };
    for (const Row& r : rows) {
        // Turns the row's semitone back into a frequency, as mtsNoteValue() takes Hz.
        const MtsNoteValue v = mtsNoteValue(440.0 * std::pow(2.0, (r.semitones - 69.0) / 12.0));
        EXPECT_EQ(v.semitone, r.want.semitone) << r.semitones;
        EXPECT_EQ(v.msb, r.want.msb) << r.semitones;
        EXPECT_EQ(v.lsb, r.want.lsb) << r.semitones;
    }
}

TEST(TuningSysex, UnusableFrequenciesCountAsTwelveTet) {
    Tuning t;
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), 0.0, -5.0, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // The five values take turns over the keyboard, so each of them reaches keys in low, middle
    // and high positions.
    for (int k = 0; k < 128; ++k) t.hz[k] = bad[k % 5];
    Bytes m = build(t.input(), kTuningBulk);
    ASSERT_EQ(m.size(), 408u);
    for (int k = 0; k < 128; ++k) EXPECT_EQ(Bytes(&m[22 + 3 * k], &m[25 + 3 * k]), (Bytes{uint8_t(k), 0, 0})) << k;
    SysexSettings s;
    s.sysexMode = kSysexModeScaleOctExt;
    for (bool twoByte : {false, true}) {
        s.twoByteScaleOct = twoByte;
        // The scale/octave path works out offsets instead of absolute pitches, so a bad frequency
        // has to come out as the centre there: 40, or 40 00 in two bytes.
        Bytes so = build(t.input(s), kTuningScaleOctMask);
        // Byte 8 is the first value after the 8-byte head.
        EXPECT_EQ(so[8], 0x40);
        if (twoByte) {
            EXPECT_EQ(so[9], 0x00);
        }
    }
    uint8_t wald[kWaldorfDumpBytes];
    ASSERT_EQ(buildWaldorfDump(t.input(), wald, sizeof wald), kWaldorfDumpBytes);
    for (int k = 0; k < 128; ++k) {
        // The Waldorf dump holds a pair per key from byte 6 on, the note and then a fine value
        // whose centre is 64.
        EXPECT_EQ(wald[6 + 2 * k], k);
        EXPECT_EQ(wald[7 + 2 * k], 64);
    }
}

// Walks the keyboard as a sender does: each call builds one message with at most singleLimit of
// the masked keys and moves start on.
TEST(TuningSysex, SingleNoteMessagesFollowTheLimitAndTheMask) {
    Tuning t(19.0);
    uint8_t mask[128] = {};
    mask[10] = mask[60] = mask[127] = 1;
    SysexSettings s;
    s.singleLimit = 1;
    s.progNum = 3;
    int32_t start = 0;
    std::vector<Bytes> messages;
    // The loop ends only because the builder advances start, also when it finds nothing to send.
    while (start < 128) {
        Bytes m = build(t.input(s), kTuningSingleNote, &start, mask);
        // A call that finds no masked key in the rest of the keyboard returns no bytes, and that
        // is not a message.
        if (!m.empty()) messages.push_back(m);
    }
    ASSERT_EQ(messages.size(), 3u);
    const int keys[] = {10, 60, 127};
    for (int i = 0; i < 3; ++i) {
        const Bytes& m = messages[i];
        ASSERT_EQ(m.size(), 12u);
        const MtsNoteValue v = mtsNoteValue(t.hz[keys[i]]);
        // After the head come program 3, a count of one, then the key and its three value bytes.
        EXPECT_EQ(m, (Bytes{0xF0, 0x7F, 0x00, 0x08, 0x02, 0x03, 0x01, uint8_t(keys[i]), v.semitone, v.msb, v.lsb, 0xF7}));
    }
    // Nothing left to send: 0 bytes and the start key past the end.
    start = 128;
    EXPECT_TRUE(build(t.input(s), kTuningSingleNote, &start, mask).empty());
    uint8_t none[128] = {};
    start = 0;
    EXPECT_TRUE(build(t.input(s), kTuningSingleNote, &start, none).empty());
    // An empty mask must still push start to 128, or a loop like the one above would never end.
    EXPECT_EQ(start, 128);
}

// The count is a 7-bit byte, so one message holds at most 127 entries and the 128th key needs a
// second one.
TEST(TuningSysex, FullKeyboardAtLimit127WithBankIsTwoMessages) {
    Tuning t(31.0);
    SysexSettings s;
    s.singleLimit = 127;
    s.bankNum = 5;
    s.sysexMode = kSysexModeSingle;
    auto messages = buildMtsDumpMessages(t.input(s));
    ASSERT_EQ(messages.size(), 2u);
    // 8 head bytes with the bank, four bytes per key and F7: 517 in all.
    EXPECT_EQ(messages[0].size(), 9u + 4 * 127);
    EXPECT_EQ(messages[0][7], 127);
    EXPECT_EQ(messages[1].size(), 13u);
    EXPECT_EQ(messages[1][7], 1);
    // Byte 7 is the count and byte 8 the first key, so the second message starts at key 127, right
    // after the 127 keys of the first.
    EXPECT_EQ(messages[1][8], 127);
    for (auto& m : messages) expectSevenBitBody(m);
}

// The builders return 0 when the message does not fit, instead of a shortened one.
TEST(TuningSysex, ShortBuffersGiveNoMessage) {
    Tuning t;
    SysexSettings s;
    s.singleLimit = 127;
    s.bankNum = 1;
    std::vector<uint8_t> exact(kTuningSysexMaxBytes);
    EXPECT_EQ(buildTuningSysex(t.input(s), kTuningSingleNote, exact.data(), exact.size()), 517u);
    // One byte short of each message: refused, nothing written past the end.
    struct Row {
        // With bank 1 the bulk dump is 409 bytes, one more than without a bank.
        int32_t kind;
        size_t need;
    } rows[] = {{kTuningSingleNote, 517}, {kTuningBulk, 409}, {kTuningScaleOct, 37}, {kTuningScaleOctMask, 21}};
    for (const Row& r : rows) {
        std::vector<uint8_t> small(r.need - 1);
        EXPECT_EQ(buildTuningSysex(t.input(s), r.kind, small.data(), small.size()), 0u) << r.kind;
    }
    uint8_t w[kWaldorfDumpBytes - 1];
    EXPECT_EQ(buildWaldorfDump(t.input(), w, sizeof w), 0u);
    // A null buffer is refused whatever size is given with it.
    EXPECT_EQ(buildTuningSysex(t.input(), kTuningBulk, nullptr, 1000), 0u);
    EXPECT_EQ(buildTuningSysex(t.input(), 2, exact.data(), exact.size()), 0u) << "unknown kind";
}

// sysexName() always fills 16 bytes. A multi-byte UTF-8 character becomes a single question mark,
// as does a control character or a stray high byte; shorter names are padded with zeros, and
// longer ones are cut after 16 output characters, not after 16 input bytes.
TEST(TuningSysex, NamesBecomePrintableAscii) {
    struct Row {
        const char* in;
        std::string want;
    } rows[] = {
        {"R\xC3\xA9\xE2\x99\xAD 19", std::string("R?? 19", 6)},
        {"R\xC3\xA9\xE2\x99\xAD mineur", "R?? mineur"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"tab\there\x7F\xF7\xFF", "tab?here???"},
        {"\xF0\x9F\x8E\xB5 notes", "? notes"},
        {"", ""},
        {nullptr, ""},
        // Sixteen bytes exactly, the last one a character of three bytes, then more.
        {"abcdefghijklmno\xE2\x99\xAD and more", "abcdefghijklmno?"},
        {"\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD"
         "\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD\xE2\x99\xAD",
         std::string(16, '?')},
    };
    for (const Row& r : rows) {
        // Guard bytes after the 16: none may be written.
        uint8_t out[16 + 8];
        // The pattern is not zero, so padding that was never written would show up as well.
        std::memset(out, 0xA5, sizeof out);
        sysexName(r.in, out);
        std::string want = r.want;
        want.resize(16, '\0');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), want) << (r.in ? r.in : "(null)");
        for (size_t i = 16; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i << " of " << (r.in ? r.in : "(null)");
    }
    Tuning t(19.0);
    // An F7 copied from the name would end the message early for a receiver, so the built messages
    // are checked too, not only the name function.
    t.name = "R\xC3\xA9\xE2\x99\xAD mineur \xF7\xF7";
    SysexSettings s;
    for (int32_t kind : {kTuningBulk, kTuningScaleOct}) expectSevenBitBody(build(t.input(s), kind));
}

// Offsets are first cut to whole cents, then limited to the range. In one byte, 50.7 gives 64 + 50
// = 114. In two bytes it gives 8192 + 50 x 81.91 = 12287.5, so 12287, which is 5F 7F.
TEST(TuningSysex, ScaleOctaveValues) {
    struct Row {
        double cents;
        uint8_t oneByte;
        uint8_t msb, lsb;
    } rows[] = {
        {-100.0, 0x00, 0x00, 0x00}, {100.0, 0x7F, 0x7F, 0x7F}, {0.0, 0x40, 0x40, 0x00},
        {50.7, 114, 0x5F, 0x7F}, {-64.9, 0x00, 0x17, 0x05}, {-0.9, 0x40, 0x40, 0x00},
        {-300.0, 0x00, 0x00, 0x00}, {250.0, 0x7F, 0x7F, 0x7F},
        // The 14-bit value is truncated too: 8192 + 68 x 81.91 = 13761.88 gives 6B 41.
        {68.0, 0x7F, 0x6B, 0x41}, {-25.0, 0x27, 0x30, 0x00},
        // A rounding error short of a whole cent keeps the cent.
        {0.99999999999, 0x41, 0x40, 0x51}, {-0.99999999999, 0x3F, 0x3F, 0x2E},
    };
    for (const Row& r : rows) {
        // Both functions take semitones, hence the division by 100.
        EXPECT_EQ(scaleOctOneByte(r.cents / 100.0), r.oneByte) << r.cents;
        uint8_t msb, lsb;
        scaleOctTwoBytes(r.cents / 100.0, msb, lsb);
        EXPECT_EQ(msb, r.msb) << r.cents;
        EXPECT_EQ(lsb, r.lsb) << r.cents;
    }
}

// Three 7-bit bytes hold the channels from high to low: 14 and 15, then 7 to 13, then 0 to 6, with
// the lowest channel in bit 0. For 2 to 9 the middle byte is 07 (channels 7, 8, 9) and the last 7C
// (channels 2 to 6).
TEST(TuningSysex, ChannelMask) {
    Tuning t;
    struct Row {
        int lo, hi;
        Bytes mask;
    } rows[] = {
        {0, 15, {0x03, 0x7F, 0x7F}}, {0, 0, {0x00, 0x00, 0x01}}, {7, 13, {0x00, 0x7F, 0x00}},
        {14, 15, {0x03, 0x00, 0x00}}, {2, 9, {0x00, 0x07, 0x7C}},
        {16, 15, {0x03, 0x7F, 0x7F}}, // "KEEP CHAN": every channel, never an empty mask
        {12, 5, {0x03, 0x7F, 0x7F}},
    };
    for (const Row& r : rows) {
        SysexSettings s;
        s.chanLo = r.lo;
        s.chanHi = r.hi;
        Bytes m = build(t.input(s), kTuningScaleOctMask);
        EXPECT_EQ(Bytes(m.begin() + 5, m.begin() + 8), r.mask) << r.lo << ".." << r.hi;
    }
}

TEST(WaldorfMessages, DumpAndKeyMessage) {
    Tuning t;
    t.hz[64] *= std::pow(2.0, 0.3 / 12.0); // +30 cents
    t.hz[65] *= std::pow(2.0, -0.7 / 12.0); // nearest is 64, +30 cents
    SysexSettings s;
    // Above the highest program these messages carry, so byte 5 is expected to be 3.
    s.progNum = 10;
    // The setting is one higher than the ID sent: 128 goes out as 7F.
    s.deviceId1 = 128;
    for (int model : {0, 1}) {
        s.waldorfModel = model;
        uint8_t d[kWaldorfDumpBytes];
        ASSERT_EQ(buildWaldorfDump(t.input(s), d, sizeof d), kWaldorfDumpBytes);
        EXPECT_EQ(Bytes(d, d + 6), (Bytes{0xF0, 0x3E, uint8_t(model ? 0x00 : 0x03), 0x7F, uint8_t(model ? 0x46 : 0x05), 3}));
        // The sum starts with the program byte and takes in the 256 value bytes; its low seven
        // bits are the checksum.
        unsigned sum = 3;
        for (int i = 6; i < 262; ++i) sum += d[i];
        EXPECT_EQ(d[262], sum & 0x7F);
        EXPECT_EQ(d[263], 0xF7);
        EXPECT_EQ(d[6 + 2 * 64], 64);
        // Key 65 was lowered by 70 cents and now lies nearest to note 64, so two neighbouring keys
        // share a note and differ from 12-TET by the same fine value.
        EXPECT_EQ(d[6 + 2 * 65], 64);
        // Model 0 counts one step per cent, 64 + 30 = 94. Model 1 stretches half a semitone over
        // 63 steps: 0.6 x 63 + 64 = 101.8, cut to 101.
        const uint8_t fine = model ? uint8_t(std::trunc((2 * 0.8 - 1) * 63 + 64)) : uint8_t(94);
        EXPECT_EQ(d[7 + 2 * 64], fine);
        EXPECT_EQ(d[6 + 2 * 60], 60);
        EXPECT_EQ(d[7 + 2 * 60], 64);
    }
    uint8_t k[kWaldorfKeyBytes];
    ASSERT_EQ(buildWaldorfKeyMessage(t.input(s), k, sizeof k, 64, 1), kWaldorfKeyBytes);
    const uint8_t fine = waldorfFineMicrowave(t.hz[64]);
    EXPECT_EQ(Bytes(k, k + 11), (Bytes{0xF0, 0x3E, 0x00, 0x7F, 0x63, 3, 0x01, 0x01, fine,
                                       uint8_t((3 + 1 + 1 + fine) & 0x7F), 0xF7}));
    ASSERT_EQ(buildWaldorfKeyMessage(t.input(s), k, sizeof k, 64, 0), kWaldorfKeyBytes);
    // With 0 as the last argument the fine value goes back to the centre, although key 64 is tuned
    // 30 cents up.
    EXPECT_EQ(k[7], 0x00);
    EXPECT_EQ(k[8], 64);
    // Fine values at the ends of the range.
    EXPECT_EQ(waldorfFineMicrowave(440.0), 64);
    // 0.9998 x 63 + 64 = 126.99, cut to 126.
    EXPECT_EQ(waldorfFineMicrowave(440.0 * std::pow(2.0, 0.4999 / 12)), 126);
    EXPECT_EQ(waldorfFineMicrowave(440.0 * std::pow(2.0, -0.4999 / 12)), 0);
    EXPECT_EQ(waldorfFineWave(440.0 * std::pow(2.0, -0.4999 / 12)), 14);
}

// The channel keeps its low four bits, so 17 becomes 1. Key and velocity are limited to 0 to 127,
// and the fraction to whole hundredths from 0 to 99, with NaN as 0. A fraction a rounding error
// below 0.75 must still give 75, not 74.
TEST(Fb01NoteMessage, BytesAndClamps) {
    struct Row {
        int channel, key, velocity;
        double fraction;
        Bytes want;
    } rows[] = {
        {0, 59, 100, 0.75, {0xF0, 0x43, 0x75, 0x70, 0x10, 59, 75, 100, 0xF7}},
        {17, 60, 0, 0.0, {0xF0, 0x43, 0x75, 0x70, 0x11, 60, 0, 0, 0xF7}},
        {0, 59, 100, 1.0 - 0.2500000000001, {0xF0, 0x43, 0x75, 0x70, 0x10, 59, 75, 100, 0xF7}},
        {15, 200, 300, 1.0, {0xF0, 0x43, 0x75, 0x70, 0x1F, 127, 99, 127, 0xF7}},
        {3, -4, 64, 7.5, {0xF0, 0x43, 0x75, 0x70, 0x13, 0, 99, 64, 0xF7}},
        {3, 64, 64, -0.2, {0xF0, 0x43, 0x75, 0x70, 0x13, 64, 0, 64, 0xF7}},
        {3, 64, 64, std::numeric_limits<double>::quiet_NaN(), {0xF0, 0x43, 0x75, 0x70, 0x13, 64, 0, 64, 0xF7}},
    };
    for (const Row& r : rows) {
        uint8_t b[kFb01NoteBytes];
        buildFb01NoteMessage(b, r.channel, r.key, r.velocity, r.fraction);
        EXPECT_EQ(Bytes(b, b + 9), r.want) << r.key << " " << r.fraction;
    }
    VstEventList list;
    // The arguments after the list are the frame offset 12, flags 1, channel 2, key 61, velocity
    // 90 and the fraction.
    ASSERT_TRUE(addFb01NoteEvent(list, 12, 1, 2, 61, 90, 0.5));
    ASSERT_EQ(list.getCount(), 1);
    auto* e = reinterpret_cast<VstMidiSysexEvent*>(list.getEvents()->events[0]);
    EXPECT_EQ(e->type, kVstSysExType);
    EXPECT_EQ(e->deltaFrames, 12);
    EXPECT_EQ(e->flags, 1);
    ASSERT_EQ(e->dumpBytes, 9);
    EXPECT_EQ(Bytes(e->sysexDump, e->sysexDump + 9), (Bytes{0xF0, 0x43, 0x75, 0x70, 0x12, 61, 50, 90, 0xF7}));
    // Key 60 at -25 cents: key 59 with fraction 0.75; at key 0 below: fraction 0.
    const double f60 = twelveTetHz(60) * std::pow(2.0, -0.25 / 12);
    // The fraction can only raise a key, so a flat note is sent as the key below it: 60 - 0.25 is
    // 59 + 0.75. Key 0 has no key below, and there the offset is dropped.
    Fb01Note n = fb01NoteFor(60, -0.25, f60);
    EXPECT_EQ(n.key, 59);
    EXPECT_NEAR(n.fraction, 0.75, 1e-12);
    n = fb01NoteFor(0, -0.25, twelveTetHz(0) * std::pow(2.0, -0.25 / 12));
    EXPECT_EQ(n.key, 0);
    EXPECT_EQ(n.fraction, 0.0);
}

// Ties each sysex mode to the number of messages it sends and to the form, read from byte 4. The
// combined bulk and single mode gives just the bulk dump here.
TEST(DumpMessages, EachModeSendsItsForm) {
    Tuning t(19.0);
    struct Row {
        int32_t mode;
        size_t count;
        uint8_t subId;
    } rows[] = {{kSysexModeBulk, 1, 0x01}, {kSysexModeSingle, 128, 0x02}, {kSysexModeBulkSingle, 1, 0x01},
                {kSysexModeScaleOct, 1, 0x05}, {kSysexModeScaleOctExt, 1, 0x08}};
    for (const Row& r : rows) {
        SysexSettings s;
        s.sysexMode = r.mode;
        auto messages = buildMtsDumpMessages(t.input(s));
        ASSERT_EQ(messages.size(), r.count) << r.mode;
        EXPECT_EQ(messages[0][4], r.subId);
        size_t total = 0;
        for (auto& m : messages) total += m.size();
        // Joining the messages must neither lose bytes nor put any between them.
        EXPECT_EQ(concatenateMessages(messages).size(), total);
    }
    SysexSettings s;
    s.sysexMode = kSysexModeSingle;
    s.singleLimit = 37;
    // Three messages of 37 keys make 111, and the fourth carries the other 17.
    EXPECT_EQ(buildMtsDumpMessages(t.input(s), true).size(), 4u);
    // at() throws on an empty list, where an index would be undefined behaviour.
    EXPECT_EQ(buildWaldorfDumpMessages(t.input(s)).at(0).size(), kWaldorfDumpBytes);
}

} // namespace
