/*
 * Swaps a row's cell for a tuning value text the first time its tag is asked for, and refreshes
 * that text afterwards. The dynamic cast tells the two cases apart, so the drag speeds count only
 * when the text is made; a later call changes just the default and the value.
 */
#include "tuning-source/views/MacroStepListRow.h"

#include "Libraries/Widgets/TableColumn.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTable.h"

using namespace VSTGUI;

namespace zirade {

void MacroStepListRow::fitValueCell(long tag, double coarseSpeed, double fineSpeed, float value, float defaultValue) {
    const auto cols = cellColumns();
    // Cell i is read as belonging to column i; the shorter list ends the loop, and an unknown tag
    // changes nothing.
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        auto* control = dynamic_cast<CControl*>(cells[i]);
        if (!control || control->getTag() != tag) continue;
        auto* text = dynamic_cast<CTuningTTText*>(cells[i]);
        if (!text) {
            const TableColumn& c = *cols[i];
            text = new CTuningTTText(cells[i]->getViewSize(), listener, tag, editor, font, c.alignment,
                                     int(widgets::smallFontSize), c.colour, uint32_t(c.second), coarseSpeed, fineSpeed);
            text->setDisabled(c.readOnly || (table && table->isDisabled()));
            // The old cell gave its size to the new text above, so it may go only now; its slot in
            // cells must then be overwritten, or it would point at the removed view.
            removeView(cells[i], true);
            cells[i] = text;
            addView(text);
        }
        text->setDefaultValue(defaultValue);
        text->setValue(value);
        text->setDirty(true);
        return;
    }
}

} // namespace zirade
