// Parameter changes of the tuning source: the store, the pickup, the macro
// releases and snap requests, the edit brackets and the reset that applies
// the parameters to the engine.
#include "tuning-source/engine/Plug.h"

#include "Libraries/Plugin/AudioThread.h"
#include "platform/vst2/AEffEditor.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/macros/Macro.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

constexpr int32_t kRefFreqTag = 570;
constexpr int32_t kStep1RatioTag = 2001;
constexpr int32_t kLastStepRatioTag = 4048;

// Whether a macro's held control lets go at the new value. Mode 2 works
// around the middle, the others release at the bottom; a last value at the
// middle is taken over by the new one.
bool releasesAt(float& last, float value, float middle, bool twoWay) {
    if (last < 0.f) return false;
    if (!twoWay) return value == 0.f;
    if (value == middle) return true;
    if (last == middle) {
        last = value;
        return false;
    }
    return (value < middle) != (last < middle);
}

} // namespace

bool Plug::isEditing(int32_t index) const {
    return index >= 0 && index < kNumParams && editing_[static_cast<size_t>(index)].load() != 0;
}

float Plug::pickupTarget(int32_t parameter) const {
    if (parameter < kMacroParam0 || parameter >= kNumParams) return -1.f;
    return pickupTarget_[static_cast<size_t>(parameter - kMacroParam0)].load();
}

void Plug::setParameter(int32_t index, float value) {
    if (index < 0) return;
    if (!inRange(index)) {
        // Editor tags never come from the host's audio thread.
        if (sorvane::onAudioThread()) return;
        applyParameterChange(index, value, false);
        return;
    }
    if (index >= kMacroParam0 && pickupArming_.load() && isEditing(index))
        pickupTarget_[static_cast<size_t>(index - kMacroParam0)].store(value);
    setStateChanged(true);
    const bool first = storeParameter(index, value);
    if (sorvane::onAudioThread()) {
        // A full ring loses only the side effects: the worker then runs a
        // reset, which applies every stored value.
        if (!parameterRing_.tryPush({index, value, first})) parameterOverflow_.store(true, std::memory_order_release);
        wake();
        return;
    }
    applyParameterChange(index, value, first);
}

void Plug::setParameterAutomated(int32_t index, float value) {
    if (index < 0) return;
    if (inRange(index))
        AudioEffectX::setParameterAutomated(index, value);
    else
        setParameter(index, value);
}

void Plug::drainParameterRing() {
    ParameterChange change{};
    while (parameterRing_.tryPop(change)) applyParameterChange(change.index, change.value, change.first);
    if (parameterOverflow_.exchange(false, std::memory_order_acq_rel)) requestReset(true);
}

void Plug::releaseGlobalMacro(int m, float value) {
    std::lock_guard<Macros> lock(globalMacros_);
    if (m >= globalMacros_.count()) return;
    Macro* macro = globalMacros_.at(m);
    if (!macro || macro->bypass) return;
    if (macro->type == kMacroKindRandomise) {
        if (releasesAt(macro->lastControlValue, value, 0.5f, macro->op == 2)) {
            macro->lastControlValue = -1.f;
            if (macro->regenTrigger == 1) macro->refillRandomTable();
        }
    } else if (macro->type == kMacroKindTranspose || macro->type == kMacroKindRefFreqStep) {
        const float g = std::round(normalizedToValue(kMacroParam0 + m, value));
        if (releasesAt(macro->lastControlValue, g, 64.f, true)) {
            macro->lastControlValue = -1.f;
            if (macro->type == kMacroKindTranspose && macro->transposeType >= 2 && macro->allowDrift &&
                macro->resetDriftTrigger == 1) {
                macro->driftOffset = 0;
                macro->driftRatio = 1.0;
            }
        }
    }
}

void Plug::applyParameterChange(int32_t index, float value, bool first) {
    if (index >= kMacroParam0 && index < kScaleMacroParam0) {
        const int m = index - kMacroParam0;
        releaseGlobalMacro(m, value);
        queueSnapRequest(true, -1, m, -1, true);
    } else if (index >= kScaleMacroParam0 && index < kNumParams) {
        queueSnapRequest(true, activeIndex_.load(), index - kScaleMacroParam0, -1, true);
    } else if (index == kRefFreqTag) {
        postTuningUpdate();
    } else if (index >= kStep1RatioTag && index <= kLastStepRatioTag) {
        queueSnapRequest(true, -2, -1, index - kStep1RatioTag, false);
    }
    if (inRange(index)) requestReset(first);
    if (editor) editor->setParameter(index, value);
}

bool Plug::beginEdit(int32_t index) {
    if (inRange(index)) editing_[static_cast<size_t>(index)].store(1);
    return PlugBaseEDL::beginEdit(index);
}

bool Plug::endEdit(int32_t index) {
    if (inRange(index)) editing_[static_cast<size_t>(index)].store(0);
    return PlugBaseEDL::endEdit(index);
}

void Plug::requestReset(bool) {
    if (resetInProgress_.exchange(true)) {
        int32_t clear = 0;
        resetPending_.compare_exchange_strong(clear, 1);
        return;
    }
    pushEntry(makeEDLEntry(EDLKind::kParametersChanged, 0));

    synth_->setMode(static_cast<int32_t>(std::lround(getParameterPlain(kSynthMode))) - 1);
    synth_->setReleaseTime(static_cast<double>(getParameterPlain(kSynthRelease)) / 1000.0);
    synth_->setVelocitySensitivity(getParameterPlain(kSynthVelSense) * 0.01f);
    synth_->setVolume(getParameterPlain(kSynthVolume));

    const int numScales = getNumScales();
    const int scale = static_cast<int>(std::lround(getParameterPlain(kScale)));
    if (scale != activeIndex_.load() || activeIndex_.load() != lastScaleParam_.load()) {
        const int chosen = std::max(0, std::min(numScales - 1, scale));
        lastScaleParam_.store(chosen);
        pushEntry(makeScaleEDLEntryWithSourceId(static_cast<float>(chosen), ScaleEDLEntry::kActive));
    }
    const int morph = static_cast<int>(std::lround(getParameterPlain(kMorphScale)));
    if (morph != morphIndex_.load() || morphIndex_.load() != lastMorphParam_.load()) {
        const int chosen = std::max(0, std::min(numScales - 1, morph));
        lastMorphParam_.store(chosen);
        pushEntry(makeScaleEDLEntryWithSourceId(static_cast<float>(chosen), ScaleEDLEntry::kMorph));
    }
    const float dump = getParameter(kSendDump);
    if (dump >= 1.f && lastSendDump_.load() < 1.f) pushEntry(makeEDLEntry(EDLKind::kSendDump, 0));
    lastSendDump_.store(dump);
    resetInProgress_.store(false);
}

// ---------------------------------------------------------------- scale selection

void Plug::setScaleIndex(int whichScale, int index) {
    switch (whichScale) {
    case ScaleEDLEntry::kActive: activeIndex_.store(index); break;
    case ScaleEDLEntry::kMorph: morphIndex_.store(index); break;
    case ScaleEDLEntry::kReference: refIndex_.store(index); break;
    default: break;
    }
}

int Plug::scaleParameterIndex(int whichScale) {
    const float plain = getParameterPlain(whichScale == ScaleEDLEntry::kMorph ? kMorphScale : kScale);
    return std::max(0, std::min(getNumScales() - 1, static_cast<int>(std::lround(plain))));
}

void Plug::publishScaleName(const std::string& name) {
    if (isRegisteredMaster()) binding_.setScaleName(name.c_str());
}

} // namespace zirade
