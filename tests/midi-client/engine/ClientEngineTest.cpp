// The client engine against the built tuning library: MPE configuration,
// velocity-0 note-ons, per-key Waldorf messages, dumps read back, the learned
// bypass controller, throttles across the clock wrap, real-time and offline glides.
#include "midi-client/engine/ClientEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/midi-client/engine/EngineHarness.h"

using namespace midiclient;
using harness::Events;
using harness::OutEvent;

namespace {

// Drives the engine block by block against the built library, with a clock that moves only when a
// test moves it. Tunings go in through publish, parameters through the owner and notes through
// send; what the engine emits gathers in owner.out, where takeSysex drains it and a Receiver
// parses it back into frequencies. A test publishes, advances the tick counter, runs a block and
// then looks at the output. start builds client and engine from the owner's current values, so a
// test that starts again calls TearDown first.
class ClientEngineTest : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, and so before the raw member opens the library.
    static void SetUpTestSuite() { usePrivateSegment("client-engine"); }

    void SetUp() override {
        ASSERT_TRUE(raw.ok());
        binding.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding.isLoaded());
        // Clears what an earlier test left in the library, then registers a master, so that the
        // 12-TET table published next is the current tuning.
        SORVANE_RAW(raw, Sorvane_Reinitialize)();
        SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
        publish([](int k) { return harness::tet(k); });
        harness::gTicks = 1000;
        harness::gMicros = 0;
    }
    // The engine holds the client pointer, so it goes first. Nulling client makes a second call
    // harmless, which the loops rely on when they call this between cases and the framework calls
    // it again at the end. The owner's parameter values and collected output survive.
    void TearDown() override {
        engine.reset();
        if (client) freeLibraryClient(client);
        client = nullptr;
    }
    template <typename F>
    void publish(F hz) {
        // The published table is kept in the fixture, so expectHolds(table, ...) compares with the
        // latest publication.
        for (int k = 0; k < 128; ++k) table[k] = hz(k);
        SORVANE_RAW(raw, Sorvane_SetNoteTunings)(table);
    }
    void setName(const char* name) { SORVANE_RAW(raw, Sorvane_SetScaleName)(name); }
    // Parameters are set before the engine exists, then the first block runs.
    void start(std::initializer_list<std::pair<int, float>> params) {
        // Written straight into the array, since no engine exists yet to be told of a change.
        // Parameters not listed keep the value they had, also from an earlier case in the same
        // test.
        for (auto& [i, v] : params) owner.values[i] = v;
        client = makeLibraryClient(binding);
        engine = std::make_unique<ClientEngine>(owner, client, EngineClock{&harness::ticks, &harness::seconds}, nullptr);
        owner.engine = engine.get();
        block();
    }
    void block(int32_t samples = 64) {
        engine->processBlock(samples);
        // The position moves on after processing, so the engine sees the sample position at which
        // the block starts.
        owner.time.samplePos += samples;
    }
    // Events are processed at once, without a block, so their direct output is in owner.out as
    // soon as this returns.
    void send(Events& e) { engine->processEvents(e.build()); }
    void note(uint8_t status, uint8_t key, uint8_t velocity) {
        Events e;
        e.midi(0, status, key, velocity);
        send(e);
    }
    // Empties the whole output, so notes, bends and controllers collected since the last call are
    // dropped along with the dumps returned.
    std::vector<std::vector<uint8_t>> takeSysex() {
        std::vector<std::vector<uint8_t>> s;
        for (auto& o : owner.out)
            if (o.sysex()) s.push_back(o.bytes);
        owner.out.clear();
        return s;
    }
    // The tuning a receiver holds after these messages (starting from 12-TET).
    struct Receiver {
        // No library is loaded into this binding, so the client's table comes from the parsed
        // messages and not from the master. It is declared before c because c is initialised from
        // it.
        LibraryBinding unbound;
        LibraryClient* c = makeLibraryClient(unbound);
        ~Receiver() { freeLibraryClient(c); }
        void read(const std::vector<std::vector<uint8_t>>& messages) {
            // Messages add up in the same client: a single-note change replaces some keys and
            // leaves the others as earlier messages set them.
            for (auto& m : messages) EXPECT_TRUE(clientParseTuningMessage(c, m.data(), m.size()));
        }
        void expectHolds(const double* hz, const char* what, double toleranceCents = 0.01) {
            for (int k = 0; k < 128; ++k)
                ASSERT_NEAR(1200.0 * std::log2(c->localHz[k] / hz[k]), 0.0, toleranceCents) << what << " key " << k;
        }
    };

    RawLibrary raw{SORVANE_LIBRARY_FILE};
    LibraryBinding binding;
    LibraryClient* client = nullptr;
    harness::Owner owner;
    std::unique_ptr<ClientEngine> engine;
    double table[128];
};

