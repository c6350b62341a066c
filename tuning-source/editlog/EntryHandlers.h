// One table from entry kind to the handler that applies it to the processing
// object. Kinds without a handler (the edit-log engine's own, the editor's
// notices, kinds above 58) are left to the edit-log engine.
#pragma once

#include "tuning-source/editlog/EditTarget.h"

namespace zirade {

using EntryHandler = void (*)(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);

// Null for the kinds the edit-log engine handles.
EntryHandler entryHandlerFor(int32_t kind);

// Handlers, each beside its record.
void applyScaleListEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// The handlers share EntryHandler's signature so that the table can hold them by kind. entry
// refers to the owning pointer, and a handler may move the record out of it, as
// applyKeyboardMenuEntry does when it keeps an entry as its own undo record; a caller must
// therefore expect entry to be null afterwards. target is the list that receives the entries which
// reverse the change.
void applyScaleEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyScaleNameEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyScaleDescriptionEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyTuningUpdateEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyFullTuningUpdateEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyEditorRefreshEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyGraphUpdateEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyReorderScaleEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applySetModeEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyControlNotesEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// Registered under kParametersChanged, so a search for the kind that leads here has to use that
// name.
void applyBypassEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applySendDumpEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyLoadFromJSONEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyRegisterMasterEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMidiEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyHeldChordEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyControllerEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyControllerSetupEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyScaleSelectMidiEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// A key going on or off gets the resulting step written into the entry, which is then posted to
// the editor; a mouse note is passed to the engine controls instead and is not posted from here.
// Neither path adds an undo entry of its own. An entry of another type is ignored.
void applyKeyboardEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMacroListEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMacroEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMacroParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMacroIntervalParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyPrimeTableParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyResetPrimeTableEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyAdjusterRatioEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyFreqMacroResetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// Has a kind separate from applyAdjustersNoUndoEntry, so the choice between the two is made when
// the entry is created, by its kind.
void applyAdjustersEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyAdjustersNoUndoEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyScaleCreatorEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyCreatorModeEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyHarmonicStepEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applySubPresetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyStepsEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyMapEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyTonicLinkEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyRefFreqEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyRefKeyEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyPeriodEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyRatioEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyResetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
void applyTuningTableEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// Kind 21's map actions (3 to 6); its note actions are left alone.
void applyKeyboardMapEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// Picks one of three routes by action: a complete map carried in the entry, a preset computed from
// the scale, or a KeyboardMap object owned by the entry. The automatic-mapping actions are handled
// in place. An invalid scale or an action outside kMap to kUndoKeyboardDropMap leaves everything
// as it was.
void applyKeyboardMenuEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);
// Turns the drop into a complete map and applies that as a nested kind 22 entry, so the undo
// record comes from the whole-map route. The drop record moves into the nested entry, which leaves
// entry null once a valid drop has been applied.
void applyKeyboardDropEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target);

} // namespace zirade
