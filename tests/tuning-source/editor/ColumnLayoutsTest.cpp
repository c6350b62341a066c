// Column sets of the tuning table and the scale list.
#include "tuning-source/editor/ColumnLayouts.h"
#include "tuning-source/editor/layout/ColumnPlan.h"

#include <gtest/gtest.h>

using namespace zirade;

TEST(ColumnLayouts, TuningTableWithoutMacrosHidesTheMacroColumn) {
    const auto plain = tuningTableColumns(false);
    EXPECT_EQ(plain[6].width, 0);
    for (int c = 2; c <= 5; ++c)
        EXPECT_EQ(plain[c].width, 176) << c;
    const auto withMacros = tuningTableColumns(true);
    EXPECT_EQ(withMacros[6].width, 144);
    // Either set fills the same row: the last column ends where the row does.
    EXPECT_EQ(plain[5].x + plain[5].width, withMacros[6].x + withMacros[6].width);
    // Only a change of set asks for a relayout (and its scroll reset).
    EXPECT_TRUE(tuningTableNeedsRelayout(0, true));
    EXPECT_TRUE(tuningTableNeedsRelayout(144, false));
    EXPECT_FALSE(tuningTableNeedsRelayout(144, true));
    EXPECT_FALSE(tuningTableNeedsRelayout(0, false));
}

TEST(ColumnLayouts, ScaleListMorphSets) {
    EXPECT_EQ(scaleListColumns(false)[4].width, 0);
    EXPECT_EQ(scaleListColumns(false)[2].width, 240);
    EXPECT_EQ(scaleListColumns(true)[4].width, 72);
    EXPECT_EQ(scaleListColumns(true)[2].width, 176);
    EXPECT_TRUE(scaleListNeedsRelayout(0, true));
    EXPECT_FALSE(scaleListNeedsRelayout(72, true));
}

// A cell's tag names its column for the dispatch, the texts and the message
// handlers: no row of any planned table may carry another column's tag.
TEST(ColumnLayouts, PlannedCellTagsNeverCollide) {
    using T = PlannedTable;
    for (T table : {T::ScaleList, T::MacroList, T::StepList, T::DiscreteList, T::MacroPrimes, T::SetupPrimes,
                    T::TuningTable, T::Generators, T::ExportLocations}) {
        const auto columns = plannedColumns(table);
        for (size_t a = 0; a < columns.size(); ++a) {
            if (columns[a].tagBase < 0) continue;
            for (size_t b = 0; b < columns.size(); ++b) {
                if (b == a || columns[b].tagBase < 0) continue;
                // Tags of rows 0..99 of each column, as ranges (the export
                // locations, at most 100, are the closest per-row bases).
                const long aLast = columns[a].tagBase + (columns[a].perRow ? 99 : 0);
                const long bLast = columns[b].tagBase + (columns[b].perRow ? 99 : 0);
                EXPECT_TRUE(aLast < columns[b].tagBase || bLast < columns[a].tagBase)
                    << "\"" << columns[a].heading << "\" and \"" << columns[b].heading << "\" share cell tags";
            }
        }
    }
    // The macro lists' cells carry the tags their handlers and the dispatch name.
    const auto steps = plannedColumns(T::StepList);
    EXPECT_EQ(steps[0].tagBase, 650);
    EXPECT_EQ(steps[1].tagBase, 651);
    EXPECT_FALSE(steps[0].perRow || steps[1].perRow);
    const auto discrete = plannedColumns(T::DiscreteList);
    EXPECT_EQ(discrete[0].tagBase, 653);
    EXPECT_EQ(discrete[1].tagBase, 654);
    EXPECT_FALSE(discrete[0].perRow || discrete[1].perRow);
}