TEST_F(ClientEngineTest, MpeConfigurationParser) {
    struct Case {
        const char* name;
        std::vector<std::array<uint8_t, 3>> messages;
        // The values expected in the owner after the messages: receive flag, zone (0 lower, 1
        // upper), voice count, and bend range up and down in semitones.
        float receive, zone, voices, up, down;
    };
    // Controllers 100 and 101 select a registered parameter, in either order, and controller 6
    // sets it. Parameter 6 gives the number of member channels and counts only on the first or
    // last channel. With 4 members in the lower zone, 0xB2 is a member and its bend range is
    // taken, while 0xB7 is outside and ignored. Controller 38 adds hundredths: 2 and 50 give 2.5
    // semitones. A row of 0, 0, 15, 0, 0 means that nothing was accepted and the defaults stand.
    const std::vector<Case> cases = {
        {"rpn6=1 ch1", {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 1}}, 1, 0, 1, 48, 48},
        {"rpn6=15 ch1, msb first", {{0xB0, 101, 0}, {0xB0, 100, 6}, {0xB0, 6, 15}}, 1, 0, 15, 48, 48},
        {"rpn6=16 ch1", {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 16}}, 0, 0, 15, 0, 0},
        {"rpn6=4 ch16", {{0xBF, 100, 6}, {0xBF, 101, 0}, {0xBF, 6, 4}}, 1, 1, 4, 48, 48},
        {"rpn6=4 ch5", {{0xB4, 100, 6}, {0xB4, 101, 0}, {0xB4, 6, 4}}, 0, 0, 15, 0, 0},
        {"rpn6=0 ch1 after 4", {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 4}, {0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 0}},
         0, 0, 4, 48, 48},
        {"rpn0=24 on a member",
         {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 4}, {0xB2, 100, 0}, {0xB2, 101, 0}, {0xB2, 6, 24}}, 1, 0, 4, 24, 24},
        {"rpn0=24 on a non-member",
         {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 4}, {0xB7, 100, 0}, {0xB7, 101, 0}, {0xB7, 6, 24}}, 1, 0, 4, 48, 48},
        {"rpn0=2 and cc38 of 50",
         {{0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 4}, {0xB1, 100, 0}, {0xB1, 101, 0}, {0xB1, 6, 2}, {0xB1, 38, 50}},
         1, 0, 4, 2.5f, 2.5f},
        {"a message between", {{0xB0, 100, 6}, {0x90, 60, 0}, {0xB0, 101, 0}, {0xB0, 6, 4}}, 0, 0, 15, 0, 0},
        {"another channel between", {{0xB0, 100, 6}, {0xB1, 101, 0}, {0xB0, 6, 4}}, 0, 0, 15, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        owner.out.clear();
        // An accepted configuration is written into the owner's values, so without this reset the
        // next case would start from the previous case's result.
        for (int i = 0; i < kNumParams; ++i) owner.values[i] = kParameterRanges[i].defaultValue;
        start({{kVoiceMode, 2.f}});
        Events e;
        for (auto& m : c.messages) e.midi(0, m[0], m[1], m[2]);
        send(e);
        EXPECT_EQ(owner.values[kMPEReceive].load(), c.receive);
        EXPECT_EQ(owner.values[kMPEZone].load(), c.zone);
        EXPECT_EQ(owner.values[kMPEVoices].load(), c.voices);
        EXPECT_FLOAT_EQ(owner.values[kPBUpRange].load(), c.up);
        EXPECT_FLOAT_EQ(owner.values[kPBDownRange].load(), c.down);
    }
}

TEST_F(ClientEngineTest, MpeConfigurationMessagesAreSent) {
    start({{kVoiceMode, 2.f}, {kMPEVoices, 4.f}});
    // Keeps only the configuration controllers on one master channel, in the order sent, so other
    // messages of the same block do not disturb the comparison.
    auto configuration = [](const std::vector<OutEvent>& out, uint8_t status) {
        std::vector<std::vector<uint8_t>> got;
        for (auto& o : out)
            if (o.bytes[0] == status && (o.bytes[1] == 121 || o.bytes[1] == 100 || o.bytes[1] == 101 || o.bytes[1] == 6))
                got.push_back(o.bytes);
        return got;
    };
    // The reset of controllers (121) comes first, then the parameter is selected, and only then is
    // the voice count sent, since controller 6 acts on whatever parameter is selected at that
    // moment.
    const std::vector<std::vector<uint8_t>> lower = {{0xB0, 121, 0}, {0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 4}};
    EXPECT_EQ(configuration(owner.out, 0xB0), lower);
    owner.out.clear();
    owner.set(kMPEZone, 1.f);
    block();
    EXPECT_EQ(configuration(owner.out, 0xBF),
              (std::vector<std::vector<uint8_t>>{{0xBF, 121, 0}, {0xBF, 100, 6}, {0xBF, 101, 0}, {0xBF, 6, 4}}));
    owner.out.clear();
    owner.set(kVoiceMode, 1.f); // leaving MPE: zero voices on both master channels
    block();
    EXPECT_EQ(configuration(owner.out, 0xB0),
              (std::vector<std::vector<uint8_t>>{{0xB0, 121, 0}, {0xB0, 100, 6}, {0xB0, 101, 0}, {0xB0, 6, 0}}));
    EXPECT_EQ(configuration(owner.out, 0xBF).size(), 4u);
}

