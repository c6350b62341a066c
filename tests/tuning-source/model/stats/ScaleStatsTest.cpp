/*
 * Runs scale analyses on the calling thread and compares the results with known values. A job
 * holds a period and the steps lying between the tonic and that period; runJobNow analyses it, and
 * the getters then read the results kept in the ScaleStats object, so settings such as
 * setPrimeGenerators come before the run and reads after it. Steps written as whole-number ratios
 * have primes to report, while steps made from cents are decimals and give a prime limit of -1.
 * The JSON test at the end covers how one generator record is written and read back.
 */
#include "tuning-source/model/ScaleStats.h"

#include "Libraries/Framework/JsonNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirade;

namespace {

// The period travels as two plain numbers beside the step list, which leaves out both 1/1 and the
// period itself.
StatsJob jobOf(std::vector<Ratio> steps, Ratio period = Ratio(2, 1)) {
    StatsJob j;
    j.periodNum = period.num;
    j.periodDen = period.den;
    j.steps = std::move(steps);
    return j;
}

std::vector<Ratio> centsSteps(std::initializer_list<double> cents) {
    std::vector<Ratio> out;
    // 1200 cents double the frequency, so 700 cents become 2^(700/1200), about 1.4983, over 1.
    for (double c : cents)
        out.push_back(Ratio(std::pow(2.0, c / 1200), 1));
    return out;
}

const std::vector<Ratio> kJustMajor{{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {15, 8}};
const std::vector<Ratio> kPythagorean{{9, 8}, {81, 64}, {4, 3}, {3, 2}, {27, 16}, {243, 128}};

} // namespace

TEST(ScaleStatistics, NewWorkerHoldsStartValues) {
    ScaleStats stats;
    EXPECT_EQ(stats.getPrimeLimit(), -1);
    EXPECT_EQ(stats.getMaxVariety(), 0);
    EXPECT_EQ(stats.getMeanVariety(), 0);
    EXPECT_EQ(stats.getPropriety(), kProprietyImproper);
    EXPECT_EQ(stats.getGeneratorCount(), 0);
    // An index with no generator behind it gives an unset ratio and a span of -1, so callers can
    // ask without checking the count first.
    EXPECT_FALSE(stats.getGeneratorRatio(0).isSet());
    EXPECT_EQ(stats.getGeneratorSpan(0), -1);
}

TEST(ScaleStatistics, VarietyProprietyAndPrimeLimit) {
    struct Case {
        const char* name;
        StatsJob job;
        int maxVariety;
        double meanVariety;
        int propriety;
        int primeLimit;
        size_t generators;
    };
    // Variety counts the sizes one interval class comes in: just major has seconds of 9/8, 10/9
    // and 16/15, hence 3. Propriety compares neighbouring classes. The Pythagorean fourth 729/512
    // (612 cents) exceeds the fifth 1024/729 (588), so it is improper; with 200 and 100 cent steps
    // both are 600, which is proper but not strict; in just major 590 stays below 610, which is
    // strict.
    const Case cases[] = {
        {"only the period", jobOf({}), 1, 1, kProprietyStrict, -1, 0},
        {"12-TET in cents", jobOf(centsSteps({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100})), 1, 1,
         kProprietyStrict, -1, 1},
        {"just major", jobOf(kJustMajor), 3, 3, kProprietyStrict, 5, 2},
        {"Pythagorean diatonic", jobOf(kPythagorean), 2, 2, kProprietyImproper, 3, 1},
        {"diatonic of 200 and 100 cents", jobOf(centsSteps({200, 400, 500, 700, 900, 1100})), 2, 2,
         kProprietyProper, -1, 1},
    };
    for (const Case& c : cases) {
        ScaleStats stats;
        ASSERT_TRUE(stats.runJobNow(c.job)) << c.name;
        EXPECT_EQ(stats.getMaxVariety(), c.maxVariety) << c.name;
        EXPECT_NEAR(stats.getMeanVariety(), c.meanVariety, 1e-12) << c.name;
        EXPECT_EQ(stats.getPropriety(), c.propriety) << c.name;
        EXPECT_EQ(stats.getPrimeLimit(), c.primeLimit) << c.name;
        EXPECT_EQ(static_cast<size_t>(stats.getGeneratorCount()), c.generators) << c.name;
    }
}

TEST(ScaleStatistics, PeriodsAndUnisonsGiveNoGenerators) {
    // 1/1, 2/1 and 4/1 are whole numbers of periods, so nothing is left to generate whichever way
    // the generators are looked for.
    for (bool primeSwitch : {true, false}) {
        ScaleStats stats;
        stats.setPrimeGenerators(primeSwitch);
        ASSERT_TRUE(stats.runJobNow(jobOf({{1, 1}, {2, 1}, {4, 1}})));
        EXPECT_EQ(stats.getGeneratorCount(), 0);
        EXPECT_EQ(stats.getPrimeLimit(), -1);
    }
}

TEST(ScaleStatistics, JustMajorPrimeGenerators) {
    ScaleStats stats;
    ASSERT_TRUE(stats.runJobNow(jobOf(kJustMajor)));
    std::vector<GeneratorStats> g;
    ASSERT_TRUE(stats.getGenerators(g));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].num, 3);
    EXPECT_EQ(g[0].den, 2);
    EXPECT_EQ(g[0].maxPrime, 3);
    EXPECT_EQ(g[0].maxSpan, 3);
    // Spans count generators per step with whole periods taken off: 9/8 is (3/2)^2 / 2, so 2, and
    // 5/3 is (3/2)^-1 * 5/4 * 2, so -1 here and 1 for the second generator. The maximum span is
    // the distance between the extremes, 2 - (-1) = 3.
    EXPECT_EQ(g[0].stepSpans, (std::vector<int32_t>{2, 0, -1, 1, -1, 1}));
    EXPECT_EQ(g[1].num, 5);
    EXPECT_EQ(g[1].den, 4);
    EXPECT_EQ(g[1].maxPrime, 5);
    EXPECT_EQ(g[1].maxSpan, 1);
    EXPECT_EQ(g[1].stepSpans, (std::vector<int32_t>{0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(stats.getGeneratorPrime(1), 5);
    EXPECT_EQ(stats.getGeneratorSpan(0), 3);
    EXPECT_EQ(stats.getGeneratorRatio(5).isSet(), false);

    // A period below 1/1 is analysed inverted and the generators come back inverted.
    ASSERT_TRUE(stats.runJobNow(jobOf(kJustMajor, Ratio(1, 2))));
    ASSERT_TRUE(stats.getGenerators(g));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].num, 2);
    EXPECT_EQ(g[0].den, 3);
    // With 2/3 in place of 3/2 the signs turn round: 9/8 is now (2/3)^-2 / 2.
    EXPECT_EQ(g[0].stepSpans, (std::vector<int32_t>{-2, 0, 1, -1, 1, -1}));
}

