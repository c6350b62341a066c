// Parameter changes of the tuning source: the store, the pickup, the macro
// releases and snap requests, the edit brackets and the reset that applies
// the parameters to the engine.
#include "Libraries/Plugin/IdleTimer.h"
#include "tuning-source/engine/Plug.h"

#include "Libraries/Plugin/AudioThread.h"
#include "platform/vst2/AEffEditor.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/common/ScaleChoice.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

// Takes a parameter change from its arrival to its effect on the engine. setParameter stores
// values that are in range; on the audio thread it then queues the change for drainParameterRing,
// and elsewhere it calls applyParameterChange directly. That step updates macro state, queues snap
// requests, asks for a reset and tells the editor, in that order. The reset copies the synth
// settings across and pushes edit-log entries for scale changes and the dump trigger. Editor tags
// outside the parameter range take the same path but are neither stored nor followed by a reset.
constexpr int32_t kStep1RatioTag = tags::kTonicRatio + 1;
// Both ends are inclusive, giving zero-based steps 0 to 2047.
constexpr int32_t kLastStepRatioTag = tags::kTonicRatio + 2048;

// Whether a macro's held control lets go at the new value. Mode 2 works
// around the middle, the others release at the bottom; a last value at the
// middle is taken over by the new one.
bool releasesAt(float& last, float value, float middle, bool twoWay) {
    // A negative last value means that nothing is held, and callers write -1 to release.
    if (last < 0.f) return false;
    if (!twoWay) return value == 0.f;
    if (value == middle) return true;
    if (last == middle) {
        last = value;
        return false;
    }
    // Crossing the middle releases: with middle 0.5, going from 0.7 to 0.4 does, while 0.7 to 0.6
    // doesn't.
    return (value < middle) != (last < middle);
}

} // namespace

bool Plug::isEditing(int32_t index) const {
    return index >= 0 && index < kNumParams && editing_[static_cast<size_t>(index)].load() != 0;
}

