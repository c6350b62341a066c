/*
 * Finds the help text for a control's tag. tooltipText tries its rules in a fixed order and the
 * first that matches answers: no control, tuning table cells, scale rows, macro parameters,
 * generator cells, preference items, and last the table of fixed texts. What depends on the
 * current scale, the generators or the preferences comes in through TooltipSources, so nothing
 * here keeps state between calls. An empty string and nullopt are different answers: the first
 * empties the strip, the second leaves its present text standing.
 */
#include "tuning-source/editor/TooltipTexts.h"

#include <strings.h>

#include "Libraries/Framework/GlobalPreferences.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade {

namespace {

// One control with one unchanging text. These rows are consulted last, so a row whose tag also
// falls into one of the ranges tested earlier in tooltipText would not be shown by it, though
// fixedTooltipText would still find it.
struct FixedTip {
    int tag;
    const char* text;
};

// The texts are the product's own, spelling included.
constexpr FixedTip kFixed[] = {
    {kBypass, "Bypass retuning and set all devices to use 12-TET."},
    {kSendDump, "Click to send pitch bend/sysex dump update from all connected MIDI clients."},
    {kSynthMode, "Set the waveform for the built-in synth."},
    {kSynthRelease, "Set the release time for the built-in synth."},
    {kSynthVolume, "Set the oscillator output level for the built-in synth."},
    {kSynthVelSense, "Set the velocity sensitivity for the built-in synth."},
    {guiTag("kGUISetup"), "Click to show/hide the setup options page."},
    {guiTag("kGUIUndo"), "Undo last action."},
    {guiTag("kGUIRedo"), "Redo last undone action."},
    {guiTag("kGUIResize"), "Click and drag to resize the UI."},
    {guiTag("kGUIScaleListSteps"), "Display of number of steps in scale."},
    {guiTag("kGUIScaleListMorph"), "Click to set the current morph scale."},
    {guiTag("kGUIScaleListInsert"), "Click to add/import a scale to end of list."},
    {guiTag("kGUIScaleListFileMenu"), "Click for scale list load and export options."},
    {guiTag("kGUIScaleListMenu"), "Click for scale list settings."},
    {guiTag("kScaleName"), "Name of the current scale. Double-click to edit."},
    {guiTag("kScaleInfo"), "Information about the current scale. Double-click to edit."},
    {guiTag("kSteps"), "Set the number of scale steps."},
    {guiTag("kMapSize"), "Set the size of the keyboard map."},
    {guiTag("kMapStartKey"), "Set the starting key for the keyboard map."},
    {guiTag("kRefKey"), "Set the reference note."},
    {guiTag("kRefFreq"), "Set the reference note frequency."},
    {guiTag("kScaleInfoPeriod"), "Set the period as a ratio. Right-click to snap to ratio."},
    {guiTag("kScaleInfoPeriodLog"), "Set the period in interval measures."},
    {guiTag("kLinkTonicKey"), "Link the reference note to the keyboard map start key. Alt-click to set ref freq to that of map start key."},
    {guiTag("kGUIScaleMenu"), "Click for scale load, save and export options."},
    {guiTag("kSortStep"), "Sort tuning table by step."},
    {guiTag("kSortKey"), "Sort tuning table by key."},
    {guiTag("kSortTuning"), "Sort tuning table by ratio."},
    {guiTag("kGUITableMenu"), "Click for tuning table options."},
    {guiTag("kGUITuningLine"), "Linear tuning graph. Click and drag steps to edit tuning. Double-click to add steps. Right-click to delete."},
    {guiTag("kGUIKeyboard"), "Drag left/right or use mousewheel to scroll keyboard. Drag up/down or use shift+mousewheel to zoom."},
    {guiTag("kGUIKey"), "Click keys to play notes. Right-click keys for mapping options."},
    {guiTag("kGUIKeyboardFileMenu"), "Click for keyboard mapping load and save options."},
    {guiTag("kGUIKeyboardMenu"), "Click for keyboard mapping options."},
    {guiTag("kAutoMapMenu"), "Select a mapping preset that will automatically be applied if the number of steps changes."},
    {guiTag("kGUIMacroListInsert"), "Add a new macro."},
    {guiTag("kMacroListType"), "Click to change the type for this macro. Alt-click to toggle bypass."},
    {guiTag("kMacroListOperator"), "Click to select macro polarity."},
    {guiTag("kMacroListMIDI"), "Click for macro MIDI control assignment options."},
    {guiTag("kMacroListPage"), "Click to toggle between global and scale macros"},
    {guiTag("kMacroParallel"), "Select whether macros are processed in series or parallel."},
    {guiTag("kGUIMacroMenu"), "Click for macro options."},
    {guiTag("kGUIMacroStepListInsert"), "Add a new destination for this macro."},
    {guiTag("kMacroStepListSteps"), "Select steps for this macro destination."},
    {guiTag("kMacroStepListAmt"), "Set detune amount for this macro destination."},
    {guiTag("kMacroDiscreteListSteps"), "Select step for this macro destination."},
    {guiTag("kMacroDiscreteListVal"), "Set the interval for the current macro value. Ctrl/Cmd-click to use default step interval."},
    {guiTag("kMacroRefFreqRange"), "Set the range for this macro as an interval."},
    {guiTag("kMacroRefFreqRangeHzUp"), "Set the range for this macro in positive absolute Hz shift."},
    {guiTag("kMacroRefFreqRangeHzDn"), "Set the range for this macro in negative absolute Hz shift."},
    {guiTag("kMacroRefFreqStep"), "Set the step interval for this macro."},
    {guiTag("kMacroPAdjPriority"), "Set the priority for the used to determine which step this macro will edit."},
    {guiTag("kMacroPAdjPriorityNum"), "Set the priority number for the used to determine which step this macro will edit."},
    {guiTag("kMacroPAdjRange"), "Set the interval range for this macro."},
    {guiTag("kMacroPAdjPickup"), "If enabled, macro will have no effect until its value is either changed or returns to 0 after its active note changes."},
    {guiTag("kMacroPAdjMode"), "Set whether changes from this macro directly affect tuning values, or are only temporary until keys released."},
    {guiTag("kMacroScaleMorphType"), "Set the type of morph for this macro."},
    {guiTag("kMacroScaleMorphMode"), "Set whether the each step/freq moves to the equivalent or nearest step/freq in the morph scale."},
    {guiTag("kMacroScaleMorphShift"), "Shift the reference frequency of the scale being morphed to."},
    {guiTag("kMacroScaleMorphFixedScale"), "Set whether the scale to morph to follows the selected morph scale in the Scale List, or is fixed to a single scale."},
    {guiTag("kMacroScaleMorphScale"), "Set the scale this macro will morph to."},
    {guiTag("kMacroRandomRange"), "Set the limit to which steps will be randomised by this macro."},
    {guiTag("kMacroRandomRegenTrigger"), "Set whether random values are regenerated when the macro control value goes to zero."},
    {guiTag("kMacroRandomMode"), "Set which scale steps this macro will apply to."},
    {guiTag("kMacroRandomSteps"), "Select individual scale steps to which this macro will apply. Drag selected steps from tuning table for quick selection."},
    {guiTag("kRandomRegnerate"), "Generate new random values for this macro."},
    {guiTag("kMacroExpandRange"), "Set the maximum ratio by which this macro will expand the scale."},
    {guiTag("kMacroCollapseRange"), "Set the maximum ratio by which this macro will contract the scale."},
    {guiTag("kMacroSnapPrimeLimit"), "Set the upper prime limit allowed when converting intervals to integer ratios."},
    {guiTag("kMacroSnapError"), "Set the maximum error allowed when converting intervals to integer ratios."},
    {guiTag("kMacroSnapTenneyHeight"), "Set the maximum Tenney height allowed when converting intervals to integer ratios."},
    {guiTag("kMacroSnapCompoundLimit"), "Set the maximum number of primary ratios of which a snapped ratio may consist."},
    {guiTag("kMacroTransposeType"), "Set the type of transposition or modulation."},
    {guiTag("kMacroTransposeAdaptive"), "Set whether the scale is modulated using original scale intervals or adjusted intervals output from previous macro."},
    {guiTag("kMacroTransposeAllowDrift"), "Modulate by intervals relative to the original tonic (off) or modulated tonic (on)."},
    {guiTag("kMacroTransposeResetDriftTrig"), "Assign a MIDI note or CC to reset the tonic drift."},
    {guiTag("kResetDrift"), "Click to reset the tonic drift."},
    {guiTag("kMacroSnapPrimeTableEnable"), "Set whether this prime will be included in the snapped ratios."},
    {guiTag("kMacroSnapPrimeTableMinExp"), "Set the minimum exponent of this prime in the snapped ratios. Ctrl/Cmd-click to reset for no minimum."},
    {guiTag("kMacroSnapPrimeTableMaxExp"), "Set the maximum exponent of this prime in the snapped ratios. Ctrl/Cmd-click to reset for no maximum."},
    {guiTag("kSetupPrimeTableEnable"), "Set whether this prime will be included when using the snap to ratio right-click menu option."},
    {guiTag("kSetupPrimeTableMinExp"), "Set the minimum exponent of this prime in the snapped ratio. Ctrl/Cmd-click to reset for no minimum."},
    {guiTag("kSetupPrimeTableMaxExp"), "Set the maximum exponent of this prime in the snapped ratio. Ctrl/Cmd-click to reset for no maximum."},
    {guiTag("kGUILineGraph"), "Linear tuning graph. Click and drag steps to edit intervals. Double-click to add steps. Right-click to delete."},
    {guiTag("kGUIGraphMenu"), "Click for graph options."},
    {guiTag("kLineGraphShowLIMScale"), "Switch markers in middle line between harmonics and interval measure scale."},
    {guiTag("kRefScale"), "Select the reference scale to show."},
    {guiTag("kGUICircleGraph"), "Circular tuning graph. Click and drag steps to edit intervals. Double-click to add steps. Right-click to delete."},
    {guiTag("kScaleCreatorMode"), "Define a mode pattern by entering space-separated step sizes."},
    {guiTag("kGUIScaleCreatorValueDisplay"), "Click to change the display of interval values between ratio and interval measures."},
    {guiTag("kCreatorDisplayMenu"), "Toggle box between scale parameters and tuning table."},
    {guiTag("kGUIPage"), "Click to select the GUI page."},
    {guiTag("kGUIDisableTooltips"), "Click here to hide this tooltip bar. Re-enable it from Setup page."},
    {guiTag("kGraphTypeMenu"), "Select the graph type."},
    {guiTag("kGUIExportLocationTable"), "Set locations and file formats to use when performing a bulk scale export."},
    {guiTag("kGUIDisplayMenu"), "Click for display options."},
    {guiTag("kGUIValueDisplay"), "Click to change the display of interval values between ratio and interval measures."},
    {guiTag("kGUIExportMidi"), "Drag and drop to export converted MIDI, or click to export via file save dialog."},
    {tags::kTonicFreq, "Drag or double-click to set the reference frequency."},
};

// The four value columns of the tuning table: first tag of step 1, the
// text of a step and of the period.
struct StepColumn {
    // The tag just below step 1's cell, which is the tonic's own. It is left out of the column's
    // match, so step k has the tag base + k and the period base + step count.
    int base;
    const char* step;
    const char* period;
};

// Searched from top to bottom, and the first column that claims a tag wins. The columns stay apart
// only while the step count is smaller than the distance from one base to the next; a new column
// needs a base that keeps this true.
constexpr StepColumn kStepColumns[] = {
    {tags::kTonicRatio, "Drag or double-click to edit step interval as ratio. Right-click for table options.",
     "Drag or double-click to set the period as a ratio. Right-click for table options."},
    {tags::kTonicLog, "Drag or double-click to edit step interval in interval measures. Right-click for table options.",
     "Drag or double-click to set the period in interval measures. Right-click for table options."},
    {tags::kTonicFreq, "Drag or double-click to edit step frequency. Right-click for table options.",
     "Drag or double-click to edit the period frequency. Right-click for table options."},
    {tags::kTonicInterval,
     "Drag or double-click to edit interval between selected step and previous step. Right-click for table options.",
     "Drag or double-click to edit interval between the period and previous step. Right-click for table options."},
};

// Shared by the key cells of all step rows, the tonic's included; unlike the value columns there
// is no separate text for the period.
constexpr const char* kKeyColumn =
    "Click and drag to keyboard to map this step to a key. Right-click for table options.";
// For the tags 1000..1127, whichever scale the row holds.
constexpr const char* kScaleRow =
    "Click to select scale. Right-click for scale options. Drag in list to reorder, or drag to the file manager to "
    "export file.";
// One text for the whole run of macro parameters, as the tag alone does not tell what a macro
// does.
constexpr const char* kMacroParameter = "Set macro value. Right-click for macro options.";

// The text of a tuning table cell, or null when the tag is none of them, which tells tooltipText
// to go on to its next rule. n is the active scale's step count with the period counted, so the
// same tag can change its text, or lose it, when the scale's size changes.
const char* stepCellText(int tag, int n) {
    for (const StepColumn& c : kStepColumns) {
        // Both ends are excluded: with n = 12 the tags base + 1 to base + 11 are steps, base + 12
        // is the period, and base + 13 matches nothing in this column. With n = 1 there is no step
        // cell, only the period at base + 1.
        if (tag > c.base && tag < c.base + n) return c.step;
        // Without the n > 0 test an empty scale would give the tonic's cell, at base + 0, the text
        // of the period.
        if (n > 0 && tag == c.base + n) return c.period;
    }
    // One key cell per step row, the tonic's row 14000 first.
    if (tag >= tags::kTonicKey && tag < tags::kTonicKey + n) return kKeyColumn;
    // A tonic's value cell ends up here too, since its tag equals the column's base. That is how
    // the reference frequency cell reaches its own row in the fixed table.
    return nullptr;
}

} // namespace

