/*
 * Maps an entry's kind number to the function that applies it, through an array indexed by kind.
 * The array is filled in layers, each overwriting the one before: null everywhere, a do-nothing
 * handler for the plug's own range, null again for a few notices, then the real handlers. The two
 * empty results differ for the caller: null leaves the entry to the edit-log engine, while
 * applyNothing counts as handled and changes nothing. entryHandlerFor builds the array at its
 * first call and afterwards only reads it.
 */
#include "tuning-source/editlog/EntryHandlers.h"

#include "tuning-source/editlog/EDLKinds.h"

#include <array>

namespace zirade {

namespace {

// Kinds whose handlers have not been written yet: applied without effect.
void applyNothing(EditTarget&, EDLEntryPtr&, EDLEntryList&) {}

std::array<EntryHandler, EDLKind::kLastKind + 1> buildTable() {
    // The empty braces set every slot to null, so a kind below kFirstPlugKind stays null unless a
    // line further down names it. The size is kLastKind + 1 so that kLastKind itself is a valid
    // index.
    std::array<EntryHandler, EDLKind::kLastKind + 1> t{};
    for (int32_t k = EDLEntry::kFirstPlugKind; k <= EDLKind::kLastKind; ++k) t[k] = applyNothing;
    // Notices for the editor and its own messages: the edit-log engine's no-op.
    for (int32_t k : {EDLKind::kEditorNoEffect, EDLKind::kRefScaleChanged, EDLKind::kGraphTooltip,
                      EDLKind::kViewSettingsLoaded, EDLKind::kScaleSelectMidiChanged})
        t[k] = nullptr;
    // These assignments have to follow the loop above, which would otherwise overwrite them with
    // applyNothing. A new kind needs its line here, or its entries are accepted without effect.
    t[EDLKind::kScaleList] = applyScaleListEntry;
    t[EDLKind::kScale] = applyScaleEntry;
    t[EDLKind::kScaleName] = applyScaleNameEntry;
    t[EDLKind::kScaleDescription] = applyScaleDescriptionEntry;
    t[EDLKind::kTuningUpdate] = applyTuningUpdateEntry;
    t[EDLKind::kFullTuningUpdate] = applyFullTuningUpdateEntry;
    t[EDLKind::kReorderScale] = applyReorderScaleEntry;
    t[EDLKind::kEditorRefresh] = applyEditorRefreshEntry;
    t[EDLKind::kGraphUpdate] = applyGraphUpdateEntry;
    t[EDLKind::kSetMode] = applySetModeEntry;
    t[EDLKind::kControlNotes] = applyControlNotesEntry;
    t[EDLKind::kParametersChanged] = applyBypassEntry;
    t[EDLKind::kSendDump] = applySendDumpEntry;
    t[EDLKind::kLoadFromJSON] = applyLoadFromJSONEntry;
    t[EDLKind::kRegisterMaster] = applyRegisterMasterEntry;
    t[EDLKind::kMidi] = applyMidiEntry;
    t[EDLKind::kHeldChord] = applyHeldChordEntry;
    t[EDLKind::kController] = applyControllerEntry;
    t[EDLKind::kControllerSetup] = applyControllerSetupEntry;
    t[EDLKind::kScaleSelectMidi] = applyScaleSelectMidiEntry;
    // Note actions here; map actions go on to applyKeyboardMapEntry.
    t[EDLKind::kKeyboard] = applyKeyboardEntry;
    t[EDLKind::kMacroList] = applyMacroListEntry;
    t[EDLKind::kMacro] = applyMacroEntry;
    t[EDLKind::kMacroParam] = applyMacroParamEntry;
    t[EDLKind::kMacroIntervalParam] = applyMacroIntervalParamEntry;
    t[EDLKind::kPrimeTableParam] = applyPrimeTableParamEntry;
    t[EDLKind::kResetPrimeTable] = applyResetPrimeTableEntry;
    t[EDLKind::kAdjusterRatio] = applyAdjusterRatioEntry;
    t[EDLKind::kFreqMacroReset] = applyFreqMacroResetEntry;
    t[EDLKind::kApplyAdjusters] = applyAdjustersEntry;
    t[EDLKind::kApplyAdjustersNoUndo] = applyAdjustersNoUndoEntry;
    t[EDLKind::kScaleCreator] = applyScaleCreatorEntry;
    t[EDLKind::kCreatorMode] = applyCreatorModeEntry;
    t[EDLKind::kHarmonicStep] = applyHarmonicStepEntry;
    t[EDLKind::kSubPreset] = applySubPresetEntry;
    t[EDLKind::kSteps] = applyStepsEntry;
    t[EDLKind::kMap] = applyMapEntry;
    t[EDLKind::kTonicLink] = applyTonicLinkEntry;
    t[EDLKind::kRefFreq] = applyRefFreqEntry;
    t[EDLKind::kRefKey] = applyRefKeyEntry;
    t[EDLKind::kPeriod] = applyPeriodEntry;
    t[EDLKind::kRatio] = applyRatioEntry;
    t[EDLKind::kReset] = applyResetEntry;
    t[EDLKind::kTuningTable] = applyTuningTableEntry;
    t[EDLKind::kKeyboardMenu] = applyKeyboardMenuEntry;
    t[EDLKind::kKeyboardDrop] = applyKeyboardDropEntry;
    return t;
}

} // namespace

EntryHandler entryHandlerFor(int32_t kind) {
    // A local static is initialised once even when threads make the first call together, and the
    // table is const from then on.
    static const auto table = buildTable();
    // The kind is checked before it becomes an unsigned index, since a negative value would turn
    // into a huge one.
    if (kind < 0 || kind > EDLKind::kLastKind) return nullptr;
    return table[static_cast<size_t>(kind)];
}

} // namespace zirade
