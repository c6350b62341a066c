// The tuning source's editor tag numbers, kept once: the enum text that names
// the tags (from 500) and, read from it at compile time, the number of any name
// it holds; then the tags it does not name. Constant; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zirade {

// Names whose number does not follow the previous one carry it ("=N").
inline constexpr char kGuiTagEnumText[] =
    "kGUIMode=500, kGUISetup, kGUIAbout, kGUISetupPage, kGUIPrefsChange, kGUIUIPrefsChange, "
    "kGUIUndo, kGUIRedo, kGUIResize, kGUIResizeY, kGUIPresetPage, kGUIABMenu, kGUIABMenuAlt, "
    "kGUICopyTo, kGUIPresetBox, kGUIPresetPrev, kGUIPresetMenu, kDefaultPresetFolderMenu, "
    "kGUIPresetNext, kGUIPresetName, kGUISave, kGUILoad, kGUISnapMenu=525, kSnapMenuApprox, "
    "kGUIScaleList, kGUIScaleListSteps, kGUIScaleListMorph, kGUIScaleListInsert, kGUIScaleListEDL, "
    "kGUIScaleListFileMenu, kScaleListFileMenu, kScaleListMenuImport, kScaleListMenuExport, "
    "kGUIScaleListMenu, kScaleListMenu, kScaleListMenuMidi, kScaleListMenuMidiScale, "
    "kScaleListMenuMidiScaleNote, kScaleListMenuMidiScaleNoteChannel, "
    "kScaleListMenuMidiScaleNoteRangeLo, kScaleListMenuMidiScaleNoteRangeHi, "
    "kScaleListMenuMidiScaleCC, kScaleListMenuMidiScaleIncrement, "
    "kScaleListMenuMidiScaleIncrementCC, kScaleListMenuMidiScaleIncrementVal, "
    "kScaleListMenuMidiScaleDecrement, kScaleListMenuMidiScaleDecrementCC, "
    "kScaleListMenuMidiScaleDecrementVal, kScaleListMenuMidiMorphScale, kScaleName=563, kScaleInfo, "
    "kSteps, kMapSize, kMapStartKey, kMapSizeSnap, kRefKey, kRefFreq, kScaleInfoPeriod, "
    "kScaleInfoPeriodLog, kLinkTonicKey, kGUIScaleMenu, kScaleMenu, kScaleMenuSave, "
    "kScaleMenuExport, kSaveScale=579, kSaveSelectedScales, kGUITuningTable, kMacroAdjustment, "
    "kSortStep, kSortKey, kSortTuning, kResetTable, kGUIRemapKeys, kGUITableMenu, kTableMenu, "
    "kTableMenuIntervalDisplay, kTableMenuMacroDisplay, kApproximateMenu, kGUITuningLine, kGUIKeyboard, kGUIKey, "
    "kGUIKeyboardFileMenu, kKeyboardFileMenu, kKeyboardFileMenuSub, kGUIKeyboardMenu, kKeyboardMenu, "
    "kKeyboardMenuMapChromatic, kKeyboardMenuMapWhite=605, kKeyboardMenuMapBlack=609, "
    "kAutoMapMenu=613, kAutoMapMenuChromatic, kAutoMapMenuWhite=618, kAutoMapMenuBlack=622, "
    "kAutoMapMenuBlackSpread=625, kResetMapping, kGUIAutoMapMenu, kGUIMacroList, "
    "kGUIMacroListInsert, kGUIMacroType, kMacroListType, kMacroListOperator, kMacroListMIDI, "
    "kMacroListPage, kMacroParallel, kGUIMacroMenu, kMacroMenu, kMacroMenuReset, kMacroMenuBypass, "
    "kMacroMenuUnbypass, kMacroMenuApply, kMacroMenuApplyCopy, kMacroMenuApplyCopyReset, "
    "kGUIMacroFileMenu, kMacroFileMenu, kMacroFileMenuSub, kGUIMacroStepList=648, "
    "kGUIMacroStepListInsert, kMacroStepListSteps, kMacroStepListAmt, kGUIMacroDiscreteList, "
    "kMacroDiscreteListSteps, kMacroDiscreteListVal, kMacroRefFreqRange, kMacroRefFreqRangeHzUp, "
    "kMacroRefFreqRangeHzDn, kMacroRefFreqStep, kMacroPAdjPriority, kMacroPAdjPriorityNum, "
    "kMacroPAdjRange, kMacroPAdjPickupBuildMenu, kMacroPAdjPickup, kMacroPAdjMode, "
    "kMacroScaleMorphType, kMacroScaleMorphMode, kMacroScaleMorphShift, kMacroScaleMorphFixedScale, "
    "kMacroScaleMorphScale, kMacroRandomRange, kMacroRandomRegenTrigger, "
    "kMacroRandomRegenTriggerMenu, kMacroRandomMode, kMacroRandomSteps, kMacroRandomStepsMenu, "
    "kGUIBuildMacroRandomStepMenu, kGUIBuildMacroRandomRegenTrigMenu, kMacroRandomRegenMidiMenu, "
    "kMacroRandomRegenMidiMenuNote, kMacroRandomRegenMidiMenuCC, kMacroRandomRegenMidiMenuChannel, "
    "kRandomRegnerate, kMacroExpandRange, kMacroCollapseRange, kMacroECPage, kMacroSnapPrimeLimit, "
    "kMacroSnapError, kMacroSnapTenneyHeight, kMacroSnapCompoundLimit, kMacroTransposeType, "
    "kMacroTransposeAdaptive, kMacroTransposeAllowDrift, kMacroTransposeResetDriftTrig, "
    "kGUIBuildMacroTransposeResetDriftTrigMenu, kMacroTransposeResetDriftTrigMenu, "
    "kMacroTransposeResetDriftMidiMenu, kMacroTransposeResetDriftMenuNote, "
    "kMacroTransposeResetDriftMenuCC, kMacroTransposeResetDriftMenuChannel, kMacroTransposeDrift, "
    "kMacroTransposeDriftScale, kGUIBuildMacroTransposeDriftScaleMenu, kResetDrift, "
    "kMacroSnapPrimeTableEnable, kMacroSnapPrimeTablePrime, kMacroSnapPrimeTableMinExp, "
    "kMacroSnapPrimeTableMaxExp, kResetMacroPrimeTable, kGUIMacroSnapMenu, kMacroSnapMenu, "
    "kSetupPrimeTableEnable, kSetupPrimeTablePrime, kSetupPrimeTableMinExp, kSetupPrimeTableMaxExp, "
    "kResetSetupPrimeTable, kPrimeLimit, kMaxVariety, kMeanVariety, kPropriety, kInterval, "
    "kCalculatingStats, kGUILineGraph, kGUIGraphMenu, kGraphMenu, kGraphMenuSnapSource, "
    "kGraphMenuHarmonics, kGraphMenuHarmonicsShow, kGraphMenuHarmonicsShowSteps, "
    "kGraphMenuHarmonicsShowHarmonics, kGraphMenuHarmonicsShowHarmonicsRange, "
    "kGraphMenuHarmonicsShowHarmonicsPrimeRange, kGraphMenuHarmonicsShowHarmonicsSelect, "
    "kGraphMenuLabels, kGraphMenuRefLabels, kLineGraphShowLIMScale, kRefScale, "
    "kGUIBuildRefScaleMenu, kGUICircleGraph=745, kGUICircleGraphInner, kCircleGraphInner, "
    "kGUIScaleInfoHighlight, kGUIMacroListHighlight, kGUIMacroSettingsHighlight, "
    "kGUIKeyboardHighlight, kGUIScaleCreatorHighlight, kGUIScaleCreator, kScaleCreatorMode=758, "
    "kScaleCreatorParamMenu, kGUIScaleCreatorValueDisplay, kGUICreatorDisplayMenu, "
    "kCreatorDisplayMenu, kGUIShowCreatorDisplayMenu, kGUIPage, kGUITooltips, kGUIDisableTooltips, "
    "kHideTooltips, kGUIMIDILearn, kCancelMIDILearn, kGUIGraphTypeMenu, kGraphTypeMenu, "
    "kGUIExportLocationTable, kAddExportLocation=774, kExportTableRemove, kGUIDisplayMenu, "
    "kDisplayMenu, kIntervalMeasureMenu, kUIMode, kHasMidiClients, kGUIClutterBox, kGUIValueDisplay, "
    "kValueDisplay, kCommaRatioMenu, kCustomCommaRatio, kConvertMidiFromMenu, kConvertMidiToMenu, "
    "kGUIBuildConvertMidiDestScaleSelectMenu, kGUIConvertMidiDestScaleSelectMenu, "
    "kConvertMidiDestScaleSelectMenu, kGUIBuildConvertMidiSrcScaleSelectMenu, "
    "kGUIConvertMidiSrcScaleSelectMenu, kConvertMidiSrcScaleSelectMenu, kGUICreateSubsetFromMidi, "
    "kGUIConvertMidiFromScale, kGUIConvertMidiToScale, kGUIMidiDrop, kGUICloseProcessMIDI, kGUIExportMidi, "
    "kGUIScaleParamsMenu, kScaleParamsMenu, kGUIFrame, kGUIUndoRedoBox, kGUIScaleListBox, "
    "kGUIScaleInfoBox, kGUIMacroListBox, kGUIMacroSettingsBox, kGUIScaleStatsBox, "
    "kGUIGeneratorListBox, kGUITuningTableBox, kGUITuningTableFrame, kGUILineGraphBox, "
    "kGUICircleGraphBox, kGUIScaleCreatorBox, kGUISmallTuningLineBox, kGUIKeyboardBox, "
    "kGUIProcessMIDIBox, kGUIMacroPrimeTable, kGUISetupPrimeTable, kResetScale, "
    "kReinitializeSorvane, kGraphTooltip, kGUIScaleCreatorTuningLine";

