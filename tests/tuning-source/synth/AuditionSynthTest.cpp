// The audition synthesizer rendered block by block on the test thread.
#include "tuning-source/synth/AuditionSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace zirade;

namespace {

// The offset is the frame inside the next rendered block at which the event falls. The casts keep
// the bit pattern: a status such as 0x90 does not fit a signed char as a positive number.
VstMidiEvent midi(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset = 0) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

// Renders n stereo frames; answers the left channel.
std::vector<float> render(AuditionSynth& synth, int n) {
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    float* outs[2] = {left.data(), right.data()};
    synth.render(outs, 2, n);
    // Both channels must be equal, which is why handing back the left one alone is enough.
    for (int i = 0; i < n; ++i) EXPECT_EQ(left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]);
    return left;
}

// One frequency for all 128 notes, so a test can play any key and know the pitch.
std::vector<double> table(double value) { return std::vector<double>(128, value); }

int activeVoices(const AuditionSynth& s) {
    int n = 0;
    for (int v = 0; v < AuditionSynth::kVoices; ++v) n += s.voice(v).active;
    return n;
}

// Amplitude of a sinusoid of angular step w from two consecutive samples.
double sineAmplitude(double y0, double y1, double w) {
    // For y0 = A sin(p) and y1 = A sin(p + w) the bracket equals A^2 sin^2(w), whatever the phase
    // p. It needs sin(w) to differ from 0, so w must not be a multiple of pi.
    return std::sqrt((y0 * y0 + y1 * y1 - 2.0 * y0 * y1 * std::cos(w)) / (std::sin(w) * std::sin(w)));
}

TEST(AuditionSynth, FirstBlockAppliesSawAndRampsTheVolume) {
    AuditionSynth synth;
    render(synth, 1);
    for (int v = 0; v < AuditionSynth::kVoices; ++v) EXPECT_EQ(synth.voice(v).oscillator.waveform(), Oscillator::kSaw);
    // Each sample closes a thousandth of the gap to the target volume: from 0 towards 1 that gives
    // 0.001, then 0.001 + 0.001 * 0.999 = 0.001999.
    EXPECT_FLOAT_EQ(synth.smoothedVolume(), 0.001f);
    render(synth, 1);
    EXPECT_FLOAT_EQ(synth.smoothedVolume(), 0.001f + 0.001f * (1.f - 0.001f));
}

TEST(AuditionSynth, NoteStartGainAndFrequency) {
    struct Case { float sensitivity; int velocity; float gain; };
    // The gain is sensitivity * velocity / 127 + (1 - sensitivity). At 0.5 and velocity 64 that is
    // 0.252 + 0.5 = 0.752; at sensitivity 0 the velocity has no effect.
    const Case cases[] = {{0.f, 100, 1.f}, {0.5f, 64, 0.5f * 64.f / 127.f + 0.5f}, {1.f, 127, 1.f}, {1.f, 1, 1.f / 127.f}};
    for (const Case& c : cases) {
        AuditionSynth synth;
        synth.setVelocitySensitivity(c.sensitivity);
        synth.enqueueHostEvent(midi(0x90, 69, static_cast<uint8_t>(c.velocity)));
        render(synth, 4);
        ASSERT_TRUE(synth.voice(0).active);
        EXPECT_NEAR(synth.voice(0).velocityGain, c.gain, 1e-6) << c.velocity;
        EXPECT_DOUBLE_EQ(synth.voice(0).oscillator.frequency(), 440.0);
    }
}

