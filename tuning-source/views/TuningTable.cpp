#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

TuningTable::TuningTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                         VSTGUI::CControlListener* listener, PlugEd* editor, Plug* p, const TTFont* font)
    : nLazyTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2048, 24, 2, 3, 0xFF0B1720),
      owner(editor),
      plug(p) {}

bool TuningTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "TuningTable") == 0) || nLazyTable::isTypeOf(type);
}

int TuningTable::setRowCount(int n) {
    log.record("setRowCount", n);
    const int count = nLazyTable::setRowCount(n);
    rowSteps.resize(size_t(std::max(count, 0)));
    for (size_t r = 0; r < rowSteps.size(); ++r) rowSteps[r] = int(r);
    return count;
}

void TuningTable::refresh(bool keepScroll) {
    log.record("refresh", keepScroll);
    requestRebuild(keepScroll);
}

std::vector<int> TuningTable::rowsOfStep(int step) const {
    std::vector<int> rows;
    for (size_t r = 0; r < rowSteps.size(); ++r)
        if (rowSteps[r] == step) rows.push_back(int(r));
    return rows;
}

void TuningTable::selectStep(int step) {
    log.record("selectStep", step);
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
    if (step < 0) return;
    for (int r : rowsOfStep(step)) setRowSelected(r, true);
    selectedSteps.push_back(step);
}

void TuningTable::selectStepWithAnchor(int step) {
    log.record("selectStepWithAnchor", step);
    const std::vector<int> rows = rowsOfStep(step);
    if (!rows.empty()) nLazyTable::selectOnly(rows.front());
    selectedSteps.assign(1, step);
}

void TuningTable::clearSelection() {
    log.record("clearSelection");
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
}

void TuningTable::setStepSelected(int step, bool selected) {
    log.record("setStepSelected", step, selected);
    for (int r : rowsOfStep(step)) setRowSelected(r, selected);
    selectedSteps.erase(std::remove(selectedSteps.begin(), selectedSteps.end(), step), selectedSteps.end());
    if (selected) selectedSteps.push_back(step);
}

bool TuningTable::isStepSelected(int step) const {
    return std::find(selectedSteps.begin(), selectedSteps.end(), step) != selectedSteps.end();
}

void TuningTable::setRatioCellValue(int index, float value) {
    log.record("setRatioCellValue", index, value);
    std::lock_guard<PlugBaseMutex> lock(*this);
    if (index < 0) return;
    if (size_t(index) >= ratioValues.size()) ratioValues.resize(size_t(index) + 1, 0.5f);
    ratioValues[size_t(index)] = value;
}

float TuningTable::ratioCellValue(int index) const {
    return index >= 0 && size_t(index) < ratioValues.size() ? ratioValues[size_t(index)] : 0.5f;
}

bool TuningTable::refreshRowValues() {
    std::unique_lock<PlugBaseMutex> lock(*this, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    log.record("refreshRowValues");
    setDirty(true);
    return true;
}

void TuningTable::refreshDependentCells(int row) { log.record("refreshDependentCells", row); }

void TuningTable::reselectAfterRebuild() { log.record("reselectAfterRebuild"); }

float TuningTable::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void TuningTable::saveViewState(JsonNode* tree) const {
    JsonNode* o = viewstate::write(tree, "TuningTable", {{"scroll", getViewScroll()}});
    viewstate::addIntList(o, "selection", selectedSteps);
}

void TuningTable::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "TuningTable")) return;
    pendingScroll = float(viewstate::number(tree, "TuningTable", "scroll", 0.0));
    setScrollY(pendingScroll);
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
    for (int step : viewstate::intList(tree, "TuningTable", "selection")) {
        for (int r : rowsOfStep(step)) setRowSelected(r, true);
        selectedSteps.push_back(step);
    }
    setDirty(true);
}

} // namespace zirade
