/*
 * Forwards step queries and selection changes to the tuning table, which holds the selection
 * itself; nothing is kept here between calls. While the editor has no table, a query answers false
 * and a change is dropped.
 */
#include "tuning-source/editor/GraphSelection.h"

#include <vector>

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
    // A step can have several rows or none: the first row listed is the target, and without one
    // the table stays where it is.
    const std::vector<int> rows = table->rowsOfStep(step);
    if (!rows.empty()) table->scrollToRow(rows.front());
}

// The table tells the editor of the change itself (the command and the tooltip).
void GraphSelection::clearSelection() {
    if (TuningTable* table = ed_.tuningTable<TuningTable>()) table->clearSelection();
}

} // namespace zirade
