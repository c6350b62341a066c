// The audio thread against the engine's threads: the engine's MIDI for the
// host read once per block while a writer fills the ring, and parameter
// automation from the audio thread while the worker applies it.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Plugin/AudioThread.h"
#include "platform/vst2/AEffect.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// Filled on the audio thread only (the host callback runs inside the block).
std::vector<int> gReceived;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterProcessEvents && ptr) {
        auto* list = static_cast<VstEvents*>(ptr);
        for (int32_t i = 0; i < list->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(eventArray(list)[i]);
            // Puts the message number back together from two 7-bit data bytes. Number 299 is sent
            // as 2 and 43, and 2 * 128 + 43 is 299 again.
            gReceived.push_back((static_cast<uint8_t>(e->midiData[1]) << 7) | static_cast<uint8_t>(e->midiData[2]));
        }
    }
    return 0;
}

TEST(AudioThread, EngineMidiReachesTheHostInOrderWhileTheRingGrows) {
    Plug plug(hostCallback);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // More than 128, so the numbers need both data bytes.
    constexpr int kMessages = 300;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int i = 0; i < kMessages; ++i) {
            plug.hostOutputRing().push(InternalMidiEvent{0x90, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 127)});
            if (i % 40 == 0) std::this_thread::yield();
        }
        written.store(true);
    });
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    {
        sorvane::AudioThreadScope audio;
        // Both conditions are needed: the writer may finish while messages still wait in the ring,
        // and those take further blocks to come out.
        while (!written.load() || static_cast<int>(gReceived.size()) < kMessages) {
            plug.processReplacing(nullptr, outs, 64);
            std::this_thread::yield();
        }
    }
    writer.join();
    ASSERT_EQ(static_cast<int>(gReceived.size()), kMessages);
    // Message i has to be at position i, so a swapped, repeated or missing message shows up here.
    for (int i = 0; i < kMessages; ++i) ASSERT_EQ(gReceived[static_cast<size_t>(i)], i);
}

TEST(AudioThread, AutomationWhileTheWorkerApplies) {
    LibraryView view;
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    std::thread audio([&] {
        sorvane::AudioThreadScope mark;
        std::vector<float> l(32), r(32);
        float* outs[2] = {l.data(), r.data()};
        // Each turn changes the scale, one of ten macros and the volume, but only every twentieth
        // renders, so 150 blocks run against 9000 parameter changes.
        for (int i = 0; i < 3000; ++i) {
            plug.setParameter(kScale, plug.valueToNormalized(kScale, static_cast<float>(i % 3)));
            plug.setParameter(kMacroParam0 + i % 10, static_cast<float>(i % 100) / 100.f);
            plug.setParameter(kSynthVolume, static_cast<float>(i % 10) / 10.f);
            if (i % 20 == 0) plug.processReplacing(nullptr, outs, 32);
        }
        // Makes 2 the last scale requested, which is the value the polling below waits for.
        plug.setParameter(kScale, plug.valueToNormalized(kScale, 2.f));
    });
    // A second thread edits macro 20, outside the ten the audio thread writes, so the final values
    // checked below have one writer each.
    std::thread editor([&] {
        for (int i = 0; i < 50; ++i) {
            plug.beginEdit(kMacroParam0 + 20);
            plug.setParameter(kMacroParam0 + 20, static_cast<float>(i) / 50.f);
            plug.endEdit(kMacroParam0 + 20);
        }
    });
    audio.join();
    editor.join();
    bool reached = false;
    // The scale change is applied by another thread, so its arrival is polled, with up to 400
    // tries and 5 ms between them.
    for (int i = 0; i < 400 && !reached; ++i) {
        ASSERT_TRUE(plug.waitForEditLog(5s));
        reached = plug.getActiveScaleIndex() == 2;
        if (!reached) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(reached) << "active " << plug.getActiveScaleIndex() << " plain " << plug.getParameterPlain(kScale) << " scales " << plug.getNumScales() << " drops " << plug.parameterRingDrops();
    // A burst beyond the ring loses side effects only, never the stored values.
    for (int m = 0; m < 10; ++m) {
        // The last turn that wrote macro m: for m = 3 it is 2993, which leaves 93 / 100. Exact
        // comparison works because the same expression produced the stored value.
        const int last = 2990 + m;
        EXPECT_EQ(plug.getParameter(kMacroParam0 + m), static_cast<float>(last % 100) / 100.f) << m;
    }
}

} // namespace
