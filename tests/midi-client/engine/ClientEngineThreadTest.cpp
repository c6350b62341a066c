// Settings change on one thread while the audio thread plays and glides and a
// third thread posts controller values for the next block (as the adapter
// hands the host's UI-thread changes to process()). Run under ThreadSanitizer:
// no race, no NaN, every glide ends on its target.
#include "midi-client/engine/ClientEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/midi-client/engine/EngineHarness.h"

using namespace midiclient;

namespace {

TEST(ClientEngineThreads, SettingsAndControllersWhileGliding) {
    usePrivateSegment("client-threads");
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    LibraryBinding binding;
    binding.loadFile(SORVANE_LIBRARY_FILE);
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
    double hz[128];
    // Key 60 sits at middle C and 19 keys make an octave, so key 79 is at 523.25 Hz and a distance
    // in keys is not a distance in semitones.
    for (int k = 0; k < 128; ++k) hz[k] = 261.6255653005986 * std::pow(2.0, (k - 60) / 19.0);
    SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);

    harness::Owner owner;
    owner.values[kVoiceMode] = 1.f;
    owner.values[kGlideTriggerMode] = 2.f;
    owner.values[kGlideTime] = 0.2f;
    owner.values[kPBThrottle] = 1.f;
    owner.values[kInstPBUpRange] = 48.f;
    owner.values[kInstPBDownRange] = 48.f;
    LibraryClient* client = makeLibraryClient(binding);
    auto engine = std::make_unique<ClientEngine>(owner, client, EngineClock{&harness::ticks, &harness::seconds}, nullptr);
    // The values above were stored directly with no engine attached; from here on, set() also
    // tells the engine.
    owner.engine = engine.get();

    std::atomic<bool> stop{false};
    std::atomic<int> controller{-1};
    std::thread settings([&] {
        for (int i = 0; i < 10000; ++i) {
            owner.set(kGlideTime, 0.05f + float(i % 7) * 0.1f);
            owner.set(kGlideCurve, float((i * 37) % 201 - 100));
            owner.set(kGlideScaling, float(i % 101));
            owner.set(kChanHi, float(4 + i % 12));
            owner.set(kGlideTriggerMode, i % 5 == 0 ? 1.f : 2.f);
        }
        stop = true;
    });
    std::thread controllers([&] {
        // A store replaces a value the audio side has not taken yet, so only the newest one gets
        // through.
        for (int i = 0; !stop; ++i) controller.store(i % 128, std::memory_order_release);
    });

    bool bad = false;
    int key = 40;
    auto runBlock = [&](bool play) {
        harness::Events e;
        // Swapping in -1 takes each posted value at most once; reading -1 means nothing new, and
        // the block then carries no controller event.
        const int cc = controller.exchange(-1, std::memory_order_acq_rel);
        if (cc >= 0) e.midi(0, 0xB0, 1, uint8_t(cc));
        if (play) {
            e.midi(1, 0x90, uint8_t(key), 100);
            e.midi(2, 0x80, uint8_t(key - 7 < 0 ? 0 : key - 7), 0);
            // From 40 this gives 30 + 520 % 70 = 60, and from 60 it gives 40 again, so the struck
            // keys alternate.
            key = 30 + (key * 13) % 70;
        }
        engine->processEvents(e.build());
        engine->processBlock(64);
        // Song position and clock move together: 64 samples at 48000 Hz last 1333 microseconds.
        owner.time.samplePos += 64;
        harness::gMicros += 1333;
        harness::gTicks += 1;
        for (int c = 0; c < 16; ++c) {
            const Channel& ch = engine->voiceManager().channels[c];
            if (!std::isfinite(ch.glide.currentHz) || !std::isfinite(ch.glide.startHz)) bad = true;
        }
        owner.out.clear();
    };
    // Plays for as long as the settings thread runs, and for at least 2000 blocks should it finish
    // early.
    for (int b = 0; !stop || b < 2000; ++b) runBlock(b % 3 == 0);
    settings.join();
    controllers.join();
    EXPECT_FALSE(bad) << "a glide frequency was not finite";

    // Quiet: the glides run out and end exactly on their targets.
    owner.set(kChanHi, 15.f);
    // 3000 blocks move the clock by about 4 s, against glide times of at most 0.65 s set above.
    for (int b = 0; b < 3000; ++b) runBlock(false);
    for (int c = 0; c < 16; ++c) {
        const Glide& g = engine->voiceManager().channels[c].glide;
        EXPECT_FALSE(g.gliding) << "channel " << c;
        // Compared exactly, since a finished glide must take over the target itself and not a
        // rounded neighbour.
        EXPECT_EQ(g.currentHz, g.glideTargetHz) << "channel " << c;
    }
    // The engine was built on this client, so it is destroyed before the client is freed.
    engine.reset();
    freeLibraryClient(client);
}

} // namespace
