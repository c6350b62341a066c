/*
 * Checks how a Scale is written to JSON and read back, and how it loads from files, including
 * imported .scl tunings. The print and load helpers turn a scale into text and text into a scale,
 * so a round trip can be judged by comparing two texts. Loads of odd or extreme values are
 * followed by range checks and expectConsistent, since the derived frequencies are worked out from
 * what was read. The last test looks at when the owner is notified.
 */
#include "tests/tuning-source/model/scale/ScaleTestSupport.h"

#include "Libraries/Framework/JsonNode.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zirade;

namespace {

std::string print(const Scale& s) {
    JsonPtr json(s.toJson());
    JsonText text(jsonPrint(json.get()));
    return text.get();
}

// Follows the next links from the first child, so the keys come out in written order and a
// comparison with a list checks the order too, not just the names.
std::vector<std::string> memberKeys(const JsonNode* o) {
    std::vector<std::string> keys;
    for (const JsonNode* n = o->child; n; n = n->next)
        keys.push_back(n->key);
    return keys;
}

// Returns void because ASSERT_TRUE leaves its function with a plain return. If the text does not
// parse, only this helper stops; the test is marked as failed, but the caller goes on with an
// unchanged scale.
void load(Scale& s, const char* text) {
    JsonPtr json(jsonParse(text));
    ASSERT_TRUE(json) << text;
    s.fromJson(json.get());
}

TEST(ScaleJson, NewScaleWritesExactlyItsMembers) {
    auto s = makeScale();
    JsonPtr json(s->toJson());
    // Overlap, sort, display order and scale cache are readable keys too, but a new scale leaves
    // them out. A member that is suddenly written at its starting value would fail here.
    EXPECT_EQ(memberKeys(json.get()),
              (std::vector<std::string>{"scaleDef", "tonicLinked", "macros", "displayHarmonics", "chordMem",
                                        "scaleCreator", "scaleCreatorParams", "autoMappingTag",
                                        "autoMappingNumOctaves", "versionNumber"}));
    // The file stores the tag less 613, so the 614 of a new scale is written as 1. Reading adds
    // 613 again.
    EXPECT_EQ(jsonGetObjectItem(json.get(), "autoMappingTag")->valueDouble, 1);
    EXPECT_EQ(jsonGetObjectItem(json.get(), "versionNumber")->valueDouble, 110);
    EXPECT_EQ(jsonGetObjectItem(jsonGetObjectItem(json.get(), "scaleDef"), "versionNumber"), nullptr);
    EXPECT_EQ(std::string(jsonGetObjectItem(json.get(), "displayHarmonics")->valueString), std::string(2048, '0'));
    const JsonNode* chords = jsonGetObjectItem(json.get(), "chordMem");
    ASSERT_EQ(jsonGetArraySize(chords), 3);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(jsonGetArraySize(jsonGetArrayItem(chords, b)), 8);
        EXPECT_EQ(jsonGetArraySize(jsonGetArrayItem(jsonGetArrayItem(chords, b), 7)), 0);
    }
    JsonText macros(jsonPrintUnformatted(jsonGetObjectItem(json.get(), "macros")));
    EXPECT_STREQ(macros.get(), "{\"versionNumber\":110}");
}

