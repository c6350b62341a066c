// Tuning computation and publication: the update on the edit-log worker, its
// requests, and the tables it replaces.
#include "tuning-source/engine/tuning/TuningPipeline.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <algorithm>
#include <cmath>

namespace zirade {

TuningPipeline::TuningPipeline(TuningOwner& owner, LibraryBinding& binding) : owner_(owner), binding_(binding) {}

// The three slots are null until this runs, and publishTuning and the table readers dereference
// them unchecked, so it must come before any update or read. All three start from the same values.
void TuningPipeline::installTables(const KeyTable& initial) {
    currentTable_ = std::make_unique<TuningTableSlot>(initial);
    synthTable_ = std::make_unique<TuningTableSlot>(initial);
    publishedTable_ = std::make_unique<TuningTableSlot>(initial);
}

void TuningPipeline::postTuningUpdate() {
    int32_t dirty = 1;
    // The exchange takes the mark set by markFullRecompute in one atomic step, so each mark turns
    // a single posted update into a full one; later posts are plain until the mark is set again.
    const bool full = tuningDirty_.compare_exchange_strong(dirty, 0);
    EDLEntryPtr entry =
        makeEDLEntryWithSourceId(full ? EDLKind::kFullTuningUpdate : EDLKind::kTuningUpdate, EDLSource::kCode, 0);
    entry->undoable = 0;  // an update never clears the redo stack
    owner_.pushFollowUpEntry(std::move(entry));
}

void TuningPipeline::queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) {
    // The request is queued before the entry is posted, so the update that the entry starts can
    // already find it.
    snapRequests_.enqueue(SnapRatioRequest{scale, macro, step, markOnly});
    if (postUpdate) postTuningUpdate();
}

void TuningPipeline::updateTuning(bool fullRecompute) {
    // Returning before the queue is drained leaves pending requests in place for a later update.
    if (!owner_.isEditLogRunning()) return;
    StepMarks stepMarks;
    std::array<std::bitset<kNumMacros>, 2> changed;  // [0] the active scale's list, [1] the global list
    const int activeIndex = owner_.getActiveScaleIndex();
    // Macro -1 selects the whole set; any other number outside the range is ignored, so it can't
    // index past the bitset.
    auto setBits = [](std::bitset<kNumMacros>& set, int macro) {
        if (macro == -1) set.set();
        else if (macro >= 0 && macro < kNumMacros) set.set(static_cast<size_t>(macro));
    };
    SnapRatioRequest request;
    while (snapRequests_.try_dequeue(request)) {
        Macros* list = nullptr;
        ScaleRef owner;
        if (request.scale < 0) {
            list = &owner_.getGlobalMacros();
        } else if (request.scale < owner_.getNumScales()) {
            owner = owner_.getScale(request.scale);
            if (owner) list = &owner.get()->macros;
        }
        // A request for one macro with step -1 marks no step here; it shows up only in the changed
        // sets below. With macro -1 as well, every step is marked.
        if (request.step != -1) {
            if (request.step >= 0 && request.step < kMaxMacroSteps) stepMarks.set(static_cast<size_t>(request.step));
        } else if (request.macro == -1) {
            stepMarks.set();
        }
        // The changed sets cover only the global list and the active scale's list, so a request
        // for another scale sets no macro bit, though its step marks still count.
        if (request.scale == -1 || request.scale == -2) {
            setBits(changed[1], request.macro);
            if (request.scale == -2) setBits(changed[0], request.macro);
        } else if (request.scale == activeIndex) {
            setBits(changed[0], request.macro);
        }
        if (!list || request.markOnly) continue;
        // A parallel list snaps the scale's own ratios at once.
        ScaleRef active = owner_.getActiveScale();
        const int n = active ? active->getSize() : 0;
        // Only parallel lists are snapped here. With a size of 12, step 11 is the last one and
        // re-snaps every step, as step -1 does, while step 3 re-snaps itself alone.
        auto resnap = [&](Macros& l) {
            if (!l.isParallel()) return;
            if (request.step == -1 || request.step + 1 == n) l.resnapAllSteps(request.macro, nullptr);
            else l.resnapStep(request.step, request.macro, nullptr);
        };
        resnap(*list);  // the macros are read without the list's mutex; `owner` keeps the scale alive
        if (request.scale == -2 && active) resnap(active.get()->macros);
    }
    KeyTable values{};
    ScaleRef active = owner_.getActiveScale();
    if (active) {
        // The lock covers just the copy of the frequencies and is released at the end of this
        // block, before the macro chain runs. Without an active scale the values stay zero.
        auto locked = active.lock();
        values = locked->frequencies();
    }
    DegreeFactors pairs;
    if (active && (owner_.getGlobalMacros().count() > 0 || active.get()->macros.count() > 0)) {
        computeMacroTuning(pairs, values.data(), stepMarks, changed, fullRecompute);
    } else {
        // With no macros the chain is skipped, so the product from an earlier update has to be
        // reset here; the empty pairs likewise replace the old degree factors.
        globalRatioProduct_.store(1.0);
    }
    {
        std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
        // Swapping keeps the mutex held briefly: the previous factors end up in pairs and are
        // destroyed after it is released.
        degreeFactors_.swap(pairs);
    }
    publishTuning(values);
}

