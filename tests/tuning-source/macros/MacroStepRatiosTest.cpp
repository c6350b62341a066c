// The per-macro evaluation over every degree gives, bit for bit, what the
// per-step evaluation gives, for every kind, operator and value.
#include "tests/tuning-source/macros/MacroEvalSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zirade;
using zirade::testing::EvalHost;
using zirade::testing::equalSteps;

namespace {

// One macro configuration to compare both ways. Its setUp runs after the common preparation and
// may override it; the step count lets a case aim at the period.
struct KindCase {
    const char* name;
    int kind;
    std::function<void(Macro&, int steps)> setUp;
};

std::unique_ptr<MacroStepMod> stepMod(double num, double den, std::vector<int32_t> steps) {
    auto mod = std::make_unique<MacroStepMod>();
    mod->amountNum = num;
    mod->amountDen = den;
    mod->steps = std::move(steps);
    return mod;
}

// Built once and shared, so the setUp functions must leave no state behind outside the macro they
// are given.
const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases = {
        {"bend", kMacroKindBend,
         [](Macro& m, int) {
             m.stepMods.push_back(stepMod(3, 2, {0, 2, 5, 9}));
             m.stepMods.push_back(stepMod(4, 5, {5, 6}));  // the later list wins at 5
         }},
        {"bend with a zero amount", kMacroKindBend, [](Macro& m, int) { m.stepMods.push_back(stepMod(0, 1, {1, 3})); }},
        {"switch", kMacroKindSwitch,
         [](Macro& m, int) {
             // Each slot gets a ratio, so the Switch has a target at whatever control value the
             // test picks.
             auto d = std::make_unique<MacroDiscreteStepMod>();
             d->discreteStep = 4;
             for (auto& r : d->values) r = Ratio{5, 4};
             m.discreteStepMods.push_back(std::move(d));
         }},
        {"randomise, all but the period", kMacroKindRandomise,
         [](Macro& m, int) { m.randomMode = 0, m.randomAmount = Ratio{9, 8}; }},
        {"randomise, all", kMacroKindRandomise, [](Macro& m, int) { m.randomMode = 1, m.randomAmount = Ratio{2, 3}; }},
        {"randomise, listed", kMacroKindRandomise,
         [](Macro& m, int) { m.randomMode = 2, m.randomAmount = Ratio{3, 2}, m.randomSteps = {1, 4, 4, 7, 100}; }},
        {"randomise, unknown mode", kMacroKindRandomise, [](Macro& m, int) { m.randomMode = 5; }},
        {"morph per step", kMacroKindScaleMorph,
         [](Macro& m, int) {
             for (size_t k = 0; k < m.morphTargets.size(); ++k) m.morphTargets[k] = 0.9 + 0.01 * double(k % 23);
             // The two special targets are one that moves nothing and a negative one, which has no
             // real fractional power.
             m.morphTargets[2] = 1.0;
             m.morphTargets[3] = -0.5;
         }},
        {"morph per key", kMacroKindScaleMorph, [](Macro& m, int) { m.scaleMorphType = 1; }},
        {"expand", kMacroKindExpandContract, [](Macro& m, int) { m.expandRange = Ratio{9, 8}, m.collapseRange = Ratio{4, 5}; }},
        {"expand by one", kMacroKindExpandContract, [](Macro& m, int) { m.expandRange = Ratio{1, 1}; }},
        {"snap, all but the period", kMacroKindSnapToRatio, [](Macro& m, int) { m.randomMode = 0; }},
        {"snap, all", kMacroKindSnapToRatio, [](Macro& m, int) { m.randomMode = 1; }},
        {"snap, listed", kMacroKindSnapToRatio, [](Macro& m, int) { m.randomMode = 2, m.randomSteps = {0, 3, 8}; }},
        {"snap, short table", kMacroKindSnapToRatio, [](Macro& m, int) { m.randomMode = 1, m.snappedRatios.resize(4); }},
        {"transpose by steps", kMacroKindTranspose, [](Macro& m, int) { m.transposeType = 1; }},
        {"transpose whole", kMacroKindTranspose, [](Macro& m, int) { m.transposeType = 2; }},
        {"transpose down", kMacroKindTranspose, [](Macro& m, int) { m.transposeType = 3; }},
        {"adjuster", kMacroKindPriorityAdjuster,
         [](Macro& m, int) { m.adjusterTemporary = true, m.adjusterStep = 3, m.adjusterRange = Ratio{2, 1}; }},
        {"adjuster at the period", kMacroKindPriorityAdjuster,
         [](Macro& m, int steps) { m.adjusterTemporary = true, m.adjusterStep = steps - 1, m.adjusterRange = Ratio{3, 2}; }},
        {"reference bend", kMacroKindRefFreqBend, [](Macro&, int) {}},
    };
    return cases;
}

// Comparing the bits tells 0.0 from -0.0 and lets two equal NaN patterns match, neither of which
// == does.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

class MacroStepRatios : public ::testing::Test {
protected:
    EvalHost host;
    Macros list{kMacro0, &host};

