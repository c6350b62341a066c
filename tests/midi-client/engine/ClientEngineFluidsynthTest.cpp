// The engine's automatic dumps into a real receiver: "Single Note" deltas, two
// changes while bypassed, then bypass off; fluidsynth must hold the whole
// current tuning, and 12-TET while bypassed.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <memory>

#include "midi-client/engine/ClientEngine.h"
#include "midi-client/engine/TuningValues.h"
#include "tests/midi-client/engine/EngineHarness.h"

using namespace midiclient;

namespace {

// Feeds the engine's system exclusive output into a fluidsynth instance and compares the tuning
// that the synth ends up with against the published one. A lambda publishes tables through the raw
// library, another runs one engine block and passes its dumps to Synth::feed, and expectHolds
// reads the synth's table back. The parameters must be in the owner before the engine is built,
// and the engine must go before the client it was given.
struct Synth {
    Synth() {
        settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.device-id", 0);
        synth = new_fluid_synth(settings);
    }
    // The synth was created from the settings and still refers to them, so it is deleted first.
    ~Synth() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    void feed(const std::vector<uint8_t>& m) {
        int handled = 0;
        // fluidsynth expects the message without its F0 and F7 framing, hence the start one byte
        // in and a length two bytes shorter.
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.data() + 1), static_cast<int>(m.size() - 2), nullptr,
                          nullptr, &handled, 0);
        EXPECT_TRUE(handled);
    }
    void expectHolds(const double* hz, const char* what) {
        char name[32];
        double cents[128];
        ASSERT_EQ(fluid_synth_tuning_dump(synth, 0, 0, name, sizeof name, cents), FLUID_OK) << what;
        // The dump gives absolute cents per key, so 440 Hz on key 69 has to read 6900.
        for (int k = 0; k < 128; ++k) ASSERT_NEAR(cents[k], 100.0 * semitonesOf(hz[k]), 0.01) << what << " key " << k;
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

TEST(ClientEngineFluidsynth, BypassOffLeavesTheWholeCurrentTuning) {
    usePrivateSegment("client-fluid");
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    LibraryBinding binding;
    binding.loadFile(SORVANE_LIBRARY_FILE);
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
    double hz[128], twelve[128];
    auto publish = [&](double (*f)(int)) {
        // hz keeps the last table published, so later checks compare with the current tuning and
        // not with the first one.
        for (int k = 0; k < 128; ++k) hz[k] = f(k);
        SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);
    };
    for (int k = 0; k < 128; ++k) twelve[k] = harness::tet(k);
    publish([](int k) { return 440.0 * std::pow(2.0, (k - 69) / 19.0); });

    harness::Owner owner;
    owner.values[kRetuningMethod] = 1.f;
    owner.values[kSysexMode] = 1.f;
    owner.values[kSingleLimit] = 1.f;
    LibraryClient* client = makeLibraryClient(binding);
    auto engine = std::make_unique<ClientEngine>(owner, client, EngineClock{&harness::ticks, &harness::seconds}, nullptr);
    owner.engine = engine.get();
    Synth fs;
    auto block = [&] {
        // The injected millisecond clock moves on by a second before each block, so that
        // consecutive dumps are well apart in time.
        harness::gTicks += 1000;
        engine->processBlock(64);
        for (auto& o : owner.out)
            if (o.sysex()) fs.feed(o.bytes);
        owner.out.clear();
    };
    owner.set(kSendDump, 1.f); // the whole tuning once
    block();
    fs.expectHolds(hz, "first tuning");

    owner.set(kBypass, 1.f);
    block();
    fs.expectHolds(twelve, "bypassed");
    publish([](int k) { return 440.0 * std::pow(2.0, (k - 69) / 31.0); });
    block();
    // This second change differs from the first in key 64 alone. A delta against the table just
    // before it would carry one key and leave the other keys at 12-TET, so the check after bypass
    // passes only if the whole tuning is sent.
    publish([](int k) { return 440.0 * std::pow(2.0, (k - 69) / 31.0) * (k == 64 ? 1.01 : 1.0); });
    block();
    fs.expectHolds(twelve, "still bypassed");
    owner.set(kBypass, 0.f);
    block();
    fs.expectHolds(hz, "after bypass");
    engine.reset();
    freeLibraryClient(client);
}

} // namespace