// Write, read, write gives the same text, for plain and busy scales.
TEST(ScaleJson, RoundTripGivesIdenticalText) {
    FakeCreators creators;
    std::vector<std::unique_ptr<Scale>> scales;
    scales.push_back(makeScale());
    auto busy = makeScale(nullptr, &creators);
    {
        Scale& s = *busy;
        std::lock_guard<Scale> lock(s);
        s.setName("Busy \"one\"\\");
        s.setStepRatio(2, 7, 6, true);
        s.setStepRatio(3, 1.2345678, 1, true);
        s.setSize(17);
        s.setMapSize(19);
        s.setTonicLinked(false);
        s.setRefKey(47, true);
        s.setRefFreq(432.1, true);
        s.setMappingEntry(3, -1, true);
        s.setHarmonicsDisplayed(0, true);
        s.setHarmonicsDisplayed(2047, true);
        s.chordMemorySlot(2, 7) = {60, 64, 67};
        s.setOverlap(8, 3);
        s.setSortOrder(kSortPitch, true);
        // Written straight into the definition, past the setter. At 1.99 the first step lies far
        // above the third, 7/6, so the rows kept from the pitch sort no longer rise in pitch.
        // checkPitchSort then has an order to find that is not sorted.
        s.scaleDef.steps[0] = ScaleStep(1.99, 1);
        s.checkPitchSort();  // custom order: displayOrder is written
        s.setCreatorParamValue(0, 0, CreatorValue::ofInt(9));
        s.setCreatorParamValue(0, 1, CreatorValue::ofFloat(0.75f));
        s.setCreatorParamValue(0, 2, CreatorValue::ofRatio(5, 4));
        s.setCreatorParamValue(1, 0, CreatorValue::ofInt(16));
        std::vector<int32_t> modes{1, 3, 2};
        s.swapScaleCreatorModes(modes);
        s.setAutoMapping(619, 3);
        s.macros.lock();
        s.macros.insertNewMacro(0, kMacroKindSwitch);
        s.macros.insertNewMacro(1, kMacroKindSnapToRatio);
        s.macros.at(1)->snapPrimes[3].maxExponent = 2;
        s.macros.unlock();
        // Comes last, so that the edits above are what the cache holds, and the text contains both
        // them and the generated steps.
        s.beginScaleCreator(nullptr);
    }
    scales.push_back(std::move(busy));
    for (auto& s : scales) {
        const std::string first = print(*s);
        // The copy gets the same generator table, because the saved parameters belong to named
        // generators and need them to be read back.
        auto copy = makeScale(nullptr, s->creatorTable());
        load(*copy, first.c_str());
        EXPECT_EQ(print(*copy), first);
        EXPECT_EQ(copy->frequencies(), s->frequencies());
    }
}

// Ratios, the reference frequency and the period come back with the same bits:
// a saved scale plays exactly as it did.
TEST(ScaleJson, NumbersRoundTripBitForBit) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> ratio(1.0, 2.0);
    std::uniform_real_distribution<double> big(1.0, 1e6);
    auto s = makeScale();
    {
        std::lock_guard<Scale> lock(*s);
        s->setSize(31);
        for (int i = 0; i < 30; ++i)
            s->scaleDef.steps[i] = i % 3 ? ScaleStep(ratio(rng), 1) : ScaleStep(big(rng), big(rng));
        s->setRefFreq(440.0 * ratio(rng), true);
        s->scaleDef.period = Ratio(1.5 * ratio(rng), 1.0);
        // The steps and the period were set directly in the definition, which updates nothing
        // else. Without this call the last comparison would use frequencies from before those
        // writes.
        s->scaleDef.computeFrequencies();
    }
    JsonPtr json(s->toJson());
    JsonText text(jsonPrintBuffered(json.get(), 16384, true));
    auto copy = makeScale();
    load(*copy, text.get());
    for (int i = 0; i < 30; ++i) {
        // Numerator and denominator are compared apart, so a ratio of equal value with other parts
        // would fail. The text needs up to 17 significant digits to bring a double back unchanged.
        EXPECT_EQ(std::bit_cast<uint64_t>(copy->scaleDef.steps[i].num), std::bit_cast<uint64_t>(s->scaleDef.steps[i].num)) << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(copy->scaleDef.steps[i].den), std::bit_cast<uint64_t>(s->scaleDef.steps[i].den)) << i;
    }
    EXPECT_EQ(copy->scaleDef.reffreq, s->scaleDef.reffreq);
    EXPECT_EQ(copy->scaleDef.period.num, s->scaleDef.period.num);
    EXPECT_EQ(copy->scaleDef.period.den, s->scaleDef.period.den);
    EXPECT_EQ(copy->frequencies(), s->frequencies());
}