TEST_F(ClientEngineTest, VelocityZeroNoteOnEndsTheNoteInEveryMethod) {
    // Key 60 is 30 cents sharp, so the note played below is one that really needs retuning.
    publish([](int k) { return harness::tet(k) * (k == 60 ? std::pow(2.0, 30 / 1200.0) : 1.0); });
    struct Case {
        const char* name;
        float method, voiceMode;
    };
    const Case cases[] = {{"MIDI PB poly", 0, 1}, {"MIDI PB mono", 0, 0}, {"MTS", 1, 0},
                          {"VST Detune", 2, 0},   {"FB-01", 3, 0},        {"Waldorf", 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        owner.out.clear();
        // Automatic dumps are off, so a tuning dump cannot end up as the last message, which is
        // inspected below.
        start({{kRetuningMethod, c.method}, {kVoiceMode, c.voiceMode}, {kAutoSendSysex, 0.f}});
        owner.out.clear();
        note(0x90, 60, 100);
        bool anyHeld = false;
        // All keys are scanned, so the check does not depend on which key a method files the note
        // under.
        for (int k = 0; k < 128; ++k) anyHeld = anyHeld || engine->heldNoteBits(k);
        EXPECT_TRUE(anyHeld);
        const size_t before = owner.out.size();
        note(0x90, 60, 0);
        for (int k = 0; k < 128; ++k) EXPECT_EQ(engine->heldNoteBits(k), 0) << "key " << k;
        ASSERT_GT(owner.out.size(), before) << "the end of the note reaches the instrument";
        const OutEvent& last = owner.out.back();
        // The end of a note takes two forms: a system exclusive note message with its velocity in
        // byte 7, or a plain note-off or velocity-0 note-on.
        if (last.sysex()) {
            EXPECT_EQ(last.bytes[7], 0) << "FB-01 note message with velocity 0";
        } else {
            const bool ends = (last.bytes[0] & 0xF0) == 0x80 || ((last.bytes[0] & 0xF0) == 0x90 && last.bytes[2] == 0);
            EXPECT_TRUE(ends);
        }
    }
}

TEST_F(ClientEngineTest, WaldorfRealTimeSendsChangedKeysOnly) {
    start({{kRetuningMethod, 4.f}, {kWaldorfModel, 1.f}, {kSysexRealTime, 1.f}, {kAutoSendSysex, 0.f}});
    // A shift of 130 cents is one semitone plus 30 cents, so both the semitone and the fine part
    // of key 60 change and two messages are due.
    publish([](int k) { return harness::tet(k) * (k == 60 ? std::pow(2.0, 130 / 1200.0) : 1.0); });
    block();
    // Drops whatever was sent up to here, so only messages caused by the notes are counted.
    takeSysex();
    note(0x90, 60, 100); // semitone and fine part
    auto first = takeSysex();
    EXPECT_EQ(first.size(), 2u);
    for (auto& m : first) EXPECT_EQ(m.size(), 11u);
    note(0x80, 60, 0);
    note(0x90, 60, 100); // sent already
    note(0x90, 61, 100); // unchanged key
    EXPECT_TRUE(takeSysex().empty());
}

TEST_F(ClientEngineTest, SingleNoteDumpsCarryTheChangedKeys) {
    for (float limit : {1.f, 127.f}) {
        SCOPED_TRACE(limit);
        TearDown();
        // The previous pass left keys 60 and 64 raised; without this the second pass would publish
        // an identical table and see no change.
        publish([](int k) { return harness::tet(k); });
        start({{kRetuningMethod, 1.f}, {kSysexMode, 1.f}, {kSingleLimit, limit}});
        takeSysex();
        publish([](int k) { return harness::tet(k) * (k == 60 || k == 64 ? 1.01 : 1.0); });
        harness::gTicks += 1000;
        block();
        auto messages = takeSysex();
        // Two keys changed: at one key per message that makes two messages, and at a limit of 127
        // both fit into one.
        EXPECT_EQ(messages.size(), limit == 1.f ? 2u : 1u);
        Receiver r;
        r.read(messages);
        // The receiver was given only the changes and started from 12-TET, so this also shows that
        // the other 126 keys were rightly left out.
        r.expectHolds(table, "single note");
    }
}

TEST_F(ClientEngineTest, BulkPlusSingleAndScaleSelect) {
    // In sysex mode 2 a new scale name brings a bulk dump, and a change under the same name brings
    // only the changed keys.
    start({{kRetuningMethod, 1.f}, {kSysexMode, 2.f}});
    takeSysex();
    setName("first");
    publish([](int k) { return harness::tet(k) * 1.001; });
    harness::gTicks += 1000;
    block();
    auto bulk = takeSysex();
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(bulk[0][4], 0x01) << "bulk dump for a new name";
    // Only key 70 differs from the table before (1.01 against 1.001), which is why one changed key
    // is expected.
    publish([](int k) { return harness::tet(k) * (k == 70 ? 1.01 : 1.001); });
    harness::gTicks += 1000;
    block();
    auto single = takeSysex();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0][4], 0x02) << "single-note change for the same name";
    EXPECT_EQ(single[0][6], 1) << "one changed key";
    Receiver r;
    r.read(bulk);
    r.read(single);
    r.expectHolds(table, "bulk then single");

    // With this setting a dump follows a change of the scale name and not a change of the table
    // alone.
    owner.set(kAutoSendSysex, 1.f); // Scale Select
    block();
    takeSysex();
    publish([](int k) { return harness::tet(k) * 1.002; });
    harness::gTicks += 1000;
    block();
    EXPECT_TRUE(takeSysex().empty()) << "same name, nothing sent";
    setName("second");
    publish([](int k) { return harness::tet(k) * 1.003; });
    harness::gTicks += 1000;
    block();
    EXPECT_EQ(takeSysex().size(), 1u);

    owner.set(kAutoSendSysex, 2.f);
    owner.set(kSysexMode, 4.f); // Scale/Oct Ext, two-byte form
    owner.set(kScaleOctByteFormat, 1.f);
    block();
    takeSysex();
    // The offsets repeat in every octave (0 cents for C up to 11 for B), because a scale/octave
    // message has one value per pitch class and could not carry anything else.
    publish([](int k) { return harness::tet(k) * std::pow(2.0, (k % 12) / 1200.0); });
    harness::gTicks += 1000;
    block();
    auto ext = takeSysex();
    ASSERT_EQ(ext.size(), 1u);
    Receiver s;
    s.read(ext);
    // Whole cents, each truncated to the 14-bit step at or below it (one step: 100 / 8191 cents).
    s.expectHolds(table, "scale/octave", 100.0 / 8191.0);
}

