// One object that is the component, the audio processor and the edit
// controller of a plug-in, with one reference count.
#pragma once

#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg {
namespace Vst {

// Joins three roles in one object, so that the host's component, processor and controller calls
// reach the same state. The four bus lists are that shared state: the add functions append to
// them, the bus queries read them, and terminate clears them. A derived class adds its buses after
// the base initialize has succeeded and overrides the processing calls. The order of adding within
// a list is the bus index the host sees.
class SingleComponentEffect : public EditController, public IComponent, public IAudioProcessor {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    // EditController has a state call with this same signature, so one override answers both the
    // component and the controller interface; getState is in the same position.
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // Buses
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // Drops the list's references, so bus pointers kept from the add functions must not be used
    // afterwards.
    tresult removeAudioBusses();
    tresult removeEventBusses();
    void removeAllBusses();
    BusList* getBusList(MediaType type, BusDirection dir);

    // FUnknown: one reference count for all three roles.
    OBJ_METHODS(SingleComponentEffect, EditController)
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    // Each of the three bases brings its own addRef and release; these send them all to the count
    // in EditController.
    REFCOUNT_METHODS(EditController)

protected:
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
    // Values in force until setupProcessing accepts others: realtime, 32-bit samples, at most 1024
    // samples a block, 44100 Hz.
    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
};

} // namespace Vst
} // namespace Steinberg
