/*
 * Puts a value that arrives for a tag onto the views that show it. HostValues::show looks the tag
 * up in kRoutes and calls the handler of the matching range, or hands the tag to the framework's
 * display when no range holds it; afterwards some tags also mark the tuning table's rows for
 * refresh. Handlers that need scale or macro data copy it under that object's lock, release the
 * lock and then write the cells. Macro parameters form one run of tags, the global list first and
 * the active scale's list after it.
 */
#include "tuning-source/editor/HostValues.h"

#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/TuningLine.h"
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

// Macros per list. With the first parameter at 8, the global macros take tags 8 to 153 and the
// scale macros 154 to 299, which is the range the routing table gives to macroValue.
constexpr int kMacroParams = 146;
constexpr int kFirstMacroParam = 8;
constexpr int kStepListAmt = guiTag("kMacroStepListAmt");
constexpr int kDiscreteVal = guiTag("kMacroDiscreteListVal");
constexpr int kHostGraphPage = 2;

// Tags whose value changes what the tuning table's rows derive from it.
constexpr int kRowsRefreshTags[] = {guiTag("kMacroStepListAmt"),     guiTag("kMacroDiscreteListVal"),
                                    guiTag("kMacroPAdjRange"),       guiTag("kMacroRandomRange"),
                                    guiTag("kMacroExpandRange"),     guiTag("kMacroCollapseRange"),
                                    guiTag("kMacroSnapPrimeLimit"),  guiTag("kMacroSnapError"),
                                    guiTag("kMacroSnapTenneyHeight"), guiTag("kMacroSnapCompoundLimit"),
                                    guiTag("kMacroTransposeType"),   guiTag("kMacroTransposeAdaptive"),
                                    guiTag("kMacroTransposeAllowDrift")};

// Every row view of a table, wherever the table keeps them.
template <class F>
void forEachRow(VSTGUI::CViewContainer& container, F&& work) {
    // A row is handed over and not searched further; a container that is no row is searched in
    // turn, so rows at any nesting depth are reached.
    for (VSTGUI::CView* v : container.getChildren()) {
        if (auto* row = dynamic_cast<nTableRow*>(v)) work(*row);
        else if (auto* sub = dynamic_cast<VSTGUI::CViewContainer*>(v)) forEachRow(*sub, work);
    }
}

} // namespace

// The bounds are inclusive and the table is searched from the top, so where two ranges overlap the
// earlier entry takes the tag.
const HostValues::Route HostValues::kRoutes[] = {
    {1, 1, &HostValues::sendDump},
    {2, 3, &HostValues::nothing}, // the scale list follows the selection messages
    {kFirstMacroParam, kFirstMacroParam + 2 * kMacroParams - 1, &HostValues::macroValue},
    {guiTag("kGUISetup"), guiTag("kGUISetup"), &HostValues::setupPage},
    // The scale info box is refreshed by the edit messages.
    {guiTag("kSteps"), guiTag("kMapStartKey"), &HostValues::nothing},
    {guiTag("kRefKey"), guiTag("kRefKey"), &HostValues::nothing},
    {guiTag("kRefFreq"), guiTag("kRefFreq"), &HostValues::refFreq},
    {kStepListAmt, kStepListAmt, &HostValues::stepListAmount},
    {kDiscreteVal, kDiscreteVal, &HostValues::discreteValue},
    {guiTag("kMacroRefFreqRange"), guiTag("kMacroRefFreqRange"), &HostValues::refFreqRange},
    {guiTag("kMacroSnapPrimeLimit"), guiTag("kMacroSnapCompoundLimit"), &HostValues::direct},
    {guiTag("kMacroSnapPrimeTableEnable"), guiTag("kMacroSnapPrimeTableMaxExp"), &HostValues::primeCell},
    {guiTag("kSetupPrimeTableEnable"), guiTag("kSetupPrimeTableMaxExp"), &HostValues::primeCell},
    {tags::kTonicRatio + 1, tags::kTonicRatio + 2048, &HostValues::stepRatio},
    {tags::kTonicFreq, tags::kTonicFreq, &HostValues::nothing}, // the tonic's frequency cell follows kRefFreq
};