TEST(ScaleJson, ReadingRules) {
    FakeCreators creators;
    auto s = makeScale(nullptr, &creators);
    // All loads here go into one scale, one after the other. This first one has no tonicLinked
    // key, and the link that is on in a new scale ends up off.
    load(*s, R"({"scaleDef": {"octsize": 12}})");
    EXPECT_FALSE(s->isTonicLinked());
    load(*s, R"({"overlapX": 8, "overlapY": 3, "autoMappingTag": 5})");
    EXPECT_EQ(s->getOverlapX(), 8);
    EXPECT_EQ(s->getOverlapY(), 3);
    EXPECT_EQ(s->getAutoMappingTag(), -1);  // 618 is never kept
    load(*s, R"({"autoMappingTag": 4, "sort": 0})");
    EXPECT_EQ(s->getAutoMappingTag(), 617);
    EXPECT_EQ(s->getSortMode(), kSortStep);  // no displayOrder
    load(*s, R"({"scaleCreator": 99})");
    EXPECT_EQ(s->getScaleCreatorIndex(), 1);
    load(*s, R"({"scaleCreator": -4, "displayHarmonics": "101"})");
    EXPECT_EQ(s->getScaleCreatorIndex(), 0);
    EXPECT_TRUE(s->isHarmonicDisplayed(0));
    EXPECT_FALSE(s->isHarmonicDisplayed(1));
    EXPECT_TRUE(s->isHarmonicDisplayed(2));
    // One wrong character discards the whole string. Had its valid start been used, the 0 would
    // have been read and harmonic 2, set by the load before, might be gone.
    load(*s, R"({"displayHarmonics": "10x"})");  // rejected: bits stay
    EXPECT_TRUE(s->isHarmonicDisplayed(2));
    // The second name differs from the first only in case, and its 3 must not replace the 7.
    // Parameter 9 lies outside the generator's table. The outer keys are names, the inner ones
    // parameter numbers.
    load(*s, R"({"scaleCreatorParams": {"QuexSoundRank1": {"0": {"discrete": 7}, "2": {"tuningNum": 9, "tuningDen": 8},
                 "9": {"discrete": 1}}, "quexsoundrank1": {"0": {"discrete": 3}}}})");
    EXPECT_EQ(s->creatorParamValue(0, 0).intValue, 7);
    EXPECT_EQ(s->creatorParamValue(0, 2).ratio.num, 9);
    // No map size is given, and the map takes the size 5 as well, not the 12 of a new scale.
    load(*s, R"({"octsize": 5, "name": "flat"})");  // definition keys at the top level
    EXPECT_EQ(s->getSize(), 5);
    EXPECT_EQ(s->getName(), "flat");
    EXPECT_EQ(s->getMapSize(), 5);
}

// A saved scale loads as it was saved: the map is not repaired and an
// unmapped reference key stays, its octave's unison sounding at the
// reference frequency. Frequencies worked out by hand.
TEST(ScaleJson, UnmappedReferenceKeyStaysWhereSaved) {
    struct Case {
        const char* json;
        int refKey;
        double key0, key60, refKeyHz;
    };
    // Neither text lists steps, so the twelve equal ones apply, each a factor of 2^(1/12). Key 69
    // in the first case is 440 * 2^(9/12) = 739.99 Hz, and key 94 in the second is 440 * 2^(8/12)
    // = 698.46 Hz.
    const Case cases[] = {
        // White keys from 60, reference key 70 (slot 10) unmapped: key 60 is
        // 440 Hz, key 70 sounds key 69 (step 9), key 0 lies five octaves down.
        {R"({"scaleDef": {"tonickey": 60, "refkey": 70, "reffreq": 440, "octsize": 12, "mapsize": 12,
            "mapping": [0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11]}})",
         70, 440.0 / 32, 440.0, 739.9888454232688},
        // Map start 62, reference key 95 (slot 9, two octaves up) unmapped:
        // the unison two octaves up is 440 Hz, so 110 Hz at key 62; key 95
        // sounds key 94 (step 8); key 60 (slot 10) sounds key 58 (step 8, an
        // octave down); key 0 (slot 10) is below the first mapped key 1
        // (slot 11, six octaves down) and takes its frequency.
        {R"({"tonicLinked": false, "scaleDef": {"tonickey": 62, "refkey": 95, "reffreq": 440, "octsize": 12,
            "mapsize": 12, "mapping": [0, -1, 2, 3, -1, 5, -1, 7, 8, -1, -1, 11]}})",
         95, 110.0 / 64 * std::pow(2.0, 11.0 / 12), 55.0 * std::pow(2.0, 8.0 / 12), 698.4564628660078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto s = makeScale();
        std::lock_guard<Scale> lock(*s);
        load(*s, c.json);
        EXPECT_EQ(s->getRefKey(), c.refKey);
        // The tolerance is scaled by the expected value, so low and high keys are held to the same
        // relative precision.
        EXPECT_NEAR(s->noteFrequency(0), c.key0, c.key0 * 1e-12);
        EXPECT_NEAR(s->noteFrequency(60), c.key60, c.key60 * 1e-12);
        EXPECT_NEAR(s->noteFrequency(c.refKey), c.refKeyHz, c.refKeyHz * 1e-12);
        expectConsistent(*s, "loaded");
        // Written again, it reads back to the same scale.
        const std::string text = print(*s);
        auto again = makeScale();
        std::lock_guard<Scale> lock2(*again);
        load(*again, text.c_str());
        EXPECT_EQ(print(*again), text);
    }
}