TEST(ScaleStatistics, EqualStepsInCents) {
    ScaleStats stats;
    ASSERT_TRUE(stats.runJobNow(jobOf(centsSteps({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}))));
    std::vector<GeneratorStats> g;
    ASSERT_TRUE(stats.getGenerators(g));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(1200 * std::log2(g[0].num / g[0].den), 100, 1e-9);
    // The tonic's 0 counts as an extreme too: spans of 1 to 11 alone would give 10.
    EXPECT_EQ(g[0].maxSpan, 11);
    EXPECT_EQ(g[0].maxPrime, -1);
    EXPECT_EQ(g[0].stepSpans, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ScaleStatistics, IntervalAnalysisWithoutPrimeGenerators) {
    ScaleStats stats;
    stats.setPrimeGenerators(false);
    ASSERT_TRUE(stats.runJobNow(jobOf(kPythagorean)));
    std::vector<GeneratorStats> g;
    ASSERT_TRUE(stats.getGenerators(g));
    ASSERT_FALSE(g.empty());
    // Every step is a whole number of the generators found.
    for (size_t s = 0; s < kPythagorean.size(); ++s) {
        double cents = 0;
        for (const GeneratorStats& gen : g)
            cents += gen.stepSpans[s] * 1200 * std::log2(gen.num / gen.den);
        // The remainder takes off whole octaves, so a step matches in whichever octave its
        // generators land. If a fifth were the generator, 9/8 would be two of them, 1403.91 cents
        // against 203.91, and the 1200 between them folds to 0.
        EXPECT_NEAR(std::remainder(cents - 1200 * std::log2(kPythagorean[s].value()), 1200), 0, 0.02) << s;
    }
}

TEST(ScaleStatistics, KnownGeneratorsAreTaken) {
    StatsJob job = jobOf(kJustMajor);
    GeneratorStats a, b, c;
    a.num = 3, a.den = 2, a.maxSpan = 2, a.maxPrime = 3;
    b.num = 7, b.den = 4, b.maxSpan = 0, b.maxPrime = 7; // no span: not listed
    c.num = 5, c.den = 4, c.maxSpan = 1, c.maxPrime = 5;
    job.generators = {a, b, c};
    ScaleStats stats;
    ASSERT_TRUE(stats.runJobNow(job));
    // The steps alone reach only prime 5, so the 7 has to come from the second given generator,
    // which counts for the limit although it is not listed. The third one moves up to index 1.
    EXPECT_EQ(stats.getPrimeLimit(), 7);
    ASSERT_EQ(stats.getGeneratorCount(), 2);
    EXPECT_EQ(stats.getGeneratorRatio(1).num, 5);
}

TEST(GeneratorStatsJson, WriteAndRead) {
    JsonPtr fresh(GeneratorStats{}.toJson());
    JsonText text(jsonPrintUnformatted(fresh.get()));
    EXPECT_STREQ(text.get(), R"({"num":1,"den":1,"maxSpan":0,"maxPrime":1,"stepSpans":[]})");

    GeneratorStats g;
    g.num = 3, g.den = 2, g.maxSpan = 3, g.maxPrime = 3, g.stepSpans = {2, 0, -1};
    JsonPtr node(g.toJson());
    GeneratorStats back;
    back.fromJson(node.get());
    EXPECT_EQ(back.num, 3);
    EXPECT_EQ(back.den, 2);
    EXPECT_EQ(back.maxSpan, 3);
    EXPECT_EQ(back.stepSpans, g.stepSpans);

    // Keys match in any letter case and 2.9 is cut to 2. The record still holds the earlier
    // values: the absent den keeps its 2, while the absent stepSpans is emptied.
    JsonPtr partial(jsonParse(R"({"NUM": 7, "maxspan": 2.9})"));
    back.fromJson(partial.get());
    EXPECT_EQ(back.num, 7);
    EXPECT_EQ(back.den, 2);
    EXPECT_EQ(back.maxSpan, 2);
    EXPECT_TRUE(back.stepSpans.empty());
}
