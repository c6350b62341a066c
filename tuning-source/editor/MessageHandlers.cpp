#include "tuning-source/editor/MessageHandlers.h"

#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <array>

namespace zirade {

namespace {

constexpr int kRatioCell0 = 2001;

// Cached: shown from the value cache at the next framework idle.
void showValue(EditorIdle& idle, int tag, double value) {
    idle.editor().setParameter(tag, static_cast<float>(value));
}

// Direct: every control of the tag takes it now.
void showValueDirectly(EditorIdle& idle, int tag, double value) {
    idle.editor().VGEditor::setParameter(tag, static_cast<float>(value));
}

void mappingChanged(EditorIdle& idle) {
    if (idle.resortIfKeyboardOrder())
        idle.editor().markTableRowsReset();
    else
        idle.editor().markTableCellsDirty();
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

void onScale(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    Plug& plug = ed.plug();
    if (e.whichScale == ScaleEDLEntry::kActive && e.update) {
        idle.resortIfKeyboardOrder();
        ed.markTableRowsResetKeepScroll();
        showValue(idle, tags::kScaleName, 1.0);
        ed.markTableRowsRefresh();
        if (idle.onGraphPage())
            idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuildWithoutSelection);
    }
    const bool followsMorph = e.whichScale == ScaleEDLEntry::kMorph && plug.getRefScaleSetting() == -2;
    if (e.whichScale == ScaleEDLEntry::kReference || followsMorph) {
        showValue(idle, tags::kRefScale, 0.0);
    } else {
        const int param = e.whichScale == ScaleEDLEntry::kMorph ? kMorphScale : kScale;
        showValueDirectly(idle, param, scaleSelectionValue(e.scale, plug.getNumScales()));
    }
    showValue(idle, guiTag("kMacroTransposeDrift"), 0.0);
    ed.updateUndoRedoButtons();
}

void onSteps(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<StepsEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    idle.editor().markTableRowsReset();
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

void onMap(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<MapEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    idle.editor().markTableCellsDirty();
    if (idle.onGraphPage())
        idle.queueCommand(-1, -1, RefreshQueue::kReevaluate);
}

void onTonicLink(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<TonicLinkEDLEntry&>(message);
    showValue(idle, guiTag("kLinkTonicKey"), e.linked ? 1.0 : 0.0);
    idle.editor().markTableCellsDirty();
}

void onCellsChanged(EditorIdle& idle, EDLEntry&) { idle.editor().markTableCellsDirty(); }

void onPeriod(EditorIdle& idle, EDLEntry& message) {
    ScaleRef scale = idle.editor().plug().getActiveScale();
    const double period = scale ? scale->periodNormalized() : 0.5;
    showValue(idle, tags::kScaleInfoPeriod, period);
    showValue(idle, guiTag("kScaleInfoPeriodLog"), period);
    idle.editor().markTableCellsDirty();
    if (!idle.onGraphPage())
        return;
    if (message.kind == EDLKind::kAdjusterRatio) {
        for (const auto& step : static_cast<AdjusterRatioEDLEntry&>(message).steps)
            idle.queueCommand(-1, step.step + 1, RefreshQueue::kRecompute);
    } else {
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRecompute);
    }
}

void onRatio(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<RatioEDLEntry&>(message);
    ScaleRef scale = idle.editor().plug().getActiveScale();
    if (scale && e.step >= 0 && e.step < kMaxScaleSize)
        showValue(idle, kRatioCell0 + e.step, scale->stepNormalized(e.step));
    if (idle.onGraphPage())
        idle.queueCommand(-1, e.step + 1, RefreshQueue::kRecompute);
}

void onReset(EditorIdle& idle, EDLEntry&) {
    idle.resortIfKeyboardOrder();
    idle.editor().markTableRowsReset();
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
    ScaleRef scale = idle.editor().plug().getActiveScale();
    showValue(idle, guiTag("kLinkTonicKey"), scale && scale->isTonicLinked() ? 1.0 : 0.0);
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onKeyboard(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<KeyboardEDLEntry&>(message);
    PlugEd& ed = idle.editor();
    const ViewSettings& v = ed.viewSettings();
    const bool played = idle.onGraphPage() && v.showPlayedHarmonics.load();
    if (e.action == KeyboardEDLEntry::kNoteOn) {
        if (played)
            idle.queueCommand(-1, e.step, RefreshQueue::kShow);
        showValue(idle, tags::kInterval, 0.0);
    } else if (e.action == KeyboardEDLEntry::kNoteOff) {
        ScaleRef scale = ed.plug().getActiveScale();
        const bool marked = scale && scale->isHarmonicDisplayed(e.step);
        const bool selected = v.showSelectedHarmonics.load() && ed.tuningTableSelectedStep() == e.step;
        if (!(played && (selected || marked)))
            idle.queueCommand(-1, e.step, RefreshQueue::kHide);
        showValue(idle, tags::kInterval, 0.0);
    } else {
        mappingChanged(idle);
    }
}

void onKeyboardMenu(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<KeyboardMenuEDLEntry&>(message);
    if (e.action == KeyboardMenuEDLEntry::kSetAutoMap) {
        if (idle.isActiveScale(e.scale))
            showValue(idle, guiTag("kAutoMapMenu"), 0.0);
        return;
    }
    mappingChanged(idle);
}

void onTuningUpdate(EditorIdle& idle, EDLEntry&) {
    idle.editor().markTableRowsRefresh();
    showValue(idle, guiTag("kMacroTransposeDrift"), 0.0);
}

void onReorder(EditorIdle& idle, EDLEntry&) {
    idle.editor().markTableCellsDirty();
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onStatistics(EditorIdle& idle, EDLEntry&) { idle.refreshStatistics(); }

void onHeldChord(EditorIdle& idle, EDLEntry&) { showValueDirectly(idle, tags::kInterval, 0.0); }

void onFreqMacroReset(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<FreqMacroResetEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    idle.editor().markTableRowsResetKeepScroll();
    idle.editor().markTableRowsRefresh();
    if (idle.onGraphPage())
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
}

void onCreatorMode(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<CreatorModeEDLEntry&>(message);
    if (!idle.isActiveScale(e.scale))
        return;
    showValue(idle, tags::kScaleCreatorMode, 0.0);
    showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
}

void onHarmonicStep(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<HarmonicStepEDLEntry&>(message);
    if (!idle.onGraphPage() || !idle.isActiveScale(e.scale))
        return;
    PlugEd& ed = idle.editor();
    ScaleRef scale = ed.plug().getActiveScale();
    const int steps = scale ? scale->getSize() : 0;
    if (e.step < 0 || e.step >= steps) {
        idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
    } else if (e.enable) {
        idle.queueCommand(-1, e.step, RefreshQueue::kShow);
    } else {
        const ViewSettings& v = ed.viewSettings();
        const bool selected = v.showSelectedHarmonics.load() && ed.tuningTableSelectedStep() == e.step;
        const bool held = v.showPlayedHarmonics.load() && ed.plug().scaleSide().isDegreeHeld(e.step);
        if (!selected && !held)
            idle.queueCommand(-1, e.step, RefreshQueue::kHide);
    }
}

void onScaleCreator(EditorIdle& idle, EDLEntry& message) {
    auto& e = static_cast<ScaleCreatorEDLEntry&>(message);
    if (e.action < ScaleCreatorEDLEntry::kCreatorSelect || e.action > ScaleCreatorEDLEntry::kExitScaleCreatorCancel ||
        !idle.isActiveScale(e.scale))
        return;
    PlugEd& ed = idle.editor();
    switch (e.action) {
    case ScaleCreatorEDLEntry::kCreatorSelect:
    case ScaleCreatorEDLEntry::kEnterScaleCreator:
        if (ed.viewSettings().uiCreatorDisplay.exchange(0) != 0)
            ed.plug().setParameterAutomated(tags::kCreatorDisplayMenu, 0.0f);
        ed.requestRelayout();
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        break;
    case ScaleCreatorEDLEntry::kExitScaleCreatorOk:
    case ScaleCreatorEDLEntry::kExitScaleCreatorCancel:
        ed.requestRelayout();
        ed.markTableRowsReset();
        if (e.action == ScaleCreatorEDLEntry::kExitScaleCreatorCancel)
            showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        if (idle.onGraphPage())
            idle.queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
        break;
    default: // parameter changes
        showValue(idle, guiTag("kMacroRandomSteps"), 0.0);
        break;
    }
}

// Everything was reloaded: the rows, the generator cells and the hidden
// macro list's selection start again.
void onReload(EditorIdle& idle, EDLEntry&) {
    PlugEd& ed = idle.editor();
    ed.markTableRowsResetKeepScroll();
    ed.refreshFlags().creatorCellsDirty.tryLock();
    int hiddenCount = 0;
    if (ed.viewSettings().showScaleMacros.load()) {
        hiddenCount = ed.plug().getGlobalMacros().count();
    } else if (ScaleRef scale = ed.plug().getActiveScale()) {
        hiddenCount = scale->macros.count();
    }
    PlugEd::HiddenMacroSelection& hidden = ed.hiddenMacroSelection();
    hidden.rows.clear();
    hidden.anchor = hiddenCount > 0 ? 0 : -1;
    if (hiddenCount > 0)
        hidden.rows.push_back(0);
}

void onLearnMap(EditorIdle& idle, EDLEntry&) { idle.editor().refreshLearnMarks(); }

void onReregistered(EditorIdle& idle, EDLEntry&) { idle.editor().requestRelayout(); }

std::array<MessageHandler, EDLKind::kLastKind + 1> buildTable() {
    std::array<MessageHandler, EDLKind::kLastKind + 1> t{};
    t[EDLKind::kScale] = onScale;
    t[EDLKind::kSteps] = onSteps;
    t[EDLKind::kMap] = onMap;
    t[EDLKind::kTonicLink] = onTonicLink;
    t[EDLKind::kRefFreq] = onCellsChanged;
    t[EDLKind::kRefKey] = onCellsChanged;
    t[EDLKind::kPeriod] = onPeriod;
    t[EDLKind::kAdjusterRatio] = onPeriod;
    t[EDLKind::kRatio] = onRatio;
    t[EDLKind::kReset] = onReset;
    t[EDLKind::kKeyboard] = onKeyboard;
    t[EDLKind::kKeyboardMenu] = onKeyboardMenu;
    t[EDLKind::kTuningUpdate] = onTuningUpdate;
    t[EDLKind::kFullTuningUpdate] = onTuningUpdate;
    t[EDLKind::kReorderScale] = onReorder;
    t[EDLKind::kEditorRefresh] = onStatistics;
    t[EDLKind::kHeldChord] = onHeldChord;
    t[EDLKind::kFreqMacroReset] = onFreqMacroReset;
    t[EDLKind::kCreatorMode] = onCreatorMode;
    t[EDLKind::kHarmonicStep] = onHarmonicStep;
    t[EDLKind::kScaleCreator] = onScaleCreator;
    t[EDLKind::kViewSettingsLoaded] = onReload;
    t[EDLKind::kScaleSelectMidiChanged] = onLearnMap;
    t[EDLKind::kRegisterMaster] = onReregistered;
    return t;
}

} // namespace

double scaleSelectionValue(int index, int count) {
    if (count <= 1)
        return 0.0;
    return std::clamp(static_cast<double>(index) / (count - 1), 0.0, 1.0);
}

MessageHandler messageHandlerFor(int32_t kind) {
    static const auto table = buildTable();
    if (kind < 0 || kind > EDLKind::kLastKind)
        return nullptr;
    return table[static_cast<std::size_t>(kind)];
}

} // namespace zirade
