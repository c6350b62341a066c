// Equal divisions, single generator chains, harmonic series and MOS scales.
#include "tests/tuning-source/generators/creators/CreatorTestSupport.h"

#include "tuning-source/generators/Rank2MOSScaleCreator.h"

#include <mutex>

using namespace zirade;

namespace {

// Drives the equal division, chain, harmonic series and MOS creators through the CreatorTest
// fixture. Parameters are written by name with set(), the creator is run with generate() or
// build(), and the kept ratios are compared together with their coordinates, which give the place
// in the chain rather than the place in the scale. MenuItems stands in for the menu so that the
// offered STEPS sizes can be compared. Within one test all edits land on the same scale, so later
// expectations build on the values left by earlier set() calls. The MOS tests run generate()
// before they ask for the menu.
struct MenuItems : CreatorMenuSink {
    std::vector<std::string> items;
    void clear() override { items.clear(); }
    void addItem(const std::string& t) override { items.push_back(t); }
};

} // namespace

TEST_F(CreatorTest, EqualDivisions) {
    set(kCreatorRank1, "DIVISIONS", 1);
    // One division leaves only the period itself, and the period is not part of the generated
    // list.
    EXPECT_TRUE(generate(kCreatorRank1).empty());
    set(kCreatorRank1, "DIVISIONS", 12);
    // Twelve divisions give 11 intervals, because both 1/1 and the period are left out.
    auto list = generate(kCreatorRank1);
    ASSERT_EQ(list.size(), 11u);
    for (int h = 1; h < 12; ++h) {
        // Step h is 2^(h/12), so h = 7 gives about 1.4983, and its single coordinate is the step
        // count h.
        EXPECT_DOUBLE_EQ(list[h - 1].ratio.value(), std::exp2(h / 12.0));
        EXPECT_EQ(list[h - 1].coords, std::vector<int32_t>{h});
    }
    // A period below 1/1 divides downwards.
    std::lock_guard<Scale> lock(*scale);
    // With period 1/3, step h is 3^(-h/12): about 0.9125 for the first step and 0.3653 for the
    // eleventh, so the list falls instead of rising.
    scale->setPeriodRatio(1, 3, true);
    list = generate(kCreatorRank1);
    ASSERT_EQ(list.size(), 11u);
    EXPECT_GT(list[0].ratio.value(), list[1].ratio.value());
    EXPECT_NEAR(list[10].ratio.value(), std::pow(3.0, -11.0 / 12.0), 1e-12);
    set(kCreatorRank1, "DIVISIONS", 2048);
    // 2048 is the highest value DIVISIONS accepts, so 2047 is the longest list this creator can
    // give.
    EXPECT_EQ(generate(kCreatorRank1).size(), 2047u);
}

TEST_F(CreatorTest, GeneratorChains) {
    // Ratios are expected in scale order while the coordinates keep the power. Four fifths up give
    // 3/2, 9/4, 27/8 and 81/16, which fold to 3/2, 9/8, 27/16 and 81/64. Sorted, their powers read
    // 2, 4, 1, 3.
    struct Case {
        double num, den;
        int up, down;
        std::vector<std::string> expect;
        std::vector<std::vector<int32_t>> coords;
    } cases[] = {
        {3, 2, 4, 0, {"9/8", "81/64", "3/2", "27/16"}, {{2}, {4}, {1}, {3}}},
        {3, 2, 1, 2, {"4/3", "3/2", "16/9"}, {{-1}, {1}, {-2}}},
        {3, 2, 0, 0, {}, {}},
    };
    for (auto& c : cases) {
        set(kCreatorRank2, "GENERATOR", c.num, c.den);
        set(kCreatorRank2, "UP", c.up);
        set(kCreatorRank2, "DOWN", c.down);
        const auto list = generate(kCreatorRank2);
        EXPECT_EQ(ratioTexts(list), c.expect);
        EXPECT_EQ(coordsOf(list), c.coords);
    }
    // An exactly tempered generator closes the circle: the twelfth power is
    // the period and goes, and no two kept values are within 1e-6.
    set(kCreatorRank2, "GENERATOR", std::exp2(7.0 / 12.0), 1);
    set(kCreatorRank2, "UP", 12);
    set(kCreatorRank2, "DOWN", 12);
    // Powers 1 to 11 already reach all eleven steps of the circle. Powers -1 to -11 land on the
    // same values and merge with them, and powers 0, 12 and -12 fold to 1/1.
    auto list = generate(kCreatorRank2);
    EXPECT_EQ(list.size(), 11u);
    std::vector<CreatorGenerator> gens;
    build(kCreatorRank2, &gens);
    ASSERT_EQ(gens.size(), 1u);
    // A generator that is no whole-number ratio has no largest prime, which is reported as -1.
    EXPECT_EQ(gens[0].maxPrime, -1);
    // One span is stored for each kept interval, not for each power of the 25-point chain.
    EXPECT_EQ(gens[0].stepSpans.size(), 11u);
    // Long chains stop at 2047 intervals.
    set(kCreatorRank2, "GENERATOR", 1.6180339887, 1);
    set(kCreatorRank2, "UP", 2047);
    set(kCreatorRank2, "DOWN", 2047);
    EXPECT_LE(generate(kCreatorRank2).size(), 2047u);
    // Without a period to fold into, long chains end before their values
    // leave the range of positive, finite numbers.
    scale->setPeriodRatio(1, 1, true);
    set(kCreatorRank2, "GENERATOR", 2048, 127);
    set(kCreatorRank2, "UP", 2047);
    set(kCreatorRank2, "DOWN", 2047);
    // 2048/127 is about 16.13. Its 255th power is still below 2^1024, but the 256th overflows a
    // double, so a chain of 2047 has to be cut by value and not only by count.
    const auto unfolded = build(kCreatorRank2);
    // The chain must be shortened, not thrown away as a whole.
    EXPECT_GT(unfolded.size(), 100u);
    for (const Ratio& r : unfolded)
        EXPECT_TRUE(r.value() > 0.0 && std::isfinite(r.value())) << r.num << "/" << r.den;
}

