// The macro chain of the tuning update: degree factors over unmapped keys and
// period repetitions, switches of both lists, rotations, the degree factor
// table and the global ratio product, on states loaded into a Plug.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tuning-source/model/TagNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zirade;
using namespace enginetest;

namespace {

// Relative tolerance: the checks multiply it by the expected size, so at 261.6 Hz it allows about
// 2.6e-10 Hz.
constexpr double kRel = 1e-12;

// A 12-step just scale mapped from key 60 (ref key 60 at 261.6 Hz).
const char* kJustSteps =
    "[{\"num\":16,\"den\":15},{\"num\":9,\"den\":8},{\"num\":6,\"den\":5},{\"num\":5,\"den\":4},{\"num\":4,\"den\":3},"
    "{\"num\":45,\"den\":32},{\"num\":3,\"den\":2},{\"num\":8,\"den\":5},{\"num\":5,\"den\":3},{\"num\":9,\"den\":5},"
    "{\"num\":15,\"den\":8}]";

// An empty mapping leaves the key out of the JSON altogether. The step list has 11 entries for a
// 12-step scale, because the period is not listed.
std::string scaleDef(const std::string& mapping = "") {
    std::string s = "{\"name\":\"just\",\"octsize\":12,\"mapsize\":12,\"tonickey\":60,\"refkey\":60,\"reffreq\":261.6,"
                    "\"steps\":" + std::string(kJustSteps);
    if (!mapping.empty()) s += ",\"mapping\":" + mapping;
    return s + "}";
}

// Builds a whole document with one scale. Each empty argument drops its section instead of writing
// an empty one. Macro arguments are comma-joined objects without the surrounding brackets, and
// params are comma-joined pairs from param().
std::string state(const std::string& scaleMacros, const std::string& globalMacros, const std::string& params,
                  const std::string& mapping = "") {
    std::string s = "{\"scaleList\":[{\"scaleDef\":" + scaleDef(mapping);
    if (!scaleMacros.empty()) s += ",\"macros\":{\"macros\":[" + scaleMacros + "]}";
    s += "}]";
    if (!globalMacros.empty()) s += ",\"macros\":{\"macros\":[" + globalMacros + "]}";
    if (!params.empty()) s += ",\"parameters\":{" + params + "}";
    return s + "}";
}

// Takes the macro position on the 0 to 127 scale and writes the normalized value: 127 becomes 1,
// and 64 becomes 0.503937008.
std::string param(const char* name, double plain) {
    char text[96];
    std::snprintf(text, sizeof text, "\"%s\":%.9g", name, plain / 127.0);
    return text;
}

std::string bend(int step, double num, double den) {
    char text[128];
    std::snprintf(text, sizeof text, "{\"stepMods\":[{\"steps\":[%d],\"amountNum\":%g,\"amountDen\":%g}]}", step, num,
                  den);
    return text;
}

// Builds a Switch that gives one step a ratio at a single value. The list is indexed by value, so
// the positions before it are filled with num -1, meaning no ratio there: value 2 yields two
// fillers and then num/den.
std::string switchMacro(int step, int value, double num, double den) {
    std::string vals;
    for (int v = 0; v <= value; ++v) {
        if (v) vals += ",";
        vals += v == value ? "{\"num\":" + std::to_string(num) + ",\"den\":" + std::to_string(den) + "}" : "{\"num\":-1}";
    }
    return "{\"type\":1,\"discreteStepMods\":[{\"discreteStep\":" + std::to_string(step) + ",\"discreteVals\":[" + vals +
           "]}]}";
}

class MacroChain : public ::testing::Test {
protected:
    // Clearing the folder before and after each test keeps files written by one Plug from reaching
    // the next.
    void SetUp() override { std::filesystem::remove_all(productFolder()); }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }

    std::array<double, 128> load(Plug& plug, const std::string& text) {
        EXPECT_TRUE(plug.waitForEditLog(5s));
        EXPECT_TRUE(loadText(plug, text)) << text;
        // The update runs on the worker, so the tuning is copied only after these waits; an
        // earlier copy could still show the previous state.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(plug.waitForEditLog(5s));
        std::array<double, 128> t{};
        plug.tuning().copyCurrentTuning(t.data());
        return t;
    }
    // Frequencies of the active scale itself, without the macros, used as the baseline for ratios.
    // Call it after load(), which replaces the active scale.
    std::array<double, 128> own(Plug& plug) {
        auto s = plug.getActiveScale().lock();
        return s->frequencies();
    }
};