namespace tagtext {

// One name of the tag text with its number. The name is a view into the parsed text and not a
// copy, so that text must outlive the entry; kGuiTagEnumText has static storage, which keeps the
// table's views valid for the whole program.
struct Entry {
    std::string_view name;
    int value;
};

// Space and all control characters count as blank. The cast matters where char is signed: a byte
// of 128 or more would otherwise be negative and pass as blank.
constexpr bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Counts the commas and adds one, splitting exactly as parse does, because the result becomes its
// N. "a, b=7, c" gives 3. Empty text still gives one piece, and a trailing comma would add an
// entry with an empty name that uses up a number.
constexpr std::size_t pieceCount(std::string_view text) {
    std::size_t n = 1;
    for (char c : text)
        n += c == ',';
    return n;
}

// The number after "=" as "%d" reads it; without digits the value stays.
constexpr void readNumber(std::string_view s, int& value) {
    // Only the white space that scanf skips is passed over here, a narrower set than isBlank
    // accepts; any other control character before the digits makes the read fail and leaves value
    // alone.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    // The sign is noted before the index moves past it. At most one sign is taken, so "--5" fails
    // the digit test below.
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    // Leaving value untouched lets an "=" without a number behave as if it were absent: the entry
    // simply continues the count from the previous one.
    if (i == s.size() || s[i] < '0' || s[i] > '9')
        return;
    // Digits are gathered from the left, 5, 56, 563 for "563", and whatever follows the last digit
    // is ignored. A number too large for int overflows, which is not allowed in a constant
    // expression, so in the compile-time table it stops the build.
    int v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    value = negative ? -v : v;
}

// The entries the tag dictionary makes of the text, by the same rules.
template <std::size_t N>
constexpr std::array<Entry, N> parse(std::string_view text) {
    std::array<Entry, N> out{};
    // The number the next entry gets unless its piece carries its own. It lives outside the loop
    // so that the count runs on from piece to piece.
    int value = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // Plain index loops: string_view::find is not a constant expression
        // under GCC's sanitizers.
        std::size_t end = at;
        while (end < text.size() && text[end] != ',')
            ++end;
        // substr requires at to be no greater than the text's size. With N from pieceCount this
        // holds, since the last piece starts right after the last comma; a larger N would step
        // past the end and fail to compile.
        std::string_view piece = text.substr(at, end - at);
        std::size_t eq = 0;
        while (eq < piece.size() && piece[eq] != '=')
            ++eq;
        // The number has to be read before the piece is cut at "=", since the cut drops it.
        // Example: after kGUILoad=521 by counting, value is 522; "kGUISnapMenu=525" sets it to
        // 525, and kSnapMenuApprox then gets 526.
        if (eq < piece.size()) {
            readNumber(piece.substr(eq + 1), value);
            piece = piece.substr(0, eq);
        }
        // Each piece after the first starts with the space that follows its comma. Without this
        // skip the names would keep that space and guiTag's exact comparison would miss them.
        std::size_t b = 0;
        while (b < piece.size() && isBlank(piece[b]))
            ++b;
        // The name ends at the first blank after it starts, so blanks before "=" are dropped, and
        // so is any second word within the piece.
        std::size_t e = b;
        while (e < piece.size() && !isBlank(piece[e]))
            ++e;
        // The entry takes the current number and the count then moves on by one. A name inserted
        // into the text therefore shifts all names after it, up to the next one with its own "=N".
        out[i] = {piece.substr(b, e - b), value++};
        // Steps over the comma. After the last piece this lies one past the text's size, which is
        // harmless because the loop has ended by then.
        at = end + 1;
    }
    return out;
}

} // namespace tagtext

