// A row of the macro step or discrete list: its value cell is a tuning value
// text, dragged at the tuning speeds, holding the destination's ratio.
// Touched by its list under the table lock.
#pragma once

#include "Libraries/Widgets/nTableRow.h"

namespace zirade {

class MacroStepListRow : public nTableRow {
public:
    using nTableRow::nTableRow;
    // Makes the cell of a value tag a tuning value text (plain and modified
    // drag speeds), then gives it its value and default.
    void fitValueCell(long tag, double coarseSpeed, double fineSpeed, float value, float defaultValue);
};

} // namespace zirade