TEST_F(CreatorTest, HarmonicSeries) {
    // The default range is harmonics 2 to 19. Folded into the octave, the odd ones from 3 to 19
    // give nine distinct ratios, and the even ones repeat these or fall on 1/1.
    EXPECT_EQ(ratioTexts(generate(kCreatorHarmonicSeries)),
              (std::vector<std::string>{"17/16", "9/8", "19/16", "5/4", "11/8", "3/2", "13/8", "7/4", "15/8"}));
    // Stored values skip the numbers 0 and -1 when shown: stored n from 0 up shows as n + 1,
    // stored n below 0 as n - 1. Stored 18 therefore reads 19.
    EXPECT_EQ(text(kCreatorHarmonicSeries, "UPPER"), "19");
    EXPECT_EQ(text(kCreatorHarmonicSeries, "LOWER"), "2");
    // Shown -2..-5 are subharmonics over divisor 1.
    set(kCreatorHarmonicSeries, "UPPER", creators.parseValueText(kCreatorHarmonicSeries, 0, "-2"));
    // LOWER held 1 (shown 2), which would now lie above UPPER at -1, so it is pulled down to the
    // same value.
    EXPECT_EQ(get(kCreatorHarmonicSeries, "LOWER").intValue, -1);  // moved along
    set(kCreatorHarmonicSeries, "LOWER", creators.parseValueText(kCreatorHarmonicSeries, 1, "-5"));
    // The divisors 2 to 5 give 1/2, 1/3, 1/4 and 1/5. Folded up these are 1/1, 4/3, 1/1 and 8/5,
    // and the unisons are dropped.
    EXPECT_EQ(ratioTexts(generate(kCreatorHarmonicSeries)), (std::vector<std::string>{"4/3", "8/5"}));
    EXPECT_EQ(text(kCreatorHarmonicSeries, "LOWER"), "-5");
    set(kCreatorHarmonicSeries, "LOWER", 3);  // above UPPER: UPPER follows
    EXPECT_EQ(get(kCreatorHarmonicSeries, "UPPER").intValue, 3);
    set(kCreatorHarmonicSeries, "UPPER", creators.parseValueText(kCreatorHarmonicSeries, 0, "0"));
    // A typed 0 is stored as 0, which shows as 1. LOWER follows from 3 down to 0, so only harmonic
    // 1 is left, and that is the unison.
    EXPECT_EQ(text(kCreatorHarmonicSeries, "UPPER"), "1");
    EXPECT_EQ(get(kCreatorHarmonicSeries, "LOWER").intValue, 0);
    EXPECT_TRUE(generate(kCreatorHarmonicSeries).empty());
    set(kCreatorHarmonicSeries, "UPPER", 1022);
    set(kCreatorHarmonicSeries, "LOWER", -1022);
    EXPECT_LE(generate(kCreatorHarmonicSeries).size(), 2047u);
}

