// Column sets of the tuning table and the scale list.
#include "tuning-source/editor/ColumnLayouts.h"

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
