// The columns and headings every list and table of the editor gets when it is
// first built: one table of records, added through the table's container in
// position order. Data and one adding step; UI thread (under the view lock).
#pragma once

#include <cstdint>
#include <span>

class nTableContainer;

namespace zirade {

enum class PlannedTable { ScaleList, MacroList, StepList, DiscreteList, MacroPrimes, SetupPrimes, TuningTable,
                          Generators, ExportLocations };

enum class ColumnKind { RowNumber, Value, NamedValue, Selector, Text, Toggle, Menu };

struct PlannedColumn {
    PlannedTable table;
    const char* heading;
    ColumnKind kind;
    int x, width;
    int tagBase; // -1 none
    bool readOnly;
    bool active;     // the heading is drawn active and can show a sort mark
    long headingTag; // -1 none
    uint32_t colour, second;
    int align; // 0 left, 1 centre
    bool perRow;
    const char* text; // a text column's text, a menu column's entries
};

// The records of one table, in position order.
std::span<const PlannedColumn> plannedColumns(PlannedTable table);

// Adds the table's planned columns to the container; answers how many.
int addPlannedColumns(nTableContainer& container, PlannedTable table);

} // namespace zirade
