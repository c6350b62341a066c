// The generator table's rows: cells by column kind, parameter fields by the
// parameter's type, and the link toggle's text and colour by state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "ElementTestSupport.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/views/ScaleCreatorTable.h"
#include "tuning-source/views/ScaleCreatorTableRow.h"

#include "tuning-source/views/ScaleCreatorTableLinkButton.h"

using namespace zirade;

namespace creator_rows {

// Checks what the generator table puts into the cells of a row, and how the link toggle presents
// itself, by building the real widgets without an editor and reading their state back. The toggle
// test makes its button alone; the others go through CreatorRows, which owns a plug, the
// generators that read the plug's active scale, and a table. A test defines the parameter if it
// needs one, adds columns, then asks for a row and inspects its cells in column order.
TEST(CreatorRowsLinkButton, TextAndColourByState) {
    struct Case {
        float value;
        bool disabled;
        std::string text;
        uint32_t colour;
    } cases[] = {
        {1, false, "\xC4\x83", 0xff8bafc6},
        {0, false, "\xC4\x83", 0xff808080},
        {1, true, "-", 0xff808080},
        {0, true, "-", 0xff808080},
    };
    auto* button = new ScaleCreatorTableLinkButton(VSTGUI::CRect(0, 0, 20, 20), nullptr, 100573, nullptr, 0xff8bafc6,
                                                   0xff808080);
    // One button runs through the cases, so each sets both value and disabled state and nothing
    // carries over. Disabled outranks the value: with value 1 it still shows the dash in the
    // second colour.
    for (const Case& c : cases) {
        button->setValue(c.value);
        button->setDisabled(c.disabled);
        EXPECT_EQ(button->labelText(), c.text) << c.value << " " << c.disabled;
        EXPECT_EQ(button->shownColour(), c.colour) << c.value << " " << c.disabled;
    }
    // Views are reference counted, so the button is released rather than deleted. The checks above
    // are EXPECTs, which carry on after a failure, so this line is reached even then.
    button->forget();
}

// A generator table of the rank-3 generator whose first parameter the test
// defines; rows are made as the table makes them.
struct CreatorRows {
    Plug plug{nullptr};
    // Looks up the active scale on each call instead of keeping a pointer. The plug is declared
    // first, so it outlives the generators that call into it.
    ScaleCreators creators{[this] { return plug.getActiveScale().get(); }};
    views::ScaleCreatorTable* table = nullptr;
    static constexpr int kGenerator = kCreatorRank3;
    // A cell's tag is its column's tag plus the row index: the link column at paramTag + 10 gives
    // paramTag + 11 in row 1.
    const long paramTag = 100000L + 1000L * kGenerator;

    CreatorRows() {
        table = new views::ScaleCreatorTable(VSTGUI::CRect(0, 0, 960, 60), nullptr, -1, nullptr, nullptr,
                                             getFont("Montserrat-Bold"), 2, &creators, kGenerator);
    }
    ~CreatorRows() { table->forget(); }
    // The first parameter's definition, and its value in the active scale.
    void defineParam(const CreatorParamDef& def, const CreatorValue& value) {
        // One group and index pair addresses both the definition in the generators and the value
        // in the scale. Call this before row(), so that the cell is made with both in place.
        const int group = creators.paramGroup(kGenerator, 0), index = creators.paramIndexInGroup(kGenerator, 0);
        creators.groups[size_t(group)].rows[size_t(index)] = def;
        plug.getActiveScale().lock()->setCreatorParamValue(group, index, value);
    }
    // The caller owns the row, and the deleter gives up its reference through forget(). Declare
    // the result after the fixture, so that it goes before the table that made it.
    std::unique_ptr<nTableRow, void (*)(nTableRow*)> row(int r) {
        return {table->makeRow(VSTGUI::CRect(0, 0, 960, 24), -1, r), [](nTableRow* v) { v->forget(); }};
    }
};

TEST(CreatorRows, ColumnsOfNoWidthMakeNoCell) {
    CreatorRows f;
    f.table->addRowNumberColumn(0, 0, 40, 0xff808080, 1, 0);
    // Zero width at x 40 skips this column, so four columns give three cells and the link cell
    // moves up to index 1.
    f.table->addValueColumn(1, 40, 0, f.paramTag, false, 0xff8bafc6, 0xff4ca0df, 0, true);
    f.table->addLinkColumn(2, 100, 30, f.paramTag + 10, false, 0xff8bafc6, 0xff808080, true);
    f.table->addTextColumn(3, 130, 50, 0xff808080, 0, "x", false);
    auto row = f.row(1);
    ASSERT_NE(dynamic_cast<ScaleCreatorTableRow*>(row.get()), nullptr);
    const auto& cells = row->getCells();
    ASSERT_EQ(cells.size(), 3u);
    auto* number = dynamic_cast<QuexTextLabel*>(cells[0]);
    ASSERT_NE(number, nullptr);
    EXPECT_STREQ(number->getText(), "2") << "row 1 shows 2";
    auto* link = dynamic_cast<ScaleCreatorTableLinkButton*>(cells[1]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getViewSize(), VSTGUI::CRect(102, 2, 128, 20)) << "its own x, inset by 2 in the 22 px cell";
    EXPECT_EQ(link->getTag(), f.paramTag + 11);
    auto* other = dynamic_cast<QuexTextLabel*>(cells[2]);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->getText(), "") << "a kind without a cell of its own is an empty label";
    EXPECT_EQ(f.table->getCurrentRow(), -1) << "the current row is reset after the build";
}

