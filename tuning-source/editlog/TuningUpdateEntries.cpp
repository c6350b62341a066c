// Handlers of the plain update entries: tuning update (27), full tuning
// update (28), editor refresh (30) and graph update (31). A run of them
// collapses into the last one that still matters.
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EntryHandlers.h"

namespace zirade {

void applyTuningUpdateEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    const int next = plug.nextEntryKind();
    if (next == EDLKind::kTuningUpdate || next == EDLKind::kFullTuningUpdate) return;
    plug.tuningRequests().updateTuning(false);
    plug.editorPort().postToEditor(entry);
}

void applyFullTuningUpdateEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    if (plug.nextEntryKind() == EDLKind::kFullTuningUpdate) return;
    plug.tuningRequests().updateTuning(true);
    plug.editorPort().postToEditor(entry);
}

void applyEditorRefreshEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    if (plug.nextEntryKind() == EDLKind::kEditorRefresh) return;
    plug.editorPort().postToEditor(entry);
}

void applyGraphUpdateEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    if (!plug.editorPort().hasOpenEditor() || plug.nextEntryKind() == EDLKind::kGraphUpdate) return;
    ScaleRef active = plug.scales().getActiveScale();
    plug.scales().postGraphUpdate(active.get());
}

} // namespace zirade
