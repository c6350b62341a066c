/*
 * Checks what a client answers to tuning, filter, scale, map and time queries without a library,
 * with one that exports only some entry points, and with the full library under a live master. The
 * master side is driven through raw entry points, while the client reads the same library state
 * through a LibraryBinding. expectNoMasterAnswers holds the shared defaults, so a missing library,
 * a master not yet registered and a master that has left are held to the same values. Library
 * state outlives a single test, so it is reinitialised before a master is registered.
 */
#include "midi-client/engine/LibraryClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace midiclient;

namespace {

// Equal temperament with key 69 at 440 Hz, so key 60 gives 440 * 2^(-9/12), about 261.63 Hz.
// Clients fall back to these values when a table value is unusable.
double tet12(int k) {
    return 440.0 * std::pow(2.0, (k - 69) / 12.0);
}
// Shares 440 Hz at key 69 with tet12 and differs at other keys, so checks that must tell the two
// tunings apart use another key, such as 70.
double edo19(int k) {
    return 440.0 * std::pow(2.0, (k - 69) / 19.0);
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lets a test that leaves early on a failed ASSERT still return its client through
// freeLibraryClient.
struct ClientDeleter {
    void operator()(LibraryClient* c) const { freeLibraryClient(c); }
};
using ClientPtr = std::unique_ptr<LibraryClient, ClientDeleter>;

ClientPtr makeClient(const LibraryBinding& b) {
    return ClientPtr(makeLibraryClient(b));
}

// What a client answers while no tuning source is reachable.
void expectNoMasterAnswers(LibraryClient* c) {
    // 15 is the last MIDI channel and 255 lies outside the range. With no master the channel must
    // make no difference.
    for (uint8_t ch : {0, 5, 15, 255}) {
        EXPECT_DOUBLE_EQ(clientNoteToFrequency(c, 69, ch), 440.0) << int(ch);
        EXPECT_DOUBLE_EQ(clientNoteToFrequency(c, 69 + 128, ch), 440.0) << "key & 127";
        EXPECT_DOUBLE_EQ(clientRetuningInSemitones(c, 69, ch), 0.0);
        EXPECT_FALSE(clientShouldFilterNote(c, 61, ch));
    }
    EXPECT_NEAR(clientNoteToFrequency(c, 60, 0), 261.6255653005986, 1e-9);
    EXPECT_FALSE(clientHasMaster(c));
    // An absent master reads as bypassed, so this answer alone does not tell a caller whether a
    // master exists.
    EXPECT_TRUE(clientMasterIsBypassed(c));
    EXPECT_EQ(clientGetMapSize(c), 12);
    EXPECT_EQ(clientGetPeriodRatio(c), 2.0);
    EXPECT_EQ(clientGetMapStartKey(c), 60);
    EXPECT_EQ(clientGetNotifyKeyForRetuning(c), 0);
    EXPECT_EQ(clientGetNotifyKeyForDump(c), 0);
    const VstTimeInfo* t = clientGetTimeInfo(c, kVstTempoValid);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tempo, 120.0);
    EXPECT_EQ(t->timeSigNumerator, 4);
    EXPECT_EQ(t->timeSigDenominator, 4);
    EXPECT_EQ(t->samplePos, 0.0);
    // The defaults are filled in but not marked valid, even though the tempo was asked for.
    EXPECT_EQ(t->flags, 0);
}

TEST(ClientLibraryBinding, WithoutLibraryEveryQueryAnswersItsDefault) {
    LibraryBinding b;
    b.loadFile("/nonexistent/libsorvane.so");
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(b.masterTable, nullptr);
    // Middle C is available from the binding even when loading failed.
    EXPECT_NEAR(b.middleCHz, 261.6255653005986, 1e-9);
    auto c = makeClient(b);
    EXPECT_STREQ(clientGetScaleName(c.get()), "12-TET");
    expectNoMasterAnswers(c.get());
}

TEST(ClientLibraryBinding, NullClientAnswers) {
    // A null client differs from a client without a library in two answers: the scale name is
    // empty instead of "12-TET", and the time info is null instead of a default record.
    EXPECT_DOUBLE_EQ(clientNoteToFrequency(nullptr, 69, 0), 440.0);
    EXPECT_DOUBLE_EQ(clientRetuningInSemitones(nullptr, 70, 0), 0.0);
    EXPECT_FALSE(clientShouldFilterNote(nullptr, 61, 0));
    EXPECT_STREQ(clientGetScaleName(nullptr), "");
    EXPECT_EQ(clientGetTimeInfo(nullptr, 0), nullptr);
    EXPECT_TRUE(clientMasterIsBypassed(nullptr));
    EXPECT_EQ(clientGetMapSize(nullptr), 12);
    freeLibraryClient(nullptr);
}

TEST(ClientLibraryBinding, LocalTuningWithoutMaster) {
    LibraryBinding b;
    b.loadFile("/nonexistent/libsorvane.so");
    auto c = makeClient(b);
    // 50 cents above equal temperament, which must read back as 0.5 semitones.
    c->localHz[60] = tet12(60) * std::pow(2.0, 50.0 / 1200.0);
    c->localHz[61] = kNaN;
    // The two queries treat local values differently: the frequency already comes from localHz,
    // while the retuning stays 0 until hasReceivedTuning is set.
    EXPECT_DOUBLE_EQ(clientRetuningInSemitones(c.get(), 60, 0), 0.0) << "no tuning received yet";
    EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), 60, 0), c->localHz[60]);
    c->hasReceivedTuning = 1;
    EXPECT_NEAR(clientRetuningInSemitones(c.get(), 60, 0), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), 61, 0), tet12(61)) << "unusable local value";
    // The NaN is replaced by the key's equal-tempered frequency, which leaves nothing to retune.
    EXPECT_DOUBLE_EQ(clientRetuningInSemitones(c.get(), 61, 0), 0.0);
}