// A master in another process publishes signature tables as fast as it can
// while the engine sends a bulk dump at every block: every dump, read back,
// carries the name and the table of one publication.
TEST_F(ClientEngineTest, BulkDumpsCarryOnePublicationWhileAnotherProcessPublishes) {
    // A shared mapping is needed because fork gives the child its own copy of ordinary memory; a
    // flag stored there by the parent would never reach it.
    auto* stop = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);
    new (stop) std::atomic<int>(0);
    // This process gives up the master role before the fork, so that the child can register as
    // master.
    SORVANE_RAW(raw, Sorvane_DeregisterMaster)();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        char won = SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr) ? 1 : 0;
        double hz[128];
        for (int n = 0; won && stop->load(std::memory_order_relaxed) == 0; ++n) {
            for (int k = 0; k < 128; ++k) hz[k] = harness::signatureHz(n, k);
            // The begin and end calls bracket name and table as one publication; the reader's
            // check for mixed copies rests on this pair.
            SORVANE_RAW(raw, Sorvane_BeginPublish)();
            SORVANE_RAW(raw, Sorvane_SetScaleName)(harness::signatureName(n).c_str());
            SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);
            SORVANE_RAW(raw, Sorvane_EndPublish)();
            // The byte goes out only after the first publication is complete, so the parent never
            // starts on the old 12-TET table.
            if (n == 0 && write(ready[1], &won, 1) != 1) break;
        }
        if (!won && write(ready[1], &won, 1) != 1) _exit(1);
        // _exit leaves without running destructors or the test framework's shutdown, which belong
        // to the parent.
        _exit(0);
    }
    // Our copy of the write end closed first: a master that died reads as end of file.
    close(ready[1]);
    char won = 0;
    // Blocks until the child has published once or reports 0 because it could not register.
    ASSERT_EQ(read(ready[0], &won, 1), 1);
    close(ready[0]);
    ASSERT_EQ(won, 1);

    start({{kRetuningMethod, 1.f}, {kSysexMode, 0.f}});
    int whole = 0, mixed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // Stops at 2000 whole dumps or after 1.5 seconds, whichever comes first.
    while (std::chrono::steady_clock::now() < end && whole < 2000) {
        harness::gTicks += 1000;
        block();
        for (const auto& m : takeSysex()) {
            Receiver r;
            r.read({m});
            // One byte longer than the stored name and zero-filled, so the copy is terminated even
            // when the name fills its field.
            char name[sizeof r.c->localName + 1] = {};
            std::memcpy(name, r.c->localName, sizeof r.c->localName);
            // A non-negative result means that name and table belong to the same publication. The
            // tolerance of 0.01 allows for the rounding of frequencies in a dump; the direct
            // copies in the next test use 1e-9.
            if (harness::signatureOf(name, r.c->localHz, 0.01) >= 0)
                ++whole;
            else
                ++mixed;
        }
    }
    // The child loops until it sees this flag, so it must be set before waitpid, and the mapping
    // may go only after the child has ended.
    stop->store(1);
    waitpid(master, nullptr, 0);
    munmap(stop, sizeof(std::atomic<int>));
    EXPECT_EQ(mixed, 0) << "dumps mixing two publications, beside " << whole << " whole ones";
    // Without a minimum, a run that produced no dumps at all would pass as having no mixed ones.
    EXPECT_GE(whole, 20) << "the engine kept up with the master only this often";
}