// The largest legal sizes, filled to the last slot.
std::string largestScaleJson() {
    std::string steps;
    // Builds 2047 steps from 2049/2048 up to 4095/2048, just below the octave; with the period
    // they fill all 2048 slots. The map entries below go up by 16, so the last is 127 * 16 = 2032,
    // still a valid step.
    for (int i = 1; i <= 2047; ++i)
        steps += std::string(i > 1 ? ", " : "") + "{\"num\": " + std::to_string(2048 + i) + ", \"den\": 2048}";
    std::string mapping;
    for (int i = 0; i < 128; ++i)
        mapping += std::string(i > 0 ? ", " : "") + std::to_string(i * 16);
    return R"({"scaleDef": {"octsize": 2048, "mapsize": 128, "tonickey": 0, "refkey": 127, "steps": [)" + steps +
           R"(], "mapping": [)" + mapping + "]}}";
}

// Outside input is clamped before use; the largest legal values are kept.
TEST(ScaleJson, HostileValuesLoadClamped) {
    // The one-argument constructor lets a plain text stand in the list without expectations. The
    // zeros it leaves switch off the exact checks, and only the general limits apply.
    struct Case {
        Case(const char* t) : text(t) {}
        Case(std::string t, int size, int mapSize, double step2047)
            : text(std::move(t)), size(size), mapSize(mapSize), step2047(step2047) {}
        std::string text;
        int size = 0, mapSize = 0;  // 0: not checked
        double step2047 = 0;        // the last step slot's numerator, 0: not checked
    };
    const std::vector<Case> cases = {
        R"({"scaleDef": {"mapsize": 0, "octsize": 5000, "tonickey": 300, "refkey": -20, "reffreq": -5,
            "octscale": 0, "octscalediv": 0, "mapping": [9999, -50, 3]}})",
        R"({"scaleDef": {"mapsize": 500, "octsize": 0, "reffreq": 1e999, "octscale": 1e999, "octscalediv": 1,
            "mapping": [-1, -1, -1], "steps": [{"num": 0, "den": 0}, {"num": -3, "den": 1e999}]},
            "overlapX": -3, "overlapY": 1000, "autoMappingNumOctaves": 99, "autoMappingTag": 2147483647,
            "chordMem": [[[300, -4, 1e20]]], "sort": 0, "displayOrder": [99999, -3],
            "scaleCache": {"mapsize": -1, "octsize": 99999, "tonickey": -9}})",
        R"({"scaleDef": {"mapping": [], "mapsize": 128, "octsize": 1}, "macros": {"macros": [{"type": 99,
            "primeLimit": 99999, "discreteStepMods": [{"discreteStep": 1, "discreteVals": [1, 2]}]}]}})",
        R"({"scaleDef": 5, "generators": [1, {"num": 3}], "scaleCreatorMode": [1e30]})",
        // A zero step is repaired as 0/0 and -3/1 are: never a key at 0 Hz.
        R"({"scaleDef": {"octsize": 4, "steps": [{"num": 0, "den": 1}, {"num": 0, "den": 0}, {"num": -3, "den": 1}]}})",
        {largestScaleJson(), 2048, 128, 4095},
    };
    for (const Case& c : cases) {
        auto s = makeScale();
        std::lock_guard<Scale> lock(*s);
        load(*s, c.text.c_str());
        SCOPED_TRACE(c.text.substr(0, 300));
        if (c.size) {
            EXPECT_EQ(s->getSize(), c.size);
        }
        if (c.mapSize) {
            EXPECT_EQ(s->getMapSize(), c.mapSize);
        }
        if (c.step2047) {
            EXPECT_EQ(s->scaleDef.steps[2046].num, c.step2047);
            EXPECT_EQ(s->scaleDef.steps[2046].den, 2048);
            EXPECT_EQ(s->scaleDef.mapping[127], 2032);
        }
        // Stops one slot early because the last one belongs to the period, whose limits are
        // checked through periodValue further down.
        for (int i = 0; i + 1 < s->getSize(); ++i) {
            const double v = s->scaleDef.steps[static_cast<size_t>(i)].value();
            ASSERT_TRUE(std::isfinite(v) && v >= 1.0 / 1048576) << "step " << i + 1;
        }
        EXPECT_GE(s->getRefFreq(), 0.001);
        EXPECT_GE(s->getTonicKey(), 0);
        EXPECT_LE(s->getTonicKey(), 127);
        EXPECT_GE(s->getRefKey(), 0);
        EXPECT_LE(s->getRefKey(), 127);
        EXPECT_GE(s->periodValue(), 1.0 / 1048576);
        EXPECT_LE(s->periodValue(), 1048576);
        EXPECT_GE(s->getOverlapX(), 1);
        EXPECT_LE(s->getOverlapY(), 8);
        EXPECT_LE(s->getAutoMappingNumOctaves(), 10);
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 8; ++k)
                for (uint8_t n : s->chordMemorySlot(b, k))
                    EXPECT_LE(n, 127);
        // These entries serve as row numbers, so one at or beyond the row count, such as the 99999
        // in the input, would point outside the table.
        for (int r = 0; r < kDisplayOrderRows; ++r)
            ASSERT_LT(s->displayOrder()[r], kDisplayOrderRows);
        for (int k = 0; k < 128; ++k)
            EXPECT_TRUE(std::isfinite(s->noteFrequency(k)) && s->noteFrequency(k) > 0) << k;
        expectConsistent(*s, "hostile");
        if (s->hasScaleCache()) {
            EXPECT_LE(s->scaleCacheSlot()->octsize, 2048);
            EXPECT_GE(s->scaleCacheSlot()->mapsize, 1);
        }
        // The one macro in these texts has type 99 and a prime limit of 99999. If it is kept, it
        // must be bypassed and its limit cut to 1230 or less.
        for (int i = 0; i < s->macros.count(); ++i) {
            EXPECT_LE(s->macros.at(i)->primeLimit, 1230);
            EXPECT_TRUE(s->macros.at(i)->bypass);
        }
        // edits after a hostile load stay sound
        s->insertStepBetween(0, 0, false);
        // For the largest case this asks for 2049 steps, one more than fit. The scale has to cope
        // with that as well as with ordinary growth, which the final consistency check confirms.
        s->setSize(s->getSize() + 1);
        s->revertAll();
        expectConsistent(*s, "after edits");
    }
}

