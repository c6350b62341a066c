// The audio thread's real-time rule, checked by counting: this binary
// replaces the allocation functions and the pthread mutex, rwlock and
// condition calls, and counts those made on the test's audio thread while it
// is inside process(). The tuning source runs behind the real adapter; the
// blocks carry notes, automation, bypass, transport, tempo and rate changes
// while another thread writes the engine's MIDI for the host.
#include "Libraries/Plugin/VST3Wrap.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/RealTimeInterposer.h"
#include "tuning-source/engine/Plug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace rthook;
using namespace Steinberg;
using namespace Steinberg::Vst;

PlugBase* createEffectInstance(audioMasterCallback master) { return new zirade::Plug(master); }

namespace {

PlugBase* makeTuningSource(audioMasterCallback master) { return createEffectInstance(master); }

TEST(RealTimeHook, CountsWhatItInterposes) {
    tCounting = true;
    void* p = std::malloc(16);
    std::free(p);
    auto* q = new int(3);
    delete q;
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    tCounting = false;
    const Counts c = takeCounts();
    EXPECT_EQ(c.values[kAlloc], 2);
    EXPECT_EQ(c.values[kFree], 2);
    EXPECT_EQ(c.values[kMutex], 1);
}

TEST(RealTimeHook, ProcessNeverAllocatesLocksOrWaits) {
    sorvane::Module::setHostCalledInitDll(true);
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    testhost::TestHostApplication app("Hook Host");
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    static const char* kState = "{\"scaleList\":["
        "{\"scaleDef\":{\"name\":\"a\",\"octsize\":7},\"macroList\":{\"macros\":[{\"type\":0}]}},"
        "{\"scaleDef\":{\"name\":\"b\",\"octsize\":12}},{\"scaleDef\":{\"name\":\"c\",\"octsize\":19}}]}";
    JsonPtr loaded(plug->loadStateJson(kState, false));
    ASSERT_TRUE(loaded);

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    buffers.outputEvents().events.reserve(4096);
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));

    std::atomic<bool> stop{false};
    std::thread engineOutput([&] {
        // The engine's writer: MIDI for the host while blocks run.
        for (int i = 0; !stop.load(); ++i) {
            plug->hostOutputRing().push(InternalMidiEvent{0x90, static_cast<uint8_t>(i % 128), 100});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    ProcessContext& ctx = buffers.context();
    takeCounts();
    long totals[kCounters] = {};
    std::string firstBad;
    float peak = 0.f;
    size_t hostEvents = 0;
    for (int b = 0; b < 400; ++b) {
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        if (b == 0) in.events.reserve(256);
        if (b % 50 == 1)
            for (int n = 0; n < 128; ++n) in.addNoteOn(n % kBlock, 0, static_cast<int16>(n), 0.8f);
        if (b % 50 == 30)
            for (int n = 0; n < 128; ++n) in.addNoteOff(n % kBlock, 0, static_cast<int16>(n));
        auto& changes = buffers.inputChanges();
        const double sweep = (b % 17) / 16.0;
        for (int m = 0; m < 10; ++m) changes.add(static_cast<ParamID>(zirade::kMacroParam0 + m), 0, sweep);
        changes.add(zirade::kScale, 0, (b / 25 % 3) / 127.0);
        changes.add(zirade::kMorphScale, 0, (b / 30 % 3) / 127.0);
        changes.add(zirade::kSynthMode, 0, 0.25 + 0.25 * (b / 40 % 4));
        changes.add(zirade::kSynthRelease, 0, sweep);
        changes.add(zirade::kSynthVolume, 0, 0.3 + 0.2 * sweep);
        changes.add(zirade::kSynthVelSense, 0, sweep);
        changes.add(zirade::kBypass, 0, (b / 60) % 2 ? 1.0 : 0.0);
        changes.add(zirade::kSendDump, 0, (b / 10) % 2 ? 1.0 : 0.0);
        ctx.sampleRate = b < 200 ? 48000.0 : 44100.0;
        ctx.tempo = 100.0 + b % 60;
        ctx.timeSigNumerator = 7;
        ctx.timeSigDenominator = 8;
        ctx.projectTimeSamples = b * kBlock;
        ctx.projectTimeMusic = b * 0.05;
        ctx.cycleStartMusic = 0;
        ctx.cycleEndMusic = 16;
        ctx.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
                    ProcessContext::kCycleValid | (b % 80 < 60 ? ProcessContext::kPlaying | ProcessContext::kCycleActive : 0);
        ProcessData& data = buffers.data(kBlock);
        tCounting = true;
        wrap->process(data);
        tCounting = false;
        const Counts c = takeCounts();
        for (int i = 0; i < kCounters; ++i) totals[i] += c.values[i];
        for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(buffers.output(0, 0)[i]));
        hostEvents += buffers.outputEvents().events.size();
        if (!c.zero() && firstBad.empty()) firstBad = "block " + std::to_string(b) + ": " + c.text();
        if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    engineOutput.join();
    Counts all{};
    std::copy(std::begin(totals), std::end(totals), all.values);
    EXPECT_TRUE(all.zero()) << all.text() << " first: " << firstBad;
    EXPECT_GT(peak, 0.01f) << "the synthesizer played";
    EXPECT_GT(hostEvents, 0u) << "the engine's MIDI reached the host";
    EXPECT_EQ(plug->synth().sampleRate(), 44100.0) << "the rate change reached the synthesizer";

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

} // namespace
