// Stand-in instance for a bundle whose processing object does not exist yet:
// stereo audio passed through, one event input.
#include "platform/vst3/PluginInstance.h"
#include "platform/vst3/SingleComponentEffect.h"

#include <algorithm>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Gives the host a working plug-in without any processing of its own. The host gets the object
// from createPluginInstance, initialize adds the buses once the base has succeeded, and process
// then copies the first input bus to the first output bus. State calls succeed without reading or
// writing anything.
class StandInEffect : public SingleComponentEffect {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        const tresult r = SingleComponentEffect::initialize(context);
        if (r != kResultOk) return r;
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        addEventInput(u"MIDI In", 16);
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API process(ProcessData& data) override {
        if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples <= 0) return kResultOk;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        for (int32 c = 0; c < out.numChannels; ++c) {
            float* dst = out.channelBuffers32[c];
            // With a mono input and a stereo output, channel 1 has no source and is filled with
            // silence.
            const float* src = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
            if (src) {
                // Equal pointers mean the host processes in place, and the samples are already
                // there.
                if (src != dst) std::copy(src, src + data.numSamples, dst);
            } else {
                std::fill(dst, dst + data.numSamples, 0.0f);
            }
        }
        return kResultOk;
    }
};

} // namespace

Steinberg::FUnknown* sorvane::createPluginInstance() {
    // FUnknown is reachable through several bases, so the cast names one path; a direct conversion
    // would be ambiguous.
    return static_cast<Steinberg::Vst::IAudioProcessor*>(new StandInEffect);
}