void Plug::setParameter(int32_t index, float value) {
    if (index < 0) return;
    if (!inRange(index)) {
        // Editor tags never come from the host's audio thread.
        if (sorvane::onAudioThread()) return;
        applyParameterChange(index, value, false);
        return;
    }
    if (index >= kMacroParam0 && midi_.pickupArming() && isEditing(index)) midi_.armPickup(index, value);
    setStateChanged(true);
    // The flag has to come from the store itself, and it travels with the change through the ring.
    const bool first = storeParameter(index, value);
    // Applying a change can wait for the edit-log mutex and call the editor, so the audio thread
    // only queues it.
    if (sorvane::onAudioThread()) {
        // A full ring loses only the side effects: the worker then runs a
        // reset, which applies every stored value.
        if (!parameterRing_.tryPush({index, value, first})) parameterOverflow_.store(true, std::memory_order_release);
        // The wake is needed even when the ring was full, because the worker is what notices the
        // overflow flag.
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
    // Testing after the ring is empty lets the queued changes apply first. The exchange clears the
    // flag, so several lost changes lead to a single reset.
    if (parameterOverflow_.exchange(false, std::memory_order_acq_rel)) requestReset(true);
}

namespace {

// Editor controls whose change re-snaps the whole macro list shown there.
bool snapsShownList(int32_t tag) {
    return (tag >= tags::kMacroSnapPrimeLimit && tag <= tags::kMacroSnapCompoundLimit) ||
           (tag >= tags::kMacroSnapPrimeTableEnable && tag <= tags::kMacroSnapPrimeTableMaxExp);
}

// Editor controls whose change re-snaps the selected macro.
bool snapsSelectedMacro(int32_t tag) {
    switch (tag) {
    case tags::kMacroStepListAmt: case tags::kMacroDiscreteListVal: case tags::kMacroRefFreqRange:
    case tags::kMacroRefFreqStep: case tags::kMacroScaleMorphShift: case tags::kMacroRandomRange:
    case tags::kMacroExpandRange: case tags::kMacroCollapseRange: return true;
    default: return tag >= kMacroPAdjPriority && tag <= kMacroPAdjMode;
    }
}

// Selections run through the global list and then the scale list: 150 means row 4 of the scale
// list.
constexpr int kMacrosPerList = 146;

} // namespace

void Plug::applyMacroChange(int32_t index, float value) {
    const int g = std::clamp(static_cast<int>(std::lround(normalizedToValue(index, value))), 0, 127);
    if (index >= kScaleMacroParam0) {
        ScaleRef active = getActiveScale();
        if (!active) return;
        // The list's own lock: the editor reads and writes these macros under it.
        active.get()->macros.followControlTriggers(index - kScaleMacroParam0, value, g);
        return;
    }
    const int m = index - kMacroParam0;
    int retuneStep = -1;
    Ratio retuned;
    bool driftReset = false;
    {
        // This lock ends before the active scale is locked further down, so the retune values are
        // carried out in locals.
        std::lock_guard<Macros> lock(globalMacros_);
        if (m >= globalMacros_.count()) return;
        Macro* macro = globalMacros_.at(m);
        if (!macro) return;
        // This is a reference, so writing -1 below releases the control in the macro itself.
        float& last = macro->lastControlValue;
        // A bypassed macro skips the release tests, yet the two trigger calls after the chain
        // still run.
        if (macro->bypass) {
        } else if (macro->type == kMacroKindPriorityAdjuster && macro->adjusterStep >= 0) {
            // With pickup at 1 any change releases the control, wherever the value lies.
            if (macro->pickup == 1 || releasesAt(last, value, 0.5f, macro->op == 2)) last = -1.f;
            if (!macro->adjusterTemporary) retuneStep = macro->adjusterStep;
        } else if (macro->type == kMacroKindRandomise && !macro->regenFollowsControl()) {
            if (releasesAt(last, value, 0.5f, macro->op == 2)) last = -1.f;
        } else if ((macro->type == kMacroKindTranspose || macro->type == kMacroKindRefFreqStep) &&
                   !macro->driftResetFollowsControl()) {
            // The comparison is in 0 to 127 units around 64 and always two-way, so a held 70 is
            // released by 60 but not by 65.
            if (releasesAt(last, static_cast<float>(g), 64.f, true)) last = -1.f;
        }
        // An armed trigger owns the last value and refills or resets once per
        // crossing; the releases above leave such macros to it.
        macro->onRegenTrigger(value);
        driftReset = macro->onDriftResetTrigger(g);
        if (retuneStep >= 0) retuned = scale_.adjusterRetune(retuneStep);
    }
    if (retuneStep >= 0 && retuned.isSet()) {
        ScaleRef active = getActiveScale();
        if (active) {
            auto scale = active.lock();
            // Scales with a cache are not retuned by hand, and the step has to lie within the
            // scale: step 12 is already past the end of a 12-step scale.
            if (scale->hasScaleCache() || retuneStep >= scale->getSize()) return;
            // Sort mode and direction are read and handed over while the scale still has its old
            // ratio.
            scale_.keepSortBeforeRetune(active.get(), scale->getSortMode(), scale->isSortUp());
            scale->setStepRatio(retuneStep, retuned.num, retuned.den, true);
        }
        // The editor value maps -20 to 20 octaves onto 0 to 1. A ratio of 1/1 gives 0.5 and 2/1
        // gives (1/20 + 1) / 2 = 0.525.
        if (hasOpenEditor())
            engineEditor()->tagValueChanged(
                kStep1RatioTag + retuneStep,
                static_cast<float>((std::log2(retuned.num / retuned.den) / 20.0 + 1.0) / 2.0));
    }
    if (driftReset && hasOpenEditor()) engineEditor()->tagValueChanged(tags::kMacroTransposeDrift, 0.f);
}

void Plug::applyParameterChange(int32_t index, float value, bool first) {
    if (index >= kMacroParam0 && index < kNumParams) {
        // Macro run-time state and the adjuster table belong to the edit-log
        // worker (or a state load, which parks it); other threads join it
        // under its mutex.
        if (ownsEngineThread()) {
            applyMacroChange(index, value);
        } else {
            std::lock_guard<std::mutex> lock(mutex());
            applyMacroChange(index, value);
        }
    }
    // Macro state is updated before the snap request is queued, so the snap works from the new
    // value.
    if (index >= kMacroParam0 && index < kScaleMacroParam0) {
        queueSnapRequest(true, -1, index - kMacroParam0, -1, true);
    } else if (index >= kScaleMacroParam0 && index < kNumParams) {
        queueSnapRequest(true, activeIndex_.load(), index - kScaleMacroParam0, -1, true);
    } else if (index == tags::kRefFreq) {
        postTuningUpdate();
    } else if (index >= kStep1RatioTag && index <= kLastStepRatioTag) {
        int step = index - kStep1RatioTag;
        if (ScaleRef active = getActiveScale()) {
            auto scale = active.lock();
            // A generated scale's period re-snaps every step.
            if (scale->hasScaleCache() && step == scale->getSize() - 1) step = -1;
        }
        queueSnapRequest(true, -2, -1, step, false);
    } else if ((snapsShownList(index) || snapsSelectedMacro(index)) && hasOpenEditor()) {
        const int selected = engineEditor()->selectedMacro();
        // With no selection, the list shown in the editor decides.
        const bool scaleList = selected >= kMacrosPerList || (selected < 0 && engineEditor()->showsScaleMacros());
        const int list = scaleList ? activeIndex_.load() : -1;
        // A selection of -1 stays -1 after the remainder, so the request then covers the whole
        // list instead of one macro.
        queueSnapRequest(true, list, snapsShownList(index) ? -1 : selected % kMacrosPerList, -1, true);
    }
    if (inRange(index)) requestReset(first);
    if (editor) editor->setParameter(index, value);
}

// The mark is a flag and not a count, so the first endEdit clears it even after two beginEdit
// calls.
bool Plug::beginEdit(int32_t index) {
    if (inRange(index)) editing_[static_cast<size_t>(index)].store(1);
    return PlugBaseEDL::beginEdit(index);
}

bool Plug::endEdit(int32_t index) {
    if (inRange(index)) editing_[static_cast<size_t>(index)].store(0);
    return PlugBaseEDL::endEdit(index);
}

void Plug::requestReset(bool) {
    // Only one thread runs the reset at a time. A request that arrives meanwhile just marks itself
    // pending, and only the first such mark wakes the idle timer.
    if (resetInProgress_.exchange(true)) {
        int32_t clear = 0;
        if (resetPending_.compare_exchange_strong(clear, 1)) IdleTimer::wake();
        return;
    }
    pushEntry(makeEDLEntry(EDLKind::kParametersChanged, 0));

    // The parameter counts from 1 and the synth from 0, so a plain value of 1 selects mode 0.
    synth_->setMode(static_cast<int32_t>(std::lround(getParameterPlain(kSynthMode))) - 1);
    synth_->setReleaseTime(static_cast<double>(getParameterPlain(kSynthRelease)) / 1000.0);
    synth_->setVelocitySensitivity(getParameterPlain(kSynthVelSense) * 0.01f);
    synth_->setVolume(getParameterPlain(kSynthVolume));

    const int numScales = getNumScales();
    const int scale = static_cast<int>(std::lround(getParameterPlain(kScale)));
    // The second test catches an active scale that changed without this parameter. With the
    // parameter and active index at 3 but the last value at 2, an entry is still pushed.
    if (scale != activeIndex_.load() || activeIndex_.load() != lastScaleParam_.load()) {
        const int chosen = scaleIndexForParameter(getParameterPlain(kScale), numScales);
        // The chosen index is recorded before its entry is pushed, so the next reset compares
        // against this choice.
        lastScaleParam_.store(chosen);
        pushEntry(makeScaleEDLEntryWithSourceId(static_cast<float>(chosen), ScaleEDLEntry::kActive));
    }
    const int morph = static_cast<int>(std::lround(getParameterPlain(kMorphScale)));
    if (morph != morphIndex_.load() || morphIndex_.load() != lastMorphParam_.load()) {
        const int chosen = scaleIndexForParameter(getParameterPlain(kMorphScale), numScales);
        lastMorphParam_.store(chosen);
        pushEntry(makeScaleEDLEntryWithSourceId(static_cast<float>(chosen), ScaleEDLEntry::kMorph));
    }
    const float dump = getParameter(kSendDump);
    // Only the rise to 1 sends: resets that find the value still at 1 push nothing until it has
    // dropped below.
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

// Any kind other than kMorph reads the active scale's parameter, the reference kind included.
int Plug::scaleParameterIndex(int whichScale) {
    return scaleIndexForParameter(getParameterPlain(whichScale == ScaleEDLEntry::kMorph ? kMorphScale : kScale),
                                  getNumScales());
}

void Plug::publishScaleName(const std::string& name) {
    if (isRegisteredMaster()) binding_.setScaleName(name.c_str());
}

} // namespace zirade
