// Handlers of one scale's settings: steps (12), map (13), tonic link (14),
// reference frequency (15) and key (16), period (17) and step ratio (18).
// Applied on the edit-log worker under the edit-log mutex.
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/StepsEDLEntry.h"

namespace zirade {

using namespace followup;

namespace {

// Puts back a whole copy of scale s kept by an inverse, as a revert does, and
// refreshes what follows the scale.
void restoreImage(EditTarget& plug, int32_t s, const Scale& image) {
    // The list gets its own copy, so later edits to the scale leave the image held by the entry
    // unchanged.
    ScaleRef restored(std::make_shared<Scale>(image));
    std::vector<ScaleRef> list = plug.scales().scaleListSnapshot();
    // Moved out of the snapshot, not out of the live list, which keeps the old scale until
    // setScaleList swaps in the new vector.
    ScaleRef removed = std::move(list[static_cast<size_t>(s)]);
    list[static_cast<size_t>(s)] = restored;
    plug.scales().setScaleList(std::move(list));
    // Queued only after the new list is in place, so the old scale is not handed over for
    // destruction while the list still names it.
    plug.scales().queueRemovedScale(std::move(removed));
    if (s == plug.scales().getActiveScaleIndex()) {
        // An image can differ in ratios as well as in size and map, so every step is re-snapped
        // (-1) and the layout follow-up runs too.
        plug.scaleSide().activeStepRetuned(-1);
        plug.scaleSide().activeLayoutChanged();
    } else {
        plug.scaleSide().morphScaleChanged(s);
    }
    refNotice(plug, s);
    plug.scaleSide().resetMorphScaleLinks();
}

// Copies under the lock, so the image shows one consistent state of the scale. It is const and
// shared, so copies of an entry can point to the same image.
std::shared_ptr<const Scale> imageOf(ScaleRef& scale) {
    auto locked = scale.lock();
    return std::make_shared<const Scale>(*locked);
}

} // namespace

// Changes the step count in one of three ways: record only, put back an image, or resize. The
// inverse is pushed before the scale is touched, while the old size is still known.
void applyStepsEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<StepsEDLEntry*>(entry.get());
    // A count outside the scale's range would queue a snap request per step first.
    if (!e || !validScale(plug, e->scale) || e->numSteps < 1 || e->numSteps > kMaxScaleSize) return;
    const int32_t s = e->scale;
    const int32_t n = e->numSteps;
    ScaleRef scale = plug.scales().getScale(s);
    const int size = scale->getSize();
    // Tested before the update flag, so an unchanged count leaves nothing in the undo list even
    // for a record-only entry.
    if (n == size) return;
    if (!e->update) return recordOnly(e, entry, target);
    if (e->image) {
        // Undoing 12 to 7 arrives here with numSteps 12 and an image. The inverse pushed is a
        // plain 7 without image, and applying that takes the resize path, which makes a fresh
        // image.
        target.push_back(makeStepsEDLEntry(s, size, 1));
        restoreImage(plug, s, *e->image);
        plug.editorPort().postToEditor(entry);
        return;
    }
    auto inverse = makeStepsEDLEntry(s, size, 1);
    // A smaller count drops map entries (and what follows them): undo puts the whole scale back.
    if (n < size) inverse->image = imageOf(scale);
    target.push_back(std::move(inverse));
    if (s == plug.scales().getActiveScaleIndex()) {
        if (!plug.isUndoGroupOpen()) plug.scaleSide().applyPriorityAdjusters(nullptr, true);
        // Only growth queues requests: from 12 to 15 steps they name steps 12, 13 and 14. When
        // shrinking, the loop does not run.
        for (int k = size; k < n; ++k) plug.tuningRequests().queueSnapRequest(false, -2, -1, k, false);
        scale->setSize(n);
        plug.scaleSide().activeLayoutChanged();
    } else {
        scale->setSize(n);
        plug.scaleSide().morphScaleChanged(s);
    }
    plug.editorPort().postToEditor(entry);
}

