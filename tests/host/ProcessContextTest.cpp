// What a host sees of the tuning source: process contexts reaching a client
// of the tuning library field by field, and parameter undo moving the host's
// parameter back.
#include "Libraries/Framework/EDLEntry.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "platform/vst2/VstTimeInfo.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"
#include "tuning-source/engine/Plug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

// The adapter's default factory, as the bundle's entry provides it.
PlugBase* createEffectInstance(audioMasterCallback master) { return new zirade::Plug(master); }

namespace {

// The factory both tests hand to VST3Wrap. Because it creates a zirade::Plug, they can static_cast
// the result of getPlug to that type.
PlugBase* makeTuningSource(audioMasterCallback master) { return createEffectInstance(master); }

// The cast checks nothing: F must match the exported function's real signature. A symbol that is
// not found should be caught by testing the pointer before the first call.
template <class F>
F libraryFunction(void* handle, const char* name) {
    return reinterpret_cast<F>(SorvaneLoader::symbol(handle, name));
}

// Plays the host and the client in one process: each block's context goes in through the wrapper's
// process, and the library's exported functions then read it back on the same thread, so every
// comparison concerns the block just processed.
TEST(ProcessContext, ReachesAClientFieldByField) {
    void* library = SorvaneLoader::openFirst();
    ASSERT_NE(library, nullptr);
    auto timeInfo = libraryFunction<const VstTimeInfo* (*)(int32_t)>(library, "Sorvane_GetTimeInfo");
    auto hasMaster = libraryFunction<bool (*)()>(library, "Sorvane_HasMaster");
    ASSERT_TRUE(timeInfo && hasMaster);

    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Context Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    constexpr int32 kBlock = 256;
    constexpr double kRate = 48000.0;
    // VST3 fixes this order: setupProcessing while inactive, then setActive, then setProcessing,
    // and only then process. The end of the test undoes it in reverse.
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    // Polls for up to 200 times 10 ms, about 2 seconds, and stops as soon as a master is there.
    // The assertion after it keeps a timeout from running into the field checks.
    for (int i = 0; i < 200 && !hasMaster(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(hasMaster());

    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, kRate);
    ProcessContext& ctx = buffers.context();
    // Quarter notes per block: 256 / 48000 s times 133 / 60 beats per second is about 0.01182.
    // kRate is a double, so the division is not an integer one.
    const double beatsPerBlock = kBlock / kRate * 133.0 / 60.0;
    for (int b = 0; b < 20; ++b) {
        buffers.clearEventsAndChanges();
        // Starts each block from a blank context, so no field or flag is left over from the block
        // before.
        ctx = ProcessContext{};
        ctx.sampleRate = kRate;
        ctx.projectTimeSamples = 1000 + b * kBlock;
        ctx.projectTimeMusic = 2.0 + b * beatsPerBlock;
        // A 7/8 bar lasts 3.5 quarter notes. The position runs from 2.0 to about 2.22 in block 19,
        // so the bar start stays 0.0 throughout, and the cycle from 2.0 to 9.0 is not left either.
        ctx.barPositionMusic = 0.0;
        ctx.cycleStartMusic = 2.0;
        ctx.cycleEndMusic = 9.0;
        ctx.tempo = 133.0;
        ctx.timeSigNumerator = 7;
        ctx.timeSigDenominator = 8;
        ctx.state = ProcessContext::kPlaying | ProcessContext::kCycleActive | ProcessContext::kTempoValid |
                    ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
                    ProcessContext::kBarPositionValid | ProcessContext::kCycleValid;
        ASSERT_EQ(wrap->process(buffers.data(kBlock)), kResultOk);

        const VstTimeInfo* info = timeInfo(0);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(testing::Message() << "block " << b);
        EXPECT_EQ(info->sampleRate, kRate);
        EXPECT_EQ(info->samplePos, 1000.0 + b * kBlock);
        EXPECT_DOUBLE_EQ(info->ppqPos, 2.0 + b * beatsPerBlock);
        EXPECT_EQ(info->tempo, 133.0);
        EXPECT_EQ(info->barStartPos, 0.0);
        EXPECT_EQ(info->cycleStartPos, 2.0);
        EXPECT_EQ(info->cycleEndPos, 9.0);
        EXPECT_EQ(info->timeSigNumerator, 7);
        EXPECT_EQ(info->timeSigDenominator, 8);
        for (int32_t flag : {kVstTransportPlaying, kVstTransportCycleActive, kVstPpqPosValid, kVstTempoValid,
                             kVstBarsValid, kVstCyclePosValid, kVstTimeSigValid})
            EXPECT_NE(info->flags & flag, 0) << "flag " << flag;
        // The context never sets kRecording, so this bit must stay clear; the loop above alone
        // would also pass if all bits were set.
        EXPECT_EQ(info->flags & kVstTransportRecording, 0);
    }

    wrap->setProcessing(false);
    wrap->setActive(false);
    EXPECT_EQ(wrap->terminate(), kResultOk);
}

// Makes an edit, lets the host side hear it, then undoes it through the edit log and looks for a
// host call that carries the old value.
TEST(HostParameters, UndoneEditMovesTheHostParameterBack) {
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Undo Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    IPtr<testhost::RecordingComponentHandler> handler = owned(new testhost::RecordingComponentHandler());
    ASSERT_EQ(wrap->setComponentHandler(handler), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    const ParamID id = zirade::kMacroParam0 + 1;
    const float before = plug->getParameter(static_cast<int32_t>(id));

    // An edit as the editor makes it, on this (the UI) thread.
    plug->beginEdit(static_cast<int32_t>(id));
    plug->setParameterAutomated(static_cast<int32_t>(id), 0.8f);
    plug->endEdit(static_cast<int32_t>(id));
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    // Runs before the calls are counted, so that those caused by the edit lie below afterEdit and
    // cannot be taken for the undo.
    wrap->onIdleTick();
    const size_t afterEdit = handler->calls.size();
    ASSERT_GT(afterEdit, 0u);
    // 0.8f widened to double is about 1.2e-8 away from 0.8, hence a tolerance instead of equality.
    EXPECT_NEAR(wrap->getParamNormalized(id), 0.8, 1e-6);

    // Undone by the edit-log worker: the host hears the old value.
    plug->pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    bool performed = false;
    // Idle ticks are repeated for up to about 2 seconds until a Perform call for this parameter
    // brings back the old value. Each pass scans again from afterEdit by index, as calls may have
    // grown.
    for (int i = 0; i < 200 && !performed; ++i) {
        wrap->onIdleTick();
        for (size_t c = afterEdit; c < handler->calls.size(); ++c) {
            const auto& call = handler->calls[c];
            performed |= call.kind == testhost::RecordingComponentHandler::Kind::Perform && call.id == id &&
                         std::fabs(call.value - before) < 1e-6;
        }
        if (!performed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(performed);
    // Compared exactly: the undo has to restore the very float read before the edit, not one close
    // to it.
    EXPECT_EQ(plug->getParameter(static_cast<int32_t>(id)), before);
    EXPECT_NEAR(wrap->getParamNormalized(id), before, 1e-6);
    // Detached while both objects still exist; handler is declared after wrap, so its pointer is
    // released first when the test ends.
    wrap->setComponentHandler(nullptr);
    EXPECT_EQ(wrap->terminate(), kResultOk);
}

} // namespace
