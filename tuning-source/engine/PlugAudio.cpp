// The tuning source's audio block: the engine's MIDI to the host, the host's
// time information to the tuning library, the audition synthesizer and the
// bypass fade. Runs on the host's audio thread: no lock, no allocation.
#include "tuning-source/engine/Plug.h"

#include "tuning-source/engine/LibraryBinding.h"

#include <algorithm>
#include <cstring>

namespace zirade {

namespace {

constexpr int32_t kTimeInfoFilter = kVstNanosValid | kVstPpqPosValid | kVstCyclePosValid;

} // namespace

void Plug::sendHostOutput() {
    hostEvents_.clear();
    {
        auto reader = hostOutputRing_.createReader();
        // A full list leaves the rest in the ring for the next block.
        while (hostEvents_.getCount() < hostEvents_.getCapacity()) {
            auto message = reader.read();
            if (!message) break;
            if (message->size() != 2 && message->size() != 3) continue;
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
            e.flags = kVstMidiEventIsRealtime;
            for (size_t i = 0; i < message->size(); ++i) e.midiData[i] = static_cast<char>((*message)[i]);
            hostEvents_.add(reinterpret_cast<const VstEvent*>(&e));
        }
    }
    if (hostEvents_.getCount() > 0) callHost(audioMasterProcessEvents, 0, 0, hostEvents_.getEvents());
}

void Plug::processBlock(float** inputs, float** outputs, int32_t frames, double) {
    midi_.postMidiBlock();
    sendHostOutput();
    processReplacingFloat(inputs, outputs, frames);
}

void Plug::processBlockDouble(double** inputs, double** outputs, int32_t frames, double) {
    midi_.postMidiBlock();
    sendHostOutput();
    processReplacingDouble(inputs, outputs, frames);
}

void Plug::processBlockLocked(float** inputs, float** outputs, int32_t frames, double) {
    midi_.postMidiBlock();
    processReplacingFloat(inputs, outputs, frames);
}

void Plug::processBlockDoubleLocked(double** inputs, double** outputs, int32_t frames, double) {
    midi_.postMidiBlock();
    processReplacingDouble(inputs, outputs, frames);
}

void Plug::processReplacingFloat(float** inputs, float** outputs, int32_t frames) {
    if (isRegisteredMaster()) binding_.supplyTimeInfo(getTimeInfo(kTimeInfoFilter));
    if (!inputs && !outputs) return;
    if (outputs) renderBlock(outputs, frames);
}

void Plug::processReplacingDouble(double** inputs, double** outputs, int32_t frames) {
    if (isRegisteredMaster()) binding_.supplyTimeInfo(getTimeInfo(kTimeInfoFilter));
    if (!inputs && !outputs) return;
    if (outputs) renderBlock(outputs, frames);
}

template <class T>
void Plug::renderBlock(T** outputs, int32_t frames) {
    const int32_t channels = std::min<int32_t>(cEffect.numOutputs, 2);
    synth_->render(outputs, channels, frames);
    fadeBypass(outputs, frames);
}

// One counter for all channels, counted per channel-sample: a change fades
// over 1000 channel-samples, 500 stereo frames.
template <class T>
void Plug::fadeBypass(T** outputs, int32_t frames) {
    const int32_t channels = std::min<int32_t>(cEffect.numOutputs, 2);
    const bool bypassed = bypassed_.load(std::memory_order_acquire);
    int32_t c = bypassFade_.load(std::memory_order_acquire);
    const int32_t start = c;
    if (c == 0 && !bypassed) return;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            T* out = outputs[ch];
            if (!out) continue;
            if (bypassed) {
                out[i] = c > 0 ? static_cast<T>(static_cast<double>(out[i]) * c * 0.001) : T(0);
            } else if (c > 0) {
                out[i] = static_cast<T>(static_cast<double>(out[i]) * (1.0 - c * 0.001));
            }
            if (c > 0) --c;
        }
    }
    // A new fade started meanwhile (the worker set 1000) is left to the next block.
    int32_t expected = start;
    bypassFade_.compare_exchange_strong(expected, c, std::memory_order_acq_rel);
}

void Plug::setSampleRate(float rate) {
    if (rate == 0.f) return;
    synth_->setSampleRate(rate);
    sampleRate = rate;
    postTuningUpdate();
}

} // namespace zirade
