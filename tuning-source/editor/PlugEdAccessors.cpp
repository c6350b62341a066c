// The accessors through which the editor parts reach the tables, their rows,
// the selected macro and the graph tooltip. UI thread (or the idle work under
// the view lock); a missing view or row answers null, -1 or false.
#include "tuning-source/editor/PlugEd.h"

#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/MacroStepList.h"

namespace zirade {

namespace {

// A row's cells ask for their texts, and report their edits, with the table's
// current row set to that row; outside a row it is the last selected row, or -1.
int selectedRowOf(const nTable* table) {
    if (!table) return -1;
    if (table->getCurrentRow() >= 0) return table->getCurrentRow();
    const std::vector<int>& order = table->getSelectionOrder();
    return order.empty() ? -1 : order.back();
}

int activeRowOf(const nTable* table) { return table ? table->getCurrentRow() : -1; }

} // namespace

nTable* PlugEd::tableOf(const nTableContainer* container) { return container ? container->getTable() : nullptr; }

nTable* PlugEd::primeTableContainerTable(int tag) const {
    if (tag == tags::kGUIMacroPrimeTable) return tableOf(views_.macroPrimeTableContainer);
    if (tag == tags::kGUISetupPrimeTable) return tableOf(views_.setupPrimeTableContainer);
    return nullptr;
}

ScaleRef PlugEd::activeScale() const { return engine_.scaleReads().getActiveScale(); }

// ---- rows ----

// As a combined index: global macros first, then the scale's.
int PlugEd::macroListSelectedRow() const {
    const int row = selectedRowOf(macroList<nTable>());
    return row < 0 ? -1 : (showsScaleMacros() ? kNumMacros : 0) + row;
}
// The step and discrete lists show only the destinations that touch the
// active scale: these answer the destination of the row, not its number.
int PlugEd::stepListSelectedRow() const {
    const MacroStepList* list = macroStepList<MacroStepList>();
    return list ? list->destinationOfRow(selectedRowOf(list)) : -1;
}
int PlugEd::discreteListSelectedRow() const {
    const MacroStepList* list = macroDiscreteList<MacroStepList>();
    return list ? list->destinationOfRow(selectedRowOf(list)) : -1;
}
int PlugEd::stepListActiveRow() const {
    const MacroStepList* list = macroStepList<MacroStepList>();
    return list ? list->destinationOfRow(activeRowOf(list)) : -1;
}
int PlugEd::discreteListActiveRow() const {
    const MacroStepList* list = macroDiscreteList<MacroStepList>();
    return list ? list->destinationOfRow(activeRowOf(list)) : -1;
}
int PlugEd::primeTableSelectedRow(int tag) const { return selectedRowOf(primeTable<nTable>(tag)); }
int PlugEd::primeTableActiveRow(int tag) const { return activeRowOf(primeTable<nTable>(tag)); }

int PlugEd::tuningTableRowCount() const {
    const nTable* table = tuningTable<nTable>();
    return table ? table->getRowCount() : 0;
}

int PlugEd::tuningTableSelectedRow() const { return selectedRowOf(tuningTable<nTable>()); }

int PlugEd::tuningTableSelectedStep() const {
    const nTable* table = tuningTable<nTable>();
    const int row = selectedRowOf(table);
    if (row < 0 || row >= table->getRowCount()) return -1;
    // The table shows the active scale's steps in its display order.
    ScaleRef scale = activeScale();
    if (!scale) return -1;
    auto locked = scale.lock();
    const auto& order = locked->displayOrder();
    return row < int(order.size()) ? order[std::size_t(row)] : -1;
}

int PlugEd::rowInStepOrder(int row, int rows, bool reversed) {
    if (row < 0 || row >= rows) return row < 0 ? -1 : row;
    return reversed ? rows - row - 1 : row;
}

int PlugEd::tuningTableSelectedRowInStepOrder() const {
    const nTable* table = tuningTable<nTable>();
    const int row = selectedRowOf(table);
    if (row < 0) return -1;
    ScaleRef scale = activeScale();
    const bool reversed = scale && scale->isSortUp();
    return rowInStepOrder(row, table->getRowCount(), reversed);
}

// ---- the selected macro ----

int PlugEd::selectedGlobalMacro() const {
    const int m = selectedMacro();
    return m >= 0 && m < kNumMacros ? m : 0;
}

int PlugEd::selectedScaleMacro() const {
    const int m = selectedMacro();
    return m >= kNumMacros ? m - kNumMacros : 0;
}

namespace {

// The scale an index names: the active one for -1 or an index beyond the list.
ScaleRef scaleAt(const EngineFace& engine, int scale) {
    return scale >= 0 && scale < engine.scaleReads().getNumScales() ? engine.scaleReads().getScale(scale) : engine.scaleReads().getActiveScale();
}

} // namespace

bool PlugEd::currentMacroExists(int scale) const {
    const int m = selectedMacro();
    if (showsScaleMacros() && m >= kNumMacros) {
        ScaleRef s = scaleAt(engine_, scale);
        if (!s) s = engine_.scaleReads().getDefaultScale();
        if (!s) return false;
        auto locked = s.lock();
        return m - kNumMacros < locked->macros.count();
    }
    if (m < 0) return false;
    // The worker inserts and removes macros: the count is read under the list's lock.
    return m < engine_.readouts().lockGlobalMacros()->count();
}

MacroListRef PlugEd::currentMacroListRef(int scale) const {
    const int m = selectedMacro();
    if (m >= kNumMacros || (m == -1 && showsScaleMacros())) {
        ScaleRef s = scaleAt(engine_, scale);
        if (!s) s = engine_.scaleReads().getDefaultScale();
        return s.macroList();
    }
    return engine_.readouts().globalMacroList();
}

Macro* PlugEd::currentMacro(int scale) const {
    const int m = selectedMacro();
    if (m >= kNumMacros) {
        ScaleRef s = scaleAt(engine_, scale);
        if (!s) s = engine_.scaleReads().getDefaultScale();
        auto locked = s.lock();
        return locked->macros.getMacro(m - kNumMacros);
    }
    // getMacro takes the list's lock itself.
    return currentMacroListRef(scale).unlocked()->getMacro(m);
}

int PlugEd::scaleOfSelectedMacro(int scale) const {
    const int m = selectedMacro();
    const bool scaleList = m >= kNumMacros || (m == -1 && showsScaleMacros());
    if (!scaleList) return -1;
    return scale >= 0 && scale < engine_.scaleReads().getNumScales() ? scale : engine_.scaleReads().getActiveScaleIndex();
}

bool PlugEd::primeTableRowExists(int tag, int row, int scale) const {
    if (row < 0) return false;
    if (tag == tags::kGUISetupPrimeTable) return row < engine_.snapPreferences().globalPrimeRowCount();
    if (tag != tags::kGUIMacroPrimeTable || !currentMacroExists(scale)) return false;
    LockedMacros held = lockCurrentMacroList(scale);
    Macros& list = *held;
    const int index = selectedMacro() % kNumMacros;
    return index < list.count() && row < int(list.at(index)->snapPrimes.size());
}

bool PlugEd::stepEntryExists(int row, int scale) const {
    if (row < 0 || !currentMacroExists(scale)) return false;
    LockedMacros held = lockCurrentMacroList(scale);
    Macros& list = *held;
    const int index = selectedMacro() % kNumMacros;
    if (index >= list.count()) return false;
    const Macro* macro = list.at(index);
    return row < int(macro->stepMods.size()) && macro->stepMods[std::size_t(row)] != nullptr;
}

bool PlugEd::discreteEntryExists(int row, int scale) const {
    if (row < 0 || !currentMacroExists(scale)) return false;
    LockedMacros held = lockCurrentMacroList(scale);
    Macros& list = *held;
    const int index = selectedMacro() % kNumMacros;
    if (index >= list.count()) return false;
    const Macro* macro = list.at(index);
    return row < int(macro->discreteStepMods.size()) && macro->discreteStepMods[std::size_t(row)] != nullptr;
}

// ---- graph tooltip ----

Harmonic PlugEd::hoveredHarmonicRatio() const {
    Harmonic none;
    none.index = -1;
    const GraphTooltip* tooltip = views_.graphTooltip;
    if (!tooltip) return none;
    const int h = tooltip->getHoveredHarmonic();
    if (h < 0 || h >= int(harmonics_.size())) return none;
    Harmonic out = harmonics_[std::size_t(h)];
    // The graphs draw the harmonic where the macros moved its step.
    if (settings_.harmonicsFollowMacroAdjustments.load()) {
        const double factor = engine_.readouts().getPairTableProduct(out.step);
        if (factor != 1.0) {
            out.num = factor * out.num / out.den;
            out.den = 1.0;
        }
    }
    return out;
}

EngineEditor::HoveredHarmonic PlugEd::hoveredHarmonic() const {
    const Harmonic h = hoveredHarmonicRatio();
    HoveredHarmonic out;
    out.index = h.index;
    out.step = h.index < 0 ? -1 : h.step;
    out.num = h.num;
    out.den = h.den;
    out.negative = h.kind == 1;
    return out;
}

int PlugEd::graphTooltipStep(bool hovered) const {
    const GraphTooltip* tooltip = views_.graphTooltip;
    if (!tooltip) return -1;
    return hovered ? tooltip->getHoveredStep() : tooltip->getShownStep();
}

} // namespace zirade
