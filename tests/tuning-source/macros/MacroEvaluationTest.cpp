// Per-step, whole-tuning and per-key ratios of single macros, the re-snap
// operations and the two triggers.
#include "tests/tuning-source/macros/MacroEvalSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zirade;
using zirade::testing::EvalHost;
using zirade::testing::equalSteps;

namespace {

// Gives each test a fresh host and macro list over twelve equal steps of the octave, so a test
// that needs other steps calls useScale itself. Evaluation reads the control values and the active
// scale through the host, and a change there shows at the next call.
class MacroEval : public ::testing::Test {
protected:
    EvalHost host;
    // The list is given the host's address, so the host stays declared above it: it is built first
    // and destroyed last.
    Macros list{kMacro0, &host};
    void SetUp() override { host.useScale(equalSteps(12)); }

    // Appends at the end, so the n-th macro added reads parameter kMacro0 + n. Tests go on using
    // an earlier reference after adding another macro, which relies on macros staying where they
    // are in memory.
    Macro& add(int kind) {
        list.insertNewMacro(list.count(), kind);
        return *list.at(list.count() - 1);
    }
    // Takes the plain control value, 0..127. A parameter that was not set reads as 0, the bottom
    // of the control and not its centre at 64.
    void setPlain(int i, double p) { host.plain[kMacro0 + i] = p; }
    // Takes the value as 0..1; 0.5 is stored as 63.5, which the host divides by 127 again.
    void setValue(int i, double v) { host.plain[kMacro0 + i] = v * 127.0; }
    // Step 0 is the first step above 1/1, so with twelve steps S(6) is 2^(7/12) and S(11) is the
    // period. Step -1 stands for 1/1 itself.
    double S(int k) { return host.active->stepValue(k); }
};

// Absolute tolerance for results that pass through powers and logarithms. Results that must come
// back untouched, such as 1.0 and -1.0, are compared exactly.
constexpr double kTol = 1e-12;

// A step the macro does not list gives -1, the mark for "does not apply", which callers must not
// multiply in as a factor.
TEST_F(MacroEval, BendByOperator) {
    Macro& m = add(kMacroKindBend);
    auto mod = std::make_unique<MacroStepMod>();
    mod->amountNum = 3;
    mod->amountDen = 2;
    mod->steps = {4};
    m.stepMods.push_back(std::move(mod));
    struct Case {
        int op;
        double v;
        int step;
        double expected;
    };
    // The operator turns v into the exponent of 3/2: v for 0, -v for 1, 2v - 1 for 2. With
    // operator 2, v = 0.75 gives exponent 0.5 and v = 0.25 gives -0.5, so the centre leaves the
    // step alone.
    const Case cases[] = {
        {0, 1.0, 4, 1.5},
        {0, 0.5, 4, std::pow(1.5, 0.5)},
        {0, 0.5, 3, -1.0},
        {0, 0.5, -1, -1.0},
        {1, 1.0, 4, 2.0 / 3.0},
        {2, 0.5, 4, 1.0},
        {2, 0.75, 4, std::pow(1.5, 0.5)},
        {2, 0.25, 4, std::pow(2.0 / 3.0, 0.5)},
        {2, 1.0, 4, 1.5},
        {3, 1.0, 4, 1.0},
    };
    for (const Case& c : cases) {
        m.op = c.op;
        setValue(0, c.v);
        EXPECT_NEAR(list.stepRatio(c.step, 0, 1.0, 1.0), c.expected, kTol) << "op " << c.op << " v " << c.v;
    }
    // A bypassed macro and an index past the end both give a neutral 1, unlike the -1 of an
    // unlisted step.
    m.bypass = true;
    EXPECT_EQ(list.stepRatio(4, 0, 1.0, 1.0), 1.0);
    EXPECT_EQ(list.stepRatio(4, 5, 1.0, 1.0), 1.0) << "index beyond the list";
}

// The table value of a step is the exponent put on the amount, here 2/1, so a draw of -0.5 would
// lower the step by half an octave.
TEST_F(MacroEval, RandomiseAtThePeriodByMode) {
    Macro& m = add(kMacroKindRandomise);
    m.randomAmount = Ratio{2.0, 1.0};
    setValue(0, 1.0);
    // The table is filled with random draws on construction, so the expected results are worked
    // out from its entries. Step 11 is the period of this scale.
    const double g11 = m.randomTable[11], g3 = m.randomTable[3];
    m.randomMode = 0;
    EXPECT_EQ(list.stepRatio(11, 0, 1.0, 1.0), 1.0) << "mode 0 leaves the period alone";
    EXPECT_NEAR(list.stepRatio(3, 0, 1.0, 1.0), std::pow(2.0, g3), kTol);
    m.randomMode = 1;
    EXPECT_NEAR(list.stepRatio(11, 0, 1.0, 1.0), std::pow(2.0, g11), kTol);
    m.randomMode = 2;
    // In mode 2 the listed steps move and step 5, not listed, gets 1 and not -1.
    m.randomSteps = {3};
    EXPECT_NEAR(list.stepRatio(3, 0, 1.0, 1.0), std::pow(2.0, g3), kTol);
    EXPECT_EQ(list.stepRatio(5, 0, 1.0, 1.0), 1.0);
    setValue(0, 0.0);
    EXPECT_EQ(list.stepRatio(3, 0, 1.0, 1.0), 1.0) << "v = 0 does not move";
}

// Builds an entry with a ratio in one slot and the other slots left as constructed. The plain
// control value is the index into the slots, and it is not range-checked here.
std::unique_ptr<MacroDiscreteStepMod> switchEntry(int step, int value, double num, double den) {
    auto d = std::make_unique<MacroDiscreteStepMod>();
    d->discreteStep = step;
    d->values[static_cast<size_t>(value)] = Ratio{num, den};
    return d;
}

TEST_F(MacroEval, SwitchTakesTheStepToItsValue) {
    Macro& m = add(kMacroKindSwitch);
    m.discreteStepMods.push_back(switchEntry(2, 100, 5, 4));
    setPlain(0, 100);
    // The macro returns what is still missing to reach its target. Step 2 is 2^(3/12), about
    // 1.1892, so 5/4 needs about 1.0511.
    EXPECT_NEAR(S(2) * list.stepRatio(2, 0, 1.0, 1.0), 1.25, kTol);
    // The third argument is the factor earlier macros left on the step. With 1.1 there, the answer
    // falls to about 0.9556 and the product still lands on 5/4.
    EXPECT_NEAR(S(2) * 1.1 * list.stepRatio(2, 0, 1.1, 1.0), 1.25, kTol) << "the factor left before counts";
    setPlain(0, 99);
    EXPECT_EQ(list.stepRatio(2, 0, 1.0, 1.0), 1.0) << "an unset value";
    EXPECT_EQ(list.stepRatio(3, 0, 1.0, 1.0), 1.0) << "a step the macro does not list";
}

// The search takes the last Switch that is not bypassed, and that one answers for every step asked
// about, even those it does not list.
TEST_F(MacroEval, TheLastSwitchDecides) {
    Macro& first = add(kMacroKindSwitch);
    first.discreteStepMods.push_back(switchEntry(2, 100, 5, 4));
    Macro& second = add(kMacroKindSwitch);
    second.discreteStepMods.push_back(switchEntry(5, 100, 3, 2));
    setPlain(0, 100);
    setPlain(1, 100);
    StepMarks marks;
    std::bitset<kNumMacros> mask;
    // The mask says which macros have changed; bit 1 is the second Switch.
    mask.set(1);
    EXPECT_NEAR(list.switchRatio(5, marks, mask, false) * S(5), 1.5, kTol);
    EXPECT_TRUE(marks.test(5)) << "a changed macro marks the step";
    EXPECT_EQ(list.switchRatio(2, marks, mask, false), 1.0) << "a step only the earlier Switch lists keeps its ratio";
    // With the later Switch bypassed, the earlier one answers again and step 2 goes to its 5/4.
    second.bypass = true;
    // Cleared so that the next check sees just what the following call marks.
    marks.reset();
    EXPECT_NEAR(list.switchRatio(2, marks, mask, false) * S(2), 1.25, kTol);
    EXPECT_FALSE(marks.test(2)) << "macro 0 is not in the mask";
    first.bypass = true;
    EXPECT_EQ(list.switchRatio(2, marks, mask, false), -1.0) << "no Switch applies";
}

TEST_F(MacroEval, TransposeWholeTuning) {
    // The offset is the plain value less 64, counted in scale steps: 65 is one step up, 76 a
    // period of twelve and 88 two periods, hence 4.
    Macro& m = add(kMacroKindTranspose);
    m.transposeType = 0;
    const struct {
        int p;
        double expected;
    } cases[] = {{64, 1.0}, {65, std::pow(2.0, 1.0 / 12)}, {76, 2.0}, {63, std::pow(2.0, -1.0 / 12)}, {88, 4.0}};
    for (auto c : cases) {
        setPlain(0, c.p);
        EXPECT_NEAR(list.globalRatio(0, false, nullptr), c.expected, kTol) << "p " << c.p;
    }
    // Offset -12 must give exactly 1/2, with no rounding from a power.
    setPlain(0, 52);
    EXPECT_EQ(list.globalRatio(0, false, nullptr), 0.5) << "exactly one period down";

    // A just scale shows which step the offsets use.
    host.useScale({9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0});
    setPlain(0, 64 - 7);
    EXPECT_DOUBLE_EQ(list.globalRatio(0, false, nullptr), 0.5) << "d = -N";
    // Going down wraps into the period below: one step under 1/1 is the last step before the
    // period, 15/8, divided by 2, which is 0.9375.
    setPlain(0, 63);
    EXPECT_NEAR(list.globalRatio(0, false, nullptr), (15.0 / 8) / 2.0, kTol) << "d = -1";
    // Offset 2 lands on the second step, 5/4.
    setPlain(0, 66);
    EXPECT_NEAR(list.globalRatio(0, false, nullptr), 5.0 / 4, kTol);
    m.transposeType = 1;
    EXPECT_EQ(list.globalRatio(0, false, nullptr), -1.0) << "mode rotation moves no whole tuning";
}

TEST_F(MacroEval, TransposeModeRotationPerStep) {
    host.useScale({9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0});
    Macro& m = add(kMacroKindTranspose);
    m.transposeType = 1;
    setPlain(0, 65);  // r = 1: step k takes the interval from step 1 to step k + 1
    // The new first step is (5/4) / (9/8) = 10/9. The macro returns the factor on the old step,
    // (10/9) / (9/8) = 80/81, so the test multiplies 9/8 back in.
    EXPECT_NEAR(list.stepRatio(0, 0, 1.0, 1.0) * 9.0 / 8, (5.0 / 4) / (9.0 / 8), kTol);
    // Step 5 reaches up to the period: 2 / (9/8) = 16/9 replaces 15/8.
    EXPECT_NEAR(list.stepRatio(5, 0, 1.0, 1.0) * 15.0 / 8, 2.0 / (9.0 / 8), kTol);
    EXPECT_EQ(list.stepRatio(-1, 0, 1.0, 1.0), -1.0);
    // Type 2 moves the tuning as a whole, so the per-step call reports that it does not apply.
    m.transposeType = 2;
    EXPECT_EQ(list.stepRatio(0, 0, 1.0, 1.0), -1.0);
}

// A product of -1 means that no macro in the list moves the whole tuning, which keeps it apart
// from a product that happens to be 1.
TEST_F(MacroEval, GlobalProductOfAnEmptyListAndOfBendsIsMinusOne) {
    StepMarks marks;
    std::bitset<kNumMacros> mask;
    EXPECT_EQ(list.globalProduct(marks, mask, false), -1.0);
    add(kMacroKindBend);
    EXPECT_EQ(list.globalProduct(marks, mask, false), -1.0);
    Macro& step = add(kMacroKindRefFreqStep);
    step.refFreqStep = Ratio{9, 8};
    setPlain(1, 66);
    mask.set(1);
    // The Bend at index 0 is skipped, and its -1 stays out of the product. The second macro, two
    // steps above 64, gives (9/8)^2 = 81/64.
    EXPECT_NEAR(list.globalProduct(marks, mask, false), 81.0 / 64, kTol);
    EXPECT_TRUE(marks.all()) << "a changed global macro marks every step";
}

TEST_F(MacroEval, ReferenceFrequencyStepAndBend) {
    Macro& m = add(kMacroKindRefFreqStep);
    m.refFreqStep = Ratio{9, 8};
    setPlain(0, 66);
    EXPECT_EQ(list.globalRatio(0, false, nullptr), 81.0 / 64);
    setPlain(0, 62);
    // Compared exactly: the way down must give the same double as dividing 64 by 81.
    EXPECT_EQ(list.globalRatio(0, false, nullptr), 64.0 / 81);
    setPlain(0, 64);
    EXPECT_EQ(list.globalRatio(0, false, nullptr), 1.0);

    Macro& b = add(kMacroKindRefFreqBend);
    b.refFreqRange = Ratio{2, 1};
    b.op = 2;
    setValue(1, 0.25);
    // Operator 2 maps 0.25 to exponent -0.5, so a range of 2/1 gives 2^-0.5, about 0.7071.
    EXPECT_NEAR(list.globalRatio(1, false, nullptr), std::pow(2.0, -0.5), kTol);
    b.op = 7;
    EXPECT_EQ(list.globalRatio(1, false, nullptr), -1.0) << "an unknown operator does not apply";
}

TEST_F(MacroEval, ExpandContractDoublesEveryInterval) {
    host.useScale({9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0});
    Macro& m = add(kMacroKindExpandContract);
    m.expandRange = Ratio{2, 1};
    m.op = 0;
    setValue(0, 1.0);
    // A step moves in proportion to its size in the period. For 3/2 the exponent is log(1.5) /
    // log(2), and 2/1 raised to that is 1.5 again; 1/1 has size 0 and stays.
    EXPECT_NEAR(list.stepRatio(3, 0, 1.0, 1.0), 1.5, kTol) << "3/2 becomes 9/4";
    EXPECT_NEAR(list.stepRatio(6, 0, 1.0, 1.0), 2.0, kTol) << "the period doubles";
    EXPECT_EQ(list.stepRatio(-1, 0, 1.0, 1.0), 1.0);
    // Operator 2 works both ways from the centre, with its own range below it. At v = 0 the
    // contraction is full, so 3/2 is divided by 1.5 and ends at 1/1.
    m.collapseRange = Ratio{2, 1};
    m.op = 2;
    setValue(0, 0.0);
    EXPECT_NEAR(list.stepRatio(3, 0, 1.0, 1.0), 1.0 / 1.5, kTol) << "contracting at the bottom";
}

// The step's size is divided by the logarithm of the period, which is 0 for a period of 1/1. Such
// a period has to give 1, or infinities would spread into the tuning.
TEST_F(MacroEval, ExpandContractWithoutAPeriodSizeStaysFinite) {
    Macro& m = add(kMacroKindExpandContract);
    m.expandRange = Ratio{2, 1};
    setValue(0, 1.0);
    host.useScale({1.25, 1.5, 1.0});  // a 1/1 period
    EXPECT_EQ(list.stepRatio(0, 0, 1.0, 1.0), 1.0);
    host.useScale(equalSteps(12));
    // The last argument is the factor already on the period: 2 x 0.5 = 1 leaves the same zero
    // logarithm, though the scale itself has a period.
    EXPECT_EQ(list.stepRatio(4, 0, 1.0, 0.5), 1.0) << "a period factor that brings P x a to 1";
    EXPECT_TRUE(std::isfinite(list.stepRatio(4, 0, 1.0, 1.0)));
}

TEST_F(MacroEval, SnapLandsOnItsRatio) {
    Macro& m = add(kMacroKindSnapToRatio);
    // The ratios have to be found before stepRatio can use them. Index -1 names no single macro,
    // and the Snap macro is filled all the same.
    list.resnapAllSteps(-1, nullptr);
    ASSERT_EQ(m.snappedRatios.size(), 12u);
    EXPECT_EQ(m.snappedRatios[6].num, 3.0);
    EXPECT_EQ(m.snappedRatios[6].den, 2.0);
    EXPECT_EQ(m.snappedRatios[11].num, 2.0) << "the period snaps to itself";
    setValue(0, 1.0);
    // Step 6 is 700 cents and 3/2 about 702, so the full move is a factor of about 1.0011; v = 0
    // leaves the step where it is.
    EXPECT_NEAR(list.stepRatio(6, 0, 1.0, 1.0), 1.5 / std::pow(2.0, 7.0 / 12), kTol);
    EXPECT_NEAR(S(6) * list.stepRatio(6, 0, 1.0, 1.0), 1.5, kTol);
    setValue(0, 0.0);
    EXPECT_EQ(list.stepRatio(6, 0, 1.0, 1.0), 1.0);
    // Here the untouched period gives -1, while Randomise in the same mode gives 1.
    EXPECT_EQ(list.stepRatio(11, 0, 1.0, 1.0), -1.0) << "mode 0 leaves the period";
    EXPECT_EQ(list.stepRatio(-1, 0, 1.0, 1.0), -1.0);

    // One step again, with a factor on it.
    std::vector<double> factors(13, 1.0);
    // Factors are indexed by degree, with 1/1 at entry 0, so step k uses entry k + 1 and twelve
    // steps need thirteen entries.
    factors[5] = std::pow(2.0, -1.0 / 12);  // step 4 (500 cents) moves to 400 cents
    list.resnapStep(4, 0, &factors);
    EXPECT_EQ(m.snappedRatios[4].num, 5.0);
    EXPECT_EQ(m.snappedRatios[4].den, 4.0);
}

// Bypassing alone does not drop the stored ratios; the next resnap does.
TEST_F(MacroEval, ResnapAllStepsEmptiesABypassedSnapMacro) {
    Macro& m = add(kMacroKindSnapToRatio);
    list.resnapAllSteps(0, nullptr);
    ASSERT_FALSE(m.snappedRatios.empty());
    m.bypass = true;
    list.resnapAllSteps(0, nullptr);
    EXPECT_TRUE(m.snappedRatios.empty());
    list.resnapAllSteps(3, nullptr);  // beyond the list: nothing
}

TEST_F(MacroEval, DriftFollowsTheOffsetUnlessHeld) {
    host.useScale({9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0});
    Macro& m = add(kMacroKindTranspose);
    m.transposeType = 3;
    m.allowDrift = true;
    setPlain(0, 65);
    // The second argument holds the drift. This read comes first, while the stored offset is still
    // 0, and must return the ratio the real move gives without storing anything.
    const double held = list.globalRatio(0, true, nullptr);
    EXPECT_EQ(m.driftOffset, 0) << "a display read keeps the drift";
    EXPECT_EQ(m.driftRatio, 1.0);
    const double moved = list.globalRatio(0, false, nullptr);
    EXPECT_EQ(m.driftOffset, 1);
    // From offset 0 to 1: m = S(0) = 9/8, t = S(0) / S(-1) = 9/8: no drift on the first step.
    EXPECT_EQ(m.driftRatio, 1.0);
    EXPECT_EQ(held, moved);
    // Modulation by one step up: S(0) / (P / S(5)) = (9/8) / (2 / (15/8)).
    EXPECT_NEAR(moved, (9.0 / 8) / (2.0 / (15.0 / 8)), kTol);
}

// A control moved up a step and back, again and again, adds one comma of drift
// a round trip (from offset 1 back to 0: S(N - 2) / (P / S(0))). The drift
// stays that product with whole periods dropped beyond one either side, so it
// never reaches infinity or zero.
TEST_F(MacroEval, DriftUnderLongAutomationKeepsItsPlaceInThePeriod) {
    struct Case {
        const char* what;
        std::vector<double> steps;  // the last one the period
        int type;
    };
    // The commas are 135/128 for the first two, 0.7875 for the downward case and 2.5 / 2.4, about
    // 1.0417, for the period of 3/1.
    const Case cases[] = {
        {"upwards, MODULATE", {9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0}, 3},
        {"upwards, TRANSPOSE + MODULATE", {9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0}, 2},
        {"downwards", {1.05, 1.5, 2.0}, 3},
        {"a period of 3/1", {1.25, 2.5, 3.0}, 3},
    };
    // Enough to leave the range of a double if periods were not dropped: 135/128 a trip would
    // overflow after roughly 13,000 trips, and 0.7875 would reach 0.
    constexpr int kRoundTrips = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.useScale(c.steps);
        // A list of its own starts each case at offset 0 and drift 1.
        Macros own{kMacro0, &host};
        own.insertNewMacro(0, kMacroKindTranspose);
        Macro& m = *own.at(0);
        m.transposeType = c.type;
        m.allowDrift = true;
        const std::size_t n = c.steps.size();
        const double period = c.steps[n - 1];
        const double comma = c.steps[n - 2] / (period / c.steps[0]);
        double lowest = 1.0, highest = 1.0;
        bool finite = true;
        for (int trip = 1; trip <= kRoundTrips; ++trip) {
            for (double p : {65.0, 64.0}) {
                setPlain(0, p);
                // The first call moves the drift; the second is a held read of the same position
                // and leaves it alone.
                finite = finite && std::isfinite(own.globalRatio(0, false, nullptr)) &&
                         own.globalRatio(0, true, nullptr) > 0.0;
            }
            lowest = std::min(lowest, m.driftRatio.load());
            highest = std::max(highest, m.driftRatio.load());
            // Two commas stay within one period either side in each case, for example 0.7875^2 =
            // 0.62 against 1/2, so nothing has been dropped yet.
            if (trip == 2) EXPECT_NEAR(m.driftRatio, comma * comma, kTol) << "two commas: the drift as it is";
        }
        EXPECT_TRUE(finite) << "every whole-tuning ratio is a finite number above 0";
        EXPECT_GT(lowest, 1.0 / period);
        EXPECT_LT(highest, period);
        // The product of the commas, less whole periods.
        const double octaves = kRoundTrips * std::log(comma) / std::log(period);
        // Truncating towards zero keeps the sign: the downward case makes about -34464.8 periods
        // and leaves -0.8, not 0.2. The tolerance is wider because rounding builds up over the
        // many products.
        EXPECT_NEAR(std::log(m.driftRatio) / std::log(period), octaves - std::trunc(octaves), 1e-6);
    }
}

