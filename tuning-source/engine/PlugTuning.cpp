// Tuning computation and publication: the update on the edit-log worker, its
// requests, the tables it replaces, and the small readers around them.
#include "tuning-source/engine/Plug.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zirade {

void Plug::postTuningUpdate() {
    int32_t dirty = 1;
    const bool full = tuningDirty_.compare_exchange_strong(dirty, 0);
    EDLEntryPtr entry =
        makeEDLEntryWithSourceId(full ? EDLKind::kFullTuningUpdate : EDLKind::kTuningUpdate, EDLSource::kCode, 0);
    entry->undoable = 0;  // an update never clears the redo stack
    pushEntry(std::move(entry));
}

void Plug::queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) {
    snapRequests_.enqueue(SnapRatioRequest{scale, macro, step, markOnly});
    if (postUpdate) postTuningUpdate();
}

void Plug::updateTuning(bool fullRecompute) {
    if (!isRunning()) return;
    StepMarks stepMarks;
    std::array<std::bitset<kNumMacros>, 2> changed;  // [0] the active scale's list, [1] the global list
    const int activeIndex = activeIndex_.load();
    auto setBits = [](std::bitset<kNumMacros>& set, int macro) {
        if (macro == -1) set.set();
        else if (macro >= 0 && macro < kNumMacros) set.set(static_cast<size_t>(macro));
    };
    SnapRatioRequest request;
    while (snapRequests_.try_dequeue(request)) {
        Macros* list = nullptr;
        ScaleRef owner;
        if (request.scale < 0) {
            list = &globalMacros_;
        } else if (request.scale < getNumScales()) {
            owner = getScale(request.scale);
            if (owner) list = &owner.get()->macros;
        }
        if (request.step != -1) {
            if (request.step >= 0 && request.step < kMaxMacroSteps) stepMarks.set(static_cast<size_t>(request.step));
        } else if (request.macro == -1) {
            stepMarks.set();
        }
        if (request.scale == -1 || request.scale == -2) {
            setBits(changed[1], request.macro);
            if (request.scale == -2) setBits(changed[0], request.macro);
        } else if (request.scale == activeIndex) {
            setBits(changed[0], request.macro);
        }
        if (!list || request.markOnly) continue;
        // A parallel list snaps the scale's own ratios at once.
        ScaleRef active = getActiveScale();
        const int n = active ? active->getSize() : 0;
        auto resnap = [&](Macros& l) {
            if (!l.isParallel()) return;
            if (request.step == -1 || request.step + 1 == n) l.resnapAllSteps(request.macro, nullptr);
            else l.resnapStep(request.step, request.macro, nullptr);
        };
        resnap(*list);  // the macros are read without the list's mutex; `owner` keeps the scale alive
        if (request.scale == -2 && active) resnap(active.get()->macros);
    }
    KeyTable values{};
    ScaleRef active = getActiveScale();
    if (active) {
        auto locked = active.lock();
        values = locked->frequencies();
    }
    DegreeFactors pairs;
    if (active && (globalMacros_.count() > 0 || active.get()->macros.count() > 0)) {
        computeMacroTuning(pairs, values.data(), stepMarks, changed, fullRecompute);
    } else {
        globalRatioProduct_.store(1.0);
    }
    {
        std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
        degreeFactors_.swap(pairs);
    }
    publishTuning(values);
}

std::optional<KeyTable> Plug::recomputeTuning() const {
    KeyTable values{};
    if (ScaleRef active = getActiveScale()) {
        if (globalMacros_.count() > 0 || active.get()->macros.count() > 0) return std::nullopt;
        auto locked = active.lock();
        values = locked->frequencies();
    }
    const double limit = frequencyLimit_.load();
    for (double& v : values) {
        v = std::isfinite(v) ? std::max(1.0, v) : 1.0;
        if (limit > 0.0) v = std::min(v, limit);
    }
    return values;
}

