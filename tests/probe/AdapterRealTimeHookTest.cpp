// Restart requests a plug-in makes inside process() reach the host without
// the audio thread allocating, freeing, locking or waiting: counted by
// interposition on a fresh audio thread from the first block after activation,
// while the UI thread flushes the handler calls at the same time.
#include "tests/host/lib/RealTimeInterposer.h"

#include "Libraries/Adapter/VST3Wrap.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

PlugParameter levelParameter() {
    PlugParameter p{};
    std::strncpy(p.name, "Level", sizeof p.name - 1);
    p.max = 1.f;
    return p;
}
const PlugParameter kParameters[] = {levelParameter()};

// Asks for a latency restart in every block it is told to.
class RestartingPlug : public PlugBase {
public:
    explicit RestartingPlug(audioMasterCallback master) : PlugBase(master, kParameters, 1, 1, vstFourCC('R', 's', 't', 'p')) {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Restarting");
        return true;
    }
    void processBlock(float**, float** out, int32_t frames, double) override {
        for (int c = 0; c < 2; ++c)
            if (out[c]) std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(frames));
        if (askRestart.load(std::memory_order_relaxed)) {
            ioChanged();
            requests.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void processBlockDouble(double**, double**, int32_t, double) override {}

    std::atomic<bool> askRestart{true};
    std::atomic<int> requests{0};
};

PlugBase* makeRestarting(audioMasterCallback master) { return new RestartingPlug(master); }

int restartsSeen(testhost::RecordingComponentHandler& handler) {
    int n = 0;
    for (const auto& call : handler.calls) {
        if (call.kind != testhost::RecordingComponentHandler::Kind::Restart) continue;
        EXPECT_EQ(call.flags, kLatencyChanged);
        ++n;
    }
    return n;
}

TEST(AdapterRealTimeHook, RestartsFromProcessNeitherAllocateNorLock) {
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Hook Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeRestarting));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<RestartingPlug*>(wrap->getPlug());
    IPtr<testhost::RecordingComponentHandler> handler = owned(new testhost::RecordingComponentHandler);
    wrap->setComponentHandler(handler);

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    handler->calls.reserve(4096);

    // The UI thread flushes while the audio thread asks; a host's audio
    // thread is new to the adapter, so anything made per thread shows here.
    std::atomic<bool> done{false};
    std::atomic<int> audioBlocks{0};
    rthook::Counts all{};
    std::thread audio([&] {
        ProcessData& data = buffers.data(kBlock);
        for (int b = 0; b < 500; ++b) {
            rthook::tCounting = true;
            wrap->process(data);
            rthook::tCounting = false;
            audioBlocks.fetch_add(1);
            if (b % 16 == 0) std::this_thread::yield();
        }
        const rthook::Counts c = rthook::takeCounts();
        std::copy(std::begin(c.values), std::end(c.values), all.values);
        done.store(true);
    });
    while (!done.load()) wrap->flushHandlerCalls();
    audio.join();
    EXPECT_TRUE(all.clean()) << all.text();
    EXPECT_EQ(plug->requests.load(), 500);

    // Every request reached the host; a flush with no new request sends nothing.
    wrap->flushHandlerCalls();
    const int seen = restartsSeen(*handler);
    EXPECT_GE(seen, 1);
    EXPECT_LE(seen, 500);
    wrap->flushHandlerCalls();
    EXPECT_EQ(restartsSeen(*handler), seen);

    // Requests of several blocks between two flushes arrive as one restart.
    handler->calls.clear();
    ProcessData& data = buffers.data(kBlock);
    for (int b = 0; b < 3; ++b) wrap->process(data);
    EXPECT_EQ(restartsSeen(*handler), 0) << "restarts wait for the UI thread";
    wrap->flushHandlerCalls();
    EXPECT_EQ(restartsSeen(*handler), 1);
    plug->askRestart.store(false);
    wrap->process(data);
    wrap->flushHandlerCalls();
    EXPECT_EQ(restartsSeen(*handler), 1);

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

} // namespace

// The adapter's factory entry; the test makes its instances itself.
PlugBase* createEffectInstance(audioMasterCallback master) { return makeRestarting(master); }
