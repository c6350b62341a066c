/*
 * Turns a drag of table steps into lists of step numbers and tracks whether such a drag is over a
 * view. Entering reads the items once to decide acceptance and light the highlight, moving only
 * reports that decision, and dropping reads the items again for their steps. Leaving or dropping
 * returns the state to none.
 */
#include "tuning-source/views/TuningTableDrag.h"

#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CView.h"
#include "tuning-source/views/MacroEntryPort.h"

using namespace VSTGUI;

namespace zirade {

// An accepted drag can still carry no steps: an item with "tuningtable": [] is accepted with an
// empty array.
bool TuningTableDrag::hasSteps() const {
    for (const auto& a : arrays)
        if (!a.empty()) return true;
    return false;
}

TuningTableDrag readTuningTableDrag(CDragContainer* drag, const MacroEntryPort& port) {
    TuningTableDrag result;
    if (!drag) return result;
    for (long i = 0; i < drag->getCount(); ++i) {
        if (drag->getType(i) != CDropSource::kText) continue;
        JsonPtr tree(jsonParse(drag->getText(i).c_str()));
        if (!tree || !port.isOwnJson(tree.get())) continue;
        const JsonNode* table = jsonGetObjectItem(tree.get(), "tuningtable");
        if (!table) continue;
        std::vector<int> steps;
        if ((table->type & JsonKindMask) == JsonArray)
            for (const JsonNode* n = table->child; n; n = n->next)
                if ((n->type & JsonKindMask) == JsonNumber) steps.push_back(n->valueInt);
        // The tonic alone has nothing to modify.
        if (steps.size() == 1 && steps[0] == 0) continue;
        result.accepted = true;
        result.arrays.push_back(std::move(steps));
    }
    return result;
}

long TuningTableDragState::enter(CDragContainer* drag, MacroEntryPort& port) {
    kind_ = readTuningTableDrag(drag, port).accepted ? long(CDropSource::kText) : -1;
    if (kind_ >= 0) port.tellEditor(highlightTag_, 1.0f);
    return move();
}

void TuningTableDragState::leave(MacroEntryPort& port) {
    // Tells the editor only if the highlight was on, so a second leave sends nothing.
    if (kind_ >= 0) port.tellEditor(highlightTag_, 0.0f);
    kind_ = -1;
}

long TuningTableDragState::move() const { return kind_ >= 0 ? CView::kDropCopy : CView::kDropNone; }

TuningTableDrag TuningTableDragState::drop(CDragContainer* drag, MacroEntryPort& port) {
    TuningTableDrag result;
    if (kind_ >= 0) result = readTuningTableDrag(drag, port);
    // Must follow the read, since it clears the kind tested above.
    leave(port);
    return result;
}

} // namespace zirade