void HostValues::show(int tag, float value) {
    const Route* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                      [tag](const Route& r) { return tag >= r.first && tag <= r.last; });
    if (route != std::end(kRoutes)) (this->*route->handle)(tag, value);
    else framework(tag, value);
    // Runs after the handler and for routed and unrouted tags alike: the step list amount, for
    // example, has its own handler and still needs the rows derived again.
    if (std::find(std::begin(kRowsRefreshTags), std::end(kRowsRefreshTags), tag) != std::end(kRowsRefreshTags))
        ed_.markTableRowsRefresh();
}

int HostValues::switchPosition(double plain) {
    // Halves away from zero; an entry holds 128 positions.
    const double p = std::round(plain);
    // 127.4 gives position 127, while 127.5 rounds to 128 and gives -1. A NaN fails both
    // comparisons and also gives -1, so a result that is not negative can index an entry's values.
    return p >= 0 && p < 128 ? int(p) : -1;
}

// The qualified name calls QuexEd's version without virtual dispatch, so an override in the editor
// is not entered from here.
void HostValues::framework(int tag, float value) { ed_.QuexEd::showParameterValue(tag, value); }

// The fraction is cut toward zero before the value is shown, so 1.9 appears as 1.
void HostValues::sendDump(int tag, float value) { framework(tag, std::trunc(value)); }

void HostValues::direct(int tag, float value) { ed_.VGEditor::setParameter(tag, value); }

void HostValues::macroValue(int tag, float value) {
    // Index over both lists together: tag 11 gives 3, the fourth global macro; tag 157 gives 149,
    // the fourth macro of the scale. The selected macro is numbered the same way, so the two
    // compare directly below.
    const int m = tag - kFirstMacroParam;
    const bool scaleMacro = m >= kMacroParams;
    if (auto* list = ed_.macroList<nTable>()) {
        // The list shows one of the two lists: a macro of the other has no row.
        if (scaleMacro == ed_.showsScaleMacros()) {
            const int row = scaleMacro ? m - kMacroParams : m;
            // The value column's cells are tagged by row from kMacro0, whichever list is shown.
            std::lock_guard<PlugBaseMutex> lock(*list);
            // Parameters exist for all 146 places of a list, but the list has rows just for the
            // macros present; a value for an empty place is dropped here.
            if (row < list->getRowCount()) list->setCellValue(row, kFirstMacroParam + row, value);
        }
    }
    if (m == ed_.selectedMacro() && ed_.currentMacroExists()) {
        if (auto* discrete = ed_.macroDiscreteList<nTable>()) {
            // The incoming value is normalised; the parameter's own law turns it into the plain
            // number that names a position.
            const int p = switchPosition(ed_.engine().params().normalizedToValue(tag, value));
            const MacroListRef listRef = ed_.currentMacroListRef();
            Macro* macro = ed_.currentMacro();
            // What one cell will show, copied out so that the macro list's lock is released before
            // the scale is locked and any cell is written.
            struct Cell {
                int row;
                bool own;
                double value;
                int step;
            };
            std::vector<Cell> cells;
            {
                LockedMacros held = listRef.lock();
                for (size_t i = 0; i < macro->discreteStepMods.size(); ++i) {
                    const auto& e = macro->discreteStepMods[i];
                    // A position past the entry's ratios keeps the cell as it is.
                    if (!e || p < 0) continue;
                    const Ratio& r = e->values[size_t(p)];
                    // Without a ratio of its own at this position the entry plays its step, so the
                    // 0.0 is a placeholder until the active scale supplies the step's value below.
                    cells.push_back({int(i), r.isSet(), r.isSet() ? r.toNormalized() : 0.0, e->discreteStep});
                }
            }
            ScaleRef active = ed_.activeScale();
            for (Cell& c : cells) {
                if (!c.own) {
                    // With no active scale such a cell keeps what it shows, while cells with their
                    // own ratio are still written.
                    if (!active) continue;
                    c.value = active.lock()->stepNormalized(c.step);
                }
                discrete->setCellValue(c.row, kDiscreteVal, float(c.value));
            }
        }
    }
    ed_.markTableRowsRefresh();
}