// A parameter cell by the parameter's type: a whole number steps through its
// range, a real value drags continuously, an interval shows its ratio.
TEST(CreatorRows, ParameterCellsByType) {
    struct Case {
        const char* name;
        CreatorParamDef def;
        CreatorValue value;
        bool readOnly;
        // Both ends count, so 1 to 7 has 7 positions; 0 stands for a continuous value.
        int positions;
        float shown, min, max;
    };
    CreatorParamDef whole;
    whole.kind = kCreatorParamInt;
    whole.min = CreatorValue::ofInt(1);
    whole.max = CreatorValue::ofInt(7);
    whole.def = CreatorValue::ofInt(2);
    CreatorParamDef real;
    real.kind = kCreatorParamFloat;
    real.min = CreatorValue::ofFloat(0);
    real.max = CreatorValue::ofFloat(10);
    // The same law and limits go to toNormalized in the expected value below; change them
    // together.
    real.valueLaw = 0;
    real.step = 0.2;
    real.fineStep = 0.01;
    CreatorParamDef interval;
    interval.kind = kCreatorParamRatio;
    // Whole numbers are shown as they are, the other kinds on a 0 to 1 scale. An interval's
    // octaves are divided by 20 and centred on 0.5: 3/2 is about 0.585 octaves, so (0.02925 + 1) /
    // 2 gives about 0.5146.
    const Case cases[] = {
        {"whole 1..7", whole, CreatorValue::ofInt(5), false, 7, 5, 1, 7},
        {"whole read-only", whole, CreatorValue::ofInt(3), true, 7, 3, 1, 7},
        {"real", real, CreatorValue::ofFloat(2.5f), false, 0, ParameterLaws::toNormalized(0, 0, 10, 2.5f), 0, 1},
        {"interval 3/2", interval, CreatorValue::ofRatio(3, 2), false, 0, float((std::log2(1.5) / 20 + 1) / 2), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the table at one column, so cell 0 is the one under
        // test.
        CreatorRows f;
        f.defineParam(c.def, c.value);
        f.table->addValueColumn(0, 10, 80, f.paramTag, c.readOnly, 0xff8bafc6, 0xff4ca0df, 1, true);
        auto row = f.row(0);
        ASSERT_EQ(row->getCells().size(), 1u);
        auto* text = dynamic_cast<CTTText*>(row->getCells()[0]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getTag(), f.paramTag);
        EXPECT_EQ(text->getNumSteps(), c.positions);
        EXPECT_FLOAT_EQ(text->getValue(), c.shown);
        // The default is the value the cell was made with, not the definition's: the first case
        // expects 5 although def is 2.
        EXPECT_FLOAT_EQ(text->getDefaultValue(), c.shown);
        EXPECT_EQ(text->isDisabled(), c.readOnly);
        EXPECT_EQ(dynamic_cast<CTuningTTText*>(text) != nullptr, c.def.kind == kCreatorParamRatio);
        if (c.def.kind == kCreatorParamInt) {
            EXPECT_EQ(text->getMin(), c.min);
            EXPECT_EQ(text->getMax(), c.max);
        }
        if (c.def.kind == kCreatorParamFloat) {
            EXPECT_EQ(text->getCoarseSpeed(), 0.2);
            EXPECT_EQ(text->getFineSpeed(), 0.01);
        }
    }
}

// "Fine" (in any case) swaps the interval cells' drag amounts.
TEST(CreatorRows, FineTuningAdjustSwapsTheIntervalDrag) {
    struct Case {
        const char* preference;
        double coarse, fine;
    } cases[] = {{"Fine", 0.0005, 0.05}, {"fine", 0.0005, 0.05}, {"Normal", 0.05, 0.0005}};
    for (const Case& c : cases) {
        // Declared before the fixture, so the preference is set before the table and row are built
        // and put back only after they are gone.
        elementtest::TuningAdjust adjust(c.preference);
        CreatorRows f;
        CreatorParamDef interval;
        interval.kind = kCreatorParamRatio;
        f.defineParam(interval, CreatorValue::ofRatio(5, 4));
        f.table->addValueColumn(0, 0, 80, f.paramTag, false, 0xff8bafc6, 0xff4ca0df, 0, true);
        auto row = f.row(0);
        ASSERT_EQ(row->getCells().size(), 1u);
        auto* text = dynamic_cast<CTuningTTText*>(row->getCells()[0]);
        ASSERT_NE(text, nullptr) << c.preference;
        EXPECT_EQ(text->getCoarseSpeed(), c.coarse) << c.preference;
        EXPECT_EQ(text->getFineSpeed(), c.fine) << c.preference;
    }
}

} // namespace creator_rows