TEST(AuditionSynth, NoteOffsPedalAndAllNotesControllers) {
    AuditionSynth synth;
    synth.enqueueHostEvent(midi(0x90, 60, 100));  // channel 1
    // The channels differ and the note is still released, so notes are matched by number alone.
    synth.enqueueHostEvent(midi(0x81, 60, 0));    // note-off on channel 2
    render(synth, 8);
    EXPECT_EQ(synth.voice(0).envelope.stage(), Envelope::kRelease);

    // Controller 120 silences voices at once, without a release, which clears the stage for the
    // pedal part.
    synth.enqueueHostEvent(midi(0xb0, 120, 0));
    synth.enqueueHostEvent(midi(0xb0, 64, 127));
    synth.enqueueHostEvent(midi(0x90, 62, 100));
    synth.enqueueHostEvent(midi(0x90, 64, 100));
    synth.enqueueHostEvent(midi(0x90, 62, 0));  // velocity 0: a note-off, held by the pedal
    render(synth, 8);
    ASSERT_EQ(activeVoices(synth), 2);
    // Looks among active voices only, because a voice keeps its note number apart from its active
    // flag.
    auto stageOf = [&](int note) {
        for (int v = 0; v < AuditionSynth::kVoices; ++v)
            if (synth.voice(v).active && synth.voice(v).note == note) return synth.voice(v).envelope.stage();
        return -1;
    };
    EXPECT_NE(stageOf(62), Envelope::kRelease);
    // 123 releases only what the pedal does not hold.
    synth.enqueueHostEvent(midi(0xb0, 123, 0));
    render(synth, 1);
    EXPECT_NE(stageOf(62), Envelope::kRelease);
    EXPECT_EQ(stageOf(64), Envelope::kRelease);
    // 63 is the highest pedal value that counts as up. Lifting the pedal releases note 62, whose
    // note-off came while it was down.
    synth.enqueueHostEvent(midi(0xb0, 64, 63));
    render(synth, 1);
    EXPECT_EQ(stageOf(62), Envelope::kRelease);
    synth.enqueueHostEvent(midi(0xb0, 120, 0));
    render(synth, 1);
    EXPECT_EQ(activeVoices(synth), 0);
}

TEST(AuditionSynth, StealsTheOldestStartAndKeepsOneEntryPerVoice) {
    AuditionSynth synth;
    // Sixty-four notes take every voice, so the next start has to steal one.
    for (int n = 0; n < 64; ++n) synth.enqueueHostEvent(midi(0x90, static_cast<uint8_t>(n), 100));
    render(synth, 4);
    ASSERT_EQ(activeVoices(synth), 64);
    synth.enqueueHostEvent(midi(0x90, 100, 100));
    render(synth, 4);
    EXPECT_EQ(synth.voice(0).note, 100);  // voice 0 held the oldest start (note 0)
    // The stolen voice's old entry gives way to the new one; keeping both would make 65.
    EXPECT_EQ(synth.startOrderSize(), 64);
    // A held drone with notes coming and going: the list never grows beyond the voices.
    synth.enqueueHostEvent(midi(0xb0, 120, 0));
    synth.enqueueHostEvent(midi(0x90, 36, 100));
    render(synth, 4);
    // Each round starts two notes and silences everything between them, about a thousand starts in
    // all. Entries of ended voices that stayed in the list would soon show in its size.
    for (int i = 0; i < 500; ++i) {
        synth.enqueueHostEvent(midi(0x90, 70, 100));
        synth.enqueueHostEvent(midi(0xb0, 120, 0));  // also ends the drone; start it again
        synth.enqueueHostEvent(midi(0x90, 36, 100));
        render(synth, 2);
    }
    EXPECT_LE(synth.startOrderSize(), AuditionSynth::kVoices);
    // At most notes 70 and 36 start in one round, so the list must stay this short and not merely
    // below the number of voices.
    EXPECT_LE(synth.startOrderSize(), 2);
}

TEST(AuditionSynth, FrequenciesStayBetweenOneHertzAndTheCeiling) {
    struct Case { double entry; double expected; };
    const double ceiling = 44100.0 * AuditionSynth::kCeilingShare;
    // 22050 is half the sample rate and is still brought down to the ceiling. Zero, negative and
    // not-a-number entries end at 1 Hz, infinity at the ceiling, and 1000 passes unchanged.
    const Case cases[] = {{30000.0, ceiling}, {22050.0, ceiling}, {0.0, 1.0}, {-5.0, 1.0},
                          {std::numeric_limits<double>::quiet_NaN(), 1.0},
                          {std::numeric_limits<double>::infinity(), ceiling}, {1000.0, 1000.0}};
    for (const Case& c : cases) {
        AuditionSynth synth;
        synth.setMode(0);
        // The temporary table is gone at the end of this statement, so the call has to take the
        // values over before it returns.
        synth.publishDefaultTable(table(c.entry).data());
        synth.enqueueHostEvent(midi(0x90, 60, 127));
        const auto out = render(synth, 256);
        EXPECT_DOUBLE_EQ(synth.voice(0).oscillator.frequency(), c.expected) << c.entry;
        for (float x : out) ASSERT_TRUE(std::isfinite(x)) << c.entry;
    }
}