TEST(MosSizes, ContinuedFractionSizes) {
    // The sizes are the denominators met while narrowing in on t, the generator measured in
    // periods, including the intermediate ones. For 3/2 each follows from earlier sizes, as 53 +
    // 41 = 94 and 94 + 53 = 147. The next after 1636 would be 1636 + 665 = 2301, and the list ends
    // before it. Values without a usable fraction, such as 0, 1 or NAN, still give the single size
    // 2.
    struct Case {
        double t;
        std::vector<int32_t> sizes;
    } cases[] = {
        {std::log2(1.5), {2, 3, 5, 7, 12, 17, 29, 41, 53, 94, 147, 200, 253, 306, 359, 665, 971, 1636}},
        {7.0 / 12.0, {2, 3, 5, 7, 12}},  // exactly tempered: nothing past 12
        {0.5, {2}},
        {1.0 / 3.0, {2, 3}},
        {0.0, {2}},
        {1.0, {2}},
        {-0.2, {2}},
        {NAN, {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rank2MOSScaleCreator::mosSizesFor(c.t, std::exp2(c.t)), c.sizes) << c.t;
}

TEST_F(CreatorTest, MosStepsSnapToValidSizes) {
    // A step count drops to the nearest valid size at or below it, so 8 becomes 7. Below the range
    // it becomes 2, above it the largest size, and the sign of the input is ignored here, so -9
    // also gives 7.
    struct Case {
        int steps;
        int expect;
    } cases[] = {{8, 7}, {6, 5}, {7, 7}, {1, 2}, {4, 3}, {3000, 1636}, {-9, 7}};
    for (const auto& c : cases) {
        set(kCreatorRank2MOS, "STEPS", c.steps);
        generate(kCreatorRank2MOS);
        EXPECT_EQ(get(kCreatorRank2MOS, "STEPS").intValue, c.expect) << c.steps;
        // The chain has one note for each step, and 1/1 takes one of them, which leaves size - 1
        // for UP and DOWN together.
        EXPECT_EQ(get(kCreatorRank2MOS, "UP").intValue + get(kCreatorRank2MOS, "DOWN").intValue, c.expect - 1);
    }
    MenuItems menu;
    creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &menu);
    ASSERT_GE(menu.items.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(menu.items.begin(), menu.items.begin() + 9),
              (std::vector<std::string>{"2", "3", "5", "7", "12", "17", "29", "41", "53"}));
    // A unison generator or period is degenerate.
    set(kCreatorRank2MOS, "GENERATOR", 1, 1);
    generate(kCreatorRank2MOS);
    creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &menu);
    // The sink still held the earlier menu, so this equality also requires the menu builder to
    // clear it first.
    EXPECT_EQ(menu.items, std::vector<std::string>{"2"});
}

TEST_F(CreatorTest, MosChainLydianAndSplits) {
    set(kCreatorRank2MOS, "STEPS", 7);
    // Setting STEPS resizes the chain at once, without a generate() in between.
    EXPECT_EQ(get(kCreatorRank2MOS, "UP").intValue, 6);
    EXPECT_EQ(get(kCreatorRank2MOS, "DOWN").intValue, 0);
    auto list = generate(kCreatorRank2MOS);
    // Six fifths up bring in 729/512, the raised fourth at power 6.
    EXPECT_EQ(ratioTexts(list), (std::vector<std::string>{"9/8", "81/64", "729/512", "3/2", "27/16", "243/128"}));
    EXPECT_EQ(coordsOf(list), (std::vector<std::vector<int32_t>>{{2}, {4}, {6}, {1}, {3}, {5}}));
    set(kCreatorRank2MOS, "UP", 10);
    // UP cannot exceed STEPS - 1, so 10 is cut to 6.
    EXPECT_EQ(get(kCreatorRank2MOS, "UP").intValue, 6);
    EXPECT_EQ(get(kCreatorRank2MOS, "DOWN").intValue, 0);
    set(kCreatorRank2MOS, "DOWN", 2);
    // UP and DOWN share the six places: taking two downwards leaves four upwards.
    EXPECT_EQ(get(kCreatorRank2MOS, "UP").intValue, 4);
    EXPECT_EQ(get(kCreatorRank2MOS, "DOWN").intValue, 2);
    // Major (Ionian): one fourth down.
    set(kCreatorRank2MOS, "DOWN", 1);
    EXPECT_EQ(ratioTexts(generate(kCreatorRank2MOS)),
              (std::vector<std::string>{"9/8", "81/64", "4/3", "3/2", "27/16", "243/128"}));
}

