// The values the relayout gives the selected macro's settings, with and
// without a macro, and the interval measure refusing a comma that measures nothing.
#include "tuning-source/editor/layout/ColumnPlan.h"
#include "tuning-source/editor/layout/MacroSettingsTable.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/TagNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using namespace zirade;

// A name of the tag text at run time.
int tagNamed(const char* name) {
    for (const auto& e : kGuiTagTable)
        if (e.name == name) return e.value;
    // -1 marks a name the table does not hold. WithoutASelectedMacro checks count() before it
    // calls at(), which would throw on a missing key.
    return -1;
}

// Keys the values by tag so that a test can look one up. If a tag came twice, emplace would keep
// the first value; a null macro is passed straight on to macroSettingValues.
std::map<int, MacroSettingValue> byTag(const Macro* m) {
    std::map<int, MacroSettingValue> out;
    for (const MacroSettingValue& v : macroSettingValues(m)) out.emplace(v.tag, v);
    return out;
}

TEST(MacroSettingsTable, WithoutASelectedMacro) {
    const auto v = byTag(nullptr);
    struct Case {
        const char* tag;
        double value;
    };
    // The expected position of an error held as a ratio: 1200 * log2(1.0293...) is 50 cents, and a
    // range that starts at 0.01 and is 1199.99 wide puts it at 49.99 / 1199.99 = 0.041658.
    const double snapError = (1200.0 * std::log2(1.029302236643492) - 0.01) / 1199.99;
    const Case cases[] = {
        {"kMacroRefFreqRange", 0.5}, {"kMacroRefFreqStep", 0.5},      {"kMacroPAdjRange", 0.5},
        {"kMacroRandomRange", 0.5},  {"kMacroExpandRange", 0.5},      {"kMacroCollapseRange", 0.5},
        {"kMacroScaleMorphShift", 0.5}, {"kMacroSnapError", snapError},
        {"kMacroSnapPrimeLimit", snapParamToNormalised(kMacroSnapPrimeLimit, 5)},
        {"kMacroSnapTenneyHeight", 0.0}, {"kMacroSnapCompoundLimit", 0.0}, {"kMacroTransposeType", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const int tag = tagNamed(c.tag);
        ASSERT_TRUE(v.count(tag));
        EXPECT_NEAR(v.at(tag).value, c.value, 1e-6);
    }
    // The snap error's default is the same stand-in whatever the macro.
    EXPECT_NEAR(v.at(guiTag("kMacroSnapError")).defaultValue, snapError, 1e-6);
    EXPECT_NEAR(snapError, 0.041658, 1e-5); // 50 cents
}

TEST(MacroSettingsTable, AMacroShowsItsOwnSettings) {
    Macro m(kMacroKindSnapToRatio);
    m.refFreqRange = Ratio(3.0, 2.0);
    m.expandRange = Ratio(-1.0, 1.0); // unset
    m.convertError = Ratio(-1.0, 1.0); // unset: half a cent
    m.primeLimit = 7;
    m.bypass = true; // a bypassed macro still shows its settings
    m.allowDrift = true;
    const auto v = byTag(&m);
    // 3/2 is log2(1.5) = 0.585 octaves. Divided by 20 and moved from -1..1 to 0..1, that gives
    // (0.02925 + 1) / 2 = 0.5146.
    EXPECT_NEAR(v.at(guiTag("kMacroRefFreqRange")).value, (std::log2(1.5) / 20 + 1) / 2, 1e-6);
    // A tolerance of 0 asks for the very same value under both tags, not just a close one.
    EXPECT_NEAR(v.at(guiTag("kMacroRefFreqRangeHzUp")).value, v.at(guiTag("kMacroRefFreqRange")).value, 0);
    // An unset ratio falls back to the 0.5 that the setting also has without a macro.
    EXPECT_EQ(v.at(guiTag("kMacroExpandRange")).value, 0.5f);
    EXPECT_TRUE(v.at(guiTag("kMacroExpandRange")).everyControl);
    // The ratio 1.000288853 is half a cent, so the position is 0.49 / 1199.99, about 0.00041.
    EXPECT_NEAR(v.at(guiTag("kMacroSnapError")).value, (1200.0 * std::log2(1.000288853) - 0.01) / 1199.99, 1e-6);
    EXPECT_NEAR(v.at(guiTag("kMacroSnapPrimeLimit")).value, snapParamToNormalised(kMacroSnapPrimeLimit, 7), 1e-7);
    EXPECT_EQ(v.at(guiTag("kMacroTransposeAllowDrift")).value, 1.0f);
    EXPECT_TRUE(v.at(guiTag("kMacroTransposeAllowDrift")).oldValueToo);
}

// Each case gets a fresh measure, which starts in cents, so CENTS after a refusal shows that set()
// left it alone. 0/1 and 81/0 cover a zero on either side.
TEST(IntervalMeasure, ACommaOfOneOrBelowIsRefusedAndChangesNothing) {
    struct Case {
        double num, den;
        bool taken;
    };
    for (const Case& c : {Case{81, 80, true}, Case{1, 1, false}, Case{80, 81, false}, Case{0, 1, false},
                          Case{81, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        SharedLIMConvert measure;
        EXPECT_EQ(measure.set(1.0, c.num, c.den, "commas"), c.taken);
        EXPECT_EQ(measure.get()->unitNameUpper, c.taken ? "COMMAS" : "CENTS");
        // In commas an interval is divided by the size of the comma, and log2(1/1) is 0. A finite
        // result for 3/2 shows that no such division got through.
        EXPECT_TRUE(std::isfinite(measure.get()->ratioToUnits(1.5)));
    }
}

TEST(ColumnPlan, EveryTableHasItsColumnsInPositionOrder) {
    struct Case {
        PlannedTable table;
        int columns;
        const char* last;
    };
    const Case cases[] = {{PlannedTable::ScaleList, 5, "MORPH"},      {PlannedTable::MacroList, 5, "OP"},
                          {PlannedTable::StepList, 2, "RANGE"},       {PlannedTable::DiscreteList, 2, "VALUE"},
                          {PlannedTable::MacroPrimes, 4, "MAX"},      {PlannedTable::SetupPrimes, 4, "MAX"},
                          {PlannedTable::TuningTable, 7, "MACRO ADJ"}, {PlannedTable::Generators, 4, "SPAN"},
                          {PlannedTable::ExportLocations, 3, "REMOVE"}};
    for (const Case& c : cases) {
        const auto cols = plannedColumns(c.table);
        // An assertion rather than an expectation: back() on an empty list would be undefined.
        ASSERT_EQ(int(cols.size()), c.columns);
        EXPECT_STREQ(cols.back().heading, c.last);
        // Columns may share a position, hence "not less than". The loop starts at 1 because it
        // compares each column with the one before it.
        for (size_t i = 1; i < cols.size(); ++i) EXPECT_GE(cols[i].x, cols[i - 1].x) << c.last << " " << i;
    }
    // Hidden until a macro of their kind exists: no cells.
    EXPECT_EQ(plannedColumns(PlannedTable::ScaleList).back().width, 0);
    EXPECT_EQ(plannedColumns(PlannedTable::TuningTable).back().width, 0);
}

} // namespace