TEST(ClientLibraryBinding, PartialLibraryBindsExactlyItsNamesAndIsSanitised) {
    LibraryBinding b;
    b.loadFile(SORVANE_PARTIAL_LIBRARY_FILE);
    ASSERT_TRUE(b.isLoaded());
    const std::set<std::string> exported = {"Sorvane_HasMaster", "Sorvane_GetTuningTable", "Sorvane_GetMapSize",
                                            "Sorvane_GetNotifyKeyForRetuning"};
    // Checks both directions: an exported name must be bound, and a name the file lacks must stay
    // unbound although loading succeeded.
    for (int e = 0; e < LibraryBinding::kNumEntries; ++e)
        EXPECT_EQ(b.isBound(LibraryBinding::Entry(e)), exported.count(LibraryBinding::kEntryNames[e]) == 1)
            << LibraryBinding::kEntryNames[e];
    ASSERT_NE(b.masterTable, nullptr);
    for (auto* t : b.channelTables) EXPECT_EQ(t, nullptr);

    auto c = makeClient(b);
    ASSERT_TRUE(clientHasMaster(c.get()));
    // The stand-in publishes NaN, 0, -5 and +inf at keys 60..63.
    for (int k : {60, 61, 62, 63}) {
        // The fallback works key by key. Key 70 below still reads the published 19-step table.
        EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), k, 0), tet12(k)) << k;
        EXPECT_NEAR(clientRetuningInSemitones(c.get(), k, 0), 0.0, 1e-12) << k;
    }
    EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), 70, 255), edo19(70));
    // In 19 steps key 70 lies 12/19 of a semitone above key 69 instead of a whole one, so the
    // retuning is about -0.368.
    EXPECT_NEAR(clientRetuningInSemitones(c.get(), 70, 0), 12.0 / 19.0 - 1.0, 1e-12);
    EXPECT_TRUE(clientMasterIsBypassed(c.get())) << "missing entry point";
    EXPECT_FALSE(clientShouldFilterNote(c.get(), 61, 0));
    EXPECT_STREQ(clientGetScaleName(c.get()), "12-TET");
    // An out-of-range size gives the default 12; it is not clamped to a limit.
    EXPECT_EQ(clientGetMapSize(c.get()), 12) << "200 is no map size";
    EXPECT_EQ(clientGetPeriodRatio(c.get()), 2.0);
    // 7 comes from the bound entry point, while the dump key next to it has none and keeps its
    // default 0.
    EXPECT_EQ(clientGetNotifyKeyForRetuning(c.get()), 7);
    EXPECT_EQ(clientGetNotifyKeyForDump(c.get()), 0);
    EXPECT_EQ(clientGetTimeInfo(c.get(), 0)->tempo, 120.0);
}

// The built library; the master side is driven through its raw entry points.
class ClientWithLibrary : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, so the segment is chosen before raw_ is
    // constructed from the library file.
    static void SetUpTestSuite() { usePrivateSegment("client"); }
    void SetUp() override {
        ASSERT_TRUE(raw_.ok());
        binding_.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding_.isLoaded());
        // Clears what an earlier test left behind. The note filter test, for one, ends with its
        // master registered and bypassed.
        SORVANE_RAW(raw_, Sorvane_Reinitialize)();
    }
    void publish(double (*hz)(int)) {
        double t[128];
        for (int k = 0; k < 128; ++k) t[k] = hz(k);
        SORVANE_RAW(raw_, Sorvane_SetNoteTunings)(t);
    }
    void registerMaster() { SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr); }

    RawLibrary raw_{SORVANE_LIBRARY_FILE};
    LibraryBinding binding_;
};