TEST_F(MacroEval, DriftResetTriggerFiresOnceAboveTheCentre) {
    Macro& m = add(kMacroKindTranspose);
    m.transposeType = 2;
    m.allowDrift = true;
    m.resetDriftTrigger = 1;
    // A drift away from 0 and 1, so that the reset can be seen.
    m.driftOffset = 3;
    m.driftRatio = 1.5;
    EXPECT_TRUE(m.onDriftResetTrigger(70)) << "the first value above 64 after construction";
    EXPECT_EQ(m.driftOffset, 0);
    EXPECT_EQ(m.driftRatio, 1.0);
    EXPECT_FALSE(m.onDriftResetTrigger(71));
    EXPECT_TRUE(m.onDriftResetTrigger(60)) << "crossing the centre";
    EXPECT_FALSE(m.onDriftResetTrigger(50));
    // The centre belongs to the upper side: moving from 50 to 64 counts as a crossing.
    EXPECT_TRUE(m.onDriftResetTrigger(64));
    m.transposeType = 1;
    EXPECT_FALSE(m.onDriftResetTrigger(64));
}

TEST_F(MacroEval, RegenerationTrigger) {
    Macro& m = add(kMacroKindRandomise);
    m.regenTrigger = 1;
    // A copy, so the comparison still holds the old draws after a refill.
    auto before = m.randomTable;
    m.onRegenTrigger(0.3);
    EXPECT_EQ(m.randomTable, before) << "other operators refill at 0 only";
    m.onRegenTrigger(0.0);
    EXPECT_NE(m.randomTable, before);
    // Operator 2 has its centre at 0.5, so the trigger watches for a crossing there. The last
    // value was 0, hence 0.4 stays on the same side.
    m.op = 2;
    before = m.randomTable;
    m.onRegenTrigger(0.4);
    EXPECT_EQ(m.randomTable, before);
    m.onRegenTrigger(0.6);
    EXPECT_NE(m.randomTable, before) << "crossing 0.5";
    EXPECT_FLOAT_EQ(m.lastControlValue, 0.6f);
}

