// The adapter with the audio thread, a worker and the UI thread at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/host/lib/HostObjects.h"
#include "tests/probe/ProbePlug.h"
#include "Libraries/Adapter/VST3Wrap.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

TEST(AdapterConcurrency, AudioWorkerAndUiThreads) {
    testhost::TestHostApplication app;
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap());
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    IPtr<testhost::RecordingComponentHandler> handler = owned(new testhost::RecordingComponentHandler);
    wrap->setComponentHandler(handler);
    PlugBase* plug = wrap->getPlug();

    std::atomic<bool> stop{false};
    // The builder belongs to this thread alone; what the three threads share is the adapter and
    // its plug.
    std::thread audio([&] {
        testhost::ProcessDataBuilder builder({2}, {2}, 128);
        for (int i = 0; !stop.load(); ++i) {
            builder.clearEventsAndChanges();
            builder.inputEvents().addNoteOn(i % 128, 0, 60, 0.8f);
            // The note-off offset runs backwards while the note-on offset runs forwards, so in
            // half of the blocks the list is not sorted by time.
            builder.inputEvents().addNoteOff(127 - i % 128, 0, 60);
            builder.inputChanges().add(ProbePlug::kGain, 0, (i % 10) / 10.0);
            builder.inputChanges().add(VST3Wrap::kControllerId + 1, 0, (i % 7) / 7.0);
            wrap->process(builder.data(128));
        }
    });
    std::thread worker([&] {
        // Each call queues a complete edit for the UI thread, because the worker may not call the
        // host itself.
        for (int i = 0; i < 500; ++i) plug->setParameterWithEdit(ProbePlug::kCutoff, (i % 5) / 5.f, true);
    });
    for (int i = 0; i < 500; ++i) {
        // Flushes while the worker is still queuing and the audio thread is processing, which is
        // the overlap under test.
        wrap->flushHandlerCalls();
        wrap->setParamNormalized(VST3Wrap::kPitchBendId, (i % 3) / 3.0);
        EXPECT_LE(wrap->getParamNormalized(ProbePlug::kGain), 1.0);
    }
    // The worker is joined before the audio thread is stopped, so every edit is made while blocks
    // are running.
    worker.join();
    stop.store(true);
    audio.join();
    // Sends what the worker queued after the last flush of the loop above.
    wrap->flushHandlerCalls();
    size_t performs = 0;
    for (const auto& call : handler->calls)
        if (call.kind == testhost::RecordingComponentHandler::Kind::Perform && call.id == ProbePlug::kCutoff) ++performs;
    // One perform for each of the 500 edits: none lost and none merged, although the five values
    // repeat.
    EXPECT_EQ(performs, 500u);
    wrap->terminate();
}

} // namespace
