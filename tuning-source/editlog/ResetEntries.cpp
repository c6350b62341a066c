// Handler of the revert entry (kind 19): a revert keeps a whole copy of the
// scale in its inverse; applying the copy puts it back in the list and sends
// the scale it replaces to the removed-scale queue. Edit-log worker only.
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/ResetEDLEntry.h"

namespace zirade {

using namespace followup;

void applyResetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ResetEDLEntry*>(entry.get());
    if (!e || !validScale(plug, e->scale)) return;
    const int32_t s = e->scale;
    const int32_t action = e->action;
    std::unique_ptr<ResetEDLEntry> inverse;
    if (e->scaleCopy) {
        inverse = makeResetEDLEntry(action, s, nullptr);
        ScaleRef restored(std::shared_ptr<Scale>(std::move(e->scaleCopy)));
        std::vector<ScaleRef> list = plug.scales().scaleListSnapshot();
        ScaleRef removed = std::move(list[static_cast<size_t>(s)]);
        list[static_cast<size_t>(s)] = restored;
        plug.scales().setScaleList(std::move(list));
        plug.scales().queueRemovedScale(std::move(removed));
        auto locked = restored.lock();
        if (action == ResetEDLEntry::kTable || action == ResetEDLEntry::kAll) locked->setTuningModified();
        if (action == ResetEDLEntry::kMapping || action == ResetEDLEntry::kAll) locked->setMappingModified();
    } else {
        ScaleRef scale = plug.scales().getScale(s);
        auto locked = scale.lock();
        inverse = makeResetEDLEntry(action, s, locked.get());
        switch (action) {
        case ResetEDLEntry::kTable: locked->revertTuning(); break;
        case ResetEDLEntry::kMapping: locked->revertMapping(); break;
        case ResetEDLEntry::kAll: locked->revertAll(); break;
        default: break;
        }
    }
    target.push_back(std::move(inverse));
    if (plug.scaleSide().scaleStepsChanged(s)) plug.editorPort().postToEditor(entry);
    refNotice(plug, s);
    plug.scaleSide().resetMorphScaleLinks();
}

} // namespace zirade
