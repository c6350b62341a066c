/*
 * Builds and describes the entries that sort a scale's steps or rotate it to a step, and applies
 * them. Both share one template: a fresh entry changes the scale and leaves an inverse holding a
 * full copy from before, while an entry that holds such a copy restores it and leaves an inverse
 * without one. Applying the inverses in turn therefore switches between undo and redo.
 */
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

std::string ReorderScaleEDLEntry::describeText() const {
    return edltext::format("ReorderScaleEDLEntry: scale=%d\n", scale);
}

std::string SetModeEDLEntry::describeText() const {
    return edltext::format("SetModeEDLEntry: scale=%d, step=%d\n", scale, step);
}

std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntry(int32_t scale) {
    return std::make_unique<ReorderScaleEDLEntry>(scale);
}

std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntryWithSourceId(int32_t scale) {
    return stampEDLEntry(makeReorderScaleEDLEntry(scale), EDLSource::kReorderEditor);
}

std::unique_ptr<SetModeEDLEntry> makeSetModeEDLEntry(int32_t scale, int32_t step) {
    return std::make_unique<SetModeEDLEntry>(scale, step);
}

} // namespace zirade

// ---- application of kinds 29 and 41 ----

#include "tuning-source/editlog/EntryHandlers.h"

namespace zirade {

namespace {

// Every step of the copy comes back whole (ratio, name and colour), then one recalculation.
void restoreSteps(Scale& scale, const Scale& copy) {
    // The loop covers steps 0 to size - 2, and the period is set apart at size - 1: with size 12,
    // i runs from 0 to 10 and index 11 takes the copy's period.
    const int size = copy.getSize();
    for (int i = 0; i + 1 < size && i < static_cast<int>(copy.scaleDef.steps.size()); ++i) {
        // The scale may have fewer steps than the copy, so the list grows before the write.
        if (i >= static_cast<int>(scale.scaleDef.steps.size())) scale.scaleDef.steps.resize(static_cast<size_t>(i) + 1);
        scale.scaleDef.steps[static_cast<size_t>(i)] = copy.scaleDef.steps[static_cast<size_t>(i)];
    }
    scale.setStepRatio(size - 1, copy.periodNum(), copy.periodDen(), false);
    scale.recalculate();
    // The recalculation may have judged the restored order custom: the copy's order comes back.
    if (copy.getSortMode() != kSortCustom) scale.setSortOrder(copy.getSortMode(), copy.isSortUp());
}

// The caller passes an inverse with no savedScale. It stays that way after a restore, so applying
// it runs the change again.
template <class Entry>
void applyReorder(EditTarget& plug, EDLEntryPtr& holder, EDLEntryList& target, std::unique_ptr<Entry> inverse,
                  void (*change)(Scale&, const Entry&)) {
    // The cast holds because both callers have already checked this holder with dynamic_cast for
    // the same type.
    auto* entry = static_cast<Entry*>(holder.get());
    const int s = entry->scale;
    ScaleRef scale = plug.scales().getScale(s);
    if (!scale) return;
    if (entry->savedScale) {
        {
            auto locked = scale.lock();
            restoreSteps(*locked, *entry->savedScale);
        }
        entry->savedScale.reset();
    } else {
        auto locked = scale.lock();
        // The copy is taken under the same lock as the change and before it, so it holds exactly
        // the order that undo must bring back.
        inverse->savedScale = std::make_unique<Scale>(*locked);
        change(*locked, *entry);
    }
    target.push_back(std::move(inverse));
    // Both locks above have ended with their blocks by now. A morph scale needs new tuning just
    // when a scale-morph macro makes use of it.
    if (s == plug.scales().getActiveScaleIndex()) {
        plug.scaleSide().activeStepsReordered();
        plug.editorPort().postToEditor(holder);
    } else if (s == plug.scales().getMorphScaleIndex() && plug.scaleSide().hasScaleMorphMacro()) {
        plug.tuningRequests().postTuningUpdate();
    }
    // Tested apart from the branches above, since the reference scale can also be the active or
    // the morph scale.
    if (s == plug.scales().getRefScaleIndex()) {
        EDLEntryPtr notice = makeEDLEntry(EDLKind::kRefScaleChanged, 0);
        plug.editorPort().postToEditor(notice);
    }
}

} // namespace

void applyReorderScaleEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ReorderScaleEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    applyReorder<ReorderScaleEDLEntry>(plug, entry, target, makeReorderScaleEDLEntry(e->scale),
                                       [](Scale& scale, const ReorderScaleEDLEntry&) { scale.sortSteps(); });
}

void applySetModeEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<SetModeEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    // The inverse keeps the step, so once undo has restored the old order, redo rotates to the
    // same step again.
    applyReorder<SetModeEDLEntry>(plug, entry, target, makeSetModeEDLEntry(e->scale, e->step),
                                  [](Scale& scale, const SetModeEDLEntry& m) { scale.rotateToStep(m.step); });
}

} // namespace zirade
