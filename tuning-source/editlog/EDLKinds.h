/*
 * Gives each entry of the tuning source its kind number and lets factories mark where an entry
 * came from. The kind is set when an entry is constructed, and handlers are written per kind. The
 * source pair is separate from it and is written by stampEDLEntry.
 */
#pragma once

#include "Libraries/Framework/EDLEntry.h"

#include <cstdint>
#include <memory>

namespace zirade {

// Entry kinds of the tuning source (0 to 7 belong to the edit-log engine).
namespace EDLKind {
// Numbers are written out so that adding a kind does not shift the others. kLastKind is an alias
// of the highest one and has to move when a kind is added after it.
enum : int32_t {
    kScaleList = 8,
    kScale = 9,
    kScaleName = 10,
    kScaleDescription = 11,
    kSteps = 12,
    kMap = 13,
    kTonicLink = 14,
    kRefFreq = 15,
    kRefKey = 16,
    kPeriod = 17,
    kRatio = 18,
    kReset = 19,
    kTuningTable = 20,
    kKeyboard = 21,
    kKeyboardMenu = 22,
    kKeyboardDrop = 23,
    kMacroList = 24,
    kMacro = 25,
    kAdjusterRatio = 26,
    kTuningUpdate = 27,
    kFullTuningUpdate = 28,
    kReorderScale = 29,
    kEditorRefresh = 30,
    kGraphUpdate = 31,
    kEditorNoEffect = 32,
    kHeldChord = 33,
    kMidi = 34,
    kFreqMacroReset = 35,
    kApplyAdjusters = 36,
    kApplyAdjustersNoUndo = 37,
    kScaleSelectMidi = 38,
    kRefScaleChanged = 39,
    kGraphTooltip = 40,
    kSetMode = 41,
    kController = 42,
    kControllerSetup = 43,
    kScaleCreator = 44,
    kCreatorMode = 45,
    kHarmonicStep = 46,
    kSubPreset = 47,
    kViewSettingsLoaded = 48,
    kScaleSelectMidiChanged = 49,
    kControlNotes = 50,
    kParametersChanged = 51,
    kSendDump = 52,
    kLoadFromJSON = 53,
    kRegisterMaster = 54,
    kMacroParam = 55,
    kMacroIntervalParam = 56,
    kPrimeTableParam = 57,
    kResetPrimeTable = 58,
    kLastKind = kResetPrimeTable,
};
}  // namespace EDLKind

// Source pairs stamped by the factories that stamp entries; nothing reads them.
namespace EDLSource {
constexpr int32_t kCode = 0x5a726465;  // 'Zrde'
// Values count up from 1 to 13, so a name inserted in the middle renumbers those after it.
enum : int32_t {
    kScaleParameter = 1,
    kScaleNameEditor,
    kScaleNameOther,
    kScaleDescriptionEditor,
    kStepsEditor,
    kMapEditor,
    kTonicLinkEditor,
    kResetEditor,
    kReorderEditor,
    kCreatorValue,
    kCreatorRatio,
    kCreatorEditor,
    kMorphLinkReset,
};
}  // namespace EDLSource

// Takes ownership and hands the same object back with its concrete type kept, so it can wrap a
// make call. The entry must not be null.
template <class T>
std::unique_ptr<T> stampEDLEntry(std::unique_ptr<T> entry, int32_t sub) {
    entry->sourceId = EDLSource::kCode;
    entry->sourceSubId = sub;
    return entry;
}

} // namespace zirade