std::optional<KeyTable> TuningPipeline::recomputeTuning() const {
    KeyTable values{};
    if (ScaleRef active = owner_.getActiveScale()) {
        if (owner_.getGlobalMacros().count() > 0 || active.get()->macros.count() > 0) return std::nullopt;
        auto locked = active.lock();
        values = locked->frequencies();
    }
    const double limit = owner_.getFrequencyLimit();
    for (double& v : values) {
        // This mirrors the clamping in publishTuning, and the two must stay in step for the result
        // to match the published table. Infinity becomes 1.0, not the limit.
        v = std::isfinite(v) ? std::max(1.0, v) : 1.0;
        if (limit > 0.0) v = std::min(v, limit);
    }
    return values;
}

void TuningPipeline::publishTuning(const KeyTable& computed) {
    owner_.publishMappedKeys();
    // A value that is not finite takes the 1.0 Hz floor in every table.
    KeyTable values = computed;
    for (double& v : values)
        if (!std::isfinite(v)) v = 1.0;
    // Only this copy is clamped to the floor and the limit. With a limit of 5000, a value of 8000
    // is published as 5000 but stays 8000 in the synthesizer and current tables; 0.5 becomes 1.0
    // here alone.
    KeyTable published = values;
    const double limit = owner_.getFrequencyLimit();
    for (double& v : published) {
        v = std::max(1.0, v);
        if (limit > 0.0) v = std::min(v, limit);
    }
    synthTable_->publish(values);
    owner_.publishSynthTable(values.data());
    currentTable_->publish(values);
    publishedTable_->publish(published);
    // The tables above are already replaced by now, so an instance that is bypassed or not the
    // master still updates its own sound and views and skips just the library.
    if (!owner_.isRegisteredMaster() || owner_.isBypassed()) return;
    const LibraryBinding::Publication publication(binding_);
    if (ScaleRef active = owner_.getActiveScale()) {
        auto s = active.lock();
        binding_.setScaleName(s->getName().c_str());
        binding_.setPeriodRatio(s->periodNum() / s->periodDen());
        binding_.setMapSize(static_cast<uint8_t>(s->getMapSize() & 0xff));
        binding_.setMapStartKey(static_cast<uint8_t>(s->getTonicKey() & 0xff));
        binding_.setRefKey(static_cast<uint8_t>(s->getRefKey() & 0xff));
    }
    // The note values are sent even without an active scale; only the name, period and key map are
    // left out then.
    binding_.setNoteTunings(published.data());
}

void TuningPipeline::copyCurrentTuning(double out[128]) const {
    // One snapshot is taken first, so the output never mixes values of two updates.
    const KeyTable t = currentTable_->copy();
    std::copy(t.begin(), t.end(), out);
}

} // namespace zirade
