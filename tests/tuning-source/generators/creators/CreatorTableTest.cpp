// The parameter table, value storage and texts shared by all creators, the
// step choice by mode list, interval clean-up and the scale's creator mode.
#include "tests/tuning-source/generators/creators/CreatorTestSupport.h"

#include "Libraries/Framework/JsonNode.h"

#include <mutex>

using namespace zirade;

// Checks what the creators share. A creator's parameter maps to a group and a row, values are
// stored on the scale under that pair, and edits are clamped to the row, flagged as changed and
// turned into text. Further tests follow the generated list through the choice of steps by mode
// list and the clean-up that sorts and merges it, then the scale's creator mode from begin to end,
// and last the JSON round trip. set() and get() address values by creator and name, while
// setCreatorParamValue() takes group and row and stores the value as given.
TEST_F(CreatorTest, CreatorsAndGroupsInFixedOrderWithResolvedGroups) {
    const char* titles[] = {"Rank 1 ET", "Rank 2", "Rank 2 MOS", "Rank 3", "Rank 3 PB", "Harmonic Series"};
    ASSERT_EQ(creators.creatorCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(creators.getCreatorName(c), titles[c]);
        for (int p = 0; p < creators.numParams(c); ++p)
            EXPECT_GE(creators.paramGroup(c, p), 0) << c << " " << p;
    }
    // An index outside the range gives an empty name, no parameters or group -1. The table lookups
    // tableEntry() and param() wrap instead.
    EXPECT_EQ(creators.getCreatorName(6), "");
    EXPECT_EQ(creators.numParams(-1), 0);
    EXPECT_EQ(creators.paramGroup(0, 5), -1);
    const char* groups[] = {"QuexSoundRank1", "QuexSoundRank2MOS", "QuexSoundGenerators", "QuexSoundRank3PB",
                            "QuexSoundHarmonicSeries"};
    // Rows per group, in the order of the names above.
    const int rows[] = {1, 5, 21, 8, 3};
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(creators.findGroup(groups[g]), g);
        EXPECT_EQ(creators.paramCount(g), rows[g]);
    }
    // A mere prefix of a group name must not match.
    EXPECT_EQ(creators.findGroup("QuexSoundRank"), -1);
    // Shared rows: every generator-1 ratio is group 2, row 0.
    for (int c : {1, 2, 3, 4}) {
        // Values are stored by group and row, so creators that share a row also share the value:
        // editing the first generator in one changes it in the others.
        EXPECT_EQ(creators.paramGroup(c, 0), kGroupGenerators);
        EXPECT_EQ(creators.paramIndexInGroup(c, 0), 0);
    }
}

TEST_F(CreatorTest, DefaultsAndTableEntries) {
    // Row 7 holds the second generator, which starts as 5/4.
    const CreatorValue g2 = creators.defaultValue(kGroupGenerators, 7);
    EXPECT_EQ(g2.ratio.num, 5);
    EXPECT_EQ(g2.ratio.den, 4);
    // The group has rows 0 to 20, so 21 is one past the end and yields an all-zero value,
    // including a ratio of 0.
    const CreatorValue none = creators.defaultValue(kGroupGenerators, 21);
    EXPECT_EQ(none.intValue, 0);
    EXPECT_EQ(none.ratio.num, 0);
    EXPECT_EQ(creators.defaultValue(kGroupRank3PB, 6).floatValue, 0.5f);
    // The stored default is 18, which the user sees as 19.
    EXPECT_EQ(creators.defaultValue(kGroupHarmonicSeries, 0).intValue, 18);
    // Indices wrap, negative ones too.
    EXPECT_EQ(creators.tableEntry(5, 0).name, "DIVISIONS");
    // Group -1 wraps to the last group and row -1 to its last row.
    EXPECT_EQ(creators.tableEntry(-1, -1).name, "DIVISOR");
    EXPECT_EQ(creators.tableEntry(kGroupGenerators, 18).name, "3 PERIOD MULT");
    EXPECT_EQ(creators.tableEntry(kGroupGenerators, 18).extraSetting, 1.0);
    // For a choice parameter the unit text lists the names of the choices. They are separated by a
    // backslash and the letter n, two characters, not by a line break.
    EXPECT_EQ(creators.tableEntry(kGroupRank3PB, 4).unit, "PARALLELOGRAM\\nHEXAGON +\\nHEXAGON -");
    // Creator 8 wraps to 8 - 6 = 2 and parameter -1 to the last one, index 6.
    EXPECT_EQ(creators.param(8, -1).name, creators.param(2, 6).name);
}

