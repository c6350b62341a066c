// A real receiver of tuning messages: our single-note and scale/octave messages
// fed to libfluidsynth, its tuning tables read back.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/TuningValues.h"

using namespace midiclient;

namespace {

struct Synth {
    Synth() {
        settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.device-id", 0);
        synth = new_fluid_synth(settings);
    }
    ~Synth() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    // fluidsynth takes the bytes between F0 and F7.
    bool feed(const SysexMessage& m) {
        int handled = 0;
        const int r = fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.data() + 1), static_cast<int>(m.size() - 2),
                                        nullptr, nullptr, &handled, 0);
        return r == FLUID_OK && handled;
    }
    // Pitch of every key in cents above key 0 at 8.1758 Hz.
    bool dump(int bank, int prog, double cents[128]) {
        char name[32];
        return fluid_synth_tuning_dump(synth, bank, prog, name, sizeof name, cents) == FLUID_OK;
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

double keyCents(double hz) {
    return 100.0 * semitonesOf(hz);
}

TEST(FluidsynthReceiver, NineteenEdoInTwoSingleNoteMessages) {
    double hz[128], inv[128];
    for (int k = 0; k < 128; ++k) {
        hz[k] = 440.0 * std::pow(2.0, (k - 69) / 19.0);
        inv[k] = 1.0 / twelveTetHz(k);
    }
    for (int bank : {0, 5}) {
        SysexSettings s;
        s.sysexMode = kSysexModeSingle;
        s.singleLimit = 127;
        s.bankNum = bank;
        s.progNum = 7;
        const auto messages = buildMtsDumpMessages({hz, inv, "19", s});
        ASSERT_EQ(messages.size(), 2u);
        Synth fs;
        for (const auto& m : messages) EXPECT_TRUE(fs.feed(m));
        double cents[128];
        ASSERT_TRUE(fs.dump(bank ? bank - 1 : 0, 7, cents));
        for (int k = 0; k < 128; ++k) EXPECT_NEAR(cents[k], keyCents(hz[k]), 0.01) << "bank " << bank << " key " << k;
    }
}

TEST(FluidsynthReceiver, ScaleOctaveWithinTheTruncatedCents) {
    // Quarter-comma meantone about C: offsets from 12-TET within -27..+11 cents.
    const double offsets[12] = {0.0, -24.0, -6.8, 10.3, -13.7, 3.4, -20.5, -3.4, -27.4, -10.3, 6.8, -17.1};
    double hz[128], inv[128];
    for (int k = 0; k < 128; ++k) {
        hz[k] = twelveTetHz(k) * std::pow(2.0, (offsets[k % 12] + 0.31) / 1200.0);
        inv[k] = 1.0 / twelveTetHz(k);
    }
    for (bool twoByte : {false, true}) {
        SysexSettings s;
        s.sysexMode = kSysexModeScaleOctExt;
        s.twoByteScaleOct = twoByte;
        s.realTime = true;
        const auto messages = buildMtsDumpMessages({hz, inv, "meantone", s});
        ASSERT_EQ(messages.size(), 1u);
        Synth fs;
        EXPECT_TRUE(fs.feed(messages[0]));
        double cents[128];
        ASSERT_TRUE(fs.dump(0, 0, cents));
        // The 2-byte value is itself truncated to the 14-bit step at or below
        // it: up to one step (100 / 8191 cents) under the truncated cents.
        const double tolerance = twoByte ? 100.0 / 8191.0 : 0.01;
        for (int k = 0; k < 128; ++k) {
            const double truncated = std::trunc(offsets[k % 12] + 0.31);
            EXPECT_NEAR(cents[k], 100.0 * k + truncated, tolerance) << (twoByte ? "2-byte" : "1-byte") << " key " << k;
        }
    }
}

} // namespace
