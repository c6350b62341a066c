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

// The parameter is compared with the current state, so the switching steps and the fade run only
// on a real change. The state, and for a master its published flag, are written even when nothing
// changed.
void applyBypassEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    const bool b = plug.controls().bypassParameterOn();
    if (b != plug.controls().isBypassed()) {
        if (!b) {
            // Cleared ahead of the steps below, so that they run with bypass already off; the
            // assignment at the end repeats it.
            plug.controls().setBypassState(false);
            plug.scaleSide().bypassEnded();
            if (plug.controls().hasGridController()) plug.controls().setGridThruMode(false);
            plug.controls().refreshGridController();
            plug.tuningRequests().queueSnapRequest(true, -2, -1, -1, false);
        } else {
            // A master publishes the default tuning before its state turns to bypassed.
            if (plug.controls().isRegisteredMaster()) plug.controls().publishDefaultTuning();
            if (plug.controls().hasGridController()) plug.controls().setGridThruMode(true);
        }
        plug.controls().startBypassFade();
    }
    plug.controls().setBypassState(b);
    if (plug.controls().isRegisteredMaster()) plug.controls().publishMasterBypassed(b);
}

// Does nothing unless this instance is the registered master and is not bypassed.
void applySendDumpEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    if (plug.controls().isRegisteredMaster() && !plug.controls().isBypassed()) plug.controls().sendDump();
}

void applyLoadFromJSONEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* load = dynamic_cast<LoadFromJSONEDLEntry*>(entry.get());
    if (!load) return;
    plug.controls().parkForStateLoad(load->reached);
}

// Registers first, then publishes what matches the bypass state: the default tuning when bypassed,
// otherwise the note filter and the current tuning. The entry goes to the editor last, as the post
// may move it.
void applyRegisterMasterEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    plug.controls().registerAgain();
    const bool bypassed = plug.controls().isBypassed();
    plug.controls().publishMasterBypassed(bypassed);
    if (bypassed) {
        plug.controls().publishDefaultTuning();
    } else {
        plug.scaleSide().republishNoteFilter();
        plug.tuningRequests().updateTuning(false);
    }
    if (plug.controls().hasGridController()) plug.controls().setGridThruMode(bypassed);
    plug.controls().refreshGridController();
    plug.controls().sendDump();
    plug.editorPort().postToEditor(entry);
}

} // namespace zirade