// Changes map size, tonic key or both. Each is compared with the scale's present value, so with
// size 12 and start 60, an entry of 12 and 62 counts as a start change only.
void applyMapEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MapEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale)) return;
    if (!e->update) return recordOnly(e, entry, target);
    const int32_t s = e->scale;
    ScaleRef scale = plug.scales().getScale(s);
    int size = 0, start = 0;
    {
        auto locked = scale.lock();
        size = locked->getMapSize();
        start = locked->getTonicKey();
    }
    const bool sizeChanges = e->size != -1 && e->size != size;
    const bool startChanges = e->start != -1 && e->start != start;
    // Names both old values even if one changes; when the inverse is applied, the one that already
    // matches is left alone.
    auto inverse = makeMapEDLEntry(s, size, start, 1);
    if (e->image && (sizeChanges || startChanges)) {
        // Pushed without an image: if this inverse is applied later, the normal path below
        // captures one then.
        target.push_back(std::move(inverse));
        restoreImage(plug, s, *e->image);
        plug.editorPort().postToEditor(entry);
        return;
    }
    // A new size unmaps slots whose entries name no step, and a moved start may move
    // the reference key: undo puts the whole scale back.
    if (sizeChanges || startChanges) inverse->image = imageOf(scale);
    // Stored before anything is decided: an entry that changes nothing still leaves it.
    target.push_back(std::move(inverse));
    if (!sizeChanges && !startChanges) return;
    const bool active = s == plug.scales().getActiveScaleIndex();
    if (active && !plug.isUndoGroupOpen()) plug.scaleSide().applyPriorityAdjusters(nullptr, true);
    {
        // Size and tonic key change under one lock, so no other holder of it sees the new size
        // with the old start.
        auto locked = scale.lock();
        if (sizeChanges) locked->setMapSize(e->size);
        if (startChanges) {
            // For a cached scale with an auto-mapping tag, the new tonic key is stored first and
            // the mapping is then reapplied from it. Reversing the two calls would map from the
            // old key.
            if (locked->hasScaleCache() && locked->getAutoMappingTag() != -1) {
                locked->setTonicKey(e->start, false);
                locked->reapplyAutoMapping(true);
            } else {
                locked->setTonicKey(e->start, true);
            }
        }
    }
    if (active)
        plug.scaleSide().activeLayoutChanged();
    else
        plug.scaleSide().morphScaleChanged(s);
    refNotice(plug, s);
    plug.editorPort().postToEditor(entry);
}

// This kind has no update flag, so a valid entry is applied at once. The reference key is read on
// both sides of the change, under the same lock, to learn whether linking moved it.
void applyTonicLinkEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<TonicLinkEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale)) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    auto inverse = makeTonicLinkEDLEntry(e->scale, scale->isTonicLinked() ? 1 : 0);
    int refBefore = 0, refAfter = 0;
    {
        auto locked = scale.lock();
        refBefore = locked->getRefKey();
        locked->setTonicLinked(e->linked != 0);
        refAfter = locked->getRefKey();
    }
    if (refAfter == refBefore) {
        target.push_back(std::move(inverse));
    } else {
        // Linking moved the reference key: undo puts the flag back, then the key.
        auto group = makeEDLGroupEntry();
        // If linking moves the reference key from 69 to 60, the group holds linked=0 followed by
        // noteNum=69.
        group->entries.push_back(std::move(inverse));
        group->entries.push_back(makeRefKeyEDLEntry(e->scale, refBefore, 1));
        target.push_back(std::move(group));
    }
    // Linking moves the reference key to the tonic, and with it every frequency.
    const bool active = e->scale == plug.scales().getActiveScaleIndex();
    // Scales that are neither active nor the morph scale keep the new flag without a tuning
    // update.
    if (active || e->scale == plug.scales().getMorphScaleIndex()) plug.tuningRequests().postTuningUpdate();
    if (active) plug.editorPort().postToEditor(entry);
}