// A master in another process publishes signature tables as fast as it can
// while this process copies the name with the table: every copy the client
// calls whole is one publication.
TEST_F(ClientEngineTest, CopiesOfNameAndTableAreOnePublicationAcrossProcesses) {
    ASSERT_NE(binding.masterTable, nullptr);
    // Released before the fork, as the child can only win the registration while no other master
    // holds it.
    SORVANE_RAW(raw, Sorvane_DeregisterMaster)();

    auto* stop = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);
    new (stop) std::atomic<int>(0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        char won = SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr) ? 1 : 0;
        double hz[128];
        for (int n = 0; won && stop->load(std::memory_order_relaxed) == 0; ++n) {
            for (int k = 0; k < 128; ++k) hz[k] = harness::signatureHz(n, k);
            SORVANE_RAW(raw, Sorvane_BeginPublish)();
            SORVANE_RAW(raw, Sorvane_SetScaleName)(harness::signatureName(n).c_str());
            SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);
            SORVANE_RAW(raw, Sorvane_EndPublish)();
            if (n == 0 && write(ready[1], &won, 1) != 1) break;
        }
        if (!won && write(ready[1], &won, 1) != 1) _exit(1);
        _exit(0);
    }
    // Our copy of the write end closed first: a master that died reads as end of file.
    close(ready[1]);
    char won = 0;
    ASSERT_EQ(read(ready[0], &won, 1), 1);
    close(ready[0]);
    ASSERT_EQ(won, 1);

    // No engine is built here; the client sits in the fixture's field, so TearDown frees it even
    // when an assertion ends the test early.
    client = makeLibraryClient(binding);
    int whole = 0, mixed = 0, refused = 0;
    double hz[128];
    char name[256];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < end) {
        // A refused copy is a valid answer while a publication is under way. It is counted for the
        // failure text, and neither buffer is looked at.
        if (!clientCopyTuning(client, hz, name, sizeof name)) {
            ++refused;
            continue;
        }
        // Frequencies are copied here as doubles and not through a dump, so the match can be far
        // tighter.
        if (harness::signatureOf(name, hz, 1e-9) >= 0)
            ++whole;
        else
            ++mixed;
    }
    stop->store(1);
    waitpid(master, nullptr, 0);
    munmap(stop, sizeof(std::atomic<int>));
    EXPECT_EQ(mixed, 0) << "copies mixing two publications, beside " << whole << " whole ones";
    EXPECT_GE(whole, 100) << refused << " copies refused";
}

