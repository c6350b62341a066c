// The synthesizer's hand-overs under ThreadSanitizer: tables published and
// settings changed on other threads while the audio thread renders.
#include "tuning-source/synth/AuditionSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace zirade;

TEST(AuditionSynthThreads, TablesSettingsAndEventsWhileRendering) {
    AuditionSynth synth;
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        std::vector<double> t(128);
        for (int i = 0; i < 400; ++i) {
            // Each table differs from the last, from 100 Hz up to 626 Hz, so rendering meets real
            // retunes.
            for (int k = 0; k < 128; ++k) t[static_cast<size_t>(k)] = 100.0 + i + k;
            synth.publishDefaultTable(t.data());
            // Runs through -1 to 3, so the off state is switched in and out as well as the
            // waveforms.
            synth.setMode(i % 5 - 1);
            synth.setReleaseTime(0.01 + (i % 3) * 0.1);
            synth.setVolume(static_cast<float>(i % 7) / 7.f);
            synth.setVelocitySensitivity(0.5f);
            // Sets the rate eight times, in turn 44.1 and 48 kHz.
            if (i % 50 == 0) synth.setSampleRate(i % 100 ? 48000.0 : 44100.0);
        }
        done.store(true);
    });
    std::thread events([&] {
        // Stops early once the publisher is done, so the events do not outlast the changes they
        // are meant to overlap.
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
            e.midiData[1] = static_cast<char>(40 + i % 40);
            e.midiData[2] = 100;
            synth.enqueueHostEvent(e);
        }
    });
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    int blocks = 0;
    // Renders for as long as the publisher works, and at least 50 blocks even if it finishes
    // before the first one.
    while (!done.load() || blocks < 50) {
        synth.render(outs, 2, 64);
        for (float x : l) ASSERT_TRUE(std::isfinite(x));
        ++blocks;
    }
    publisher.join();
    events.join();
}
