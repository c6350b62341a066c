// Handlers of the engine control entries: control notes (50), bypass (51),
// send dump (52), the worker's park during a state load (53) and a new
// registration as master (54).
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/LoadFromJSONEDLEntry.h"

namespace zirade {

void applyControlNotesEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    plug.scaleSide().refreshControlNotes();
}

void applyBypassEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    const bool b = plug.bypassParameterOn();
    if (b != plug.isBypassed()) {
        if (!b) {
            plug.setBypassState(false);
            plug.scaleSide().bypassEnded();
            if (plug.hasGridController()) plug.setGridThruMode(false);
            plug.refreshGridController();
            plug.queueSnapRequest(true, -2, -1, -1, false);
        } else {
            if (plug.isRegisteredMaster()) plug.publishDefaultTuning();
            if (plug.hasGridController()) plug.setGridThruMode(true);
        }
        plug.startBypassFade();
    }
    plug.setBypassState(b);
    if (plug.isRegisteredMaster()) plug.publishMasterBypassed(b);
}

void applySendDumpEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    if (plug.isRegisteredMaster() && !plug.isBypassed()) plug.sendDump();
}

void applyLoadFromJSONEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* load = dynamic_cast<LoadFromJSONEDLEntry*>(entry.get());
    if (!load) return;
    plug.parkForStateLoad(load->reached);
}

void applyRegisterMasterEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    plug.registerAgain();
    const bool bypassed = plug.isBypassed();
    plug.publishMasterBypassed(bypassed);
    if (bypassed) {
        plug.publishDefaultTuning();
    } else {
        plug.scaleSide().republishNoteFilter();
        plug.updateTuning(false);
    }
    if (plug.hasGridController()) plug.setGridThruMode(bypassed);
    plug.refreshGridController();
    plug.sendDump();
    plug.postToEditor(entry);
}

} // namespace zirade