TEST_F(MacroEval, MorphTargetsPerStepAndPerKey) {
    ScaleRef target = host.makeScale({9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0});
    Macro& m = add(kMacroKindScaleMorph);
    m.scaleMorphType = 0;
    m.scaleMorphMode = 0;
    // Targets are stored, not worked out during evaluation, so they must be computed again after a
    // change of type or mode. By index, each is the target's step over the active one: entry 6 is
    // 2 / 2^(7/12), about 1.335.
    m.computeMorphTargets(*host.active.get(), *target.get(), nullptr);
    EXPECT_NEAR(m.morphTargets[0], (9.0 / 8) / std::pow(2.0, 1.0 / 12), kTol);
    EXPECT_NEAR(m.morphTargets[6], 2.0 / std::pow(2.0, 7.0 / 12), kTol);
    EXPECT_EQ(m.morphTargets[7], 1.0) << "beyond the target's steps";
    EXPECT_EQ(m.morphTargets[12], 1.0);
    m.scaleMorphMode = 1;  // nearest
    m.computeMorphTargets(*host.active.get(), *target.get(), nullptr);
    EXPECT_NEAR(m.morphTargets[6] * std::pow(2.0, 7.0 / 12), 1.5, kTol);
    EXPECT_NEAR(m.morphTargets[0] * std::pow(2.0, 1.0 / 12), 1.0, kTol) << "100 cents: 1/1 is nearer than 9/8";
    setValue(0, 0.5);
    // The value is the exponent on the stored target, so one half gives its square root.
    EXPECT_NEAR(list.stepRatio(6, 0, 1.0, 1.0), std::sqrt(m.morphTargets[6]), kTol);
    EXPECT_EQ(list.morphKeyRatio(60, 0), 1.0) << "a per-step morph moves no key";

    // In this type the same table is indexed by key instead of step.
    m.scaleMorphType = 1;
    m.scaleMorphMode = 0;
    m.computeMorphTargets(*host.active.get(), *target.get(), nullptr);
    const double own = host.active->frequencies()[67], theirs = target->frequencies()[67];
    EXPECT_NEAR(m.morphTargets[67], theirs / own, kTol);
    EXPECT_EQ(m.morphTargets[200], 1.0);
    EXPECT_NEAR(list.morphKeyRatio(67, 0), std::sqrt(theirs / own), kTol);
    EXPECT_EQ(list.stepRatio(3, 0, 1.0, 1.0), 1.0) << "a per-key morph moves no step";
}

} // namespace