TEST(AuditionSynth, SineKeepsItsAmplitudeThroughRetunesOntoAndOffTheCeiling) {
    PolyBLEPOscillator osc;
    osc.setSampleRate(48000.0);
    osc.setWaveform(Oscillator::kSine);
    const double ceiling = 48000.0 * AuditionSynth::kCeilingShare;
    double y0 = osc.nextSample();
    for (int i = 0; i < 2000; ++i) {
        // Switches between the ceiling and 523.25 Hz on every pass, the largest jump a retune
        // makes here.
        const double f = i % 2 ? 523.25 : ceiling;
        osc.setFrequency(f);
        osc.nextSample();
        osc.nextSample();
        y0 = osc.nextSample();
        const double y1 = osc.nextSample();
        const double w = 2.0 * std::numbers::pi * f / 48000.0;
        // An error that grew with each retune would pass this tolerance well before the 2000th.
        ASSERT_NEAR(sineAmplitude(y0, y1, w), 1.0, 1e-6) << i;
        y0 = y1;
    }
}

TEST(AuditionSynth, SixtyFourVoicesInPhaseStayWithinFullScale) {
    for (int mode : {0, 1, 2, 3}) {
        AuditionSynth synth;
        synth.setMode(mode);
        synth.setVolume(1.f);
        for (int n = 0; n < 64; ++n) synth.enqueueHostEvent(midi(0x90, 69, 127));
        // All on one pitch and started together: every voice adds the same sample.
        double low = 0.0, high = 0.0;
        // 40 blocks of 512 are 20480 samples, about 0.46 s at 44.1 kHz, long enough for the volume
        // ramp to come practically all the way up.
        for (int b = 0; b < 40; ++b)
            for (float x : render(synth, 512)) {
                low = std::min(low, static_cast<double>(x));
                high = std::max(high, static_cast<double>(x));
            }
        EXPECT_GE(low, -1.0) << mode;
        EXPECT_LE(high, 1.0) << mode;
        // Exact equality holds because the output is clipped at full scale; a sum merely scaled
        // down would hardly land on 1.0.
        EXPECT_EQ(high, 1.0) << mode;  // the sum reaches well past full scale
        // Mode 3 has to stay within the bounds above but is not asked to reach the lower one.
        if (mode != 3) {
            EXPECT_EQ(low, -1.0) << mode;
        }
    }
}

TEST(AuditionSynth, EventsBeyondTheBlockAreHandledInItsExtraStep) {
    AuditionSynth synth;
    synth.enqueueHostEvent(midi(0x90, 60, 100, 10));
    // Frame 500 lies far outside the 16 rendered. The event is not kept for a later block: its
    // note starts once the last sample is done.
    synth.enqueueHostEvent(midi(0x90, 61, 100, 500));
    render(synth, 16);
    EXPECT_EQ(activeVoices(synth), 2);
    EXPECT_EQ(synth.voice(1).envelope.counter(), 0u);  // started after the last sample
    EXPECT_EQ(synth.voice(0).envelope.counter(), 6u);  // samples 10..15
}

TEST(AuditionSynth, OffWithSilentVolumeWritesZerosAndFreezesVoices) {
    AuditionSynth synth;
    synth.enqueueHostEvent(midi(0x90, 60, 100));
    render(synth, 64);
    synth.setMode(-1);
    // The ramp has to snap to 0 at its end: losing a thousandth per sample would still leave about
    // 1e-9 after these 20480 samples. The block limit keeps a ramp that never arrives from looping
    // for ever.
    for (int b = 0; b < 40 && synth.smoothedVolume() != 0.f; ++b) render(synth, 512);
    ASSERT_EQ(synth.smoothedVolume(), 0.f);
    // Read only after the fade, since the envelope may still advance while the volume is above 0.
    const uint64_t counter = synth.voice(0).envelope.counter();
    const int stage = synth.voice(0).envelope.stage();
    for (float x : render(synth, 256)) ASSERT_EQ(x, 0.f);
    EXPECT_EQ(synth.voice(0).envelope.counter(), counter);
    EXPECT_EQ(synth.voice(0).envelope.stage(), stage);
    // Host notes are dropped while off; engine notes wait.
    synth.enqueueHostEvent(midi(0x90, 70, 100));
    // Unlike the host note before it, this one must survive the render in the off state and sound
    // once a mode is chosen again.
    synth.enqueueEngineEvent(midi(0x90, 71, 100));
    render(synth, 4);
    synth.setMode(2);
    render(synth, 4);
    int found70 = 0, found71 = 0;
    for (int v = 0; v < AuditionSynth::kVoices; ++v) {
        found70 += synth.voice(v).active && synth.voice(v).note == 70;
        found71 += synth.voice(v).active && synth.voice(v).note == 71;
    }
    EXPECT_EQ(found70, 0);
    EXPECT_EQ(found71, 1);
}