TEST_F(MacroChain, NoMacrosLeavesTheScaleAndAnEmptyTable) {
    Plug plug(nullptr);
    const auto t = load(plug, state("", "", ""));
    // Compared exactly, without a tolerance: with no macros the values must come through
    // unchanged.
    EXPECT_EQ(t, own(plug));
    EXPECT_TRUE(plug.tuning().degreeFactors().empty());
    // Covers degrees below, inside and above the scale; with an empty table each of them answers a
    // neutral 1.
    for (int d : {-1, 0, 5, 12, 40}) EXPECT_EQ(plug.tuning().getPairTableProduct(d), 1.0) << d;
    EXPECT_EQ(plug.tuning().getGlobalRatioProduct(), 1.0);
}

TEST_F(MacroChain, UnmappedKeysTakeTheNearestMappedValue) {
    Plug plug(nullptr);
    // Slot 0 unmapped: keys 0, 12, ..., 60 carry no degree.
    const std::string mapping = "[-1,1,2,3,4,5,6,7,8,9,10,11]";
    const auto t = load(plug, state(bend(4, 3, 2), "", param("kScaleMacro0", 127), mapping));
    const auto base = own(plug);
    EXPECT_NEAR(t[1], base[1], base[1] * kRel) << "degree 1 is not bent";
    // Key 0 has no mapped key beneath it, so it takes the value of key 1, the first mapped one.
    EXPECT_EQ(t[0], t[1]) << "below the first mapped key";
    EXPECT_EQ(t[12], t[11]) << "above: the nearest mapped key below";
    EXPECT_EQ(t[60], t[59]);
    // Steps count from 0 and leave out the tonic, so key 65 is degree 5 and step 4, ratio 4/3. Its
    // own 348.8 Hz becomes 523.2 Hz with the bend at full.
    EXPECT_NEAR(t[65], base[65] * 1.5, base[65] * kRel) << "degree 5 is step 4";
    EXPECT_NEAR(plug.tuning().getScaleMacroFactor(5), 1.5, kRel);
    EXPECT_EQ(plug.tuning().getGlobalMacroFactor(5), 1.0);
    EXPECT_NEAR(plug.tuning().getPairTableProduct(5), 1.5, kRel);
}

TEST_F(MacroChain, PeriodFactorScalesWholeRepetitions) {
    Plug plug(nullptr);
    // Step 11 is the period itself, degree 12. Bending it by 2 at full macro stretches each
    // repetition by a further factor of 2 instead of moving a single key.
    const auto t = load(plug, state(bend(11, 2, 1), "", param("kScaleMacro0", 127)));
    const auto base = own(plug);
    for (int k = 0; k < 128; ++k) {
        // Rounds down so that keys below the tonic count as earlier repetitions: key 59 gives -1
        // and half its frequency, key 72 gives 1 and double. Integer division would give 0 for key
        // 59.
        const int m = static_cast<int>(std::floor((k - 60) / 12.0));
        EXPECT_NEAR(t[static_cast<size_t>(k)], base[static_cast<size_t>(k)] * std::pow(2.0, m), base[static_cast<size_t>(k)] * kRel)
            << "key " << k;
    }
    ASSERT_EQ(plug.tuning().degreeFactors().size(), 13u);
    EXPECT_NEAR(plug.tuning().getScaleMacroFactor(12), 2.0, kRel);
}

TEST_F(MacroChain, AGlobalSwitchAnsweringOneLetsTheScaleDecide) {
    Plug plug(nullptr);
    // The global Switch lists step 3 only at value 100 and sits at 10: it answers 1.
    const auto t = load(plug, state(switchMacro(3, 100, 5, 4), switchMacro(3, 100, 7, 5),
                                     param("kMacro0", 10) + "," + param("kScaleMacro0", 100)));
    const auto base = own(plug);
    EXPECT_NEAR(t[64] / base[60], 5.0 / 4, kRel) << "step 3 (key 64) switched by the scale";
    EXPECT_NEAR(t[61], base[61], base[61] * kRel);

    const auto g = load(plug, state(switchMacro(3, 100, 5, 4), switchMacro(3, 100, 7, 5),
                                     param("kMacro0", 100) + "," + param("kScaleMacro0", 100)));
    // A Switch ratio replaces the step and is measured from the tonic: key 64 ends at 7/5 of key
    // 60, not at 7/5 on top of its own 5/4.
    EXPECT_NEAR(g[64] / base[60], 7.0 / 5, kRel) << "the global Switch wins where it answers";
    EXPECT_EQ(plug.tuning().getScaleMacroFactor(4), 1.0);
}