TEST_F(ClientEngineTest, ThrottledDumpsKeepTheLastChange) {
    start({{kRetuningMethod, 1.f}, {kSysexMode, 0.f}, {kSysexThrottle, 100.f}});
    takeSysex();
    Receiver r;
    // Taken after the first block, so the allowance below covers only the time in which tunings
    // change.
    const uint32_t first = harness::gTicks;
    int dumps = 0;
    // 100 changes at 10 ms intervals make one second, ten times as many as a 100 ms throttle lets
    // through.
    for (int i = 1; i <= 100; ++i) {
        publish([i](int k) { return harness::tet(k) * (1.0 + i * 1e-4); });
        harness::gTicks += 10;
        block();
        auto m = takeSysex();
        dumps += int(m.size());
        r.read(m);
    }
    // One more throttle period without a new change, so a change held back at the end of the loop
    // can still go out.
    harness::gTicks += 100;
    block();
    auto m = takeSysex();
    dumps += int(m.size());
    r.read(m);
    const uint32_t span = harness::gTicks - first;
    // The span is 100 * 10 + 100 = 1100 ms, which allows 1100 / 100 + 1 = 12 dumps; the extra one
    // is the dump that may go out at the very start.
    EXPECT_LE(dumps, int(span / 100 + 1));
    r.expectHolds(table, "final table");
}

TEST_F(ClientEngineTest, ThrottleWorksAcrossTheMillisecondWrap) {
    // The counter starts 501 ticks before it returns to 0. At 50 per step, step 10 reaches
    // 0xFFFFFFFF and step 11 reads 49, so half of the loop runs on each side of the wrap.
    harness::gTicks = 0xFFFFFFFFu - 500u;
    start({{kRetuningMethod, 1.f}, {kSysexMode, 0.f}, {kSysexThrottle, 100.f}});
    takeSysex();
    Receiver r;
    int dumps = 0;
    for (int i = 1; i <= 20; ++i) {
        publish([i](int k) { return harness::tet(k) * (1.0 + i * 1e-4); });
        harness::gTicks += 50;
        block();
        auto m = takeSysex();
        dumps += int(m.size());
        r.read(m);
    }
    harness::gTicks += 100;
    block();
    r.read(takeSysex());
    // One second at one dump per 100 ms gives about 10. A throttle that stalled at the wrap would
    // stop at about 5, so 8 tells the two apart.
    EXPECT_GE(dumps, 8) << "dumps keep coming after the wrap";
    r.expectHolds(table, "final table after the wrap");
}

TEST_F(ClientEngineTest, FirstPollAndSendDumpRaiseDumps) {
    SORVANE_RAW(raw, Sorvane_SendDump)(); // the dump key is not 0 when the client starts
    start({{kRetuningMethod, 1.f}, {kAutoSendSysex, 0.f}});
    EXPECT_EQ(takeSysex().size(), 1u) << "first poll with a master";
    owner.set(kSendDump, 1.f);
    block();
    EXPECT_EQ(takeSysex().size(), 1u) << "Send Dump 0 -> 1";
    // Setting 1 again is no step from 0 to 1, so the two blocks below stay silent.
    owner.set(kSendDump, 1.f);
    block();
    block();
    EXPECT_TRUE(takeSysex().empty());
    // Down and up again without a block in between still counts as a new request.
    owner.set(kSendDump, 0.f);
    owner.set(kSendDump, 1.f);
    block();
    EXPECT_EQ(takeSysex().size(), 1u);
}

TEST_F(ClientEngineTest, ChoosingATuningMessageFormSendsTheWholeTuning) {
    // A host sets its saved parameters after the first blocks have run.
    publish([](int k) { return harness::tet(k) * std::pow(2.0, 0.3 / 12.0); });
    start({{kAutoSendSysex, 2.f}});
    block();
    EXPECT_TRUE(takeSysex().empty()) << "MIDI PB sends no dump";
    struct Step {
        int index;
        float value;
        // Whether this change, made on top of the steps before it, has to bring a dump.
        bool dump;
    } steps[] = {
        {kRetuningMethod, 1.f, true},  // into MTS
        {kSysexMode, 4.f, true},       // another form
        {kSysexDeviceID2, 3.f, false}, // nothing a message uses
        {kRetuningMethod, 2.f, false}, // VST Detune has no dumps
        {kRetuningMethod, 4.f, true},  // Waldorf
    };
    for (const Step& s : steps) {
        owner.set(s.index, s.value);
        // Two blocks run before the output is read, so a dump counts whichever of them sends it,
        // and a step without one has to stay silent through both.
        block();
        block();
        const auto sent = takeSysex();
        EXPECT_EQ(!sent.empty(), s.dump) << s.index << "=" << s.value;
        if (s.index == kSysexMode) {
            Receiver r;
            r.read(sent);
            r.expectHolds(table, "Scale/Oct Ext after the switch");
        }
    }
    // Automatic dumps off: nothing.
    owner.set(kAutoSendSysex, 0.f);
    owner.set(kRetuningMethod, 1.f);
    block();
    block();
    EXPECT_TRUE(takeSysex().empty());
    owner.set(kAutoSendSysex, 2.f);
    // Back to a method without dumps, so that choosing MTS under bypass below is a real change of
    // method.
    owner.set(kRetuningMethod, 2.f);
    block();
    takeSysex();
    // Bypassed: nothing (the 12-TET dump of bypass aside).
    owner.set(kBypass, 1.f);
    block();
    // Takes away the 12-TET dump that entering bypass sends, so the check below sees only what the
    // change of method causes.
    takeSysex();
    owner.set(kRetuningMethod, 1.f);
    block();
    block();
    EXPECT_TRUE(takeSysex().empty());
}

