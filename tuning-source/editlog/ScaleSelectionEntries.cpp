// Handlers of the scale selection (9), scale name (10) and scale description
// (11) entries. Applied on the edit-log worker under the edit-log mutex.
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"

namespace zirade {

namespace {

void refreshFrequencies(EditTarget& plug, int index) {
    ScaleRef scale = plug.getScale(index);
    if (scale) scale->updateFrequencies(true, false);
}

void selectActive(EditTarget& plug, ScaleEDLEntry& e) {
    // Nothing of it is recorded: the selection follows the parameters.
    if (e.adjust && !plug.isUndoGroupOpen()) plug.scaleSide().applyPriorityAdjusters(nullptr, true);
    plug.setScaleIndex(ScaleEDLEntry::kActive, e.scale);
    if (ScaleRef active = plug.getActiveScale()) {
        auto scale = active.lock();
        if (e.regenerate) scale->regenerateFromCreator(true, false, true);
        scale->updateFrequencies(true, true);
    }
    plug.scaleSide().activeScaleSelected();
    e.update = 1;
    auto notice = makeScaleListEDLEntryWithFlag(ScaleListEDLEntry::kSelect, -1, 1);
    notice->positions.push_back(e.scale);
    EDLEntryPtr posted = std::move(notice);
    plug.postToEditor(posted);
}

} // namespace

void applyScaleEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* e = dynamic_cast<ScaleEDLEntry*>(entry.get());
    if (!e) return;
    // Resets on different threads push their selections through different
    // producers, which may arrive out of order: the parameter's value at
    // application decides, so the last one applied always matches it.
    if (e->sourceId == EDLSource::kCode && e->sourceSubId == EDLSource::kScaleParameter &&
        (e->whichScale == ScaleEDLEntry::kActive || e->whichScale == ScaleEDLEntry::kMorph))
        e->scale = plug.scaleParameterIndex(e->whichScale);
    if (e->scale >= plug.getNumScales()) return;
    switch (e->whichScale) {
    case ScaleEDLEntry::kMorph:
        if (e->scale != plug.getMorphScaleIndex() || e->force) {
            plug.setScaleIndex(ScaleEDLEntry::kMorph, e->scale);
            refreshFrequencies(plug, e->scale);
            plug.postTuningUpdate();
        }
        break;
    case ScaleEDLEntry::kActive:
        if (e->scale != plug.getActiveScaleIndex() || e->force) selectActive(plug, *e);
        break;
    case ScaleEDLEntry::kReference:
        if (e->scale != plug.getRefScaleSetting() || e->force) {
            plug.setScaleIndex(ScaleEDLEntry::kReference, e->scale);
            // -2 follows the morph scale: the scale refreshed is the one it resolves to.
            const int resolved = plug.getRefScaleIndex();
            if (resolved >= 0) refreshFrequencies(plug, resolved);
        }
        break;
    default: break;
    }
    plug.postToEditor(entry);
}

void applyScaleNameEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleNameEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.getNumScales()) return;
    ScaleRef scale = plug.getScale(e->scale);
    if (!scale) return;
    std::string previous;
    {
        auto locked = scale.lock();
        previous = locked->getName();
        locked->setName(e->name.c_str());
    }
    target.push_back(makeScaleNameEDLEntry(e->scale, previous));
    if (e->scale == plug.getActiveScaleIndex() && plug.isRegisteredMaster() && !plug.isBypassed()) {
        plug.publishScaleName(e->name);
        plug.sendDump();
    }
    plug.postToEditor(entry);
}

void applyScaleDescriptionEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleDescriptionEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.getNumScales()) return;
    ScaleRef scale = plug.getScale(e->scale);
    if (!scale) return;
    std::string previous;
    {
        auto locked = scale.lock();
        previous = locked->getDescription();
        locked->setDescription(e->description.c_str());
    }
    target.push_back(makeScaleDescriptionEDLEntry(e->scale, previous));
    if (e->scale == plug.getActiveScaleIndex()) plug.postToEditor(entry);
}

} // namespace zirade
