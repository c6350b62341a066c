// The tuning source's audio block: the bypass fade, time information for the
// tuning library and the engine's MIDI handed to the host.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "libsorvane/sorvane_api.h"
#include "platform/vst2/AEffect.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// What the host callback saw, per effect.
struct HostLog {
    // Guards all the fields below. The callback takes it from inside processReplacing, so a test
    // must not hold it while rendering: the same thread would lock it twice.
    std::mutex mutex;
    std::map<const AEffect*, int> timeRequests;
    // Holds the value argument of the latest time request only; earlier ones are overwritten.
    std::map<const AEffect*, int32_t> timeFilters;
    // Events are stored as copies, so the tests can read them after the callback has returned.
    std::map<const AEffect*, std::vector<VstMidiEvent>> events;
    // The callback gives out a pointer to this object, so it has to outlive the call.
    VstTimeInfo time{};
};
HostLog gHost;

// Plays the host for two requests, supplying time information and taking MIDI events, and answers
// 0 to everything else. The effect pointer keeps the records of several instances apart.
intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t value, void* ptr, float) {
    std::lock_guard<std::mutex> lock(gHost.mutex);
    if (opcode == audioMasterGetTime) {
        ++gHost.timeRequests[effect];
        gHost.timeFilters[effect] = static_cast<int32_t>(value);
        return reinterpret_cast<intptr_t>(&gHost.time);
    }
    if (opcode == audioMasterProcessEvents && ptr) {
        auto* list = static_cast<VstEvents*>(ptr);
        for (int32_t i = 0; i < list->numEvents; ++i)
            gHost.events[effect].push_back(*reinterpret_cast<VstMidiEvent*>(eventArray(list)[i]));
    }
    return 0;
}

// The braces zero the fields that are not set, so deltaFrames is 0 and the note falls on the start
// of its block.
VstMidiEvent noteOn(int note) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = 100;
    return e;
}

// Owns both channel buffers, zero-filled at first. The raw pointers are collected anew on each
// call of pointers(), so they always refer to this object's own vectors, even after a copy.
struct Stereo {
    explicit Stereo(int n) : left(static_cast<size_t>(n)), right(static_cast<size_t>(n)) {}
    float* outs[2];
    std::vector<float> left, right;
    float** pointers() {
        outs[0] = left.data();
        outs[1] = right.data();
        return outs;
    }
};

Stereo render(Plug& plug, int n) {
    Stereo s(n);
    plug.processReplacing(nullptr, s.pointers(), n);
    return s;
}

// Starts and ends each test with an empty product folder. Without that, the Default bank one test
// writes there could be loaded by the instances of another.
class AudioPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.ok());
        std::filesystem::remove_all(productFolder());
    }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }
    static void settle(Plug& plug) { ASSERT_TRUE(plug.waitForEditLog(5s)); }
    LibraryView view;
};

// The faded output against a twin that is never bypassed: every
// channel-sample carries the gain of the counter before it counts down.
TEST_F(AudioPathTest, BypassFadesLinearlyOverFiveHundredStereoFrames) {
    Plug faded(nullptr);
    Plug twin(nullptr);
    settle(faded);
    settle(twin);
    for (Plug* p : {&faded, &twin}) p->synth().enqueueHostEvent(noteOn(69));
    // Four blocks without bypass show that the two instances render identical samples. Only then
    // can the twin serve as the reference for the gain.
    for (int b = 0; b < 4; ++b) {
        const Stereo a = render(faded, 256), r = render(twin, 256);
        ASSERT_EQ(a.left, r.left);
    }
    // Follows the counter per channel sample, left before right. From 1000, frame 0 has gain 1.0
    // on the left and 0.999 on the right when fading out, and 0.0 and 0.001 when fading in.
    auto expectGain = [](const Stereo& a, const Stereo& r, int frames, int counter, bool toSilence) {
        int c = counter;
        for (int i = 0; i < frames; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float got = (ch ? a.right : a.left)[static_cast<size_t>(i)];
                const double ref = (ch ? r.right : r.left)[static_cast<size_t>(i)];
                const double gain = toSilence ? (c > 0 ? c * 0.001 : 0.0) : (c > 0 ? 1.0 - c * 0.001 : 1.0);
                EXPECT_FLOAT_EQ(got, static_cast<float>(ref * gain)) << "frame " << i << " channel " << ch;
                // EXPECT_FLOAT_EQ tolerates a few units in the last place, so exact silence is
                // asked for separately.
                if (toSilence && c == 0) {
                    EXPECT_EQ(got, 0.f);
                }
                if (c > 0) --c;
            }
        }
    };
    for (bool on : {true, false}) {
        faded.setParameter(kBypass, on ? 1.f : 0.f);
        settle(faded);
        ASSERT_EQ(faded.bypassFade(), 1000);
        // 300 frames of two channels take 600 off the counter, which leaves 400 for the next
        // block.
        Stereo a = render(faded, 300), r = render(twin, 300);
        expectGain(a, r, 300, 1000, on);
        EXPECT_EQ(faded.bypassFade(), 400);
        // The counter reaches 0 after 200 of these 400 frames, so this block covers the end of the
        // fade and the steady state behind it.
        a = render(faded, 400);
        r = render(twin, 400);
        expectGain(a, r, 400, 400, on);
        EXPECT_EQ(faded.bypassFade(), 0);
        if (on) {
            for (int i = 200; i < 400; ++i) ASSERT_EQ(a.left[static_cast<size_t>(i)], 0.f);
            // The twin still sounds here, so the zeros come from the bypass and not from a note
            // that has died away.
            ASSERT_NE(r.left[250], 0.f);
        }
    }
}