void HostValues::setupPage(int tag, float value) {
    const bool open = value != 0.0f;
    // The lists come back as they were when the setup page closes.
    if (!ed_.setupShown && open) {
        // Saved on the change from closed to open, before setupShown is updated. A repeated open
        // value must not save again, because the lists would then be recorded in the state they
        // have behind the setup page.
        ed_.saveListViewStates();
        ++listStateSaves_;
    }
    ed_.setupShown = open;
    if (!open) {
        ed_.relayoutPending = true;
        // Closing brings back the stored page and opening shows page -1; either way the page tag
        // is set before the setup tag itself.
        direct(guiTag("kGUIPage"), float(ed_.viewSettings().uiPage.load()));
    } else {
        direct(guiTag("kGUIPage"), -1.0f);
    }
    direct(tag, value);
}

void HostValues::refFreq(int tag, float value) {
    // The box takes the incoming value even when there is no tuning table or active scale; the
    // table's cell below is computed from the scale instead.
    if (ScaleInfoBox* box = ed_.childViews().scaleInfoBox) box->setTagValue(tag, value);
    auto* table = ed_.tuningTable<TuningTable>();
    if (!table) return;
    ScaleRef active = ed_.activeScale();
    if (!active) return;
    const double f = active.lock()->getTonicFreq();
    // Maps 0.001 to 22000 Hz linearly onto 0 to 1; 440 Hz becomes about 0.02.
    const float v = float((f - 0.001) / 21999.999);
    // The tonic's frequency cell (tag 8000), in whichever row the sort put the tonic.
    std::lock_guard<PlugBaseMutex> lock(*table);
    forEachRow(*table, [v](nTableRow& row) {
        // The return below leaves just the work on this row; the remaining rows are still visited.
        for (VSTGUI::CView* cell : row.getCells())
            if (auto* c = dynamic_cast<VSTGUI::CControl*>(cell); c && c->getTag() == tags::kTonicFreq) {
                row.setCellValue(tags::kTonicFreq, v);
                return;
            }
    });
}

// The cell of the row being edited (a row number, not its destination).
void HostValues::stepListAmount(int tag, float value) {
    if (auto* list = ed_.macroStepList<nTable>()) list->setCellValue(list->getCurrentRow(), tag, value);
    else framework(tag, value);
}

void HostValues::discreteValue(int tag, float value) {
    if (auto* list = ed_.macroDiscreteList<nTable>()) list->setCellValue(list->getCurrentRow(), tag, value);
    else framework(tag, value);
}

void HostValues::refFreqRange(int tag, float value) {
    // Both Hz fields mirror the range, so they get the same value as the main tag.
    direct(guiTag("kMacroRefFreqRangeHzUp"), value);
    direct(guiTag("kMacroRefFreqRangeHzDn"), value);
    framework(tag, value);
}

void HostValues::primeCell(int tag, float value) {
    // The routes send two tag ranges here, and this single comparison tells them apart as long as
    // the setup table's tags lie above the macro table's.
    const bool setup = tag >= guiTag("kSetupPrimeTableEnable");
    const int tableTag = setup ? tags::kGUISetupPrimeTable : tags::kGUIMacroPrimeTable;
    nTable* table = ed_.primeTable<nTable>(tableTag);
    if (!table) return;
    const int g = ed_.primeTableActiveRow(tableTag);
    table->setCellValue(g, tag, value);
    // When the active row holds no prime, the other rows are left alone.
    if (!ed_.primeTableRowExists(tableTag, g)) return;
    // The other selected rows show their own stored values again.
    std::vector<PrimeExponentRange> rows;
    int limit = 0;
    if (setup) {
        rows = ed_.engine().snapPreferences().getGlobalPrimeTable();
        limit = int(rows.size()) + 1; // the global table's limit covers all its rows
    } else {
        const MacroListRef listRef = ed_.currentMacroListRef();
        Macro* macro = ed_.currentMacro();
        LockedMacros held = listRef.lock();
        // Copied under the lock, which ends with this branch, so the cells below are written
        // without holding it.
        rows = macro->snapPrimes;
        limit = macro->primeLimit;
    }
    const int column = tag - (setup ? guiTag("kSetupPrimeTableEnable") : guiTag("kMacroSnapPrimeTableEnable"));
    // A limit of n covers n - 1 rows: limit 5 with 3 stored rows gives 3, limit 3 with 5 stored
    // rows gives 2. A limit of 0 gives -1 and the loop does not run.
    const int count = std::min(limit - 1, int(rows.size()));
    for (int i = 0; i < count; ++i) {
        // The active row already shows the new value, and unselected rows need no restoring.
        if (i == g || !table->isRowSelected(i)) continue;
        float v = 0.0f;
        if (column == 0) v = rows[size_t(i)].enabled ? 1.0f : 0.0f;
        else if (column == 2) v = float(snapParamToNormalised(tag, rows[size_t(i)].minExponent));
        else if (column == 3) v = float(snapParamToNormalised(tag, rows[size_t(i)].maxExponent));
        table->setCellValue(i, tag, v);
    }
}