TEST_F(ClientWithLibrary, ReadsWhatTheMasterPublishes) {
    auto c = makeClient(binding_);
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetNumMidiClients)(), 1);
    expectNoMasterAnswers(c.get());

    registerMaster();
    ASSERT_TRUE(clientHasMaster(c.get()));
    // Read before publishing, because the later check needs only a change and not a particular
    // value.
    const int32_t key0 = clientGetNotifyKeyForRetuning(c.get());
    publish(edo19);
    SORVANE_RAW(raw_, Sorvane_SetScaleName)("19-EDO");
    SORVANE_RAW(raw_, Sorvane_SetPeriodRatio)(2.0);
    SORVANE_RAW(raw_, Sorvane_SetMapSize)(19);
    SORVANE_RAW(raw_, Sorvane_SetMapStartKey)(62);
    VstTimeInfo info{};
    info.tempo = 90.0;
    info.timeSigNumerator = 3;
    info.timeSigDenominator = 4;
    SORVANE_RAW(raw_, Sorvane_SupplyTimeInfo)(&info, sizeof info);
    SORVANE_RAW(raw_, Sorvane_SendDump)();

    // The table pointer was fetched before any master existed.
    for (int k : {0, 60, 69, 70, 127}) EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), k, 0), edo19(k)) << k;
    EXPECT_NEAR(clientRetuningInSemitones(c.get(), 70, 0), 12.0 / 19.0 - 1.0, 1e-12);
    EXPECT_NE(clientGetNotifyKeyForRetuning(c.get()), key0);
    EXPECT_NE(clientGetNotifyKeyForDump(c.get()), 0);
    EXPECT_STREQ(clientGetScaleName(c.get()), "19-EDO");
    EXPECT_EQ(clientGetMapSize(c.get()), 19);
    EXPECT_EQ(clientGetMapStartKey(c.get()), 62);
    EXPECT_FALSE(clientMasterIsBypassed(c.get()));
    EXPECT_EQ(clientGetTimeInfo(c.get(), 0)->tempo, 90.0);
    EXPECT_EQ(clientGetTimeInfo(c.get(), 0)->timeSigNumerator, 3);

    // Values a client must not trust, in the main and in a channel table.
    const double bad[] = {kNaN, kInf, -kInf, 0.0, -440.0};
    SORVANE_RAW(raw_, Sorvane_SetMultiChannel)(2, true);
    for (size_t i = 0; i < std::size(bad); ++i) {
        SORVANE_RAW(raw_, Sorvane_SetNoteTuning)(uint8_t(40 + i), bad[i]);
        SORVANE_RAW(raw_, Sorvane_SetMultiChannelNoteTuning)(2, uint8_t(40 + i), bad[i]);
    }
    // The filter query tells the client that channel 2 is in use. Without it the frequency reads
    // below would take the main table for channel 2, and the channel table's bad values would go
    // untested.
    clientShouldFilterNote(c.get(), 0, 2);
    for (size_t i = 0; i < std::size(bad); ++i)
        for (uint8_t ch : {0, 2}) {
            EXPECT_DOUBLE_EQ(clientNoteToFrequency(c.get(), uint8_t(40 + i), ch), tet12(int(40 + i))) << i;
            EXPECT_NEAR(clientRetuningInSemitones(c.get(), uint8_t(40 + i), ch), 0.0, 1e-12) << i;
        }

    SORVANE_RAW(raw_, Sorvane_SetMasterBypassed)(true);
    EXPECT_TRUE(clientMasterIsBypassed(c.get()));

    SORVANE_RAW(raw_, Sorvane_DeregisterMaster)();
    // The same client drops back to the defaults: map size from 19 to 12, start key from 62 to 60,
    // tempo from 90 to 120.
    expectNoMasterAnswers(c.get());
    // The client counts in the library until it is freed, so it has to go before the count is
    // checked.
    c.reset();
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetNumMidiClients)(), 0);
}