TEST_F(ClientEngineTest, BypassSendsTwelveTetAndLeavingItTheWholeTuning) {
    start({{kRetuningMethod, 1.f}, {kSysexMode, 1.f}, {kSingleLimit, 1.f}});
    Receiver r;
    r.read(takeSysex());
    owner.bypassCc = 20;
    Events on;
    on.midi(0, 0xB0, 20, 127); // learned bypass controller
    send(on);
    for (auto& o : owner.out) EXPECT_FALSE(o.bytes[0] == 0xB0 && o.bytes[1] == 20) << "not passed on";
    // The learned controller sets the parameter while the event is processed; the 12-TET dump
    // follows in the next block.
    EXPECT_EQ(owner.values[kBypass].load(), 1.f);
    block();
    auto tet = takeSysex();
    ASSERT_FALSE(tet.empty());
    // The receiver gets every message of this test in order, as an instrument would, so its state
    // at the end shows whether anything was lost.
    r.read(tet);
    double twelve[128];
    for (int k = 0; k < 128; ++k) twelve[k] = harness::tet(k);
    r.expectHolds(twelve, "bypassed");
    publish([](int k) { return harness::tet(k) * (k == 10 ? 1.02 : 1.0); });
    harness::gTicks += 1000;
    block();
    // Key 10 changed in the publication before and key 90 changes now. After bypass the receiver
    // must have both, although neither change was sent when it happened.
    publish([](int k) { return harness::tet(k) * (k == 10 ? 1.02 : k == 90 ? 0.98 : 1.0); });
    harness::gTicks += 1000;
    block();
    EXPECT_TRUE(takeSysex().empty()) << "nothing sent while bypassed";
    Events off;
    off.midi(0, 0xB0, 20, 0);
    send(off);
    EXPECT_EQ(owner.values[kBypass].load(), 0.f);
    block();
    r.read(takeSysex());
    r.expectHolds(table, "after bypass");
}

// Bypass sends the 12-TET reset in the form of the sysex mode; the two
// 2-byte scale/octave forms byte for byte: every pitch class 40 00.
TEST_F(ClientEngineTest, BypassSendsTheScaleOctaveTwelveTetResetByteForByte) {
    std::vector<uint8_t> pairs;
    // 0x40 0x00 is 64 * 128 = 8192, the middle of the 14-bit range, and means no offset; twelve
    // pairs make 24 bytes.
    for (int pc = 0; pc < 12; ++pc) pairs.insert(pairs.end(), {0x40, 0x00});
    std::vector<uint8_t> ext = {0xF0, 0x7E, 0x00, 0x08, 0x09, 0x03, 0x7F, 0x7F};
    ext.insert(ext.end(), pairs.begin(), pairs.end());
    ext.push_back(0xF7);
    std::vector<uint8_t> dump = {0xF0, 0x7E, 0x00, 0x08, 0x06, 0x00, 0x05, '1', '2', '-', 'T', 'E', 'T'};
    // The name field is 16 bytes long: "12-TET" takes 6 and the remaining 10 are zero.
    dump.resize(dump.size() + 10, 0x00);
    dump.insert(dump.end(), pairs.begin(), pairs.end());
    uint8_t sum = 0;
    // The checksum is the XOR of the bytes after F0, cut to 7 bits, so it is formed before the
    // checksum byte and F7 are appended.
    for (size_t i = 1; i < dump.size(); ++i) sum ^= dump[i];
    dump.insert(dump.end(), {static_cast<uint8_t>(sum & 0x7F), 0xF7});
    struct Case {
        const char* what;
        float mode;
        std::vector<uint8_t> reset;
    };
    const Case cases[] = {
        {"scale/octave with channel mask", float(kSysexModeScaleOctExt), ext},
        {"scale/octave dump", float(kSysexModeScaleOct), dump},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        setName("detuned");
        // The offsets run from -36.5 cents for C to 43.8 for B, and only F stays at 0, so a
        // message made from this tuning could not pass for the reset.
        publish([](int k) { return harness::tet(k) * std::pow(2.0, (k % 12 - 5) * 7.3 / 1200.0); });
        // Sets the parameters that shape the message, so the bytes do not depend on defaults.
        // Channels 0 to 15 are all selected, which the mask 03 7F 7F shows with 2 + 7 + 7 = 16 set
        // bits.
        start({{kRetuningMethod, 1.f}, {kSysexMode, c.mode}, {kScaleOctByteFormat, 1.f}, {kSysexDeviceID1, 1.f},
               {kTuningBankNum, 0.f}, {kTuningProgNum, 5.f}, {kSysexRealTime, 0.f}, {kSysexChecksum, 0.f},
               {kChanLo, 0.f}, {kChanHi, 15.f}});
        harness::gTicks += 1000;
        block();
        takeSysex();
        owner.set(kBypass, 1.f);
        block();
        const auto sent = takeSysex();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.reset);
        // The owner keeps its values from case to case, so bypass is switched off here or the next
        // case would start bypassed.
        owner.set(kBypass, 0.f);
        block();
    }
}