// The frequency is validated before the update flag is looked at, so even a record-only entry
// needs a valid one. The old value is recorded with update 1, so that undo applies it.
void applyRefFreqEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<RefFreqEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale) || !validRatioPart(e->freq)) return;
    if (!e->update) return recordOnly(e, entry, target);
    const int32_t s = e->scale;
    ScaleRef scale = plug.scales().getScale(s);
    target.push_back(makeRefFreqEDLEntry(s, scale->getRefFreq(), 1));
    scale->setRefFreq(e->freq, true);
    const bool active = s == plug.scales().getActiveScaleIndex();
    if (active || s == plug.scales().getMorphScaleIndex()) plug.tuningRequests().postTuningUpdate();
    if (active) plug.editorPort().postToEditor(entry);
}

void applyRefKeyEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<RefKeyEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale)) return;
    if (!e->update) return recordOnly(e, entry, target);
    const int32_t s = e->scale;
    ScaleRef scale = plug.scales().getScale(s);
    {
        auto locked = scale.lock();
        // A key that plays no step cannot be the reference. Leaving here, before the push, keeps
        // the undo list free of an inverse for a change that did not happen.
        if (locked->stepOfKey(e->noteNum) == -1) return;
        target.push_back(makeRefKeyEDLEntry(s, locked->getRefKey(), 1));
        locked->setRefKey(e->noteNum, true);
    }
    const bool active = s == plug.scales().getActiveScaleIndex();
    if (active || s == plug.scales().getMorphScaleIndex()) plug.tuningRequests().postTuningUpdate();
    if (active) plug.editorPort().postToEditor(entry);
}

// With update 0 the scale is left as it is and no inverse is made, but the re-snap and the
// reference notice still run before the entry is recorded. The handlers above return straight
// after recording instead.
void applyPeriodEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<PeriodEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale) || !validRatioPart(e->num) || !validRatioPart(e->den)) return;
    const int32_t s = e->scale;
    const bool apply = e->update != 0;
    ScaleRef scale = plug.scales().getScale(s);
    if (apply) {
        {
            auto locked = scale.lock();
            target.push_back(makePeriodEDLEntry(s, locked->periodNum(), locked->periodDen(), 1));
            locked->setPeriodRatio(e->num, e->den, true);
        }
        plug.scaleSide().morphScaleChanged(s);
    }
    if (s == plug.scales().getActiveScaleIndex()) {
        // Without a scale cache only the last step, the period, is re-snapped: step 11 of 12. With
        // one, -1 stays and every step is re-snapped.
        int snapStep = -1;
        {
            auto locked = scale.lock();
            if (!locked->hasScaleCache()) snapStep = locked->getSize() - 1;
        }
        plug.scaleSide().activeStepRetuned(snapStep);
        if (apply) plug.editorPort().postToEditor(entry);
    }
    refNotice(plug, s);
    if (!apply) recordOnly(e, entry, target);
}

// Follows applyPeriodEntry: update 0 skips the change but not the follow-ups. The scale is named
// by ratioIndex, the step by step.
void applyRatioEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<RatioEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->ratioIndex) || !validRatioPart(e->num) || !validRatioPart(e->den)) return;
    const int32_t s = e->ratioIndex;
    const int32_t step = e->step;
    const bool apply = e->update != 0;
    ScaleRef scale = plug.scales().getScale(s);
    {
        auto locked = scale.lock();
        // Checked under the lock that guards the write, so the size cannot change in between. With
        // 7 steps, 0 to 6 pass; anything else leaves nothing recorded.
        if (step < 0 || step >= locked->getSize()) return;
        if (apply) {
            target.push_back(makeRatioEDLEntry(s, locked->stepNum(step), locked->stepDen(step), 1, step));
            locked->setStepRatio(step, e->num, e->den, true);
        }
    }
    if (apply) plug.scaleSide().morphScaleChanged(s);
    if (s == plug.scales().getActiveScaleIndex()) {
        // In a cached scale of 12 steps, editing step 4 re-snaps step 4 alone, while editing step
        // 11 turns this into -1.
        int snapStep = step;
        {
            // A generator's period edit moves every step.
            auto locked = scale.lock();
            if (locked->hasScaleCache() && step == locked->getSize() - 1) snapStep = -1;
        }
        plug.scaleSide().activeStepRetuned(snapStep);
        if (apply) plug.editorPort().postToEditor(entry);
    }
    refNotice(plug, s);
    if (!apply) recordOnly(e, entry, target);
}

} // namespace zirade
