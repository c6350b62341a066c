/*
 * Holds the columns of the editor's tables as one constant list and builds a table's columns from
 * it. plannedColumns cuts out the run of entries belonging to one table, and addPlannedColumns
 * walks that run in order and hands each entry to the container call for its kind. The entries of
 * a table must therefore stand together, in the order their columns are to be added. Each kind
 * passes on only the fields its call takes, so some values in an entry have no effect.
 */
#include "tuning-source/editor/layout/ColumnPlan.h"

#include "Libraries/Widgets/nTableContainer.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <array>

namespace zirade {

namespace {

// Only value and toggle columns pass a second colour on; entries of the other kinds list 0 in its
// place.
constexpr uint32_t kGrey = 0xFF808080, kText = 0xFF8BAFC6, kUnit = 0xFF4CA0DF;
// One heading tag shared by columns of several tables, such as RANGE, INTERVAL and the generators'
// VALUE, so the tag alone does not tell which column was meant.
constexpr long kValueDisplay = guiTag("kGUIValueDisplay");

using T = PlannedTable;
using K = ColumnKind;

// The second colour of a toggle column is grey; a value column's unit colour as listed.
// Only columns whose tag is a per-row parameter (names, types, macro values) count
// the tag up by row: the macro cells and the step lists' cells all carry their
// column's tag and find their row through the table's current row, as tag
// bases one apart would otherwise collide (row 1's STEPS cell would be 651).
constexpr PlannedColumn kPlan[] = {
    {T::ScaleList, "#", K::RowNumber, 0, 64, -1, false, false, 2 /* kScale */, kGrey, 0, 1, false, nullptr},
    {T::ScaleList, "TYPE", K::Value, 48, 72, tags::kScale0Type, true, false, -1, kText, kUnit, 1, true, nullptr},
    {T::ScaleList, "NAME", K::NamedValue, 128, 240, tags::kScale0Name, false, false, -1, kText, 0, 0, true, nullptr},
    {T::ScaleList, "STEPS", K::Text, 368, 72, -1, false, false, -1, kGrey, 0, 1, true, ""},
    {T::ScaleList, "MORPH", K::Text, 440, 0, -1, false, false, 3 /* kMorphScale */, kText,
     0, 1, true, ""},

    {T::MacroList, "#", K::RowNumber, 0, 32, -1, false, false, -1, kGrey, 0, 1, false, nullptr},
    {T::MacroList, "TYPE", K::Value, 32, 96, guiTag("kMacroListType"), true, false, -1, kText, kUnit, 1, false, nullptr},
    {T::MacroList, "VALUE", K::Value, 128, 192, 8 /* kMacro0 */, false, false, -1, kText, kUnit, 1, true, nullptr},
    {T::MacroList, "MIDI", K::Value, 320, 80, guiTag("kMacroListMIDI"), true, false, -1, kText, kUnit, 1, false, nullptr},
    {T::MacroList, "OP", K::Selector, 400, 48, guiTag("kMacroListOperator"), false, false, -1, kText, 0, 1, false,
     nullptr},

    {T::StepList, "STEPS", K::Value, 16, 288, guiTag("kMacroStepListSteps"), true, false, -1, kText, kText, 0, false,
     nullptr},
    {T::StepList, "RANGE", K::Value, 304, 152, guiTag("kMacroStepListAmt"), false, false, kValueDisplay, kText, kUnit,
     1, false, nullptr},

    {T::DiscreteList, "STEP", K::Value, 16, 288, guiTag("kMacroDiscreteListSteps"), true, false, -1, kText, kText, 0,
     false, nullptr},
    {T::DiscreteList, "VALUE", K::Value, 304, 152, guiTag("kMacroDiscreteListVal"), false, false, kValueDisplay, kText,
     kUnit, 1, false, nullptr},

    {T::MacroPrimes, "", K::Toggle, 0, 32, guiTag("kMacroSnapPrimeTableEnable"), false, false, -1, kText, kGrey, 1,
     false, nullptr},
    {T::MacroPrimes, "PRIME", K::NamedValue, 48, 60, guiTag("kMacroSnapPrimeTablePrime"), true, false, -1, kGrey, 0, 1,
     false, nullptr},
    {T::MacroPrimes, "MIN", K::Value, 108, 48, guiTag("kMacroSnapPrimeTableMinExp"), false, false, -1, kText, kUnit, 1,
     false, nullptr},
    {T::MacroPrimes, "MAX", K::Value, 156, 48, guiTag("kMacroSnapPrimeTableMaxExp"), false, false, -1, kText, kUnit, 1,
     false, nullptr},

    {T::SetupPrimes, "ENABLE", K::Toggle, 0, 80, guiTag("kSetupPrimeTableEnable"), false, false, -1, kText, kGrey, 1,
     false, nullptr},
    {T::SetupPrimes, "PRIME", K::NamedValue, 80, 152, guiTag("kSetupPrimeTablePrime"), true, false, -1, kGrey, 0, 1,
     false, nullptr},
    {T::SetupPrimes, "MIN", K::Value, 232, 64, guiTag("kSetupPrimeTableMinExp"), false, false, -1, kText, kUnit, 1,
     false, nullptr},
    {T::SetupPrimes, "MAX", K::Value, 296, 64, guiTag("kSetupPrimeTableMaxExp"), false, false, -1, kText, kUnit, 1,
     false, nullptr},

    // The unit heading's text is the interval measure's; "CENTS" until the relayout renames it.
    {T::TuningTable, "STEP", K::RowNumber, 0, 80, -1, false, true, guiTag("kSortStep"), kGrey, 0, 1, false, nullptr},
    {T::TuningTable, "KEY", K::Value, 112, 88, tags::kTonicKey, true, true, guiTag("kSortKey"), kGrey, kUnit, 1, true, nullptr},
    {T::TuningTable, "RATIO", K::Value, 200, 176, tags::kTonicRatio, false, true, guiTag("kSortTuning"), kText, kUnit, 1, true,
     nullptr},
    {T::TuningTable, "CENTS", K::Value, 376, 176, tags::kTonicLog, false, true, guiTag("kSortTuning"), kText, kUnit, 1, true,
     nullptr},
    {T::TuningTable, "FREQ", K::Value, 552, 176, tags::kTonicFreq, false, true, -1, kText, kUnit, 1, true, nullptr},
    {T::TuningTable, "INTERVAL", K::Value, 728, 176, tags::kTonicInterval, false, false, kValueDisplay, kText, kUnit, 1, true,
     nullptr},
    {T::TuningTable, "MACRO ADJ", K::Value, 904, 0, guiTag("kMacroAdjustment"), true, false, kValueDisplay, kGrey,
     kGrey, 1, true, nullptr},

    {T::Generators, "#", K::RowNumber, 0, 64, -1, false, false, -1, kGrey, 0, 1, false, nullptr},
    {T::Generators, "VALUE", K::NamedValue, 64, 240, tags::kGenerator0, true, false, kValueDisplay, kGrey, 0, 1, true, nullptr},
    {T::Generators, "MAX PRIME", K::NamedValue, 296, 72, tags::kGenerator0Prime, true, false, -1, kGrey, 0, 1, true, nullptr},
    {T::Generators, "SPAN", K::NamedValue, 368, 72, tags::kGenerator0Span, true, false, -1, kGrey, 0, 1, true, nullptr},

    // The menu's entries are split at a backslash and an "n", as the entry splitter expects.
    {T::ExportLocations, "LOCATION", K::NamedValue, 0, 232, tags::kExportTableLocation, false, false, -1, kText, 0, 0, true, nullptr},
    {T::ExportLocations, "FORMAT", K::Menu, 232, 64, tags::kExportTableFormat, false, false, -1, kText, 0, 1, true, "TUN\\nSCL\\nSCL+KBM"},
    {T::ExportLocations, "REMOVE", K::Text, 296, 64, -1, false, false, -1, kText, 0, 1, true, "X"},
};

} // namespace

// The span points into the constant list, so it stays valid for the whole run and callers need not
// copy it. A table without entries gives an empty span.
std::span<const PlannedColumn> plannedColumns(PlannedTable table) {
    const PlannedColumn* first = std::find_if(std::begin(kPlan), std::end(kPlan),
                                              [table](const PlannedColumn& c) { return c.table == table; });
    // Stops at the first entry of another table. For MacroList the run starts at index 5 and ends
    // before index 10, giving five columns; a MacroList entry placed further down the list would
    // never be found.
    const PlannedColumn* last =
        std::find_if(first, std::end(kPlan), [table](const PlannedColumn& c) { return c.table != table; });
    return {first, last};
}

// Returns the number of entries walked, 5 for MacroList and 7 for TuningTable.
int addPlannedColumns(nTableContainer& container, PlannedTable table) {
    // Restarts at 0 on each call, whatever the container already holds, so the numbers fit the
    // columns only when the container starts without any.
    int pos = 0;
    for (const PlannedColumn& c : plannedColumns(table)) {
        const float x = float(c.x), w = float(c.width);
        // There is no default: a new ColumnKind needs its own case, or its entries add nothing
        // while pos still moves on, leaving a gap in the positions and a count that is too high.
        switch (c.kind) {
        case K::RowNumber:
            // Row numbers belong to no parameter, so the entry's tag, its read-only flag and its
            // per-row flag are not handed over.
            container.addRowNumberColumnWithHeading(c.heading, pos, x, w, c.colour, c.align, 0, c.active, c.headingTag);
            break;
        case K::Value:
            // With perRow set the tag counts up from its base: the macro VALUE column starts at 8,
            // so row 0 carries 8 and row 3 carries 11. Without it the cells of the column share
            // the base tag, and setting it for a step list would make tags of neighbouring columns
            // collide.
            container.addValueColumnWithHeading(c.heading, pos, x, w, c.tagBase, c.readOnly, c.colour, c.second,
                                                c.align, c.perRow, c.active, c.headingTag);
            break;
        case K::NamedValue:
            // Takes the same fields as a value column except the second colour.
            container.addNamedValueColumnWithHeading(c.heading, pos, x, w, c.tagBase, c.readOnly, c.colour, c.align,
                                                     c.perRow, c.active, c.headingTag);
            break;
        case K::Selector:
            container.addSelectorColumnWithHeading(c.heading, pos, x, w, c.tagBase, c.readOnly, c.colour, c.align,
                                                   c.perRow, c.active, c.headingTag);
            break;
        case K::Text:
            // Text cells have no tag to pass. A null text is replaced by an empty one, so an entry
            // may leave it out and the container still gets a valid string.
            container.addTextColumnWithHeading(c.heading, pos, x, w, c.colour, c.align, c.text ? c.text : "", c.perRow,
                                               c.active, c.headingTag);
            break;
        case K::Toggle:
            // The one kind that passes no alignment: the 1 listed in the toggle entries has no
            // effect.
            container.addToggleColumnWithHeading(c.heading, pos, x, w, c.tagBase, c.readOnly, c.colour, c.second,
                                                 c.perRow, c.active, c.headingTag);
            break;
        case K::Menu:
            // Unlike the text case, the string goes through without a null check, so a menu entry
            // must always list its choices. The read-only flag is not passed on.
            container.addMenuColumnWithHeading(c.heading, pos, x, w, c.tagBase, c.text, c.colour, c.align, c.perRow,
                                               c.active, c.headingTag);
            break;
        }
        // Counted after the switch for every kind alike, so a column's position equals its place
        // within the table's run.
        ++pos;
    }
    return pos;
}

} // namespace zirade