void Plug::publishTuning(const KeyTable& computed) {
    publishMappedKeys();
    // A value that is not finite takes the 1.0 Hz floor in every table.
    KeyTable values = computed;
    for (double& v : values)
        if (!std::isfinite(v)) v = 1.0;
    KeyTable published = values;
    const double limit = frequencyLimit_.load();
    for (double& v : published) {
        v = std::max(1.0, v);
        if (limit > 0.0) v = std::min(v, limit);
    }
    synthTable_->publish(values);
    synth_->publishDefaultTable(values.data());
    currentTable_->publish(values);
    publishedTable_->publish(published);
    if (!isRegisteredMaster() || isBypassed()) return;
    const LibraryBinding::Publication publication(binding_);
    if (ScaleRef active = getActiveScale()) {
        auto s = active.lock();
        binding_.setScaleName(s->getName().c_str());
        binding_.setPeriodRatio(s->periodNum() / s->periodDen());
        binding_.setMapSize(static_cast<uint8_t>(s->getMapSize() & 0xff));
        binding_.setMapStartKey(static_cast<uint8_t>(s->getTonicKey() & 0xff));
        binding_.setRefKey(static_cast<uint8_t>(s->getRefKey() & 0xff));
    }
    binding_.setNoteTunings(published.data());
}

void Plug::copyCurrentTuning(double out[128]) const {
    const KeyTable t = currentTable_->copy();
    std::copy(t.begin(), t.end(), out);
}

void Plug::countHeldDegrees() {
    heldDegrees_.fill(0);
    ScaleRef active = getActiveScale();
    if (!active) return;
    auto s = active.lock();
    for (int k = 0; k < 128; ++k) {
        if (keySounding_[static_cast<size_t>(k)].load() == 0) continue;
        const int d = s->stepOfKey(k);
        if (d >= 0 && d < static_cast<int>(heldDegrees_.size())) ++heldDegrees_[static_cast<size_t>(d)];
    }
}

bool Plug::isDegreeHeld(int degree) const {
    ScaleRef active = getActiveScale();
    const int n = active ? active->getSize() : 0;
    if (degree < 0 || degree >= n) return false;
    int d = (degree + const_cast<Plug*>(this)->sumTransposeOffsets()) % n;
    if (d < 0) d += n;
    return heldDegrees_[static_cast<size_t>(d)] != 0;
}

bool Plug::isKeySounding(int key) const {
    return key >= 0 && key < 128 && keySounding_[static_cast<size_t>(key)].load() != 0;
}

bool Plug::hasScaleMorphMacro() {
    if (globalMacros_.hasUnbypassedScaleMorph()) return true;
    ScaleRef active = getActiveScale();
    return active && active->macros.hasUnbypassedScaleMorph();
}

void Plug::refreshGridController() {
    if (!grid_ || grid_->isThruMode()) return;
    ScaleRef active = getActiveScale();
    if (!active) return;
    auto s = active.lock();
    grid_->reselectBank();
    grid_->setPadIntervals(s->getOverlapX(), s->getOverlapY());
    const int lowest = grid_->lowestNote();
    if (lowest >= grid_->lowestAllowedScroll() && lowest <= 127) grid_->remapPads();
}

std::string Plug::getNoteLabel(int key) const {
    char text[32];
    switch (noteFormat_.load()) {
    case 1: std::snprintf(text, sizeof text, "%d", key); break;
    case 2: std::snprintf(text, sizeof text, "%02Xh", key & 0xff); break;
    default: {
        const int octave = key / 12 + (engineEditor_.load() ? engineEditor_.load()->octaveOffset() : -2);
        std::snprintf(text, sizeof text, "%s%d", getNoteName(key % 12).c_str(), octave);
    }
    }
    return text;
}

std::string Plug::writeStepList(const std::vector<int>& steps) const {
    if (steps.empty()) return "-";
    ScaleRef active = getActiveScale();
    const int n = active ? active->getSize() : 0;
    auto shown = [n](int s) { return s == n - 1 ? std::string("Period") : std::to_string(s + 1); };
    std::string out;
    auto append = [&out](const std::string& item) {
        if (!out.empty()) out += ", ";
        out += item;
    };
    for (size_t i = 0; i < steps.size() && steps[i] < n;) {
        size_t j = i;
        while (j + 1 < steps.size() && steps[j + 1] < n && steps[j + 1] == steps[j] + 1) ++j;
        if (j - i >= 2) {
            append(shown(steps[i]) + "-" + shown(steps[j]));
        } else {
            for (size_t k = i; k <= j; ++k) append(shown(steps[k]));
        }
        i = j + 1;
    }
    return out.empty() ? "-" : out;
}

} // namespace zirade
