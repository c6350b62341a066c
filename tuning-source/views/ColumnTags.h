// The column a cell belongs to, by its tag: cells of columns laid out with a
// tag per row carry the column's tag plus the row. Any thread that holds the
// table.
#pragma once

#include "Libraries/Widgets/nTable.h"

namespace zirade {

// The column's own tag for a cell tag of a row; the cell tag when no column claims it.
inline long columnTagOf(const nTable& table, int row, long cellTag) {
    for (const TableColumn& c : table.getColumns())
        if (c.width > 0 && c.tagFor(row) == cellTag) return c.tagBase;
    return cellTag;
}

} // namespace zirade