// Scans the table from the start and answers with the first row of that tag, so a second row with
// the same tag would never show. The pointer is to a string literal and stays valid for the whole
// run; the caller must not free it.
const char* fixedTooltipText(int tag) {
    for (const FixedTip& t : kFixed)
        if (t.tag == tag) return t.text;
    // An empty text instead of null, because tooltipText builds a std::string straight from the
    // result and that needs a non-null pointer.
    return "";
}

// The order of the tests is part of the result, since a tag is answered by the first rule that
// takes it. Every text is returned as a copy, so the caller need not keep the sources alive
// afterwards.
std::optional<std::string> tooltipText(int tag, const TooltipSources& s) {
    // An empty string rather than nullopt, so that the strip is cleared and does not keep the last
    // control's text.
    if (tag == -1) return std::string();
    // Comes before the fixed table, so a cell inside the active scale's size gets its column's
    // text.
    if (const char* text = stepCellText(tag, s.stepCount)) return std::string(text);
    if (tag >= 1000 && tag <= 1127) return std::string(kScaleRow);
    // kNumParams is one past the last parameter and is excluded.
    if (tag >= kMacroParam0 && tag < kNumParams) return std::string(kMacroParameter);
    if (tag >= 100000) {
        // The thousands above 100000 pick the generator and the rest its parameter: 102003 gives c
        // = 2, p = 3. A generator therefore has room for 1000 parameters, and the next one would
        // run into its neighbour's tags.
        const int c = (tag - 100000) / 1000, p = (tag - 100000) % 1000;
        // Tested first because calling an empty std::function throws std::bad_function_call.
        const std::string* help = s.generatorHelp ? s.generatorHelp(c, p) : nullptr;
        // Each tag from 100000 up is settled here, with an empty text if there is no help, and
        // does not reach the preference or fixed rules.
        return help ? *help : std::string();
    }
    // The preference items take one tag each from firstPreferenceTag on: at 50000, tag 50003 is
    // entry 3. The upper bound follows the current number of entries, and without prefs the rule
    // is skipped.
    if (s.prefs && tag >= s.firstPreferenceTag && tag < s.firstPreferenceTag + s.prefs->getNumEntries()) {
        const auto help = s.prefs->getTooltip(tag - s.firstPreferenceTag);
        // The one case that leaves the strip's text alone: a preference item that has no tooltip.
        if (!help) return std::nullopt;
        return *help;
    }
    // A tag that no rule knows gives an empty string here, which clears the strip.
    return std::string(fixedTooltipText(tag));
}

} // namespace zirade
