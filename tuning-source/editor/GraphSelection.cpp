#include "tuning-source/editor/GraphSelection.h"

#include <vector>

#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/views/TuningTable.h"

namespace zirade {

bool GraphSelection::isStepSelected(int step) const {
    const TuningTable* table = ed_.tuningTable<TuningTable>();
    return table && table->isStepSelected(step);
}

void GraphSelection::selectStep(int step) {
    if (TuningTable* table = ed_.tuningTable<TuningTable>()) table->selectStep(step);
}

void GraphSelection::setStepSelected(int step, bool selected) {
    if (TuningTable* table = ed_.tuningTable<TuningTable>()) table->setStepSelected(step, selected);
}

void GraphSelection::scrollToStep(int step) {
    TuningTable* table = ed_.tuningTable<TuningTable>();
    if (!table) return;
    const std::vector<int> rows = table->rowsOfStep(step);
    if (!rows.empty()) table->scrollToRow(rows.front());
}

void GraphSelection::clearSelection() {
    selectStep(-1);
    ed_.queueCommand(-1, -1, 3);
    ed_.idlePart().updateGraphTooltipFromTable();
}

} // namespace zirade
