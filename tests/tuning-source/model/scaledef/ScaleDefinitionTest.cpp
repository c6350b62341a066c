/*
 * Checks the plain scale data: its default content, the key frequencies computed from it, and its
 * JSON form. The frequency tests change fields directly and then call computeFrequencies, which
 * has to run before the table reflects the change. A few cases are worked out by hand, and a large
 * random set is compared with the separate computation in reference::frequencies. The JSON tests
 * write a scale out and read it back, then read texts with missing, mistyped or surplus members.
 */
#include "tuning-source/model/ScaleDefinition.h"

#include "Libraries/Framework/JsonNode.h"
#include "tests/tuning-source/model/scaledef/ReferenceTuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

using namespace zirade;

namespace {

TEST(ScaleDefinitionDefault, TwelveToneContent) {
    ScaleDefinition d;
    EXPECT_EQ(d.octsize, 12);
    EXPECT_EQ(d.mapsize, 12);
    EXPECT_EQ(d.name, "12-TET");
    EXPECT_EQ(d.description, "Equal Temperament");
    // Storage covers the largest size, 2048, less the unison, whatever octsize is in use.
    EXPECT_EQ(d.steps.size(), 2047u);
    const char* names[] = {"C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const int colours[] = {0, 0xffffff, 0, 0xffffff, 0xffffff, 0, 0xffffff, 0, 0xffffff, 0, 0xffffff};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(d.steps[i].name, names[i]);
        EXPECT_EQ(d.steps[i].col, colours[i]) << i;
        EXPECT_DOUBLE_EQ(d.steps[i].num, std::pow(2.0, (i + 1) / 12.0));
    }
    EXPECT_EQ(d.steps[11].num, 1);
    EXPECT_EQ(d.steps[11].name, "");
    EXPECT_EQ(d.steps[11].col, 0xffffff);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(d.mapping[i], i);
}

TEST(ScaleDefinitionFrequencies, KnownKeys) {
    ScaleDefinition d;
    EXPECT_DOUBLE_EQ(d.frequencies[60], 261.6255653005986);
    EXPECT_NEAR(d.frequencies[69], 440.0, 440.0 * 1e-12);
    EXPECT_NEAR(d.frequencies[59], 246.94165062806204, 246.9 * 1e-12);
    EXPECT_NEAR(d.frequencies[48], 261.6255653005986 / 2, 1e-12);
    EXPECT_DOUBLE_EQ(d.tonicFreq, 261.6255653005986);
}

TEST(ScaleDefinitionFrequencies, ReferenceBelowTonicUsesFloorOctave) {
    ScaleDefinition d;
    d.refkey = 57;  // slot 9, one period below the tonic
    d.reffreq = 220.0;
    d.computeFrequencies();
    // The offset 57 - 60 is -3, which floors to octave -1 and slot 9. Truncating division would
    // give octave 0, and the tonic would come out an octave too low.
    EXPECT_NEAR(d.tonicFreq, 220.0 * 2.0 / std::pow(2.0, 9 / 12.0), 1e-12);
    EXPECT_NEAR(d.frequencies[69], 440.0, 1e-12);
}

TEST(ScaleDefinitionFrequencies, UnmappedKeysTakeNearestMappedBelow) {
    ScaleDefinition d;
    d.mapsize = 7;
    for (int i = 0; i < 128; ++i)
        d.mapping[i] = -1;
    d.mapping[0] = 0;
    d.mapping[1] = 2;
    d.mapping[2] = 4;
    d.computeFrequencies();
    // Slots 3 to 6 are unmapped, so after key 62, the last mapped one of this period, four keys
    // repeat its frequency until slot 0 returns at key 67.
    for (int k = 63; k <= 66; ++k)
        EXPECT_EQ(d.frequencies[k], d.frequencies[62]) << k;
    EXPECT_NEAR(d.frequencies[62], d.tonicFreq * std::pow(2.0, 4 / 12.0), 1e-9);
    // keys below the first mapped key (key 4 = slot 0 of the octave below 60 - 7*8)
    const int first = 60 - 7 * 8;
    // Keys 0 to 3 have no mapped key below them, so they take the first one above.
    for (int k = 0; k < first; ++k)
        EXPECT_EQ(d.frequencies[k], d.frequencies[first]) << k;
}

TEST(ScaleDefinitionFrequencies, UnmappedReferenceActsAsUnison) {
    ScaleDefinition d;
    d.mapping[3] = -1;
    d.refkey = 63;
    d.reffreq = 300.0;
    d.computeFrequencies();
    // Slot 3 has no step, so the reference counts as step 0 with value 1, and the tonic gets the
    // reference frequency itself.
    EXPECT_DOUBLE_EQ(d.tonicFreq, 300.0);
    EXPECT_DOUBLE_EQ(d.frequencies[60], 300.0);
}

TEST(ScaleDefinitionFrequencies, NoMappedKeyLeavesTableUnchanged) {
    ScaleDefinition d;
    auto before = d.frequencies;
    d.mapping.fill(-1);
    // The changed reference frequency would show up in the table if anything were recomputed.
    d.reffreq = 100;
    d.computeFrequencies();
    EXPECT_EQ(d.frequencies, before);
}

// Random scales of every shape agree with the reference computation.
TEST(ScaleDefinitionFrequencies, AgreesWithReferenceOnRandomScales) {
    // The fixed seed repeats the same scales on each run with a given library, so a reported trial
    // number can be found again.
    std::mt19937 rng(12345);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int trial = 0; trial < 4000; ++trial) {
        ScaleDefinition d;
        d.octsize = integer(1, trial % 10 == 0 ? 2048 : 40);
        for (int s = 0; s < d.octsize - 1; ++s) {
            if (integer(0, 2) == 0)
                d.steps[s] = ScaleStep(integer(1, 64), integer(1, 64));
            else
                d.steps[s] = ScaleStep(uniform(0.25, 8.0), 1.0);
        }
        // The period may also be 1 or less, such as 1/4, where higher octaves do not rise in
        // pitch.
        d.period = integer(0, 3) == 0 ? Ratio(uniform(0.3, 5.0), 1.0) : Ratio(integer(1, 9), integer(1, 4));
        d.mapsize = integer(1, 128);
        d.tonickey = integer(0, 127);
        d.refkey = integer(0, 127);
        d.reffreq = uniform(0.001, 20000.0);
        for (int i = 0; i < 128; ++i)
            d.mapping[i] = integer(0, 4) == 0 ? -1 : integer(0, d.octsize - 1);
        // At least one slot inside the map must be mapped. Otherwise computeFrequencies keeps the
        // old table while the reference returns zeros, and the two could not agree.
        d.mapping[integer(0, d.mapsize - 1)] = integer(0, d.octsize - 1);
        d.computeFrequencies();
        ASSERT_LT(reference::maxRelativeError(d.frequencies, reference::frequencies(d)), 1e-12) << "trial " << trial;
    }
}

