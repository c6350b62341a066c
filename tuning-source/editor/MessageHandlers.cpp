/*
 * Brings the editor's views up to date after an edit-log entry. messageHandlerFor finds the
 * handler for an entry's kind in a table built on first use; the handler casts the entry to the
 * type that belongs to the kind, checks where needed whether it concerns the active scale or the
 * selected macro, and refreshes what depends on it. Work is passed on as dirty marks on the tuning
 * table, control values, list rebuilds and, on the graph page, queued harmonic commands. State
 * that lives in a scale or macro list is copied under its lock before widgets are touched.
 */
#include "tuning-source/editor/MessageHandlers.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/HostValues.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/ScaleInfoFields.h"
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

namespace zirade {

namespace {

// Tag of step 0's ratio cell; step k is at this tag plus k.
constexpr int kRatioCell0 = tags::kTonicRatio + 1;
// A selected macro is kept as one number over both lists: 0 to 145 global, 146 and up for the
// active scale. The parameter bases follow from it, 8 + 146 being 154, so these constants have to
// change together.
constexpr int kScaleMacroBase = 146;
constexpr int kGlobalMacroParam0 = 8;
constexpr int kScaleMacroParam0 = 154;
constexpr int kMacroPrimeTable = 818;
constexpr int kSetupPrimeTable = 819;

// A ratio as the 0..1 value of a ratio control (2^-20..2^20 on a log scale).
double ratioValue(double num, double den) {
    // Written as a negated test so that NaN is caught along with zero and negative numbers. The
    // result 0.5 is the value of the ratio 1/1.
    if (!(num > 0) || !(den > 0))
        return 0.5;
    // 2/1 has a log2 of 1, giving (1/20 + 1) / 2 = 0.525, and 1/2 gives 0.475. Ratios beyond 2^20
    // either way stop at the ends.
    return std::clamp((std::log2(num / den) / 20.0 + 1.0) * 0.5, 0.0, 1.0);
}

// The row of the selected macro in its own list; -1 when none is selected.
int selectedMacroRow(const PlugEd& ed) {
    const int selected = ed.viewSettings().selectedMacro.load();
    // Takes the list offset away: 149 is row 3 of the scale's list, and 3 is row 3 of the global
    // one.
    return selected < 0 ? -1 : selected % kScaleMacroBase;
}

// The entry (scale -1: the global list) names the macro the editor shows.
bool isSelectedMacro(const PlugEd& ed, int scale, int macro) {
    const bool shownIsScale = ed.viewSettings().showScaleMacros.load();
    const bool entryIsScale = scale >= 0;
    // Macro numbers repeat in each list, so the list has to match before the number means
    // anything; a scale's entry must also belong to the active scale.
    if (entryIsScale != shownIsScale || (entryIsScale && scale != ed.engine().scaleReads().getActiveScaleIndex()))
        return false;
    return macro == selectedMacroRow(ed);
}

// The entry's list (scale -1: the global list) is the one the macro list shows.
bool isShownList(const PlugEd& ed, int scale) {
    const bool shownIsScale = ed.viewSettings().showScaleMacros.load();
    // Unlike isSelectedMacro this ignores the selection: cells of any shown macro may be updated
    // after it holds.
    return scale >= 0 ? shownIsScale && scale == ed.engine().scaleReads().getActiveScaleIndex() : !shownIsScale;
}

// What a destination row of the selected macro shows after an applied edit.
struct DestinationCells {
    // Stays false when the macro, or the entry at the asked index, is gone; the other fields then
    // hold defaults, not data.
    bool exists = false;
    double amount = 0.5; // a step entry's amount as 0..1
    int step = -1;       // a discrete entry's step
    Ratio value;         // a discrete entry's ratio at the asked position (unset: the step's own)
};

// Copies the destination's state under the macro list's lock so the caller can write cells after
// it is released. The macro is looked up before locking because the lookup takes that lock itself.
DestinationCells readDestination(PlugEd& ed, bool discrete, int index, int position) {
    DestinationCells out;
    const Macro* macro = ed.currentMacro();
    if (!macro || index < 0)
        return out;
    LockedMacros held = ed.lockCurrentMacroList();
    if (!discrete) {
        // Slots can be empty, so the index being in range is not enough.
        if (size_t(index) < macro->stepMods.size() && macro->stepMods[size_t(index)]) {
            const MacroStepMod& mod = *macro->stepMods[size_t(index)];
            out.exists = true;
            // The stored fraction is turned into the 0..1 form that the amount cell takes.
            out.amount = Ratio(mod.amountNum, mod.amountDen).toNormalized();
        }
    } else if (size_t(index) < macro->discreteStepMods.size() && macro->discreteStepMods[size_t(index)]) {
        const MacroDiscreteStepMod& mod = *macro->discreteStepMods[size_t(index)];
        out.exists = true;
        out.step = mod.discreteStep;
        // A position of -1 leaves the value unset, which callers read as the step's own ratio
        // being in force.
        if (position >= 0 && position < int(mod.values.size()))
            out.value = mod.values[size_t(position)];
    }
    return out;
}

double activeStepValue(PlugEd& ed, int step) {
    ScaleRef scale = ed.engine().scaleReads().getActiveScale();
    // The step can come from an entry's value, so it is checked against the largest scale size
    // before it is used as an index. The fallback 0.5 stands for 1/1.
    if (!scale || step < 0 || step >= kMaxScaleSize)
        return 0.5;
    return scale.lock()->stepNormalized(step);
}

// Kind 25 actions 8-12: a destination of the selected macro changed; its row
// in the step or discrete list follows. False when the entry is for another macro.
bool refreshDestinationRow(EditorIdle& idle, const MacroEDLEntry& e, bool forSelected) {
    PlugEd& ed = idle.editor();
    // Two of the five actions that come here concern the step list; the other three concern the
    // discrete list.
    const bool discrete = e.action != MacroEDLEntry::kRatioModRatioIndex && e.action != MacroEDLEntry::kRatioModAmt;
    auto* list = discrete ? ed.macroDiscreteList<MacroStepList>() : ed.macroStepList<MacroStepList>();
    if (!forSelected || !ed.currentMacroExists())
        return false;
    int position = -1;
    // An edit of a single value names its position. For a change of all values or of the step, the
    // cell shows the position the macro's parameter selects now. The step list's actions need no
    // position and keep -1.
    if (e.action == MacroEDLEntry::kRatioModDiscreteVal)
        position = e.discreteValIndex;
    else if (e.action == MacroEDLEntry::kRatioModAllDiscreteVals || e.action == MacroEDLEntry::kRatioModDiscreteRatioIndex)
        position = HostValues::switchPosition(ed.engine().params().getParameterPlain(ed.selectedMacro() + kGlobalMacroParam0));
    const DestinationCells cells = readDestination(ed, discrete, e.stepModIndex, position);
    // A later edit may already have removed the destination; nothing is left to show for it.
    if (!cells.exists)
        return false;
    // A missing list or row still returns true below: the edit was applied to the selected macro,
    // so the tuning table's rows must follow even if no list cell can.
    const int row = list ? list->rowOfDestination(e.stepModIndex) : -1;
    if (row < 0)
        return true;
    switch (e.action) {
    case MacroEDLEntry::kRatioModRatioIndex:
        list->refreshCell(row, tags::kMacroStepListSteps);
        break;
    case MacroEDLEntry::kRatioModAmt:
        // The amount comes from the macro as it is now, not from the entry.
        list->setCellValue(row, tags::kMacroStepListAmt, float(cells.amount));
        break;
    case MacroEDLEntry::kRatioModDiscreteRatioIndex:
        // The entry's value is its new step; the value cell shows it while no own ratio is set.
        list->refreshCell(row, tags::kMacroDiscreteListSteps);
        // With an own ratio set, the new step does not alter what sounds at this position, so the
        // value cell is left alone.
        if (!cells.value.isSet())
            list->setCellValue(row, tags::kMacroDiscreteListVal,
                               float(activeStepValue(ed, int(std::lround(e.value)))));
        break;
    default:
        // Serves both the single value and the change of all values: an own ratio is shown when
        // set, otherwise the step's ratio from the active scale.
        list->setCellValue(row, tags::kMacroDiscreteListVal,
                           float(cells.value.isSet() ? cells.value.toNormalized() : activeStepValue(ed, cells.step)));
        break;
    }
    return true;
}

// Cached: shown from the value cache at the next framework idle.
void showValue(EditorIdle& idle, int tag, double value) {
    idle.editor().setParameter(tag, static_cast<float>(value));
}

// Direct: every control of the tag takes it now.
void showValueDirectly(EditorIdle& idle, int tag, double value) {
    idle.editor().VGEditor::setParameter(tag, static_cast<float>(value));
}

// For any change of which keys play which steps. In keyboard order the rows themselves change
// places and must be reset; in another order it is enough to redraw the cells.
void mappingChanged(EditorIdle& idle) {
    idle.refreshScaleInfo();
    if (idle.resortIfKeyboardOrder())
        idle.editor().markTableRowsReset();
    else
        idle.editor().markTableCellsDirty();
    // The harmonic commands matter to the graphs, so they are queued only while the graph page is
    // shown.
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

// A learn armed on a trigger of the macro that is no longer selected ends.
void cancelTriggerLearn(PlugEd& ed) {
    MIDIMap& map = ed.midiMap();
    // The learn tag is compared with the two trigger tags, so a learn armed on any other control
    // survives a change of macro.
    const int tag = map.getLearnTag();
    if (tag != guiTag("kMacroRandomRegenTrigger") && tag != guiTag("kMacroTransposeResetDriftTrig"))
        return;
    CTagUpdate cancel(guiTag("kCancelMIDILearn"), 0.0f);
    // The framework gets the cancel as if it came from a control, and only then is the map's learn
    // tag cleared.
    ed.frameworkValueChanged(&cancel);
    map.setLearnTag(-1);
}

// The active scale changed or took a file while its macros are shown: the
// list shows its macros, the first of them selected.
void showActiveScaleMacros(EditorIdle& idle) {
    PlugEd& ed = idle.editor();
    ScaleRef scale = ed.engine().scaleReads().getActiveScale();
    if (!scale)
        return;
    const int macros = scale->macros.count();
    // The scale's first macro is number 146 in the selection; a scale without macros selects
    // nothing.
    const int selected = macros > 0 ? kScaleMacroBase : -1;
    ViewSettings& v = ed.viewSettings();
    // The exchange stores the new selection and returns the old one in one step. It comes before
    // currentMacro() below, which has to find the newly selected macro.
    if (v.selectedMacro.exchange(selected) != selected)
        cancelTriggerLearn(ed);
    if (auto* list = ed.macroList<MacroList>()) {
        list->setRowCount(macros);
        list->setValue(static_cast<float>(selected));
        list->selectRow(selected < 0 ? -1 : 0);
    }
    // Stays -1 when no macro is selected, so the settings page shows none.
    int kind = -1;
    if (const Macro* macro = ed.currentMacro()) {
        LockedMacros held = ed.lockCurrentMacroList();
        kind = macro->effectiveKind();
    }
    showValue(idle, guiTag("kGUIMacroType"), kind);
}

// The selected macro's lists after the shown macro list changed.
void refreshSelectedMacroLists(EditorIdle& idle, bool resetPrimeScroll) {
    // With no selected macro there is nothing to count rows for, and the lists are left as they
    // are.
    if (!idle.editor().currentMacroExists())
        return;
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    idle.refreshPrimeTable(kMacroPrimeTable, resetPrimeScroll);
}

// Another active scale: its macro list when the scale's macros are shown,
// else a fresh selection kept for its hidden list.
void showMacrosOfNewActiveScale(EditorIdle& idle) {
    PlugEd& ed = idle.editor();
    if (ed.viewSettings().showScaleMacros.load()) {
        showActiveScaleMacros(idle);
        // The flag belongs to the macro list as a whole, so it is read again once the new scale's
        // list is the current one.
        const bool parallel = ed.currentMacroListRef().lock()->isParallel();
        showValue(idle, guiTag("kMacroParallel"), parallel ? 1.0 : 0.0);
        idle.showMacroSettings();
    } else {
        ScaleRef scale = ed.engine().scaleReads().getActiveScale();
        const bool any = scale && scale->macros.count() > 0;
        // The scale's list is not on display, so its selection is only noted: the first macro, or
        // none when the scale has no macros.
        PlugEd::HiddenMacroSelection& hidden = ed.hiddenMacroSelection();
        hidden.rows.clear();
        hidden.anchor = any ? 0 : -1;
        if (any)
            hidden.rows.push_back(0);
        if (auto* list = ed.macroList<MacroList>())
            list->tryRefreshRows();
    }
    refreshSelectedMacroLists(idle, true);
}

void onScale(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    EngineFace& engine = ed.engine();
    // An active-scale entry without the update flag skips this whole block and just moves the
    // controls further down.
    if (e.whichScale == ScaleEDLEntry::kActive && e.update) {
        ScaleRef active = engine.scaleReads().getActiveScale();
        const bool generatorDriven = active && active.lock()->hasScaleCache();
        ViewSettings& v = ed.viewSettings();
        // A relayout is needed when the generator display appears or goes away, or when it stands
        // on its display 1 and has to return to 0. In the remaining case a generated scale only
        // gets its creator's values.
        if (generatorDriven != idle.generatorDisplayShown() || (generatorDriven && v.uiCreatorDisplay.load() == 1)) {
            idle.setGeneratorDisplayShown(generatorDriven);
            v.uiCreatorDisplay.store(0);
            idle.sendToPlug(tags::kCreatorDisplayMenu, 0.0f);
            idle.requestRelayout();
        } else if (generatorDriven) {
            idle.showCreatorValues(active.lock()->getScaleCreatorIndex());
        }
        // The order is computed before the rows are reset, so that the reset rows come in the new
        // order. The result is not needed, as the rows are reset in any case.
        idle.resortIfKeyboardOrder();
        ed.markTableRowsResetKeepScroll();
        idle.refreshScaleInfo();
        showValue(idle, tags::kScaleName, 1.0);
        if (auto* list = ed.scaleList<views::ScaleList>())
            list->setValue(static_cast<float>(engine.scaleReads().getActiveScaleIndex()));
        idle.markKeyboardDirty();
        showMacrosOfNewActiveScale(idle);
        // Comes after the macros of the new scale are shown, because the table's columns depend on
        // the macros.
        idle.layoutTuningTableColumns();
        ed.markTableRowsRefresh();
        if (idle.onGraphPage())
            idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuildWithoutSelection);
    }
    // While the reference setting is -2, a change of the morph scale is handled as a change of the
    // reference.
    const bool followsMorph = e.whichScale == ScaleEDLEntry::kMorph && engine.scaleReads().getRefScaleSetting() == -2;
    if (e.whichScale == ScaleEDLEntry::kReference || followsMorph) {
        showValue(idle, tags::kRefScale, 0.0);
        idle.refreshTuningViews(false);
    } else {
        const int param = e.whichScale == ScaleEDLEntry::kMorph ? kMorphScale : kScale;
        // In the parameter's own law, as the host's values of it come.
        const double value = engine.params().valueToNormalized(param, static_cast<float>(e.scale));
        // Sent past the value cache, so the controls of the tag do not wait for the next idle.
        showValueDirectly(idle, param, value);
        // The scale list's heading carries the tag for learning but is no
        // editor control: it takes the value as shown, never sent back to the
        // parameter, whose set would select a scale again.
        if (nTableContainer* c = ed.childViews().scaleListContainer)
            if (nTableHeading* heading = c->findHeadingByTag(param)) {
                heading->setValue(static_cast<float>(value));
                heading->setDirty(true);
            }
    }
    showValue(idle, guiTag("kMacroTransposeDrift"), 0.0);
    ed.updateUndoRedoButtons();
}

void onSteps(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<StepsEDLEntry&>(message);
    // The scale list shows the step count of every scale, so its cell is written before the test
    // for the active scale.
    idle.writeStepCountCell(e.scale);
    if (!idle.isActiveScale(e.scale)) {
        // The tuning views also depend on the reference scale, so a change there matters even
        // though the scale is not the active one.
        if (e.scale == idle.editor().engine().scaleReads().getRefScaleIndex())
            idle.refreshTuningViews(false);
        return;
    }
    // The number of rows has changed, so marking the existing cells would not be enough.
    idle.editor().markTableRowsReset();
    // An entry for a step beyond the scale's size has no row, so a new size can change the row
    // counts of both lists.
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    idle.markKeyboardDirty();
    idle.refreshScaleInfo();
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

void onMap(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MapEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    idle.editor().markTableCellsDirty();
    // The map size and start fields drag from the applied values.
    idle.refreshScaleInfo();
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

void onTonicLink(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<TonicLinkEDLEntry&>(message);
    showValue(idle, guiTag("kLinkTonicKey"), e.linked ? 1.0 : 0.0);
    idle.editor().markTableCellsDirty();
}

void onRefFreq(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<RefFreqEDLEntry&>(message);
    // The control shows the active scale's frequency, mapped from 0.001..22000 Hz to 0..1 and
    // clamped at the ends.
    if (idle.isActiveScale(e.scale))
        showValue(idle, tags::kRefFreq, std::clamp((e.freq - 0.001) / 21999.999, 0.0, 1.0));
    idle.editor().markTableCellsDirty();
}

// The box's own reading of the key's place, so both show the same REF NOTE.
void showRefNote(EditorIdle& idle) {
    // The scale may be missing; the control then keeps its value.
    if (ScaleRef scale = idle.editor().engine().scaleReads().getActiveScale()) {
        auto s = scale.lock();
        showValue(idle, tags::kRefKey, scaleinfo::refKeyOf(*s, s->getRefKey()).value);
    }
}

void onRefKey(EditorIdle& idle, EDLEntry&) {
    PlugEd& ed = idle.editor();
    if (ed.childViews().scaleInfoBox) {
        showRefNote(idle);
        // The host route leaves the box alone: its field takes the key's
        // place from the scale, as a drag on it starts there.
        idle.refreshScaleInfo();
    }
    idle.markKeyboardDirty();
    ed.markTableCellsDirty();
}

// Serves two kinds, a new period and an adjuster's change of several ratios, so the message may be
// cast only after its kind is tested.
void onPeriod(EditorIdle& idle, EDLEntry& message) {
    ScaleRef scale = idle.editor().engine().scaleReads().getActiveScale();
    const double period = scale ? scale->periodNormalized() : 0.5;
    // The period has two controls, and both take the same normalised value.
    showValue(idle, tags::kScaleInfoPeriod, period);
    showValue(idle, guiTag("kScaleInfoPeriodLog"), period);
    idle.editor().markTableCellsDirty();
    if (!idle.onGraphPage())
        return;
    // An adjuster entry lists the steps it changed, and just those are recomputed. A period change
    // can affect the folding of every record, so it asks for all of them.
    if (message.kind == EDLKind::kAdjusterRatio) {
        for (const auto& step : static_cast<AdjusterRatioEDLEntry&>(message).steps)
            idle.queueCommand(-1, step.step + 1, RefreshQueue::kRecompute);
    } else {
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRecompute);
    }
}

void onRatio(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<RatioEDLEntry&>(message);
    ScaleRef scale = idle.editor().engine().scaleReads().getActiveScale();
    // The check keeps the tag inside the block of ratio cells and the index inside the scale. The
    // value is read from the scale, so the cell shows the ratio now in force.
    if (scale && e.step >= 0 && e.step < kMaxScaleSize)
        showValue(idle, kRatioCell0 + e.step, scale->stepNormalized(e.step));
    // Recompute commands count steps from 1: step 0 is sent as 1.
    if (idle.onGraphPage())
        idle.queueCommand(-1, e.step + 1, RefreshQueue::kRecompute);
}

void onReset(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ResetEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    // Resetting everything can change the name and type as well, so these extra cells are handled
    // for this action alone; what follows applies to every reset.
    if (e.action == ResetEDLEntry::kAll) {
        // The saved definition brings its name and type back.
        const int active = ed.engine().scaleReads().getActiveScaleIndex();
        if (auto* list = ed.scaleList<views::ScaleList>()) {
            list->refreshCell(active, active + tags::kScale0Name);
            list->refreshCell(active, active + tags::kScale0Type);
        }
        showValue(idle, tags::kScaleName, 1.0);
        // The number itself is unchanged. It is sent again because the scale's name may have
        // changed.
        showValueDirectly(idle, kMorphScale, ed.engine().params().getParameter(kMorphScale));
    }
    idle.refreshScaleInfo();
    // As after a change of scale, the sort comes before the reset of the rows.
    idle.resortIfKeyboardOrder();
    idle.editor().markTableRowsReset();
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    idle.markKeyboardDirty();
    idle.renameScaleInMenus(e.scale);
    ScaleRef scale = idle.editor().engine().scaleReads().getActiveScale();
    showValue(idle, guiTag("kLinkTonicKey"), scale && scale->isTonicLinked() ? 1.0 : 0.0);
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onKeyboard(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<KeyboardEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    const ViewSettings& v = ed.viewSettings();
    // Holds only when the graph page is open and the option to show played harmonics is on.
    const bool played = idle.onGraphPage() && v.showPlayedHarmonics.load();
    if (e.action == KeyboardEDLEntry::kNoteOn) {
        if (played)
            idle.queueCommand(-1, e.step, RefreshQueue::kShow);
        if (Keyboard* keyboard = ed.childViews().keyboard)
            keyboard->pressKey(e.noteNum);
        showValue(idle, tags::kInterval, 0.0);
    } else if (e.action == KeyboardEDLEntry::kNoteOff) {
        ScaleRef scale = ed.engine().scaleReads().getActiveScale();
        // Besides the sounding key, a mark in the scale or the table's selection can keep a step's
        // harmonics in view; both are looked up before the step is hidden.
        const bool marked = scale && scale->isHarmonicDisplayed(e.step);
        const bool selected = v.showSelectedHarmonics.load() && ed.tuningTableSelectedStep() == e.step;
        if (!(played && (selected || marked)))
            idle.queueCommand(-1, e.step, RefreshQueue::kHide);
        if (Keyboard* keyboard = ed.childViews().keyboard)
            keyboard->releaseKey(e.noteNum);
        showValue(idle, tags::kInterval, 0.0);
    } else {
        // Any action other than note on and note off is treated as a change of the key mapping.
        mappingChanged(idle);
    }
}

void onKeyboardMenu(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<KeyboardMenuEDLEntry&>(message);
    if (e.action == KeyboardMenuEDLEntry::kSetAutoMap) {
        if (!idle.isActiveScale(e.scale))
            return;
        showValue(idle, guiTag("kAutoMapMenu"), 0.0);
        ScaleRef scale = idle.editor().engine().scaleReads().getActiveScale();
        if (!scale)
            return;
        // Read together under one lock, so that size, saved size and lock state describe the same
        // mapping.
        int size, saved;
        bool locked;
        {
            auto s = scale.lock();
            size = s->getMapSize();
            saved = s->getSavedMapSize();
            // A generated scale's automatic mapping fixes the map size.
            locked = s->hasScaleCache() && s->getAutoMappingTag() >= 0;
        }
        PlugEd& ed = idle.editor();
        // Several controls can carry the map size tag. Each search continues from the index found
        // last, starting at -1, until none is left.
        for (int i = ed.findTag(tags::kMapSize, -1); i >= 0; i = ed.findTag(tags::kMapSize, i))
            if (auto* text = dynamic_cast<CTTText*>(ed.getControl(i))) {
                // The current size is the value and the saved size the default; the field is
                // disabled while a generated scale's automatic mapping fixes the size.
                text->setValue(float(size));
                text->setDefaultValue(float(saved));
                text->setDisabled(locked);
            }
        // The new map moves the reference key's place among the mapped keys.
        if (ed.childViews().scaleInfoBox) {
            showRefNote(idle);
            idle.refreshScaleInfo();
        }
        return;
    }
    mappingChanged(idle);
}

void onTuningUpdate(EditorIdle& idle, EDLEntry&) {
    idle.editor().markTableRowsRefresh();
    showValue(idle, guiTag("kMacroTransposeDrift"), 0.0);
}

void onReorder(EditorIdle& idle, EDLEntry&) {
    idle.refreshScaleInfo();
    idle.editor().markTableCellsDirty();
    idle.refreshDiscreteListRows(true);
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onStatistics(EditorIdle& idle, EDLEntry&) { idle.refreshStatistics(); }

// Sent directly, so the interval display does not wait for the value cache.
void onHeldChord(EditorIdle& idle, EDLEntry&) { showValueDirectly(idle, tags::kInterval, 0.0); }

void onFreqMacroReset(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<FreqMacroResetEDLEntry&>(message);
    // The step count appears in the scale list for any scale, hence before the test for the active
    // one.
    idle.writeStepCountCell(e.scale);
    if (!idle.isActiveScale(e.scale))
        return;
    idle.refreshScaleInfo();
    idle.editor().markTableRowsResetKeepScroll();
    idle.showMacroSettings();
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    idle.markKeyboardDirty();
    idle.editor().markTableRowsRefresh();
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onCreatorMode(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<CreatorModeEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    showValue(idle, tags::kScaleCreatorMode, 0.0);
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
}

void onHarmonicStep(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<HarmonicStepEDLEntry&>(message);
    if (!idle.onGraphPage() || !idle.isActiveScale(e.scale))
        return;
    PlugEd& ed = idle.editor();
    ScaleRef scale = ed.engine().scaleReads().getActiveScale();
    const int steps = scale ? scale->getSize() : 0;
    // A step outside the scale stands for no single step; the whole set of records is built again.
    if (e.step < 0 || e.step >= steps) {
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
    } else if (e.enable) {
        idle.queueCommand(-1, e.step, RefreshQueue::kShow);
    } else {
        const ViewSettings& v = ed.viewSettings();
        // Taking the mark away hides the step only when nothing else keeps it in view: neither the
        // table's selection nor a held key, each counting while its option is on.
        const bool selected = v.showSelectedHarmonics.load() && ed.tuningTableSelectedStep() == e.step;
        const bool held = v.showPlayedHarmonics.load() && ed.engine().scaleReads().isDegreeHeld(e.step);
        if (!selected && !held)
            idle.queueCommand(-1, e.step, RefreshQueue::kHide);
    }
}

void onScaleCreator(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleCreatorEDLEntry&>(message);
    // Relies on the order of the action values: select is the lowest accepted, exit with cancel
    // the highest, and the parameter changes between them reach the default case.
    if (e.action < ScaleCreatorEDLEntry::kCreatorSelect || e.action > ScaleCreatorEDLEntry::kExitScaleCreatorCancel ||
        !idle.isActiveScale(e.scale))
        return;
    PlugEd& ed = idle.editor();
    switch (e.action) {
    case ScaleCreatorEDLEntry::kCreatorSelect:
    case ScaleCreatorEDLEntry::kEnterScaleCreator:
        idle.setGeneratorDisplayShown(true);
        // The plugin is told only if the display was not already 0; the exchange stores and
        // compares in one step.
        if (ed.viewSettings().uiCreatorDisplay.exchange(0) != 0)
            idle.sendToPlug(tags::kCreatorDisplayMenu, 0.0f);
        idle.requestRelayout();
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        break;
    case ScaleCreatorEDLEntry::kExitScaleCreatorOk:
    case ScaleCreatorEDLEntry::kExitScaleCreatorCancel:
        idle.setGeneratorDisplayShown(false);
        idle.requestRelayout();
        // Leaving the creator resets the rows after OK as well as after cancel; the random steps
        // value is shown again after cancel only.
        ed.markTableRowsReset();
        if (e.action == ScaleCreatorEDLEntry::kExitScaleCreatorCancel)
            showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        if (idle.onGraphPage())
            idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
        break;
    default: // parameter changes
        idle.refreshChangedCreatorValues();
        idle.refreshScaleInfo();
        idle.refreshStepListRows(true);
        idle.refreshDiscreteListRows(true);
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        break;
    }
}

// Everything was reloaded: the rows, the generator cells and the hidden
// macro list's selection start again.
void onReload(EditorIdle& idle, EDLEntry&) {
    PlugEd& ed = idle.editor();
    ed.markTableRowsResetKeepScroll();
    // Used to raise the flag, not to guard anything. The result is ignored, since a flag that is
    // already raised needs nothing more.
    ed.refreshFlags().creatorCellsDirty.tryLock();
    int hiddenCount = 0;
    // The hidden list is the one not on display: the global list while scale macros are shown,
    // otherwise the active scale's, which counts as empty when there is no scale.
    if (ed.viewSettings().showScaleMacros.load()) {
        hiddenCount = ed.engine().readouts().lockGlobalMacros()->count();
    } else if (ScaleRef scale = ed.engine().scaleReads().getActiveScale()) {
        hiddenCount = scale->macros.count();
    }
    PlugEd::HiddenMacroSelection& hidden = ed.hiddenMacroSelection();
    hidden.rows.clear();
    hidden.anchor = hiddenCount > 0 ? 0 : -1;
    if (hiddenCount > 0)
        hidden.rows.push_back(0);
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    idle.refreshPrimeTable(tags::kGUIMacroPrimeTable, true);
    idle.showMacroSettings();
    idle.layoutScaleListColumns();
    idle.layoutTuningTableColumns();
    idle.refreshTuningViews(false);
    idle.markKeyboardDirty();
}

void onLearnMap(EditorIdle& idle, EDLEntry&) { idle.editor().refreshLearnMarks(); }

void onReregistered(EditorIdle& idle, EDLEntry&) { idle.requestRelayout(); }

void revalidateConversionChoices(EditorIdle&) {
    // The conversion choices keep their values until the conversion page validates them.
}

void onScaleList(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleListEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    auto* list = ed.scaleList<views::ScaleList>();
    if (!list)
        return;
    EngineFace& engine = ed.engine();
    const int active = engine.scaleReads().getActiveScaleIndex();
    const int count = engine.scaleReads().getNumScales();
    switch (e.action) {
    case ScaleListEDLEntry::kSelect: {
        // An entry without positions selects the active scale.
        const int first = e.positions.empty() ? active : e.positions.front();
        list->selectRow(first);
        // The list scrolls only for an entry flagged by the editor, and not when the row is
        // already in view.
        if (e.editorFlag && !list->isRowVisible(first))
            list->scrollToRow(first);
        // Starts at 1 because selectRow has already taken the first position; the rest are added
        // to that selection.
        for (std::size_t i = 1; i < e.positions.size(); ++i)
            list->addRowToSelection(e.positions[i]);
        return;
    }
    case ScaleListEDLEntry::kMove: {
        // The entry holds the new order of all rows; the moved scales were the
        // selected rows, and the selection follows them to their new places.
        std::vector<int> moved;
        // Example: with the new order 2, 0, 1 and old row 2 selected, the match is at index 0, so
        // row 0 is selected afterwards. The old selection must be read before the list is given
        // its new state below.
        for (int row : list->selectedRows())
            for (std::size_t i = 0; i < e.positions.size(); ++i)
                if (e.positions[i] == row)
                    moved.push_back(static_cast<int>(i));
        // The places were collected in the order of the old selection, which need not be
        // ascending.
        std::sort(moved.begin(), moved.end());
        list->setRowCount(count);
        list->setValue(static_cast<float>(active));
        list->selectRows(moved);
        idle.rebuildScaleMenus();
        idle.refreshTuningViews(false);
        revalidateConversionChoices(idle);
        return;
    }
    case ScaleListEDLEntry::kLoad: {
        // The entry names the scale it loaded into.
        const int row = e.index >= 0 ? e.index : e.positions.empty() ? active : e.positions.front();
        // The scale may have been removed since the entry was made, and its row tags would then
        // belong to no row.
        if (row < 0 || row >= count)
            return;
        list->refreshCell(row, row + tags::kScale0Name);
        list->refreshCell(row, row + tags::kScale0Type);
        idle.writeStepCountCell(row);
        idle.rebuildScaleMenus();
        idle.refreshTuningViews(false);
        revalidateConversionChoices(idle);
        // The info box, keyboard, table rows and macro list show the active scale, so they follow
        // only when the file was loaded into that one.
        if (row == active) {
            idle.refreshScaleInfo();
            showValue(idle, tags::kScaleName, 1.0);
            ed.markTableRowsReset();
            idle.markKeyboardDirty();
            if (ed.viewSettings().showScaleMacros.load()) {
                showActiveScaleMacros(idle);
                // False lets the prime table keep its scroll position; the two step lists go back
                // to the top.
                refreshSelectedMacroLists(idle, false);
            }
        }
        idle.showMacroSettings();
        ed.updateMacroInfoText(-1);
        // The file may bring macros or take them: the column sets follow.
        idle.layoutScaleListColumns();
        idle.layoutTuningTableColumns();
        ed.markTableRowsRefresh();
        if (idle.onGraphPage())
            idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuildWithoutSelection);
        return;
    }
    default:
        // The remaining actions from insert to remove files change the number of scales and share
        // one refresh; values outside that range are ignored.
        if (e.action < ScaleListEDLEntry::kInsert || e.action > ScaleListEDLEntry::kRemoveFiles)
            return;
        idle.refreshScaleInfo();
        // The row count goes first, so that the row of the active scale exists when it is
        // selected.
        list->setRowCount(count);
        list->setValue(static_cast<float>(active));
        list->selectOnly(active);
        idle.rebuildScaleMenus();
        idle.refreshTuningViews(false);
        revalidateConversionChoices(idle);
        return;
    }
}

void onScaleName(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleNameEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    if (auto* list = ed.scaleList<views::ScaleList>())
        list->refreshCell(e.scale, e.scale + tags::kScale0Name);
    showValue(idle, tags::kScaleName, 1.0);
    // Same number as before, sent again for the new name.
    showValueDirectly(idle, kMorphScale, ed.engine().params().getParameter(kMorphScale));
    idle.renameScaleInMenus(e.scale);
    revalidateConversionChoices(idle);
}

void onScaleDescription(EditorIdle& idle, EDLEntry&) { showValue(idle, tags::kScaleInfo, 1.0); }

void onTuningTable(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<TuningTableEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    auto* table = ed.tuningTable<TuningTable>();
    // The range test depends on the order of the action values, as does the choice between
    // selecting and clearing below.
    if (!table || e.action < TuningTableEDLEntry::kInsertSingleTable || e.action > TuningTableEDLEntry::kRemoveUndo)
        return;
    idle.refreshScaleInfo();
    idle.writeStepCountCell(e.scale);
    idle.resortIfKeyboardOrder();
    // True for actions that leave a step to select: those up to the undo of a single line, plus
    // the undo of an insert. The others clear the selection.
    const bool selects = e.action <= TuningTableEDLEntry::kInsertSingleLineUndo ||
                         e.action == TuningTableEDLEntry::kInsertUndo;
    if (selects && !e.ratios.empty()) {
        ScaleRef scale = ed.engine().scaleReads().getActiveScale();
        // One row per step and one for the tonic, so 12 steps need 13 rows. The count is set first
        // because the row of an inserted step must exist before it can be selected.
        table->setRowCount(scale ? scale->getSize() + 1 : 0);
        const int step = e.ratios.front().step;
        // These two inserts also set the selection's anchor; the other selecting actions move the
        // selection alone.
        if (e.action == TuningTableEDLEntry::kInsertSingleLine || e.action == TuningTableEDLEntry::kInsertUndo)
            table->selectStepWithAnchor(step);
        else
            table->selectStep(step);
    } else if (!selects) {
        // After steps are removed, the old selection could point at other steps or past the end.
        table->clearSelection();
        ed.markTableRowsReset();
    }
    idle.markKeyboardDirty();
    idle.refreshStepListRows(true);
    idle.refreshDiscreteListRows(true);
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onMacroList(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MacroListEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    auto* list = ed.macroList<MacroList>();
    if (!list)
        return;
    ViewSettings& v = ed.viewSettings();
    // A page switch has to be stored first: all the tests below compare the entry with the list
    // that is now shown.
    if (e.action == MacroListEDLEntry::kPageGlobal || e.action == MacroListEDLEntry::kPageScale)
        v.showScaleMacros.store(e.action == MacroListEDLEntry::kPageScale);
    const bool shownIsScale = v.showScaleMacros.load();
    const bool entryIsScale = e.scale >= 0;
    // Macros added or removed anywhere may switch the column sets.
    auto relayoutColumns = [&] {
        idle.layoutScaleListColumns();
        idle.layoutTuningTableColumns();
        ed.markTableRowsRefresh();
    };
    // The list of a scale that is not active appears nowhere, so only the columns, which may
    // depend on it, are laid out again.
    if (entryIsScale && !idle.isActiveScale(e.scale)) {
        relayoutColumns();
        return;
    }
    // The entry belongs to the list that is not on display. Its selection is kept for the time it
    // is shown, and the visible list is left alone.
    if (entryIsScale != shownIsScale) {
        PlugEd::HiddenMacroSelection& hidden = ed.hiddenMacroSelection();
        hidden.rows.clear();
        // An insert selects all the macros it added; any other action selects the entry's one
        // macro, or none when that is negative.
        if (e.action == MacroListEDLEntry::kInsert)
            hidden.rows.assign(e.indices.begin(), e.indices.end());
        else if (e.macro >= 0)
            hidden.rows.push_back(e.macro);
        hidden.anchor = e.macro;
        relayoutColumns();
        return;
    }
    // The selected macro first: it decides which list is the shown one.
    const int selected = e.macro < 0 ? -1 : e.macro + (shownIsScale ? kScaleMacroBase : 0);
    // Macro 2 of the active scale is stored as 148, and global macro 2 as 2. A trigger learn ends
    // only if this changes the selection.
    if (v.selectedMacro.exchange(selected) != selected)
        cancelTriggerLearn(ed);
    // The worker may apply the next list entry meanwhile.
    const int count = ed.lockCurrentMacroList()->count();
    list->setRowCount(count);
    list->setValue(static_cast<float>(selected));
    // A page switch brings that page's selection; an insert selects what it added.
    const bool pageAction = e.action == MacroListEDLEntry::kPageGlobal || e.action == MacroListEDLEntry::kPageScale;
    // Several rows are selected only when the entry lists them; without indices, or for other
    // actions, the entry's single macro becomes the selected row.
    if ((pageAction || (e.action == MacroListEDLEntry::kInsert && e.update)) && !e.indices.empty())
        list->selectRowsAndScroll(std::vector<int>(e.indices.begin(), e.indices.end()), -1.0f);
    else
        list->selectRow(e.macro);
    // With the last macro gone, the kind is shown as -1 and the lists that depend on a macro are
    // not refreshed.
    if (!ed.currentMacroExists()) {
        showValue(idle, guiTag("kGUIMacroType"), -1.0);
    } else {
        // The settings page of the macro's kind: a new Switch shows its
        // discrete list, which is built only while shown.
        int kind = -1;
        if (const Macro* macro = ed.currentMacro()) {
            LockedMacros held = ed.lockCurrentMacroList();
            kind = macro->effectiveKind();
        }
        showValue(idle, guiTag("kGUIMacroType"), kind);
        idle.refreshStepListRows(true);
        idle.refreshDiscreteListRows(true);
        idle.refreshPrimeTable(tags::kGUIMacroPrimeTable, true);
    }
    idle.showMacroSettings();
    ed.updateMacroInfoText(-1);
    relayoutColumns();
}

void onMacro(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MacroEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    // Worked out once, up front: the cases below use it to decide whether the cells on display
    // belong to this entry's macro.
    const bool forSelected = isSelectedMacro(ed, e.scale, e.macro);
    // Stays true for the actions that do not set it, such as a change of type or operator, so the
    // tuning table's rows follow those for any macro.
    bool refreshRows = true;
    switch (e.action) {
    case MacroEDLEntry::kType:
        if (auto* list = ed.macroList<MacroList>()) {
            const int count = ed.lockCurrentMacroList()->count();
            list->setRowCount(count);
            list->setValue(static_cast<float>(ed.viewSettings().selectedMacro.load()));
            list->selectRow(selectedMacroRow(ed));
        }
        // The trigger settings of the old type go away with it.
        cancelTriggerLearn(ed);
        showValue(idle, guiTag("kGUIMacroType"), e.value);
        idle.showMacroSettings();
        ed.updateMacroInfoText(-1);
        idle.layoutScaleListColumns();
        break;
    case MacroEDLEntry::kOp:
        // The operator column is visible for every macro of the shown list, so this asks for the
        // shown list and not for the selected macro.
        if (auto* list = ed.macroList<MacroList>(); list && isShownList(ed, e.scale) && e.macro >= 0)
            list->setCellValue(e.macro, tags::kMacroListOperator, float(e.value));
        if (forSelected)
            if (const Macro* macro = ed.currentMacro())
                showValue(idle, guiTag("kMacroECPage"), macro->getParameter(guiTag("kMacroECPage")));
        break;
    case MacroEDLEntry::kMidi: {
        if (auto* list = ed.macroList<MacroList>(); list && isShownList(ed, e.scale) && e.macro >= 0)
            list->refreshCell(e.macro, tags::kMacroListMIDI);
        // The MIDI source may have moved the macro's value: its parameter again.
        const int param = (e.scale < 0 ? kGlobalMacroParam0 : kScaleMacroParam0) + e.macro;
        // Global macro 3 has parameter 8 + 3 = 11, and macro 3 of a scale has 154 + 3 = 157. A
        // negative macro number would land on a tag outside its block.
        if (e.macro >= 0)
            showValue(idle, param, ed.getParameter(param));
        break;
    }
    case MacroEDLEntry::kRatioModRatioIndex:
    case MacroEDLEntry::kRatioModDiscreteRatioIndex:
    case MacroEDLEntry::kRatioModAmt:
    case MacroEDLEntry::kRatioModDiscreteVal:
    case MacroEDLEntry::kRatioModAllDiscreteVals:
        // False when the entry is for another macro or its destination no longer exists; the rows
        // then need no refresh.
        refreshRows = refreshDestinationRow(idle, e, forSelected);
        break;
    case MacroEDLEntry::kInsertRatioMod:
    case MacroEDLEntry::kRemoveRatioMod:
        refreshRows = forSelected;
        // The number of destinations changed, so the list's rows are counted again and not just
        // one cell updated.
        if (forSelected)
            idle.refreshStepListRows(true);
        break;
    case MacroEDLEntry::kInsertDiscreteRatioMod:
    case MacroEDLEntry::kRemoveDiscreteRatioMod:
        refreshRows = forSelected;
        if (forSelected)
            idle.refreshDiscreteListRows(true);
        break;
    case MacroEDLEntry::kRandomRegen:
        refreshRows = forSelected;
        // Shown for any macro; the condition above limits just the refresh of the table's rows.
        showValue(idle, guiTag("kMacroRandomRegenTrigger"), 0.0);
        break;
    case MacroEDLEntry::kRandomStep:
    case MacroEDLEntry::kRandomStepDrop:
        refreshRows = forSelected;
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        break;
    case MacroEDLEntry::kParallel: {
        // Read from the list itself under its lock, so the control shows the state now in force,
        // not the entry's.
        const bool parallel = ed.currentMacroListRef().lock()->isParallel();
        showValue(idle, guiTag("kMacroParallel"), parallel ? 1.0 : 0.0);
        break;
    }
    case MacroEDLEntry::kResetDriftMidi: // a learned drift-reset trigger
        refreshRows = forSelected;
        showValue(idle, guiTag("kMacroTransposeResetDriftTrig"), 0.0);
        break;
    default:
        break;
    }
    if (refreshRows)
        ed.markTableRowsRefresh();
}

void onGraphTooltip(EditorIdle& idle, EDLEntry&) { idle.updateGraphTooltipFromTable(); }

void onGenerators(EditorIdle& idle, EDLEntry&) { idle.refreshGeneratorList(); }

void onMacroParam(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MacroParamEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    if (!ed.currentMacroExists())
        return;
    showValue(idle, e.tag, e.paramValue);
    // These two settings choose scales, and the scale list's columns depend on them.
    if (e.tag == guiTag("kMacroScaleMorphFixedScale") || e.tag == guiTag("kMacroScaleMorphScale"))
        idle.layoutScaleListColumns();
    if (e.tag == guiTag("kMacroRandomMode"))
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    if (e.tag == tags::kMacroSnapPrimeLimit && isSelectedMacro(ed, e.scale, e.macro))
        if (auto* table = ed.primeTable<PrimeTable>(kMacroPrimeTable)) {
            // A raised limit brings new primes: the rows follow at once, not at the next relayout.
            int primes = 0;
            if (const Macro* macro = ed.currentMacro()) {
                LockedMacros held = ed.lockCurrentMacroList();
                primes = macro->primeLimit;
            }
            // A limit of 6 needs 5 rows. The count is touched only when it differs, and a limit of
            // 1 or less leaves it as it is.
            if (primes > 1 && table->getRowCount() != primes - 1)
                table->setRowCount(primes - 1);
            // Needed even with an unchanged count, because the cells may show other values.
            table->refreshAllRows();
        }
}

void onMacroIntervalParam(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MacroIntervalParamEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    if (!ed.currentMacroExists() || !isSelectedMacro(ed, e.scale, e.macro))
        return;
    // The entry a gesture posts at its end holds the value from before the
    // gesture (its undo image): the control shows the setting as it is now.
    const std::optional<Ratio> now =
        ed.engine().readouts().getMacroInterval(ed.selectedMacro(), e.tag, e.scale >= 0 ? e.scale : -1);
    // Without a reading there is nothing to show, and the control keeps its value.
    if (!now)
        return;
    if (e.tag == guiTag("kMacroSnapError")) {
        // 2/1 is 1200 cents and maps to 1. A ratio that is not positive has no logarithm and is
        // taken as 0.5 cents, which maps close to 0.
        const double cents = (now->num > 0 && now->den > 0) ? 1200.0 * std::log2(now->num / now->den) : 0.5;
        showValue(idle, e.tag, std::clamp((cents - 0.01) / 1199.99, 0.0, 1.0));
        return;
    }
    const double value = ratioValue(now->num, now->den);
    showValue(idle, e.tag, value);
    // The two Hz fields show the same range in another unit, so they take the same 0..1 value.
    if (e.tag == tags::kMacroRefFreqRange) {
        showValue(idle, guiTag("kMacroRefFreqRangeHzUp"), value);
        showValue(idle, guiTag("kMacroRefFreqRangeHzDn"), value);
    }
}

void onPrimeTableParam(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<PrimeTableParamEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    // The setup table belongs to no macro, so the test for the selected macro applies to the
    // macro's table alone.
    if (e.tableTag == kMacroPrimeTable && !isSelectedMacro(ed, e.scale, e.macro))
        return;
    auto* table = ed.primeTable<PrimeTable>(e.tableTag);
    if (!table)
        return;
    for (const auto& change : e.changes) {
        if (change.row < 0 || change.row >= table->getRowCount())
            break;
        // Each change names a row, and only its cell in the edited column is read again.
        table->refreshCell(change.row, e.columnTag);
    }
}

void onResetPrimeTable(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ResetPrimeTableEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    if (e.tableTag == kMacroPrimeTable && !isSelectedMacro(ed, e.scale, e.macro))
        return;
    // A tag that names neither table is dropped before any lookup.
    if (e.tableTag != kMacroPrimeTable && e.tableTag != kSetupPrimeTable)
        return;
    if (auto* table = ed.primeTable<PrimeTable>(e.tableTag))
        table->refreshAllRows();
}

void onTuningViews(EditorIdle& idle, EDLEntry&) { idle.refreshTuningViews(false); }

// The braces make every entry null, so a kind that is not assigned below has no handler. Each
// handler casts its message without a check, so a kind must be paired with the handler that
// expects its entry type.
std::array<MessageHandler, EDLKind::kLastKind + 1> buildTable() {
    std::array<MessageHandler, EDLKind::kLastKind + 1> t{};
    t[EDLKind::kScaleList] = onScaleList;
    t[EDLKind::kScale] = onScale;
    t[EDLKind::kScaleName] = onScaleName;
    t[EDLKind::kScaleDescription] = onScaleDescription;
    t[EDLKind::kSteps] = onSteps;
    t[EDLKind::kMap] = onMap;
    t[EDLKind::kTonicLink] = onTonicLink;
    t[EDLKind::kRefFreq] = onRefFreq;
    t[EDLKind::kRefKey] = onRefKey;
    t[EDLKind::kPeriod] = onPeriod;
    // Shares the period's handler, which tells the two apart by the message's kind.
    t[EDLKind::kAdjusterRatio] = onPeriod;
    t[EDLKind::kRatio] = onRatio;
    t[EDLKind::kReset] = onReset;
    t[EDLKind::kTuningTable] = onTuningTable;
    t[EDLKind::kKeyboard] = onKeyboard;
    t[EDLKind::kKeyboardMenu] = onKeyboardMenu;
    t[EDLKind::kMacroList] = onMacroList;
    t[EDLKind::kMacro] = onMacro;
    t[EDLKind::kTuningUpdate] = onTuningUpdate;
    t[EDLKind::kFullTuningUpdate] = onTuningUpdate;
    t[EDLKind::kReorderScale] = onReorder;
    t[EDLKind::kEditorRefresh] = onStatistics;
    t[EDLKind::kEditorNoEffect] = onGenerators;
    t[EDLKind::kHeldChord] = onHeldChord;
    t[EDLKind::kFreqMacroReset] = onFreqMacroReset;
    t[EDLKind::kRefScaleChanged] = onTuningViews;
    t[EDLKind::kGraphTooltip] = onGraphTooltip;
    t[EDLKind::kCreatorMode] = onCreatorMode;
    t[EDLKind::kHarmonicStep] = onHarmonicStep;
    t[EDLKind::kScaleCreator] = onScaleCreator;
    t[EDLKind::kViewSettingsLoaded] = onReload;
    t[EDLKind::kScaleSelectMidiChanged] = onLearnMap;
    t[EDLKind::kRegisterMaster] = onReregistered;
    t[EDLKind::kMacroParam] = onMacroParam;
    t[EDLKind::kMacroIntervalParam] = onMacroIntervalParam;
    t[EDLKind::kPrimeTableParam] = onPrimeTableParam;
    t[EDLKind::kResetPrimeTable] = onResetPrimeTable;
    return t;
}

} // namespace

MessageHandler messageHandlerFor(int32_t kind) {
    // Built on the first call; the language guarantees a single initialisation even if several
    // threads arrive together.
    static const auto table = buildTable();
    // Callers must be ready for null: it is returned for a kind outside the table and also for one
    // inside it that was given no handler.
    if (kind < 0 || kind > EDLKind::kLastKind)
        return nullptr;
    return table[static_cast<std::size_t>(kind)];
}

} // namespace zirade