void HostValues::stepRatio(int tag, float value) {
    // The first tag after the tonic's is step 0, so in a scale of 12 steps the tags +1 to +12 are
    // steps 0 to 11.
    const int k = tag - (tags::kTonicRatio + 1);
    ScaleRef active = ed_.activeScale();
    if (!active) return;
    int steps = 0;
    bool generated = false;
    {
        auto locked = active.lock();
        // Size and generator state are read under one lock so they belong together, and the lock
        // is gone before any view is refreshed.
        steps = locked->getSize();
        generated = locked->hasScaleCache();
    }
    EditorIdle& idle = ed_.idlePart();
    // The last step is the period: its value also appears in the scale info. A generated scale has
    // the whole info and the creator's line refreshed, any other just the period fields.
    if (tag == tags::kTonicRatio + steps) {
        if (generated) {
            idle.refreshScaleInfo();
            if (TuningLine* line = ed_.childViews().creatorTuningLine) line->refresh(false);
        } else {
            if (ScaleInfoBox* box = ed_.childViews().scaleInfoBox) box->setTagValue(guiTag("kScaleInfoPeriod"), value);
            if (auto* period = ed_.childViews().periodText)
                if (auto* dual = dynamic_cast<nDualCTTText*>(period->getControl())) dual->setValues(value);
        }
        ed_.markTableCellsDirty();
        // Octave-reduced harmonics are folded into the period, so a new period can move the
        // records of other steps too. This is queued on every page, unlike the single-step command
        // below.
        ed_.queueCommand(99, -1, 2);
    } else if (ed_.viewSettings().uiPage.load() == kHostGraphPage) {
        // The command counts steps from 1, so step k is sent as k + 1.
        ed_.queueCommand(-1, tag - tags::kTonicRatio, 2);
    }
    if (auto* table = ed_.tuningTable<TuningTable>()) table->setRatioCellValue(k, value);
    idle.refreshTuningViews(false);

    // A Switch's discrete entries that play this step follow its new ratio.
    auto* discrete = ed_.macroDiscreteList<nTable>();
    if (!discrete || !ed_.currentMacroExists()) return;
    const MacroListRef listRef = ed_.currentMacroListRef();
    Macro* macro = ed_.currentMacro();
    // Taken before the macro list is locked, so the two locks are not held together.
    const double s = active.lock()->stepNormalized(k);
    const int p = switchPosition(ed_.engine().params().getParameterPlain(ed_.selectedMacro() + kFirstMacroParam));
    std::vector<std::pair<int, bool>> rows; // row, shows the step (no own ratio at the position)
    {
        LockedMacros held = listRef.lock();
        // Bypassed macros and macros of another kind leave their discrete cells as they are.
        if (macro->bypass || macro->type != kMacroKindSwitch) return;
        for (size_t i = 0; i < macro->discreteStepMods.size(); ++i) {
            const auto& e = macro->discreteStepMods[i];
            if (!e || e->discreteStep != k) continue;
            rows.emplace_back(int(i), p >= 0 && !e->values[size_t(p)].isSet());
        }
    }
    for (const auto& [row, showsStep] : rows) {
        // An entry with its own ratio at the current position keeps its value; its default still
        // moves to the step's new ratio.
        if (showsStep) discrete->setCellValue(row, kDiscreteVal, float(s));
        discrete->setCellDefaultValue(row, kDiscreteVal, float(s));
    }
}

} // namespace zirade