TEST_F(CreatorTest, MosSecondaryAndMode) {
    set(kCreatorRank2MOS, "STEPS", 7);
    EXPECT_EQ(text(kCreatorRank2MOS, "SECONDARY MOS SIZE"), "OFF");
    EXPECT_EQ(text(kCreatorRank2MOS, "MODE"), "-");
    set(kCreatorRank2MOS, "SECONDARY MOS SIZE", 5);
    EXPECT_TRUE(enabled(kCreatorRank2MOS, "MODE"));
    EXPECT_EQ(get(kCreatorRank2MOS, "MODE").intValue, 1);
    set(kCreatorRank2MOS, "MODE", 9);
    // MODE is limited to the size of the secondary scale, here 5.
    EXPECT_EQ(get(kCreatorRank2MOS, "MODE").intValue, 5);
    set(kCreatorRank2MOS, "MODE", 1);
    // The secondary takes the first five chain notes, powers 0 to 4, out of the seven.
    EXPECT_EQ(ratioTexts(generate(kCreatorRank2MOS)), (std::vector<std::string>{"9/8", "81/64", "3/2", "27/16"}));
    // With the chain reaching down, the secondary walks on from the bottom.
    set(kCreatorRank2MOS, "DOWN", 5);
    // The chain now runs from -5 to 1. Counting five notes from 0 gives 0 and 1, then wraps to -5,
    // -4 and -3.
    const auto wrapped = generate(kCreatorRank2MOS);
    EXPECT_EQ(ratioTexts(wrapped), (std::vector<std::string>{"256/243", "32/27", "3/2", "128/81"}));
    EXPECT_EQ(coordsOf(wrapped), (std::vector<std::vector<int32_t>>{{-5}, {-3}, {1}, {-4}}));
    // Mode 2 of the pentatonic 1, 9/8, 81/64, 3/2, 27/16 starts on 9/8.
    set(kCreatorRank2MOS, "DOWN", 0);
    set(kCreatorRank2MOS, "MODE", 2);
    // Each note is measured from 9/8: 81/64 becomes 9/8, 3/2 becomes 4/3, 27/16 becomes 3/2 and
    // the period becomes 16/9. The powers shift by -2 in the same way.
    const auto mode2 = generate(kCreatorRank2MOS);
    EXPECT_EQ(ratioTexts(mode2), (std::vector<std::string>{"9/8", "4/3", "3/2", "16/9"}));
    EXPECT_EQ(coordsOf(mode2), (std::vector<std::vector<int32_t>>{{2}, {-1}, {1}, {-2}}));
    // A mode beyond the distinct elements takes the last one.
    {
        // Writing the row directly goes round the limit that setting MODE applies, so generate()
        // itself has to cope with 40.
        std::lock_guard<Scale> lock(*scale);
        scale->setCreatorParamValue(kGroupRank2MOS, 4, CreatorValue::ofInt(40));
    }
    EXPECT_EQ(generate(kCreatorRank2MOS).size(), 4u);
    // STEPS 2 leaves no room for a secondary MOS.
    set(kCreatorRank2MOS, "STEPS", 2);
    EXPECT_EQ(get(kCreatorRank2MOS, "SECONDARY MOS SIZE").intValue, 1);
    EXPECT_FALSE(enabled(kCreatorRank2MOS, "MODE"));
}

TEST_F(CreatorTest, MosWithPeriodBelowOne) {
    std::lock_guard<Scale> lock(*scale);
    scale->setPeriodRatio(1, 2, true);
    set(kCreatorRank2MOS, "STEPS", 5);
    // A period below 1/1 turns the stored count negative, while the text and the menu keep showing
    // it without a sign. Code that reads the raw value must expect both signs.
    EXPECT_EQ(get(kCreatorRank2MOS, "STEPS").intValue, -5);
    EXPECT_EQ(text(kCreatorRank2MOS, "STEPS"), "5");
    const auto list = generate(kCreatorRank2MOS);
    EXPECT_EQ(get(kCreatorRank2MOS, "STEPS").intValue, -5);
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i + 1 < list.size(); ++i)
        EXPECT_GT(list[i].ratio.value(), list[i + 1].ratio.value());
    // These are the reciprocals of the upward pentatonic 9/8, 81/64, 3/2 and 27/16.
    EXPECT_EQ(ratioTexts(list), (std::vector<std::string>{"8/9", "64/81", "2/3", "16/27"}));
    MenuItems menu;
    creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &menu);
    EXPECT_EQ(menu.items[0], "2");
    EXPECT_EQ(menu.items[3], "7");
    // A generator below 1/1 measures the same as its inverse.
    const std::vector<std::string> upward = menu.items;
    set(kCreatorRank2MOS, "GENERATOR", 2, 3);
    generate(kCreatorRank2MOS);
    creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &menu);
    EXPECT_EQ(menu.items, upward);
}