TEST(AuditionSynth, LongerReleaseStretchesTheRemainingShare) {
    AuditionSynth synth;
    synth.enqueueHostEvent(midi(0x90, 60, 100));
    render(synth, 2000);  // attack and decay are over
    synth.enqueueHostEvent(midi(0x80, 60, 0));
    render(synth, 1);
    const Envelope& env = synth.voice(0).envelope;
    ASSERT_EQ(env.stage(), Envelope::kRelease);
    // The default release of 0.01 s at 44.1 kHz makes 441 samples.
    ASSERT_EQ(env.length(), 441u);
    render(synth, 220);  // halfway: counter 220 of 441 (after the first sample)
    const uint64_t c = env.counter();
    synth.setReleaseTime(1.0);
    render(synth, 1);
    // The share still to go is stretched to the new time and the samples already done stay
    // counted. For c = 220 the share is 221/441, so about 22100 of the 44100 samples are added to
    // 220.
    const uint64_t expected = c + static_cast<uint64_t>((1.0 - static_cast<double>(c) / 441.0) * 1.0 * 44100.0);
    EXPECT_EQ(env.length(), expected);
    EXPECT_NEAR(static_cast<double>(env.length() - c), 0.5 * 44100.0, 200.0);
}

TEST(AuditionSynth, HeldNoteFollowsARetuneAtTheNextSample) {
    AuditionSynth synth;
    synth.enqueueHostEvent(midi(0x90, 60, 100));
    render(synth, 32);
    ASSERT_NEAR(synth.voice(0).oscillator.frequency(), 261.6255653, 1e-6);
    synth.publishDefaultTable(table(300.0).data());
    // A single sample is enough: the held voice must not wait for its next note to take the new
    // table.
    render(synth, 1);
    EXPECT_DOUBLE_EQ(synth.voice(0).oscillator.frequency(), 300.0);
}

TEST(AuditionSynth, RateChangeTakenBetweenRenders) {
    AuditionSynth synth;
    synth.setSampleRate(96000.0);
    // The setter only leaves the rate for the next render to take, so the old value still shows
    // here.
    EXPECT_DOUBLE_EQ(synth.sampleRate(), 44100.0);
    // Had the 0 been accepted, it would have replaced the waiting 96000.
    synth.setSampleRate(0.0);  // ignored
    render(synth, 1);
    EXPECT_DOUBLE_EQ(synth.sampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ(synth.frequencyCeiling(), 96000.0 * AuditionSynth::kCeilingShare);
    synth.enqueueHostEvent(midi(0x90, 60, 100));
    // The note-off falls one frame after the start, so the release begins inside this block and
    // its length is worked out at the new rate.
    synth.enqueueHostEvent(midi(0x80, 60, 0, 1));
    render(synth, 4);
    EXPECT_EQ(synth.voice(0).envelope.length(), 960u);  // 0.01 s at 96 kHz
}

} // namespace