    // Every degree of macro 0 both ways, with per-degree factors x (none: 1) and a.
    void expectSame(const std::string& what, const std::vector<double>* x, double a, bool inBatch) {
        // One more than the steps: degree 0 is 1/1 and degree d is step d - 1, which is why the
        // single call below passes d - 1.
        const int degrees = host.active->getSize() + 1;
        // The 42 is a filler no evaluation should produce, so a degree that stepRatios fails to
        // write shows up as a difference.
        std::vector<double> single(static_cast<size_t>(degrees)), whole(static_cast<size_t>(degrees), 42.0);
        for (int d = 0; d < degrees; ++d)
            single[static_cast<size_t>(d)] = list.stepRatio(d - 1, 0, x ? (*x)[static_cast<size_t>(d)] : 1.0, a);
        // The optional keeps the batch open until the function returns, and leaves it out when the
        // caller wants the call without one. The single results are taken before it opens.
        std::optional<Macros::Batch> batch;
        if (inBatch) batch.emplace(list);
        // A null x stands for a factor of 1 on each degree, matching the 1.0 passed to the single
        // calls.
        list.stepRatios(0, x ? x->data() : nullptr, a, degrees, whole.data());
        for (int d = 0; d < degrees; ++d)
            ASSERT_EQ(bits(whole[static_cast<size_t>(d)]), bits(single[static_cast<size_t>(d)]))
                << what << ", degree " << d << ": " << whole[static_cast<size_t>(d)] << " against "
                << single[static_cast<size_t>(d)];
    }
};

TEST_F(MacroStepRatios, EveryKindOperatorAndValueMatchesTheStepByStepEvaluation) {
    for (const int steps : {12, 31}) {
        host.useScale(equalSteps(steps, 2.0));
        std::vector<double> x(static_cast<size_t>(steps) + 1);
        // Factors run from 0.95 to 1.02 and repeat every 11 degrees, so neighbours differ and a
        // result put at the wrong degree is noticed.
        for (size_t d = 0; d < x.size(); ++d) x[d] = 0.95 + 0.007 * double(d % 11);
        for (const KindCase& c : kindCases()) {
            // A new macro for each case, so no setting carries over from the one before.
            list.clear(false);
            list.insertNewMacro(0, c.kind);
            Macro& m = *list.at(0);
            // Prepared for each kind, since a Snap macro reads these ratios; it must come before
            // setUp, which cuts the table to 4 entries in one case.
            m.snappedRatios.clear();
            for (int k = 0; k < steps; ++k) m.snappedRatios.push_back(Ratio{double(3 + k % 5), double(2 + k % 3)});
            m.snappedRatios[1] = Ratio{0, 1};  // a ratio that cannot be raised
            c.setUp(m, steps);
            for (const int op : {0, 1, 2, 3}) {
                m.op = op;
                // The two ends, both sides of the centre, 63.5 for a value of exactly 0.5, and 64
                // for a transposition of no steps.
                for (const double plain : {0.0, 20.0, 63.5, 64.0, 100.0, 127.0}) {
                    host.plain[kMacro0] = plain;
                    const std::string what = std::string(c.name) + ", " + std::to_string(steps) + " steps, op " +
                                             std::to_string(op) + ", plain " + std::to_string(plain);
                    expectSame(what, &x, 1.1, true);
                    expectSame(what + ", x none, a 1", nullptr, 1.0, true);
                    expectSame(what + ", no open batch", &x, 0.97, false);
                    // A failed ASSERT inside expectSame leaves just that function, so without this
                    // the loops would run on and repeat the failure.
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

TEST_F(MacroStepRatios, EdgesOfTheListAndTheConverter) {
    host.useScale(equalSteps(12, 3.0));
    list.insertNewMacro(0, kMacroKindExpandContract);
    list.at(0)->expandRange = Ratio{5, 4};
    host.plain[kMacro0] = 90;
    std::vector<double> x(13, 1.0);
    // Degree 4 is step 3. The logarithm of 0 is minus infinity and that of -1 is NaN, and both
    // evaluations must treat them alike.
    x[4] = 0.0;  // a step the factors before took to 0: log 0
    x[7] = -1.0;
    expectSame("expand through 0 and a negative step", &x, 1.0, true);
    // The scale has a period of 3, and 3 x 1/3 leaves a period whose logarithm is about 0.
    expectSame("expand with a period brought to 1/1", &x, 1.0 / 3.0, true);
    // The host's pointer is to a const converter, so a new one is put in its place. The scale
    // already built captured the old one and keeps it.
    auto flat = std::make_shared<LIMConvert>();
    flat->periodRatio = 1.0;
    host.converter = flat;
    expectSame("a converter without a period", &x, 1.0, true);
    list.at(0)->bypass = true;
    expectSame("a bypassed macro", &x, 1.0, true);

    std::vector<double> out(13, 42.0);
    // Past the end of the list, the whole output must still be overwritten with 1, not left as it
    // was.
    list.stepRatios(3, x.data(), 1.0, 13, out.data());
    for (const double r : out) EXPECT_EQ(r, 1.0) << "an index beyond the list";
    // Zero degrees is an allowed request; the call just has to return.
    list.stepRatios(0, x.data(), 1.0, 0, out.data());
}

} // namespace
