// Handlers of the scale selection (9), scale name (10) and scale description
// (11) entries. Applied on the edit-log worker under the edit-log mutex.
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"

namespace zirade {

namespace {

// An index for which getScale gives an empty ref is passed over, so callers need not test it
// first.
void refreshFrequencies(EditTarget& plug, int index) {
    ScaleRef scale = plug.scales().getScale(index);
    if (scale) scale->updateFrequencies(true, false);
}

// Order matters here: the priority adjusters run while the old scale is still selected, and
// activeScaleSelected runs once the new scale's frequencies are up to date.
void selectActive(EditTarget& plug, ScaleEDLEntry& e) {
    // Nothing of it is recorded: the selection follows the parameters.
    if (e.adjust && !plug.isUndoGroupOpen()) plug.scaleSide().applyPriorityAdjusters(nullptr, true);
    plug.scales().setScaleIndex(ScaleEDLEntry::kActive, e.scale);
    if (ScaleRef active = plug.scales().getActiveScale()) {
        // Regeneration and the frequency update share one lock, which ends with this block, before
        // the follow-ups run.
        auto scale = active.lock();
        if (e.regenerate) scale->regenerateFromCreator(true, false, true);
        scale->updateFrequencies(true, true);
    }
    plug.scaleSide().activeScaleSelected();
    // Set on the entry itself, so the copy applyScaleEntry posts after this returns carries the
    // flag. The list notice below therefore reaches the editor port first.
    e.update = 1;
    auto notice = makeScaleListEDLEntryWithFlag(ScaleListEDLEntry::kSelect, -1, 1);
    notice->positions.push_back(e.scale);
    EDLEntryPtr posted = std::move(notice);
    plug.editorPort().postToEditor(posted);
}

} // namespace

// The undo list is left unnamed because no selection records an inverse. Choosing the current
// scale again does no work unless force is set, but the entry is still posted to the editor.
void applyScaleEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* e = dynamic_cast<ScaleEDLEntry*>(entry.get());
    if (!e) return;
    // Resets on different threads push their selections through different
    // producers, which may arrive out of order: the parameter's value at
    // application decides, so the last one applied always matches it.
    if (e->sourceId == EDLSource::kCode && e->sourceSubId == EDLSource::kScaleParameter &&
        (e->whichScale == ScaleEDLEntry::kActive || e->whichScale == ScaleEDLEntry::kMorph))
        e->scale = plug.parameters().scaleParameterIndex(e->whichScale);
    // Only the upper end is tested, since -1 and -2 are reference settings: with 3 scales, 3 is
    // dropped and -2 goes on.
    if (e->scale >= plug.scales().getNumScales()) return;
    switch (e->whichScale) {
    case ScaleEDLEntry::kMorph:
        if (e->scale != plug.scales().getMorphScaleIndex() || e->force) {
            plug.scales().setScaleIndex(ScaleEDLEntry::kMorph, e->scale);
            refreshFrequencies(plug, e->scale);
            plug.tuningRequests().postTuningUpdate();
        }
        break;
    case ScaleEDLEntry::kActive:
        if (e->scale != plug.scales().getActiveScaleIndex() || e->force) selectActive(plug, *e);
        break;
    case ScaleEDLEntry::kReference:
        // Compared with the stored setting, not the resolved index. With -2 stored and morph scale
        // 4, an entry naming 4 still counts as a change, because the reference would stop
        // following the morph scale.
        if (e->scale != plug.scales().getRefScaleSetting() || e->force) {
            plug.scales().setScaleIndex(ScaleEDLEntry::kReference, e->scale);
            // -2 follows the morph scale: the scale refreshed is the one it resolves to.
            const int resolved = plug.scales().getRefScaleIndex();
            if (resolved >= 0) refreshFrequencies(plug, resolved);
        }
        break;
    default: break;
    }
    plug.editorPort().postToEditor(entry);
}

// The inverse is an entry of the same kind holding the old name, so undoing it records the name it
// replaces in turn.
void applyScaleNameEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleNameEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    std::string previous;
    {
        // Reading and replacing under one lock makes the recorded name exactly the one
        // overwritten.
        auto locked = scale.lock();
        previous = locked->getName();
        locked->setName(e->name.c_str());
    }
    target.push_back(makeScaleNameEDLEntry(e->scale, previous));
    // Only the active scale's name is published, while the editor is told about a rename of any
    // scale.
    if (e->scale == plug.scales().getActiveScaleIndex() && plug.controls().isRegisteredMaster() && !plug.controls().isBypassed()) {
        plug.controls().publishScaleName(e->name);
        plug.controls().sendDump();
    }
    plug.editorPort().postToEditor(entry);
}

void applyScaleDescriptionEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleDescriptionEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    std::string previous;
    {
        auto locked = scale.lock();
        previous = locked->getDescription();
        locked->setDescription(e->description.c_str());
    }
    target.push_back(makeScaleDescriptionEDLEntry(e->scale, previous));
    // Unlike a rename, a new description reaches the editor only for the active scale.
    if (e->scale == plug.scales().getActiveScaleIndex()) plug.editorPort().postToEditor(entry);
}

} // namespace zirade
