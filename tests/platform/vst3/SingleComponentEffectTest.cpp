/*
 * Exercises the base class that is component, audio processor and edit controller in one object. A
 * small subclass adds its buses and one parameter in initialize, and the tests then ask for them
 * through the host interfaces. The fixture pairs initialize with terminate and drops the one
 * reference it owns. Bad indices, refused arrangements and refused setups must leave the stored
 * state as it was.
 */
#include "platform/vst3/SingleComponentEffect.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class Effect : public SingleComponentEffect {
public:
    static inline int destroyed = 0;
    ~Effect() override { ++destroyed; }
    tresult PLUGIN_API initialize(FUnknown* context) override {
        // The base is initialised first and the buses are added afterwards; its result is what the
        // host sees.
        const tresult r = SingleComponentEffect::initialize(context);
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        // The flags value 0 makes this bus inactive by default, unlike the event input, which
        // reports kDefaultActive.
        addAudioInput(u"Sidechain", SpeakerArr::kMono, kAux, 0);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        addEventInput(u"MIDI In", 16);
        parameters.addParameter(u"Gain", nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 7);
        return r;
    }
    // Makes the stored setup of the base readable, so a test can see whether a refused setup was
    // kept.
    ProcessSetup setup() const { return processSetup; }
};

std::u16string str(const String128 s) { return std::u16string(s); }

TEST(SingleComponentEffect, OneReferenceCountForEveryRole) {
    Effect::destroyed = 0;
    auto* effect = new Effect;
    const FUID* iids[] = {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &IEditController2::iid,
                          &IConnectionPoint::iid, &IPluginBase::iid, &FUnknown::iid};
    std::vector<FUnknown*> held;
    for (const FUID* iid : iids) {
        void* obj = nullptr;
        ASSERT_EQ(effect->queryInterface(iid->toTUID(), &obj), kResultOk);
        held.push_back(static_cast<FUnknown*>(obj));
    }
    // One reference from new, seven from the queries and one from this call: 9, which is
    // held.size() + 2.
    EXPECT_EQ(effect->addRef(), uint32(held.size() + 2));
    effect->release();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(effect->queryInterface(IPluginFactory::iid, &none), kNoInterface);
    // Each release goes through the pointer obtained for another role, yet all reduce the same
    // count. The object survives them because the reference from new remains.
    for (FUnknown* u : held) u->release();
    EXPECT_EQ(Effect::destroyed, 0);
    effect->release();
    EXPECT_EQ(Effect::destroyed, 1);
}

class EffectBuses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(effect->initialize(nullptr), kResultOk); }
    void TearDown() override {
        effect->terminate();
        effect->release();
    }
    // Created with one reference, which TearDown releases after terminate.
    Effect* effect = new Effect;
};

TEST_F(EffectBuses, DescribesBusesAndRejectsBadIndices) {
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kOutput), 0);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 1, info), kResultOk);
    EXPECT_EQ(str(info.name), u"Sidechain");
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    // For an event bus the channel count is the number passed to addEventInput.
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));

    struct Bad {
        MediaType type;
        BusDirection dir;
        int32 index;
    };
    // An index below zero, one past the two audio inputs, the first index of an empty list, and a
    // media type that does not exist.
    for (const Bad& b : {Bad{kAudio, kInput, -1}, Bad{kAudio, kInput, 2}, Bad{kEvent, kOutput, 0}, Bad{7, kInput, 0}}) {
        EXPECT_EQ(effect->getBusInfo(b.type, b.dir, b.index, info), kInvalidArgument);
        EXPECT_EQ(effect->activateBus(b.type, b.dir, b.index, true), kInvalidArgument);
    }
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, true), kResultOk);
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 1, info), kResultOk);
}

TEST_F(EffectBuses, ArrangementsApplyOnlyToExistingBuses) {
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    SpeakerArrangement ins[3] = {mono, mono, mono};
    SpeakerArrangement outs[2] = {mono, mono};
    // More arrangements than buses are refused as a whole: 3 for two inputs here, 2 for one output
    // next. A negative count is an invalid argument instead.
    EXPECT_EQ(effect->setBusArrangements(ins, 3, outs, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(ins, 1, outs, 2), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(ins, -1, outs, 1), kInvalidArgument);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, stereo) << "a refused call changes nothing";

    // Fewer arrangements than buses are accepted: one is given for the two inputs.
    EXPECT_EQ(effect->setBusArrangements(ins, 1, outs, 1), kResultOk);
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, mono);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arr), kResultFalse);
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    // The channel count follows the new arrangement, from 2 to 1.
    EXPECT_EQ(info.channelCount, 1);
}

TEST_F(EffectBuses, ProcessingSetupAcceptsOnly32BitSamples) {
    ProcessSetup wide{kOffline, kSample64, 256, 96000.0};
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(effect->setupProcessing(wide), kResultFalse);
    // A refused setup must not be stored, not even in part.
    EXPECT_NE(effect->setup().sampleRate, 96000.0);
    ProcessSetup narrow{kOffline, kSample32, 256, 96000.0};
    EXPECT_EQ(effect->setupProcessing(narrow), kResultOk);
    EXPECT_EQ(effect->setup().sampleRate, 96000.0);
    EXPECT_EQ(effect->setup().maxSamplesPerBlock, 256);
}

TEST_F(EffectBuses, TerminateDropsBusesAndParameters) {
    EXPECT_EQ(effect->getParameterCount(), 1);
    ParameterInfo p{};
    ASSERT_EQ(effect->getParameterInfo(0, p), kResultOk);
    EXPECT_EQ(p.id, 7u);
    // The fixture calls terminate again in TearDown, so the test initialises the effect once more
    // before it ends.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(effect->getParameterCount(), 0);
    // Initialising again rebuilds them.
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
}

} // namespace