// The text is walked twice at compile time: once to get the array size, which must be a template
// argument, and once to fill the entries. Being inline, the table is one object shared by all
// files that include this header.
inline constexpr auto kGuiTagTable =
    tagtext::parse<tagtext::pieceCount(kGuiTagEnumText)>(kGuiTagEnumText);

// The number of a name of the enum text; a name it does not hold does not compile.
consteval int guiTag(std::string_view name) {
    // A linear search by exact, case-sensitive match. Should a name occur twice in the text, the
    // first occurrence decides.
    for (const tagtext::Entry& e : kGuiTagTable)
        if (e.name == name)
            return e.value;
    // Nothing is ever thrown at run time. Reaching a throw means the call is no constant
    // expression, which consteval demands, so a misspelled name becomes a compile error at the
    // place that uses it.
    throw "not a name of the editor tag text";
}

namespace tags {

// The named tags the code tests or gives texts.
enum : int {
    // The string, not the enumerator's own name, selects the number, so both must be kept the same
    // when a line is copied or renamed. This one is fixed by "=563" in the text; the entries down
    // to kScaleInfoPeriodLog follow it without a gap and end at 572.
    kScaleName = guiTag("kScaleName"),
    kScaleInfo = guiTag("kScaleInfo"),
    kSteps = guiTag("kSteps"),
    kMapSize = guiTag("kMapSize"),
    kMapStartKey = guiTag("kMapStartKey"),
    kMapSizeSnap = guiTag("kMapSizeSnap"),
    kRefKey = guiTag("kRefKey"),
    kRefFreq = guiTag("kRefFreq"),
    kScaleInfoPeriod = guiTag("kScaleInfoPeriod"),
    kScaleInfoPeriodLog = guiTag("kScaleInfoPeriodLog"),
    // Counted from kSaveScale=579, three names further on, which gives 582. It is a different tag
    // from kGraphTooltipMacroAdjustment below, 741.
    kMacroAdjustment = guiTag("kMacroAdjustment"),
    kAutoMapMenu = guiTag("kAutoMapMenu"),
    kMacroListType = guiTag("kMacroListType"),
    kMacroListOperator = guiTag("kMacroListOperator"),
    kMacroListMIDI = guiTag("kMacroListMIDI"),
    // Counted from kGUIMacroStepList=648, so this is 650 and the amount beside it 651. The numbers
    // from here to kRefScale, 736, all hang on that one anchor, as the text has no other "=N" in
    // between.
    kMacroStepListSteps = guiTag("kMacroStepListSteps"),
    kMacroStepListAmt = guiTag("kMacroStepListAmt"),
    kMacroDiscreteListSteps = guiTag("kMacroDiscreteListSteps"),
    kMacroDiscreteListVal = guiTag("kMacroDiscreteListVal"),
    kMacroRefFreqRange = guiTag("kMacroRefFreqRange"),
    kMacroRefFreqRangeHzUp = guiTag("kMacroRefFreqRangeHzUp"),
    kMacroRefFreqRangeHzDn = guiTag("kMacroRefFreqRangeHzDn"),
    kMacroRefFreqStep = guiTag("kMacroRefFreqStep"),
    kMacroPAdjRange = guiTag("kMacroPAdjRange"),
    kMacroPAdjPickup = guiTag("kMacroPAdjPickup"),
    kMacroScaleMorphShift = guiTag("kMacroScaleMorphShift"),
    kMacroScaleMorphScale = guiTag("kMacroScaleMorphScale"),
    kMacroRandomRange = guiTag("kMacroRandomRange"),
    kMacroRandomRegenTrigger = guiTag("kMacroRandomRegenTrigger"),
    kMacroRandomSteps = guiTag("kMacroRandomSteps"),
    kMacroExpandRange = guiTag("kMacroExpandRange"),
    kMacroCollapseRange = guiTag("kMacroCollapseRange"),
    kMacroSnapPrimeLimit = guiTag("kMacroSnapPrimeLimit"),
    kMacroSnapError = guiTag("kMacroSnapError"),
    kMacroSnapTenneyHeight = guiTag("kMacroSnapTenneyHeight"),
    kMacroSnapCompoundLimit = guiTag("kMacroSnapCompoundLimit"),
    kMacroTransposeResetDriftTrig = guiTag("kMacroTransposeResetDriftTrig"),
    kMacroTransposeDrift = guiTag("kMacroTransposeDrift"),
    // The four columns of this table are consecutive, 704 to 707. The setup table's four below run
    // in the same order from 711 to 714, so matching columns lie 7 apart.
    kMacroSnapPrimeTableEnable = guiTag("kMacroSnapPrimeTableEnable"),
    kMacroSnapPrimeTablePrime = guiTag("kMacroSnapPrimeTablePrime"),
    kMacroSnapPrimeTableMinExp = guiTag("kMacroSnapPrimeTableMinExp"),
    kMacroSnapPrimeTableMaxExp = guiTag("kMacroSnapPrimeTableMaxExp"),
    kSetupPrimeTableEnable = guiTag("kSetupPrimeTableEnable"),
    kSetupPrimeTablePrime = guiTag("kSetupPrimeTablePrime"),
    kSetupPrimeTableMinExp = guiTag("kSetupPrimeTableMinExp"),
    kSetupPrimeTableMaxExp = guiTag("kSetupPrimeTableMaxExp"),
    kPrimeLimit = guiTag("kPrimeLimit"),
    kMaxVariety = guiTag("kMaxVariety"),
    kMeanVariety = guiTag("kMeanVariety"),
    kPropriety = guiTag("kPropriety"),
    kInterval = guiTag("kInterval"),
    kRefScale = guiTag("kRefScale"),
    // The text restarts at 745 here, although the name before it is only 737. The numbers skipped
    // in between hold the graph tooltip's tags of the second enum.
    kGUICircleGraph = guiTag("kGUICircleGraph"),
    kGUIScaleCreator = guiTag("kGUIScaleCreator"),
    kScaleCreatorMode = guiTag("kScaleCreatorMode"),
    kGUIScaleCreatorValueDisplay = guiTag("kGUIScaleCreatorValueDisplay"),
    kCreatorDisplayMenu = guiTag("kCreatorDisplayMenu"),
    kGraphTypeMenu = guiTag("kGraphTypeMenu"),
    // The text also holds this name without "GUI", as the next number: 789 here and 790 there. The
    // source scale menu has the same pairing with 792 and 793, so dropping the prefix picks
    // another tag.
    kGUIConvertMidiDestScaleSelectMenu = guiTag("kGUIConvertMidiDestScaleSelectMenu"),
    kGUIConvertMidiSrcScaleSelectMenu = guiTag("kGUIConvertMidiSrcScaleSelectMenu"),
    kGUIMacroPrimeTable = guiTag("kGUIMacroPrimeTable"),
    kGUISetupPrimeTable = guiTag("kGUISetupPrimeTable"),
};

// Tags the enum text does not name: the first of a run of one tag per row,
// step or item, and the graph tooltip's value fields.
enum : int {
    // These six fill 739 to 744, in the gap the text leaves between 737 and 745. Only 738 is still
    // free: a second unnumbered name added after kGUIBuildRefScaleMenu would get 739 and share it
    // with this tag, and the compiler would not object.
    kGraphTooltipStep = 739,
    kGraphTooltipRefStep = 740,
    kGraphTooltipMacroAdjustment = 741,
    kGraphTooltipHarmonicStep = 742,
    kGraphTooltipHarmonic = 743,
    kGraphTooltipHarmonicRatio = 744,
    // The runs start above the last number of the text, 823 for kGUIScaleCreatorTuningLine. This
    // run has room for 500 tags before kScale0Type begins at 1500.
    kScale0Name = 1000,
    kScale0Type = 1500,
    // From here to kRefTonicInterval the runs start 3000 apart, so an index added to a start must
    // stay below 3000. Index 12 of this run is 2012, while index 3000 would be 5000, the first tag
    // of kTonicLog.
    kTonicRatio = 2000,
    kTonicLog = 5000,
    kTonicFreq = 8000,
    kTonicInterval = 11000,
    kTonicKey = 14000,
    kGenerator0 = 17000,
    kGenerator0Prime = 20000,
    kGenerator0Span = 23000,
    kRefTonicRatio = 26000,
    kRefTonicLog = 29000,
    kRefTonicInterval = 32000,
    // The location run has room for 100 tags, 80000 to 80099; one more row would reach the first
    // format tag.
    kExportTableLocation = 80000,
    kExportTableFormat = 80100,
};

} // namespace tags

} // namespace zirade