TEST(ScaleDefinitionJson, RoundTripKeepsEveryField) {
    ScaleDefinition d;
    d.name = "Just \"5-limit\"\tmajor";
    d.description = "tab\tand é";
    d.octsize = 8;
    d.mapsize = 9;
    d.tonickey = 50;
    d.refkey = 57;
    d.reffreq = 437.5;
    d.period = Ratio(3, 1);
    d.steps[0] = ScaleStep(9, 8);
    d.steps[0].name = "second";
    d.steps[0].col = 0x123456;
    d.steps[1] = ScaleStep(1.2345678901, 1);
    d.mapping[3] = -1;
    // Slot 100 lies beyond mapsize 9, so this shows that the whole map is saved, not just the part
    // in use.
    d.mapping[100] = 7;
    JsonPtr json(d.toJson());
    ASSERT_EQ(jsonGetArraySize(jsonGetObjectItem(json.get(), "steps")), 2047);
    ASSERT_EQ(jsonGetArraySize(jsonGetObjectItem(json.get(), "mapping")), 128);
    EXPECT_EQ(jsonGetObjectItem(json.get(), "versionNumber"), nullptr);
    JsonText text(jsonPrint(json.get()));
    JsonPtr parsed(jsonParse(text.get()));
    ScaleDefinition e;
    e.fromJson(parsed.get());
    EXPECT_EQ(e.name, d.name);
    EXPECT_EQ(e.description, d.description);
    EXPECT_EQ(e.octsize, 8);
    EXPECT_EQ(e.mapsize, 9);
    EXPECT_EQ(e.tonickey, 50);
    EXPECT_EQ(e.refkey, 57);
    EXPECT_EQ(e.reffreq, 437.5);
    EXPECT_EQ(e.period.num, 3);
    EXPECT_EQ(e.mapping, d.mapping);
    // Reading leaves 2048 entries where a default scale has 2047, so the two lists cannot be
    // compared by size; the loop below stops at the 2047 they share.
    EXPECT_EQ(e.steps.size(), 2048u);
    EXPECT_EQ(e.steps[0].num, 9);
    EXPECT_EQ(e.steps[0].name, "second");
    EXPECT_EQ(e.steps[0].col, 0x123456);
    // The value passes through decimal text, so a small rounding difference is allowed.
    EXPECT_NEAR(e.steps[1].num, 1.2345678901, 1e-10);
    for (int i = 2; i < 2047; ++i)
        EXPECT_NEAR(e.steps[i].value(), d.steps[i].value(), 1e-10) << i;
}

TEST(ScaleDefinitionJson, MissingMembersAndOddValues) {
    JsonPtr json(jsonParse(R"({"OctSize": 7, "name": 5, "mapping": [3, 2, 1]})"));
    ScaleDefinition d;
    d.fromJson(json.get());
    EXPECT_EQ(d.octsize, 7);
    EXPECT_EQ(d.mapsize, 7);  // follows the size
    EXPECT_EQ(d.name, "12-TET");  // a non-text name is ignored
    EXPECT_EQ(d.mapping[0], 3);
    // Slots after the end of a short list hold their own index.
    EXPECT_EQ(d.mapping[3], 3);

    JsonPtr noMap(jsonParse(R"({"mapsize": 5})"));
    // The same object is read into again: without a mapping member the earlier 3, 2, 1 must give
    // way to the identity map, while octsize keeps its 7.
    d.fromJson(noMap.get());
    EXPECT_EQ(d.mapsize, 5);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(d.mapping[i], i);

    // more than 128 map entries stop at the end of the map
    std::string longMap = "{\"mapping\": [";
    for (int i = 0; i < 300; ++i)
        longMap += (i ? "," : "") + std::to_string(i % 5);
    longMap += "]}";
    JsonPtr big(jsonParse(longMap.c_str()));
    d.fromJson(big.get());
    EXPECT_EQ(d.mapping[127], 127 % 5);
    EXPECT_EQ(d.mapsize, 7);  // absent again: follows the size

    // A null node leaves the size from the previous read in place.
    d.fromJson(nullptr);
    EXPECT_EQ(d.mapsize, 7);
}

} // namespace
