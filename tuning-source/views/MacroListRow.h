// A row of the macro list: its value cell is a value text for the stepped
// types (Switch, Transpose, Reference frequency step) and a line fader for
// the others, bipolar for polarity 2 where the type allows it. Touched by its
// list under the table lock.
#pragma once

#include "Libraries/Widgets/nTableRow.h"

namespace zirade {

class MacroListRow : public nTableRow {
public:
    using nTableRow::nTableRow;
    // Makes the cell at position `cell` the kind the macro's type wants, with
    // its tag and value (a value text's default: textDefault); false when a value text is wanted in place of a fader
    // (the table's cells are then to be built again).
    bool fitValueCell(size_t cell, int type, int polarity, long tag, float value, float textDefault);
};

} // namespace zirade