// The block loops give the per-sample oscillator and envelope bit for bit,
// through frequency changes and every envelope stage down to idle.
TEST(AuditionSynth, BlockLoopsMatchThePerSampleOscillatorAndEnvelope) {
    const int waves[] = {Oscillator::kSine, Oscillator::kSaw, Oscillator::kSquare, Oscillator::kTriangle};
    const double frequencies[] = {261.63, 1234.5, 48000.0 * AuditionSynth::kCeilingShare, 30.0};
    for (int wave : waves) {
        PolyBLEPOscillator one, block;
        Envelope envOne, envBlock;
        bool endedOne = false, endedBlock = false;
        // The lambda captures nothing, so it can serve as a plain function pointer; the flag
        // reaches it through the second argument.
        envOne.setEndCallback([](void* ended) { *static_cast<bool*>(ended) = true; }, &endedOne);
        envBlock.setEndCallback([](void* ended) { *static_cast<bool*>(ended) = true; }, &endedBlock);
        for (PolyBLEPOscillator* o : {&one, &block}) {
            o->setSampleRate(48000.0);
            o->setWaveform(wave);
        }
        for (Envelope* e : {&envOne, &envBlock}) {
            e->setSampleRate(48000.0);
            e->setReleaseTime(0.002);
            e->enterStage(Envelope::kAttack);
        }
        const int segment = 37;  // crosses stage ends inside segments
        std::vector<double> levels(segment), mix(segment);
        for (int s = 0; s < 40 && !endedBlock; ++s) {
            // Changes pitch at segments 0, 10, 20 and 30. The loop ends before 40, which keeps the
            // index within the four frequencies.
            if (s % 10 == 0) {
                one.setFrequency(frequencies[s / 10]);
                block.setFrequency(frequencies[s / 10]);
            }
            // A release of 0.002 s at 48 kHz is 96 samples, so the envelope should run out in the
            // third segment from here, well before the loop's limit.
            if (s == 30) {
                envOne.enterStage(Envelope::kRelease);
                envBlock.enterStage(Envelope::kRelease);
            }
            // Starting from 0.25 shows that addTo adds to the mix and does not overwrite it.
            std::fill(mix.begin(), mix.end(), 0.25);
            // Fewer levels than asked for mean that the envelope ended inside the segment; only
            // that many samples may be mixed.
            const int count = envBlock.fillLevels(levels.data(), segment);
            block.addTo(mix.data(), levels.data(), count, 0.5);
            for (int i = 0; i < count; ++i) {
                const double level = envOne.nextLevel();
                ASSERT_EQ(levels[static_cast<size_t>(i)], level) << wave << " " << s << " " << i;
                // The factors are multiplied in the order the comparison relies on: floating-point
                // products can differ in the last bit when regrouped, and this check allows no
                // tolerance.
                ASSERT_EQ(mix[static_cast<size_t>(i)], 0.25 + 0.5 * one.nextSample() * level) << wave << " " << s << " " << i;
            }
            // A short count and the end callback have to come together, in the same segment.
            ASSERT_EQ(count < segment, endedBlock) << wave << " " << s;
            ASSERT_EQ(endedOne, endedBlock) << wave << " " << s;
        }
        EXPECT_TRUE(endedBlock) << wave;
        EXPECT_EQ(envBlock.stage(), Envelope::kIdle);
    }
}

// Events inside a block split it where they fall: one block gives the samples
// of single-frame blocks.
TEST(AuditionSynth, EventsInsideABlockGiveTheSamplesOfSingleFrameBlocks) {
    for (int wave = 0; wave <= 3; ++wave) {
        AuditionSynth whole, frames;
        std::vector<double> tuning = table(330.0);
        for (AuditionSynth* s : {&whole, &frames}) {
            s->setSampleRate(48000.0);
            s->setMode(wave);
            s->publishDefaultTable(tuning.data());
        }
        const int n = 600;
        // Two notes share frame 3 to cover events that fall together, and the last event releases
        // the first note while the others sound.
        const VstMidiEvent events[] = {midi(0x90, 60, 100, 3), midi(0x90, 64, 50, 3), midi(0x90, 67, 127, 290), midi(0x80, 60, 0, 410)};
        for (const VstMidiEvent& e : events) whole.enqueueHostEvent(e);
        const std::vector<float> blockOut = render(whole, n);
        for (int i = 0; i < n; ++i) {
            // Works on a copy, since the offset has to become 0: in a block of one frame the event
            // belongs to its only sample.
            for (VstMidiEvent e : events)
                if (e.deltaFrames == i) {
                    e.deltaFrames = 0;
                    frames.enqueueHostEvent(e);
                }
            ASSERT_EQ(render(frames, 1)[0], blockOut[static_cast<size_t>(i)]) << wave << " " << i;
        }
    }
}