// The same glide rendered in real time (clock from the injected seconds) and offline.
TEST_F(ClientEngineTest, RealTimeGlideMatchesOffline) {
    std::vector<std::vector<OutEvent>> runs;
    for (bool offline : {false, true}) {
        TearDown();
        owner.out.clear();
        // Both runs start at the same sample position and the same microsecond count, since their
        // output is compared message by message.
        owner.time.samplePos = 0;
        harness::gMicros = 0;
        harness::gTicks = 0xFFFFFFFFu - 300u; // real-time ticks cross the wrap meanwhile
        // Mono voice mode with a glide of 0.5 s and a bend throttle of 10 ms, so each 480-sample
        // block spans one throttle period.
        start({{kVoiceMode, 0.f}, {kGlideTriggerMode, 2.f}, {kGlideTime, 0.5f}, {kPBThrottle, 10.f}});
        engine->setOfflineProcessing(offline);
        block();
        owner.out.clear();
        for (int b = 0; b < 60; ++b) {
            if (b == 2) note(0x90, 60, 100);
            // The second note starts the glide while key 60 is still held. It begins at block 4
            // and lasts about 50 blocks, so it is over before the 60 blocks end.
            if (b == 4) note(0x90, 72, 100);
            block(480);
            // 480 samples at 48 kHz last 10 ms, so the real-time clocks advance by the same 10 ms
            // (10000 microseconds, 10 ticks). If the two drifted apart, the real-time run would
            // bend differently from the offline one.
            harness::gMicros += 10000;
            harness::gTicks += 10;
        }
        runs.push_back(owner.out);
    }
    // Equal lengths are asserted first because the loop indexes both runs with the same i.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i].bytes, runs[1][i].bytes) << i;
    // The glide ends on the target: the last bend is the plain retune of key 72 (0).
    ASSERT_FALSE(runs[1].empty());
    // The data bytes 0x00 0x40 form 64 * 128 = 8192, the centre position of a pitch bend.
    EXPECT_EQ(runs[1].back().bytes, (std::vector<uint8_t>{0xE0, 0x00, 0x40}));
}

TEST_F(ClientEngineTest, GlideRefreshesAtMostOncePerThrottleTick) {
    start({{kVoiceMode, 0.f}, {kGlideTriggerMode, 2.f}, {kGlideTime, 1.f}, {kPBThrottle, 10.f}});
    // Offline, the glide follows the sample position, so the tick clock can stand still throughout
    // this test.
    engine->setOfflineProcessing(true);
    block();
    note(0x90, 60, 100);
    block();
    note(0x90, 72, 100);
    // Clears what the note itself sent, so only refreshes made by later blocks are counted.
    owner.out.clear();
    std::vector<int64_t> refreshTicks;
    for (int b = 0; b < 800; ++b) { // 1.07 s of 64-sample blocks
        // Read before block(), which moves the position on; it is the start of the block that may
        // send the refresh.
        const double position = owner.time.samplePos;
        block();
        // Turns the position into a count of 10 ms throttle ticks: sample 960 is 20 ms, tick 2. A
        // tick spans 480 samples or 7.5 blocks, so several blocks share a number and at most one
        // of them may send.
        if (!owner.out.empty()) refreshTicks.push_back(int64_t(position / 48000.0 * 1000.0 / 10.0));
        owner.out.clear();
    }
    ASSERT_GT(refreshTicks.size(), 90u) << "about one refresh per 10 ms tick over the glide";
    // Positions only rise, so two refreshes in the same tick would stand next to each other and
    // comparing neighbours is enough.
    for (size_t i = 1; i < refreshTicks.size(); ++i) EXPECT_NE(refreshTicks[i], refreshTicks[i - 1]) << i;
}

} // namespace