TEST_F(AudioPathTest, DefaultBankWithBypassFadesOutAndPublishesTheNeutralTuning) {
    std::vector<char> bank;
    {
        // The inner scope destroys this instance before the next one is made, so it cannot be the
        // registered master any more.
        Plug maker(nullptr);
        ASSERT_TRUE(loadText(maker, stateWithScales(3)));
        maker.setParameter(kBypass, 1.f);
        bank = maker.buildChunk(false);
    }
    writeFile(productFolder() / "Default", bank);
    Plug plug(nullptr);
    settle(plug);
    ASSERT_TRUE(plug.isBypassed());
    ASSERT_TRUE(plug.isRegisteredMaster());
    EXPECT_EQ(view.name(), "12-TET");
    EXPECT_EQ(view.table()[69], 440.0);
    EXPECT_EQ(view.table()[81], 880.0);
    EXPECT_EQ(view.filteredCount(), 0);
    EXPECT_TRUE(view.bypassed());
    EXPECT_EQ(plug.bypassFade(), 1000);
    plug.synth().enqueueHostEvent(noteOn(69));
    // 500 frames of two channels use up the full count of 1000, so the next block has to be
    // silent.
    render(plug, 500);
    EXPECT_EQ(plug.bypassFade(), 0);
    for (float x : render(plug, 256).left) ASSERT_EQ(x, 0.f);
}

TEST_F(AudioPathTest, TimeInformationOnlyFromTheMasterAndAlsoWhileBypassed) {
    Plug master(hostCallback);
    Plug other(hostCallback);
    settle(master);
    settle(other);
    ASSERT_TRUE(master.isRegisteredMaster());
    ASSERT_FALSE(other.isRegisteredMaster());
    {
        // Released at the end of this scope, before the blocks below call back into the host.
        std::lock_guard<std::mutex> lock(gHost.mutex);
        gHost.time.sampleRate = 48000.0;
        gHost.time.tempo = 133.0;
        gHost.time.timeSigNumerator = 7;
        gHost.time.timeSigDenominator = 8;
        gHost.time.flags = kVstTempoValid | kVstTimeSigValid | kVstTransportPlaying;
        gHost.timeRequests.clear();
    }
    master.setParameter(kBypass, 1.f);
    settle(master);
    for (int b = 0; b < 3; ++b) {
        render(master, 64);
        render(other, 64);
    }
    // Without outputs the time is still supplied.
    master.processReplacing(nullptr, nullptr, 64);
    std::lock_guard<std::mutex> lock(gHost.mutex);
    // Three rendered blocks and the one without outputs make four requests, one per block.
    EXPECT_EQ(gHost.timeRequests[master.getAeffect()], 4);
    EXPECT_EQ(gHost.timeRequests[other.getAeffect()], 0);
    EXPECT_EQ(gHost.timeFilters[master.getAeffect()], 0x1300);
    // Fetches the function from the loaded library itself, so the values checked below have gone
    // from the host through the master into the library.
    auto get = reinterpret_cast<const VstTimeInfo* (*)(int32_t)>(
        SorvaneLoader::symbol(SorvaneLoader::openFirst(), "Sorvane_GetTimeInfo"));
    ASSERT_NE(get, nullptr);
    const VstTimeInfo* seen = get(0);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->tempo, 133.0);
    EXPECT_EQ(seen->timeSigNumerator, 7);
}

TEST_F(AudioPathTest, EngineMidiReachesTheHostAsTwoAndThreeByteEvents) {
    Plug plug(hostCallback);
    settle(plug);
    struct Case { std::vector<uint8_t> bytes; bool passes; };
    // Only the messages of two and three bytes are expected at the host; the single byte and the
    // four-byte message are left out.
    const std::vector<Case> cases = {{{0xf8}, false}, {{0x90, 60, 100}, true}, {{0xc0, 5}, true},
                                     {{0xf0, 1, 2, 0xf7}, false}, {{0x80, 60, 0}, true}};
    for (const Case& c : cases) plug.hostOutputRing().push(InternalMidiEvent(c.bytes.data(), c.bytes.size()));
    render(plug, 32);
    render(plug, 32);  // nothing left for the second block
    std::lock_guard<std::mutex> lock(gHost.mutex);
    const auto& got = gHost.events[plug.getAeffect()];
    std::vector<std::vector<uint8_t>> expected;
    for (const Case& c : cases)
        if (c.passes) expected.push_back(c.bytes);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const VstMidiEvent& e = got[i];
        EXPECT_EQ(e.type, kVstMidiType);
        EXPECT_EQ(e.byteSize, 32);
        EXPECT_EQ(e.deltaFrames, 0);
        EXPECT_EQ(e.flags, kVstMidiEventIsRealtime);
        // Unused data bytes must be zero: {0xc0, 5} arrives as 0xc0, 5, 0.
        for (size_t b = 0; b < 3; ++b)
            EXPECT_EQ(static_cast<uint8_t>(e.midiData[b]), b < expected[i].size() ? expected[i][b] : 0) << i;
        EXPECT_EQ(e.midiData[3], 0);
    }
}

TEST_F(AudioPathTest, SampleRateReachesTheSynthesizerBetweenBlocks) {
    Plug plug(nullptr);
    settle(plug);
    // A rate of zero must not keep the valid rate that follows from taking effect.
    plug.setSampleRate(0.f);
    plug.setSampleRate(96000.f);
    EXPECT_EQ(plug.getSampleRate(), 96000.f);
    // The synthesizer's rate is read only after a block has run, while the instance reports the
    // new rate straight away.
    render(plug, 8);
    EXPECT_EQ(plug.synth().sampleRate(), 96000.0);
}

} // namespace