TEST(ScaleJson, LoadFromPath) {
    auto s = makeScale();
    EXPECT_TRUE(s->loadFromPath("defaultCreator"));
    EXPECT_EQ(s->getSourcePath(), "defaultCreator");
    const std::string path = ::testing::TempDir() + "scale_json_test.RoredoRuzod";
    {
        // The inner block ends the stream's life, so the text is flushed and the file closed
        // before it is loaded.
        std::ofstream out(path);
        out << R"({"scaleDef": {"octsize": 7, "name": "seven"}, "tonicLinked": true})";
    }
    ASSERT_TRUE(s->loadFromPath(path));
    EXPECT_EQ(s->getName(), "seven");
    EXPECT_EQ(s->getSourcePath(), path);
    const std::string bad = ::testing::TempDir() + "scale_json_bad.RoredoRuzod";
    {
        std::ofstream out(bad);
        out << "{ not json";
    }
    EXPECT_FALSE(s->loadFromPath(bad));
    EXPECT_FALSE(s->loadFromPath(::testing::TempDir() + "missing.RoredoRuzod"));
    // The case of the extension counts: the file was written with capital letters in it, and the
    // same name in small letters must not load.
    EXPECT_FALSE(s->loadFromPath(::testing::TempDir() + "scale_json_test.roredoruzod"));
    EXPECT_EQ(s->getName(), "seven");
    std::remove(path.c_str());
    std::remove(bad.c_str());
}