TEST_F(ClientWithLibrary, ChannelTableOnlyForValidChannelsThatUseOne) {
    double channel3[128];
    // A factor of 1.5 keeps the tables apart at every key: key 69 is 660 Hz here, 440 Hz in the
    // main table and 330 Hz in the successor's.
    for (int k = 0; k < 128; ++k) channel3[k] = edo19(k) * 1.5;

    struct Case {
        int filterChannel;  // -1: no filter query before
        uint8_t freqChannel;
        bool channelTable;
        bool nextMaster = false;  // the master leaves; another publishes its main table alone
    };
    const Case cases[] = {
        {-1, 3, false},   // no filter query yet
        {3, 3, true},
        {255, 3, false},  // the filter query had no channel
        {3, 255, false},  // no channel: never a channel table
        {4, 4, false},    // channel 4 uses the main table
        {3, 19, false},
        // The leaving master's channel switches are reset: its successor's table reaches channel 3.
        {3, 3, false, true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh master and, further down, a fresh client, so no remembered filter
        // query carries over.
        SORVANE_RAW(raw_, Sorvane_Reinitialize)();
        registerMaster();
        publish(edo19);
        SORVANE_RAW(raw_, Sorvane_SetMultiChannelNoteTunings)(3, channel3);
        SORVANE_RAW(raw_, Sorvane_SetMultiChannel)(3, true);
        double want = c.channelTable ? edo19(69) * 1.5 : edo19(69);
        if (c.nextMaster) {
            SORVANE_RAW(raw_, Sorvane_DeregisterMaster)();
            registerMaster();
            publish([](int k) { return edo19(k) * 0.75; });
            want = edo19(69) * 0.75;
        }
        auto client = makeClient(binding_);
        // Must come before the frequency read, since the client learns here whether the channel
        // has its own table.
        if (c.filterChannel >= 0) clientShouldFilterNote(client.get(), 0, uint8_t(c.filterChannel));
        EXPECT_DOUBLE_EQ(clientNoteToFrequency(client.get(), 69, c.freqChannel), want)
            << c.filterChannel << " / " << int(c.freqChannel) << (c.nextMaster ? " after a new master" : "");
    }
}

TEST_F(ClientWithLibrary, NoteFilterPerChannelAndMultiChannel) {
    registerMaster();
    uint32_t bits[64] = {};
    // Four 32-bit words per channel, one bit per key: key 61 of channel 0 is word 1, bit 29. A
    // single channel's set, as below, is just four words, with key 40 at word 1, bit 8.
    bits[4 * 0 + 1] = 1u << (61 - 32);
    SORVANE_RAW(raw_, Sorvane_SetNoteFilter)(bits);
    const uint32_t quarter[4] = {0, 1u << 8, 0, 0};  // key 40
    SORVANE_RAW(raw_, Sorvane_SetNoteFilterMultiChannel)(3, quarter);
    SORVANE_RAW(raw_, Sorvane_SetMultiChannel)(3, true);

    struct Case {
        uint8_t key, channel;
        bool drop;
    };
    const Case cases[] = {
        {61, 0, true}, {61 + 128, 0, true}, {61, 1, false}, {61, 255, true},  // no channel: channel 0's set
        {40, 3, true}, {61, 3, false},                                        // channel 3 has its own set
        {40, 4, false},
    };
    auto client = makeClient(binding_);
    for (const auto& c : cases)
        EXPECT_EQ(clientShouldFilterNote(client.get(), c.key, c.channel), c.drop) << int(c.key) << "/" << int(c.channel);

    SORVANE_RAW(raw_, Sorvane_SetMasterBypassed)(true);
    EXPECT_FALSE(clientShouldFilterNote(client.get(), 61, 0)) << "bypassed master filters nothing";
}

// The module's own binding, found along the search folders.
TEST(ProcessBinding, FollowsTheSearchFolders) {
    // The test runs in two setups: with "installed" the library must be found, and with another
    // value or none it must not be.
    const char* expect = std::getenv("SORVANE_EXPECT_LIBRARY");
    LibraryBinding& b = LibraryBinding::instance();
    auto c = ClientPtr(makeLibraryClient());
    EXPECT_EQ(c->binding, &b);
    if (!expect || std::string(expect) != "installed") {
        EXPECT_FALSE(b.isLoaded());
        expectNoMasterAnswers(c.get());
        return;
    }
    removeSegmentAtExit();
    ASSERT_TRUE(b.isLoaded());
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    // Were these two instances, the tuning set through raw below would never reach the client.
    EXPECT_EQ(b.masterTable, SORVANE_RAW(raw, Sorvane_GetTuningTable)()) << "one library instance in the process";
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
    SORVANE_RAW(raw, Sorvane_SetNoteTuning)(69, 432.0);
    EXPECT_EQ(clientNoteToFrequency(c.get(), 69, 0), 432.0);
    SORVANE_RAW(raw, Sorvane_DeregisterMaster)();
}

}  // namespace