TEST_F(MacroChain, LaterStepListsOfABendWinAndNewValuesAreRead) {
    Plug plug(nullptr);
    // Step 4 appears in both lists and step 2 only in the first. The later list replaces the
    // earlier amount for step 4, giving 5/4 and not the product 15/8.
    const std::string twoLists = "{\"stepMods\":[{\"steps\":[2,4],\"amountNum\":3,\"amountDen\":2},"
                                 "{\"steps\":[4],\"amountNum\":5,\"amountDen\":4}]}";
    const auto t = load(plug, state(twoLists, "", param("kScaleMacro0", 127)));
    const auto base = own(plug);
    EXPECT_NEAR(t[63], base[63] * 1.5, base[63] * kRel) << "step 2: the first list only";
    EXPECT_NEAR(t[65], base[65] * 1.25, base[65] * kRel) << "step 4: the later list";
    EXPECT_NEAR(t[61], base[61], base[61] * kRel);

    // Moving the macro between updates is seen by the next one.
    plug.setParameter(kScaleMacroParam0, 0.f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(plug.waitForEditLog(5s));
    std::array<double, 128> moved{};
    plug.tuning().copyCurrentTuning(moved.data());
    // With the macro at 0 the bends have no effect, so both keys return to the frequencies of the
    // scale.
    EXPECT_NEAR(moved[63], base[63], base[63] * kRel);
    EXPECT_NEAR(moved[65], base[65], base[65] * kRel);
}

TEST_F(MacroChain, RotationByWholePeriodsChangesNothing) {
    Plug plug(nullptr);
    const std::string rotate = "{\"type\":7,\"transposeType\":1}";
    // The control is centred on 64, so 76 means 12 steps up, one full period of this scale. A
    // rotation only reorders the intervals, which is why the global ratio product stays 1 as well.
    const auto t = load(plug, state("", rotate, param("kMacro0", 76)));
    const auto base = own(plug);
    for (int k = 0; k < 128; ++k) EXPECT_NEAR(t[static_cast<size_t>(k)], base[static_cast<size_t>(k)], base[static_cast<size_t>(k)] * kRel);
    EXPECT_EQ(plug.tuning().getGlobalRatioProduct(), 1.0);

    const auto r = load(plug, state("", rotate, param("kMacro0", 65)));
    // One step: key 61 takes the interval from step 0 to step 1, 9/8 over 16/15.
    EXPECT_NEAR(r[61] / r[60], (9.0 / 8) / (16.0 / 15), kRel);
    EXPECT_NEAR(r[60], base[60], base[60] * kRel) << "the tonic stays";
}

TEST_F(MacroChain, WholeTuningRatiosMultiplyIntoTheProduct) {
    Plug plug(nullptr);
    // Two steps above the centre give (9/8)^2 = 81/64, and the Transpose at 76 adds 12 steps, a
    // period of 2. Together that is 81/32, applied to every key alike, so checking the lowest, the
    // tonic and the highest is enough.
    const auto t = load(plug, state("", "{\"type\":9,\"refFreqStepNum\":9,\"refFreqStepDen\":8},{\"type\":7}",
                                     param("kMacro0", 66) + "," + param("kMacro1", 76)));
    const auto base = own(plug);
    EXPECT_NEAR(plug.tuning().getGlobalRatioProduct(), 81.0 / 64 * 2, kRel);
    for (int k : {0, 60, 127}) EXPECT_NEAR(t[static_cast<size_t>(k)], base[static_cast<size_t>(k)] * 81 / 32, base[static_cast<size_t>(k)] * kRel);
}

// A switch's value of 0 (a loaded step amount of 0 takes the range typing gives).
TEST_F(MacroChain, AZeroScalePartKeepsTheTableFiniteAndFloorsTheKey) {
    Plug plug(nullptr);
    const auto t = load(plug, state(switchMacro(4, 100, 0, 1), "", param("kScaleMacro0", 100)));
    // The copied tuning keeps the bare 0 for this key, while the published table further down
    // raises it to 1.
    EXPECT_EQ(t[65], 0.0);
    EXPECT_EQ(plug.tuning().getGlobalMacroFactor(5), 1.0) << "not 0/0";
    EXPECT_EQ(plug.tuning().getScaleMacroFactor(5), 0.0);
    EXPECT_EQ(plug.tuning().publishedTable()[65], 1.0) << "the 1 Hz floor";
}

// A Transpose control automated up a step and back, a long time: each round
// trip adds a drift of 1.805 (up) or 0.551 (down) in these two-step scales.
// The drift keeps its place within a period, so the tonic key stays within a
// period of its own frequency, the published table within its range, and the
// tuning table's frequency cells show numbers.
TEST_F(MacroChain, DriftUnderLongAutomationKeepsKeysAndTextsInRange) {
    // The period is 2, so the drifts come from squaring the step: 1.9 * 1.9 / 2 = 1.805 and 1.05 *
    // 1.05 / 2 = 0.55125. One case climbs and the other falls, which tests both bounds.
    for (const char* step : {"1.9", "1.05"}) {
        SCOPED_TRACE(step);
        Plug plug(nullptr);
        load(plug, std::string("{\"scaleList\":[{\"scaleDef\":{\"name\":\"two\",\"octsize\":2,\"mapsize\":2,"
                               "\"tonickey\":60,\"refkey\":60,\"reffreq\":261.6,\"octscale\":2,\"octscalediv\":1,"
                               "\"steps\":[{\"num\":") + step + ",\"den\":1}],\"mapping\":[0,1]}}],"
                   "\"macros\":{\"macros\":[{\"type\":7,\"transposeType\":3,\"allowDrift\":true}]},"
                   "\"parameters\":{" + param("kMacro0", 64) + "}}");
        const auto base = own(plug);
        double lowest = 1.0, highest = 1.0;
        bool published = true;
        // Enough trips to leave the range of a double if the drift simply piled up: 1.805^1500 is
        // beyond 1e384, and 0.55125^1500 underflows to 0.
        for (int trip = 0; trip < 1500; ++trip) {
            for (float p : {65.f, 64.f}) {
                plug.setParameter(kMacroParam0, plug.valueToNormalized(kMacroParam0, p));
                // Waiting after each move makes the worker take in 65 and 64 separately; handled
                // together, they could cancel out and add no drift.
                ASSERT_TRUE(plug.waitForEditLog(5s));
            }
            const auto t = plug.tuning().publishedTable();
            // The extremes are tracked over all trips, because a key that left its period and came
            // back would not show in the final table.
            lowest = std::min(lowest, t[60] / base[60]);
            highest = std::max(highest, t[60] / base[60]);
            for (double hz : t) published = published && std::isfinite(hz) && hz >= 1.0;
        }
        EXPECT_TRUE(published) << "every published key a finite number, at least 1 Hz";
        EXPECT_GT(lowest, 0.5);
        EXPECT_LT(highest, 2.0);
        // A two-step scale has the degrees 0 to 2, one cell each. Text that is not a number makes
        // strtod return 0, so it fails the check as well.
        for (int k = 0; k <= 2; ++k) {
            char text[PlugBase::kParameterTextSize] = "";
            plug.getParameterDisplayText(tags::kTonicFreq + k, text, false, -1);
            const double hz = std::strtod(text, nullptr);
            EXPECT_TRUE(std::isfinite(hz) && hz > 0.0) << "frequency cell " << k << ": " << text;
        }
    }
}

TEST_F(MacroChain, ParallelListMultipliesAgainstTheStoredScale) {
    Plug plug(nullptr);
    const std::string macros = bend(4, 3, 2) + "," + bend(4, 4, 3) + ",{\"type\":3,\"refFreqRangeNum\":2}";
    const auto serial = load(plug, state("", macros, param("kMacro0", 127) + "," + param("kMacro1", 127) + "," +
                                                        param("kMacro2", 127)));
    // Written out by hand because state() has no way to set the parallel flag; scale, macros and
    // parameters match the serial load above.
    const std::string parallel = "{\"scaleList\":[{\"scaleDef\":" + scaleDef() + "}],\"macros\":{\"parallel\":true,\"macros\":[" +
                                 macros + "]},\"parameters\":{" + param("kMacro0", 127) + "," + param("kMacro1", 127) +
                                 "," + param("kMacro2", 127) + "}}";
    const auto par = load(plug, parallel);
    const auto base = own(plug);
    // The bends give 3/2 * 4/3 = 2 and the third macro another 2, so key 65 rises from 348.8 Hz to
    // 1395.2 Hz.
    EXPECT_NEAR(par[65], base[65] * 2.0 * 2.0, base[65] * kRel);
    EXPECT_NEAR(serial[65], par[65], par[65] * kRel) << "bends commute";
    EXPECT_NEAR(plug.tuning().getGlobalRatioProduct(), 2.0, kRel);
    // Only the two bends count here; the third macro acts on the whole tuning and shows up in the
    // global ratio product instead.
    EXPECT_NEAR(plug.tuning().getGlobalMacroFactor(5), 2.0, kRel);
}

} // namespace