// dir + twelveTet is twelve equal steps of 100 cents; dir + bad does not read.
void expectImportReplacesTheScale(const std::string& dir, const std::string& twelveTet, const std::string& bad) {
    CountingOwner owner;
    auto s = makeScale(&owner);
    std::lock_guard<Scale> lock(*s);
    // The macro, the changed step and the pitch sort make the scale differ from a new one. Without
    // them, the checks after the import could not tell a real reset from values that had never
    // changed.
    s->macros.lock();
    s->macros.insertNewMacro(0, kMacroKindBend);
    s->macros.unlock();
    s->setStepRatio(0, 9, 8, true);
    s->setSortOrder(kSortPitch, true);
    ASSERT_TRUE(s->loadFromPath(dir + twelveTet));
    EXPECT_EQ(s->getSize(), 12);
    EXPECT_NEAR(s->stepValue(0), std::pow(2.0, 100.0 / 1200), 1e-12);
    EXPECT_EQ(s->macros.count(), 0);
    EXPECT_EQ(s->getAutoMappingTag(), -1);
    EXPECT_FALSE(s->isTonicLinked());
    EXPECT_EQ(s->getSortMode(), kSortStep);
    EXPECT_FALSE(s->isSortUp());
    EXPECT_FALSE(s->isTuningModified());
    EXPECT_EQ(s->getSourcePath(), dir + twelveTet);
    EXPECT_GT(owner.edits, 0);
    expectConsistent(*s, "imported");

    const double before = s->stepValue(0);
    EXPECT_FALSE(s->loadFromPath(dir + bad));
    EXPECT_FALSE(s->loadFromPath(dir + "no-such-file.scl"));
    EXPECT_EQ(s->stepValue(0), before);
    EXPECT_EQ(s->getSourcePath(), dir + twelveTet);
}

TEST(ScaleJson, ImportedFileReplacesTheScale) {
    expectImportReplacesTheScale(std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/model/files/fixtures/",
                                 "12-tet.scl", "bad/badnote.scl");
}

TEST(ScaleJson, ImportedCorpusFileReplacesTheScale) {
    const std::string dir = std::string(SORVANE_TEST_DATA_DIR) + "/scala-tuning-library/";
    // The corpus is optional, so its absence skips the test and does not fail it; the fixture test
    // above still covers the import.
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "public Scala corpus not found at " << dir;
    expectImportReplacesTheScale(dir, "12-intune.scl", "bad/badnote.scl");
}

} // namespace

// The owner's notices come after the derived data: a graph drawn on the notice
// shows the keys the new map reaches. A state load sends none.
TEST(ScaleJson, NoticesSeeTheLoadedScale) {
    // Records the mapped keys at the moment of the notice. If the notice came before the derived
    // data was rebuilt, graphKeys would hold the old keys and differ from the final ones. Calling
    // the base method keeps the counters running.
    struct SnapshotOwner : CountingOwner {
        std::vector<int> graphKeys;
        void postGraphUpdate(Scale* s) override {
            CountingOwner::postGraphUpdate(s);
            graphKeys = s->mappedKeys();
        }
    } owner;
    auto s = makeScale(&owner);
    std::lock_guard<Scale> lock(*s);

    const std::string fixtures = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/model/files/fixtures/";
    const std::string stem = ::testing::TempDir() + "scale_json_notice_whitekeys";
    // The two fixtures have different names, so they are copied under one stem. The keyboard map
    // is found by that shared name: only the .scl path is passed to loadFromPath.
    std::filesystem::copy_file(fixtures + "ratios.scl", stem + ".scl", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixtures + "whitekeys.kbm", stem + ".kbm",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(s->loadFromPath(stem + ".scl"));
    std::filesystem::remove(stem + ".scl");
    std::filesystem::remove(stem + ".kbm");
    // Fewer than 128 keys shows that the .kbm file was applied; otherwise the next comparisons
    // would prove little.
    ASSERT_LT(s->mappedKeys().size(), 128u);  // the white keys only
    EXPECT_EQ(owner.graphUpdates, 1);
    EXPECT_EQ(owner.graphKeys, s->mappedKeys());
    expectConsistent(*s, "imported");

    // Reverting the map after an edit draws the saved map.
    s->setMappingEntry(1, 1, true);
    // Emptied so that the keys can only come from a notice sent by revertAll, not from the import
    // or the edit.
    owner.graphKeys.clear();
    s->revertAll();
    EXPECT_EQ(owner.graphKeys, s->mappedKeys());

    // Copying into the base type keeps just the counters. They must stay equal although the load
    // changes size and map, since fromJson restores state and is no user edit.
    const CountingOwner counts = owner;
    load(*s, R"({"scaleDef": {"octsize": 5, "mapsize": 5, "mapping": [0, -1, 2, -1, 4]}, "sort": 3})");
    EXPECT_EQ(owner.graphUpdates, counts.graphUpdates);
    EXPECT_EQ(owner.edits, counts.edits);
    expectConsistent(*s, "loaded");
}
