// Handler of the tuning-table entry (kind 20): one step inserted, steps
// removed, and their undo with the saved keyboard map and reference key.
// Edit-log worker only.
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <algorithm>

namespace zirade {

using namespace followup;

namespace {

using TT = TuningTableEDLEntry;

// Returns a copy rather than a view, so the map saved in an inverse entry stays as it was while
// the scale is edited afterwards.
std::vector<int32_t> currentMapping(const Scale& scale) {
    return std::vector<int32_t>(scale.getMapping().begin(), scale.getMapping().end());
}

// Called after the scale's lock has been released. An edit to the active scale is passed on as a
// table change and the entry itself goes to the editor; another scale just reports a change to the
// morph side. The reference notice goes out in both cases.
void tableFollowUp(EditTarget& plug, int32_t s, EDLEntryPtr& entry) {
    if (s == plug.scales().getActiveScaleIndex()) {
        plug.scaleSide().activeTableChanged();
        plug.editorPort().postToEditor(entry);
    } else {
        plug.scaleSide().morphScaleChanged(s);
    }
    refNotice(plug, s);
}

// Slots count from 0 in the stored step list. A slot outside it gives a default step, so callers
// can save a step without checking the range first.
ScaleStep slotStep(const Scale& scale, int slot) {
    return slot >= 0 && slot < static_cast<int>(scale.scaleDef.steps.size())
               ? scale.scaleDef.steps[static_cast<size_t>(slot)] : ScaleStep();
}

void putSlot(Scale& scale, int slot, const ScaleStep& step) {
    if (slot >= 0 && slot < static_cast<int>(scale.scaleDef.steps.size()))
        scale.scaleDef.steps[static_cast<size_t>(slot)] = step;
}

// Name and colour of a step put back by undo; the ratio came with the insertion.
void restoreLook(Scale& scale, int slot, const ScaleStep& step) {
    if (slot < 0 || slot >= static_cast<int>(scale.scaleDef.steps.size())) return;
    ScaleStep& at = scale.scaleDef.steps[static_cast<size_t>(slot)];
    at.name = step.name;
    at.col = step.col;
}

// Actions 1 to 4: one step inserted before slot s.
bool insertSingle(Scale& scale, TT& e, EDLEntryList& target) {
    // Serves both a first insertion and its redo. The inverse is built before the scale changes,
    // because it needs the old map, reference key and last step, and it reaches target only once
    // the insertion has succeeded.
    if (e.ratios.size() != 1) return false;
    const StepRatio r = e.ratios[0];
    auto inverse = makeTuningTableEDLEntryBare(TT::kRemoveSingleUndo, e.scale);
    const bool fresh = e.action == TT::kInsertSingleTable || e.action == TT::kInsertSingleLine;
    // A first insertion saves the live map and reference key. A redo passes on those its entry
    // already carries, so the state from before the insertion travels unchanged through repeated
    // undo and redo.
    inverse->mapping = fresh ? currentMapping(scale) : e.mapping;
    inverse->refKey = fresh ? scale.getRefKey() : e.refKey;
    const int size = scale.getSize();
    if (r.step < 0 || r.step >= size) return false;
    // Saves the last step, which removeSingle puts back. With 7 steps, slot 6 is saved; after the
    // insertion the size is 8, and the undo writes to slot 8 - 2 = 6 again.
    inverse->pastPeriod.push_back(slotStep(scale, size - 1));
    // A full scale refuses the step: nothing is stored.
    const bool inserted = e.action == TT::kInsertSingleTable ? scale.insertStepBetween(r.step, 1, e.midLog != 0)
                                                            : scale.insertStep(r.step, r.num, r.den);
    if (!inserted) return false;
    if (e.wholeSteps.size() == 1) restoreLook(scale, r.step, e.wholeSteps[0]);
    scale.setSize(size + 1);
    inverse->ratios.push_back({r.step, 1.0, 1.0});
    // Slot s now holds the new step s + 1: entries above s name the steps that moved up.
    const int mapSize = scale.getMapSize();
    // With r.step 2, entries 1, 2, 3 become 1, 2, 4. The last entry is written even when its step
    // is unchanged, so that a map with entries gets exactly one call whose final argument is true.
    for (int i = 0; i < mapSize; ++i) {
        const int step = scale.mappedStep(i);
        if (step > r.step) scale.setMappingEntry(i, step + 1, i == mapSize - 1);
        else if (i == mapSize - 1) scale.setMappingEntry(i, step, true);
    }
    scale.fixMapping(true);
    target.push_back(std::move(inverse));
    return true;
}

// Action 5: the undo of an insertion.
bool removeSingle(Scale& scale, TT& e, EDLEntryList& target) {
    if (e.ratios.size() != 1) return false;
    const int32_t slot = e.ratios[0].step;
    // The redo goes through insertStep with the stored ratio, even if the first insertion placed
    // the step between its neighbours with insertStepBetween.
    auto inverse = makeTuningTableEDLEntryBare(TT::kInsertSingleLineUndo, e.scale);
    inverse->mapping = e.mapping;
    inverse->refKey = e.refKey;
    const int size = scale.getSize();
    // The last slot is refused, so a scale of size 8 accepts slots 0 to 6. The ratio and the look
    // must be read before deleteStep, as the slot then no longer holds this step.
    if (slot < 0 || slot >= size - 1) return false;
    inverse->ratios.push_back({slot, scale.stepNum(slot), scale.stepDen(slot)});
    inverse->wholeSteps.push_back(slotStep(scale, slot));
    scale.deleteStep(slot);
    scale.setSize(size - 1);
    if (e.pastPeriod.size() == 1) putSlot(scale, size - 2, e.pastPeriod[0]);
    // The saved map replaces the present one as a whole; the shift made by insertSingle is not
    // reversed entry by entry.
    scale.setMapping(e.mapping, true);
    scale.setRefKey(e.refKey, true);
    scale.fixMapping(true);
    target.push_back(std::move(inverse));
    return true;
}

// Action 6: the undo of a removal; records come lowest slot first.
bool insertSeveral(Scale& scale, TT& e, EDLEntryList& target) {
    if (e.ratios.empty()) return false;
    auto inverse = makeTuningTableEDLEntryBare(TT::kRemoveUndo, e.scale);
    inverse->mapping = e.mapping;
    inverse->refKey = e.refKey;
    std::vector<StepRatio> kept;
    const bool whole = e.wholeSteps.size() == e.ratios.size();
    // Slots are numbered as in the full scale, so the lower ones must be back first. If slots 1
    // and 4 were removed from 6 steps, 4 remain: slot 4 is out of range until slot 1 has raised
    // the size to 5.
    for (size_t i = 0; i < e.ratios.size(); ++i) {
        const StepRatio& r = e.ratios[i];
        const int size = scale.getSize();
        if (r.step < 0 || r.step >= size || !scale.insertStep(r.step, r.num, r.den)) continue;
        if (whole) restoreLook(scale, r.step, e.wholeSteps[i]);
        scale.setSize(size + 1);
        kept.push_back(r);
    }
    e.ratios = kept;
    if (kept.empty()) return false;
    // Just the slot matters here: removeSeveral reads the real ratio from the scale before
    // deleting, so 1/1 merely fills the record.
    for (const StepRatio& r : kept) inverse->ratios.push_back({r.step, 1.0, 1.0});
    scale.setMapping(e.mapping, true);
    scale.setRefKey(e.refKey, true);
    scale.fixMapping(true);
    target.push_back(std::move(inverse));
    return true;
}

// Actions 7 and 8: several steps removed, highest slot first; the period stays.
bool removeSeveral(Scale& scale, TT& e, EDLEntryList& target) {
    std::vector<int32_t> slots;
    // Slots out of range and the last slot are dropped without failing the entry; the rest are
    // still removed.
    for (const StepRatio& r : e.ratios)
        if (r.step >= 0 && r.step < scale.getSize() - 1) slots.push_back(r.step);
    // Working downwards keeps the remaining slot numbers valid. For slots 2 and 4, deleting 2
    // first would move the step in slot 4 down to slot 3.
    std::sort(slots.begin(), slots.end(), [](int32_t a, int32_t b) { return a > b; });
    // A slot named twice is removed once.
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    if (slots.empty()) return false;
    auto inverse = makeTuningTableEDLEntryBare(TT::kInsertUndo, e.scale);
    const bool fresh = e.action == TT::kRemove;
    inverse->mapping = fresh ? currentMapping(scale) : e.mapping;
    inverse->refKey = fresh ? scale.getRefKey() : e.refKey;
    for (int32_t slot : slots) {
        inverse->ratios.push_back({slot, scale.stepNum(slot), scale.stepDen(slot)});
        inverse->wholeSteps.push_back(slotStep(scale, slot));
        scale.deleteStep(slot);
        scale.setSize(scale.getSize() - 1);
    }
    // Collected from the highest slot down, but insertSeveral needs the lowest first. Both lists
    // are turned so that ratio and look keep the same index.
    std::reverse(inverse->ratios.begin(), inverse->ratios.end());
    std::reverse(inverse->wholeSteps.begin(), inverse->wholeSteps.end());
    target.push_back(std::move(inverse));
    return true;
}

} // namespace

void applyTuningTableEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<TT*>(entry.get());
    if (!e || !validScale(plug, e->scale) || e->action < TT::kInsertSingleTable || e->action > TT::kRemoveUndo) return;
    const int32_t s = e->scale;
    ScaleRef scale = plug.scales().getScale(s);
    bool changed = false;
    {
        // The lock covers just the edit and ends with this block, before tableFollowUp calls into
        // the scale side and the editor port.
        auto locked = scale.lock();
        switch (e->action) {
        case TT::kInsertSingleTable:
        case TT::kInsertSingleTableUndo:
        case TT::kInsertSingleLine:
        case TT::kInsertSingleLineUndo: changed = insertSingle(*locked, *e, target); break;
        case TT::kRemoveSingleUndo: changed = removeSingle(*locked, *e, target); break;
        case TT::kInsertUndo: changed = insertSeveral(*locked, *e, target); break;
        default: changed = removeSeveral(*locked, *e, target); break;
        }
    }
    // A refused edit has stored no inverse, so nothing is announced for it either.
    if (changed) tableFollowUp(plug, s, entry);
}

} // namespace zirade