TEST_F(CreatorTest, SetParamValueClampsToTheRow) {
    // An expectFloat of 0 marks a row that is checked as an integer. The case 1e300 does not fit
    // an int, so the limit has to be applied while the value is still a double.
    struct Case {
        int creator;
        const char* name;
        double value;
        double den;
        int expectInt;
        float expectFloat;
    } cases[] = {
        {kCreatorRank1, "DIVISIONS", 5000, 1, 2048, 0},
        {kCreatorRank1, "DIVISIONS", -7, 1, 1, 0},
        {kCreatorRank1, "DIVISIONS", 1e300, 1, 2048, 0},
        {kCreatorRank3PB, "POS 1", 0.7, 1, 0, 0.4999f},
        {kCreatorRank3PB, "POS 2", -3, 1, 0, -0.4999f},
        {kCreatorRank3PB, "SKEW", 2, 1, 0, 0.9999f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        creators.setParamValue(*scale, c.creator, paramIndex(c.creator, c.name), c.value, c.den);
        const CreatorValue v = get(c.creator, c.name);
        if (c.expectFloat != 0)
            EXPECT_EQ(v.floatValue, c.expectFloat);
        else
            EXPECT_EQ(v.intValue, c.expectInt);
    }
    // A ratio is clamped to 2^-20..2^20 and reduced; not a number gives 1/1.
    set(kCreatorRank2, "GENERATOR", 6, 4);
    // 6/4 is stored in lowest terms.
    EXPECT_EQ(ratioText(get(kCreatorRank2, "GENERATOR").ratio), "3/2");
    set(kCreatorRank2, "GENERATOR", 1e9, 1);
    // 1e9 is above 2^20 = 1048576 and is cut to that value.
    EXPECT_EQ(get(kCreatorRank2, "GENERATOR").ratio.value(), 1048576.0);
    set(kCreatorRank2, "GENERATOR", NAN, 1);
    EXPECT_EQ(ratioText(get(kCreatorRank2, "GENERATOR").ratio), "1/1");
    // Out of range: nothing stored, zero read.
    creators.setParamValue(*scale, kCreatorRank1, 3, 9);
    // This creator has a single parameter, so index 3 names no row and reading it gives zero.
    EXPECT_EQ(creators.creator(kCreatorRank1)->paramValue(*scale, 3).intValue, 0);
}

TEST_F(CreatorTest, ChangedBitsOnlyForTheActiveScale) {
    const int p = paramIndex(kCreatorRank1, "DIVISIONS");
    set(kCreatorRank1, "DIVISIONS", 7);
    // Asking for the bit also clears it, which is why the same question gives false right after.
    EXPECT_TRUE(creators.takeParamChanged(kCreatorRank1, p));
    EXPECT_FALSE(creators.takeParamChanged(kCreatorRank1, p));
    // The copy is not the scale that the fixture reports as active. Edits to it are stored, but
    // raise no bit for the display.
    Scale other(*scale);
    creators.setParam(other, kCreatorRank1, p, 9);
    EXPECT_FALSE(creators.takeParamChanged(kCreatorRank1, p));
    EXPECT_EQ(creators.creator(kCreatorRank1)->paramValue(other, p).intValue, 9);
    // The copy has its own values, so the edit does not reach the original.
    EXPECT_EQ(get(kCreatorRank1, "DIVISIONS").intValue, 7);
    // Rank 2 shows the generator twice: both displays refresh.
    set(kCreatorRank2, "GENERATOR", 5, 4);
    // Parameters 0 and 1 are two views of one stored ratio, as a fraction and in cents, so one
    // edit has to mark both.
    EXPECT_TRUE(creators.takeParamChanged(kCreatorRank2, 0));
    EXPECT_TRUE(creators.takeParamChanged(kCreatorRank2, 1));
}

TEST_F(CreatorTest, ValueTexts) {
    set(kCreatorRank2, "GENERATOR", 3, 2);
    EXPECT_EQ(text(kCreatorRank2, "GENERATOR"), "3/2");
    // 3/2 is 701.955 cents. Precision -1 means the default, here two decimals, while precision 4
    // allows more and drops the trailing zero.
    EXPECT_EQ(creators.paramValueText(kCreatorRank2, 0, true, -1), "701.96");
    EXPECT_EQ(creators.paramValueText(kCreatorRank2, 1, false, -1), "701.96 cents");
    EXPECT_EQ(creators.paramValueText(kCreatorRank2, 1, false, 4), "701.955 cents");
    set(kCreatorRank2, "GENERATOR", std::pow(2.0, 7.0 / 12.0), 1);
    EXPECT_EQ(text(kCreatorRank2, "GENERATOR"), "1.498");
    EXPECT_EQ(creators.paramValueText(kCreatorRank2, 1, false, -1), "700 cents");
    set(kCreatorRank2, "GENERATOR", 1.25, 1);
    // 1.25 over 1 is reduced to 5/4 when set; store the value form directly.
    {
        // The direct store keeps 1.25 over 1 as it is, which is needed to reach the decimal form
        // of the text.
        std::lock_guard<Scale> lock(*scale);
        scale->setCreatorParamValue(kGroupGenerators, 0, CreatorValue::ofRatio(1.25, 1.0));
    }
    // For a ratio in value form the default prints three fixed decimals, but an explicit precision
    // trims trailing zeros.
    EXPECT_EQ(text(kCreatorRank2, "GENERATOR", false, 4), "1.25");
    EXPECT_EQ(text(kCreatorRank2, "GENERATOR"), "1.250");
    EXPECT_EQ(text(kCreatorRank1, "DIVISIONS"), "12");
    EXPECT_EQ(text(kCreatorRank3PB, "POS 1"), "0.00");
    // Position values keep their zeros even with an explicit precision, unlike the ratios above.
    EXPECT_EQ(text(kCreatorRank3PB, "POS 1", false, 3), "0.000");
    // An unknown parameter or creator gives an empty text.
    EXPECT_EQ(creators.paramValueText(kCreatorRank1, 1, false, -1), "");
    EXPECT_EQ(creators.paramValueText(9, 0, false, -1), "");
}

TEST_F(CreatorTest, ParsingTypedValues) {
    struct Case {
        int creator;
        const char* name;
        const char* typed;
        // The value to store, not the one shown. COEFF A has no zero: stored 1 and up mean
        // themselves, stored n from 0 down means n - 1, so a typed -3 becomes -2. UPPER and LOWER
        // are shifted by one towards zero, so 19 becomes 18 and -5 becomes -4, while DIVISOR is
        // taken as typed. Parsing does not round: 2,5 stays 2.5 even for a whole-number row.
        double stored;
    } cases[] = {
        {kCreatorRank1, "DIVISIONS", "1k5", 1500},     {kCreatorRank1, "DIVISIONS", "2,5", 2.5},
        {kCreatorRank3, "COEFF A 1", "0", 1},          {kCreatorRank3, "COEFF A 2", "-1", 0},
        {kCreatorRank3, "COEFF A 1", "5", 5},          {kCreatorRank3PB, "COEFF A 1", "-3", -2},
        {kCreatorHarmonicSeries, "UPPER", "-1", 0},    {kCreatorHarmonicSeries, "UPPER", "0", 0},
        {kCreatorHarmonicSeries, "LOWER", "19", 18},   {kCreatorHarmonicSeries, "LOWER", "-5", -4},
        {kCreatorHarmonicSeries, "DIVISOR", "7", 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(creators.parseValueText(c.creator, paramIndex(c.creator, c.name), c.typed), c.stored)
            << c.name << " " << c.typed;
    // A parameter that does not exist parses to 0.
    EXPECT_EQ(creators.parseValueText(0, 7, "3"), 0.0);
    // Names of constants are accepted besides digits.
    EXPECT_NEAR(creators.parseValueText(0, 0, "phi"), 1.6180339887, 1e-9);
}

TEST_F(CreatorTest, ModeListChoosesSteps) {
    struct Case {
        // Each entry is the number of steps to advance, and the list is repeated until the period
        // is reached. {3} takes 3, 6 and 9, and stops at 12, which is the period. {20} jumps past
        // it at once and takes nothing. A list without a usable count, such as {0}, acts like an
        // empty list and takes all steps.
        std::vector<int32_t> modes;
        std::vector<int> taken;  // steps of 12-EDO
    } cases[] = {
        {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{2, 2, 1, 2, 2, 2, 1}, {2, 4, 5, 7, 9, 11}},
        {{3}, {3, 6, 9}},
        {{2, 0, -4, 2}, {2, 4, 6, 8, 10}},  // counts below 1 are skipped
        {{0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{20}, {}},
    };
    for (auto& c : cases) {
        std::lock_guard<Scale> lock(*scale);
        // The scale is given a copy, so the case table keeps its contents.
        std::vector<int32_t> modes = c.modes;
        scale->swapScaleCreatorModes(modes);
        std::vector<CreatorGenerator> gens;
        const auto steps = build(kCreatorRank1, &gens);
        // Powers of 2^(1/12) are not whole-number ratios, so both sides are compared as
        // six-decimal text.
        std::vector<std::string> expect;
        for (int h : c.taken)
            expect.push_back(ratioText(Ratio(std::exp2(h / 12.0), 1)));
        EXPECT_EQ(ratioTexts(steps), expect);
        ASSERT_EQ(gens.size(), 1u);
        EXPECT_EQ(gens[0].stepSpans, std::vector<int32_t>(c.taken.begin(), c.taken.end()));
        // The list rises, so the largest span is the last step taken, or 0 when nothing was taken.
        EXPECT_EQ(gens[0].maxSpan, c.taken.empty() ? 0 : c.taken.back());
        EXPECT_EQ(gens[0].maxPrime, -1);
    }
    std::vector<CreatorGenerator> gens;
    // Creator indices on either side of the valid range build an empty scale.
    EXPECT_TRUE(creators.buildScale(*scale, 6, gens, false, false).empty());
    EXPECT_TRUE(creators.buildScale(*scale, -1, gens, false, false).empty());
}

TEST_F(CreatorTest, FinishIntervalsSortsDeduplicatesAndTrims) {
    // Each interval carries its input position as coordinate, which shows later which one of
    // several equal ratios was kept.
    auto run = [&](std::vector<Ratio> in) {
        std::vector<CreatorInterval> list;
        for (size_t i = 0; i < in.size(); ++i)
            list.push_back({in[i], {static_cast<int32_t>(i)}});
        ScaleCreator::finishIntervals(*scale, list);
        return list;
    };
    EXPECT_TRUE(run({Ratio(1, 1), Ratio(2, 1)}).empty());
    EXPECT_TRUE(run({}).empty());
    // The first two differ by 5e-7, which is within the 1e-6 tolerance, so they count as one. The
    // others lie that close to 1/1 and to the period 2/1, and are dropped like these.
    const auto near = run({Ratio(1.5 + 5e-7, 1), Ratio(3, 2), Ratio(1.0000001, 1), Ratio(2.0000004, 1)});
    ASSERT_EQ(near.size(), 1u);
    const auto mixed = run({Ratio(15, 8), Ratio(9, 8), Ratio(2, 1), Ratio(9, 8), Ratio(1, 1), Ratio(5, 4)});
    EXPECT_EQ(ratioTexts(mixed), (std::vector<std::string>{"9/8", "5/4", "15/8"}));
    // 9/8 came in at positions 1 and 3, and position 1 survives. Sorting must therefore keep the
    // input order of equal ratios.
    EXPECT_EQ(mixed[0].coords, std::vector<int32_t>{1});  // the first of a run stays
    std::lock_guard<Scale> lock(*scale);
    scale->setPeriodRatio(1, 2, true);
    // With a period below 1/1 the order is falling, and the two ends 1/1 and 1/2 are still
    // removed.
    EXPECT_EQ(ratioTexts(run({Ratio(3, 4), Ratio(1, 2), Ratio(9, 16), Ratio(1, 1)})),
              (std::vector<std::string>{"3/4", "9/16"}));
}

TEST_F(CreatorTest, GeneratorChainPowers) {
    // A count of 3 gives four entries, because the chain begins with 1/1 as power 0.
    const auto up = ScaleCreator::generatorChain(3, false, Ratio(3, 2));
    EXPECT_EQ(ratioTexts(up), (std::vector<std::string>{"1/1", "3/2", "9/4", "27/8"}));
    const auto down = ScaleCreator::generatorChain(2, true, Ratio(3, 2));
    EXPECT_EQ(ratioTexts(down), (std::vector<std::string>{"1/1", "2/3", "4/9"}));
    // Past the double range the chain goes on in value form, then stops.
    const auto big = ScaleCreator::generatorChain(5000, false, Ratio(1048576, 1));
    EXPECT_LE(big.size(), 2047u);
    for (const Ratio& r : big)
        EXPECT_TRUE(std::isfinite(r.value()));
    // 1.25^2046 is still finite, so here the limit of 2047 entries ends the chain.
    EXPECT_EQ(ScaleCreator::generatorChain(5000, false, Ratio(5, 4)).size(), 2047u);
    // 3^647 already overflows as a numerator, yet 1.5^647 is finite, so the chain must go on with
    // plain values. Powers 0 to 1750 make 1751 entries.
    EXPECT_EQ(ScaleCreator::generatorChain(5000, false, Ratio(3, 2)).size(), 1751u);  // 1.5^1751 overflows
    // A zero ratio yields no usable power, which leaves the starting 1/1 alone.
    EXPECT_EQ(ScaleCreator::generatorChain(4, false, Ratio(0, 1)).size(), 1u);
}

TEST_F(CreatorTest, ScaleCreatorModeRunsTheCreator) {
    std::lock_guard<Scale> lock(*scale);
    scale->setStepRatio(0, 16, 15, true);
    // Taken after the first step was set to 16/15, so that the state to be restored differs from
    // an untouched scale.
    const ScaleDefinition before = scale->scaleDef;
    scale->setScaleCreatorIndex(kCreatorHarmonicSeries);
    scale->beginScaleCreator(nullptr);
    // The size counts the period as well: nine harmonics and the period.
    EXPECT_EQ(scale->getSize(), 10);
    EXPECT_EQ(scale->stepNum(0), 17);
    EXPECT_EQ(scale->stepDen(0), 16);
    scale->setScaleCreatorIndex(kCreatorRank1);
    // Switching the creator while the mode is on rebuilds the scale at once.
    EXPECT_EQ(scale->getSize(), 12);
    set(kCreatorRank1, "DIVISIONS", 5);
    // Edited values reach the scale's steps through this explicit call.
    scale->regenerateFromCreator(true, false, false);
    EXPECT_EQ(scale->getSize(), 5);
    EXPECT_NEAR(scale->stepValue(0), std::exp2(0.2), 1e-12);
    // The scale keeps the creator's generators for the statistics.
    scale->setScaleCreatorIndex(kCreatorRank3);
    ASSERT_EQ(scale->generatorList().size(), 2u);
    EXPECT_EQ(scale->generatorList()[1].num, 5);
    EXPECT_EQ(scale->generatorList()[1].den, 4);
    EXPECT_EQ(scale->generatorList()[0].maxPrime, 3);
    // The spans cover the generated intervals, while the size also counts the period, hence one
    // less.
    EXPECT_EQ(static_cast<int>(scale->generatorList()[0].stepSpans.size()), scale->getSize() - 1);
    JsonPtr json(scale->toJson());
    EXPECT_NE(jsonGetObjectItem(json.get(), "generators"), nullptr);
    scale->setScaleCreatorIndex(kCreatorRank1);
    // All 128 keys must still have a pitch after the scale was rebuilt with another size.
    for (int k = 0; k < 128; ++k)
        EXPECT_GT(scale->noteFrequency(k), 0);
    // Ending the mode this way brings back the steps from before it began and drops the cache and
    // the generators.
    scale->endScaleCreator(false, 0);
    EXPECT_FALSE(scale->hasScaleCache());
    EXPECT_TRUE(scale->generatorList().empty());
    EXPECT_EQ(scale->getSize(), before.octsize);
    EXPECT_EQ(scale->stepNum(0), 16);
}

TEST_F(CreatorTest, JsonValuesAreClampedAndModesFiltered) {
    // Each entry breaks a limit: a creator index past the end, counts below 1, a 0/0 ratio, values
    // outside their rows. Row 99 and the group Unknown have no counterpart in the table.
    const char* text = R"({"scaleCreator": 17, "scaleCreatorMode": [2, 0, -3, 5],
        "scaleCreatorParams": {
          "QuexSoundRank1": {"0": {"discrete": 99999}},
          "QuexSoundGenerators": {"0": {"tuningNum": 0, "tuningDen": 0}, "7": {"tuningNum": 1e300, "tuningDen": 1},
                                  "1": {"discrete": -5}, "99": {"discrete": 3}},
          "QuexSoundRank3PB": {"0": {"continuous": 12.5}, "6": {"continuous": -1}},
          "Unknown": {"0": {"discrete": 4}}}})";
    JsonPtr tree(jsonParse(text));
    ASSERT_TRUE(tree);
    std::lock_guard<Scale> lock(*scale);
    scale->fromJson(tree.get());
    // An index that is too high becomes the last creator.
    EXPECT_EQ(scale->getScaleCreatorIndex(), 5);
    EXPECT_EQ(scale->scaleCreatorModes(), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(get(kCreatorRank1, "DIVISIONS").intValue, 2048);
    // 0/0 has no value and falls back to 1/1.
    EXPECT_EQ(ratioText(get(kCreatorRank3, "GENERATOR 1 RATIO").ratio), "1/1");
    EXPECT_EQ(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio.value(), 1048576.0);
    EXPECT_EQ(get(kCreatorRank3, "UP 1").intValue, 0);
    EXPECT_EQ(get(kCreatorRank3PB, "POS 1").floatValue, 0.4999f);
    EXPECT_EQ(get(kCreatorRank3PB, "SKEW").floatValue, 0.0f);
    // Values differing from the defaults are written back and read the same.
    JsonPtr out(scale->toJson());
    // A fresh scale starts from the defaults. Rows left out of the JSON must therefore read the
    // same as in the source.
    Scale copy(nullptr, [this] { return converter; }, &creators);
    std::lock_guard<Scale> lock2(copy);
    copy.fromJson(out.get());
    for (int g = 0; g < creators.groupCount(); ++g)
        for (int r = 0; r < creators.paramCount(g); ++r) {
            // A row uses just one of the integer, float and ratio forms, but comparing them all
            // also shows that the unused ones stay equal.
            const CreatorValue a = scale->creatorParamValue(g, r), b = copy.creatorParamValue(g, r);
            EXPECT_EQ(a.intValue, b.intValue);
            EXPECT_EQ(a.floatValue, b.floatValue);
            EXPECT_EQ(a.ratio.num, b.ratio.num);
            EXPECT_EQ(a.ratio.den, b.ratio.den);
        }
}
