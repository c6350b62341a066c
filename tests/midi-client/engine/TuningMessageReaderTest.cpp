// The reader of received tuning messages: every form read back, broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/LibraryClient.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/TuningValues.h"

using namespace midiclient;

namespace {

using Bytes = std::vector<uint8_t>;

// A client from makeLibraryClient() has to go back through freeLibraryClient(), so the smart
// pointer must not use plain delete.
struct ClientDeleter {
    void operator()(LibraryClient* c) const { freeLibraryClient(c); }
};
using ClientPtr = std::unique_ptr<LibraryClient, ClientDeleter>;

// Signed distance from b up to a: cents(880, 440) is 1200, and swapping the arguments gives -1200.
double cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

// A tuning inside the range every form can carry: 19-EDO around key 60 with
// per-key offsets, plus +50 cents on key 60.
struct Sent {
    double hz[128];
    double inv[128];
    Sent() {
        for (int k = 0; k < 128; ++k) {
            inv[k] = 1.0 / twelveTetHz(k);
            // The offsets run from -48.37 to +47.63 cents. The .37 leaves each with a fraction of
            // a cent, which is what the truncating scale/octave forms lose.
            hz[k] = twelveTetHz(k) * std::pow(2.0, (((k * 37) % 97) - 48.37) / 1200.0);
        }
        // Replaces the 37.63 cents that the loop gave key 60.
        hz[60] = twelveTetHz(60) * std::pow(2.0, 50.0 / 1200.0);
        // Nothing carries a key below key 0 or above 127.
        hz[0] = twelveTetHz(0);
        hz[127] = twelveTetHz(127);
    }
    TuningMessageInput input(SysexSettings s) const { return {hz, inv, "round trip", s}; }
};

bool feed(LibraryClient* c, const Bytes& m) {
    return clientParseTuningMessage(c, m.data(), m.size());
}

// Builds the messages of each form, feeds them one by one to a client and compares its whole
// frequency table with what was sent. Errors in the builder and the reader both show up here,
// unless they cancel out.
TEST(TuningMessageReader, EveryFormReadsBack) {
    Sent sent;
    struct Row {
        int32_t mode;
        int32_t bank;
        bool realTime;
        bool twoByte;
        int32_t limit;
        bool truncatedCents;
    } rows[] = {
        {kSysexModeBulk, 0, false, false, 1, false},       {kSysexModeBulk, 5, false, false, 1, false},
        {kSysexModeSingle, 0, false, false, 1, false},     {kSysexModeSingle, 5, true, false, 37, false},
        {kSysexModeSingle, 5, false, false, 127, false},   {kSysexModeScaleOct, 0, false, false, 1, true},
        {kSysexModeScaleOct, 5, false, true, 1, true},     {kSysexModeScaleOctExt, 0, true, false, 1, true},
        {kSysexModeScaleOctExt, 0, false, true, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " bank " << r.bank << " 2-byte " << r.twoByte);
        SysexSettings s;
        s.sysexMode = r.mode;
        s.bankNum = r.bank;
        s.realTime = r.realTime;
        s.twoByteScaleOct = r.twoByte;
        s.singleLimit = r.limit;
        // A new client for each row: a key that a form failed to set would otherwise keep the
        // right value from the row before.
        ClientPtr c(makeLibraryClient());
        // A form may need several messages. With a limit of 37, the 128 keys take four, so the
        // client has to add up partial updates.
        for (const Bytes& m : buildMtsDumpMessages(sent.input(s))) EXPECT_TRUE(feed(c.get(), m));
        EXPECT_TRUE(c->hasReceivedTuning);
        for (int k = 0; k < 128; ++k) {
            double want = sent.hz[k];
            if (r.truncatedCents) {
                // Scale/octave forms carry whole cents of keys 60..71 for every octave.
                const int pc = k % 12;
                // Key 61 was sent at -22.37 cents, so keys 1, 13, 25 and so on are all expected at
                // -22 cents. trunc() goes toward zero, as the builder does.
                const double c60 = std::trunc(cents(sent.hz[60 + pc], twelveTetHz(60 + pc)));
                want = twelveTetHz(k) * std::pow(2.0, c60 / 1200.0);
            }
            // One step of the 14-bit fraction is 100 / 16384, about 0.006 cents, so 0.01 allows
            // for rounding but not for two lost steps.
            EXPECT_NEAR(cents(c->localHz[k], want), 0.0, 0.01) << "key " << k;
        }
        // The other forms have no name field.
        if (r.mode == kSysexModeBulk || r.mode == kSysexModeScaleOct) {
            EXPECT_STREQ(c->localName, "round trip");
        }
    }
}

TEST(TuningMessageReader, BrokenAndSpecialInput) {
    Sent sent;
    SysexSettings s;
    uint8_t bulk[kTuningSysexMaxBytes];
    const size_t n = buildTuningSysex(sent.input(s), kTuningBulk, bulk, sizeof bulk);
    // 6 head bytes, 16 of name, 128 x 3 of values, the checksum and F7.
    ASSERT_EQ(n, 408u);

    // Cut short after key 9: keys 0..9 changed, the rest still 12-TET.
    {
        ClientPtr c(makeLibraryClient());
        // 22 bytes come before the first entry, then ten whole entries and two of the three bytes
        // of key 10. That unfinished entry must not be applied, though the call still reports
        // success.
        EXPECT_TRUE(clientParseTuningMessage(c.get(), bulk, 22 + 3 * 10 + 2));
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(cents(c->localHz[k], k < 10 ? sent.hz[k] : twelveTetHz(k)), 0.0, 0.01) << k;
    }
    // An F0 inside a message starts a new one: the broken start is dropped,
    // the message after it is read whole.
    {
        ClientPtr c(makeLibraryClient());
        // The first message announces two entries but stops inside the one for key 60, after its
        // semitone byte.
        Bytes m = {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x02, 0x3C, 0x3D};
        m.insert(m.end(), bulk, bulk + n);
        EXPECT_TRUE(feed(c.get(), m));
        for (int k = 0; k < 128; ++k) EXPECT_NEAR(cents(c->localHz[k], sent.hz[k]), 0.0, 0.01) << k;
    }
    // 7F 7F 7F entries change nothing; status bytes inside are skipped.
    {
        ClientPtr c(makeLibraryClient());
        // No 12-TET key has 300 Hz, so finding it again proves that the entry for key 60 wrote
        // nothing.
        c->localHz[60] = 300.0;
        // After the skipped 90, the entry for key 61 reads 3D 40 00: semitone 61 plus 8192 /
        // 16384, or 50 cents up.
        Bytes m = {0xF0, 0x7F, 0x22, 0x08, 0x02, 0x00, 0x02, 0x3C, 0x7F, 0x7F, 0x7F,
                   0x90, 0x3D, 0x3D, 0x40, 0x00, 0xF7};
        EXPECT_TRUE(feed(c.get(), m));
        EXPECT_EQ(c->localHz[60], 300.0);
        EXPECT_NEAR(cents(c->localHz[61], twelveTetHz(61) * std::pow(2.0, 0.5 / 12)), 0.0, 1e-9);
        Bytes bulk2(bulk, bulk + n);
        // The checksum byte stays as built for the unchanged entries; the reader is expected to
        // take the message all the same.
        for (int k = 0; k < 128; k += 2) bulk2[22 + 3 * k] = bulk2[23 + 3 * k] = bulk2[24 + 3 * k] = 0x7F;
        ClientPtr d(makeLibraryClient());
        EXPECT_TRUE(feed(d.get(), bulk2));
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(cents(d->localHz[k], k % 2 ? sent.hz[k] : twelveTetHz(k)), 0.0, 0.01) << k;
    }
    // Not a tuning message, a dump request, a count of zero, nothing at all.
    {
        ClientPtr c(makeLibraryClient());
        const Bytes none[] = {{0xF0, 0x43, 0x75, 0x70, 0x10, 0x3C, 0x20, 0x40, 0xF7},
                              {0xF0, 0x7E, 0x00, 0x09, 0x01, 0xF7},
                              {0x3C, 0x00, 0x00},
                              {}};
        for (const Bytes& m : none) EXPECT_FALSE(feed(c.get(), m));
        // These three are accepted as tuning messages although they carry no value to apply, so
        // the result true does not mean that a key changed.
        EXPECT_TRUE(feed(c.get(), {0xF0, 0x7E, 0x00, 0x08, 0x00, 0x00, 0xF7}));
        EXPECT_TRUE(feed(c.get(), {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0xF7}));
        EXPECT_TRUE(feed(c.get(), {0xF0, 0x7E, 0x00, 0x08, 0x0C, 0x3C, 0x00, 0x00, 0x00, 0xF7}));
        for (int k = 0; k < 128; ++k) EXPECT_NEAR(cents(c->localHz[k], twelveTetHz(k)), 0.0, 1e-9) << k;
        EXPECT_TRUE(c->hasReceivedTuning);
        EXPECT_FALSE(clientParseTuningMessage(nullptr, bulk, n));
        // A null pointer with a length above zero: the length alone must not decide whether bytes
        // are read.
        EXPECT_FALSE(clientParseTuningMessage(c.get(), nullptr, 10));
    }
}

} // namespace
