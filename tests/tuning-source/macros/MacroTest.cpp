/*
 * Google Test cases that pin how a Macro is saved, loaded, switched between kinds and copied. The
 * JSON cases print a macro to text and build a new one from that text, so saved and loaded state
 * can be compared as strings. The other cases drive one Macro directly and check what a kind
 * change, a packed MIDI number or a copy keeps and what it resets. Nothing is shared between
 * cases, so they can run in any order.
 */
#include "tuning-source/macros/Macro.h"

#include "Libraries/Framework/JsonNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zirade;

namespace {

// The tree and the printed text are each held by an owning pointer; returning a std::string copies
// the characters before both are released.
std::string printed(const Macro& m) {
    JsonPtr json(m.toJson());
    JsonText text(jsonPrintUnformatted(json.get()));
    return text.get();
}

// A scaleCount or stepBound of -1 applies no upper limit, which lets the round trip keep
// scaleIndex 4. The check on the parsed tree is an EXPECT because an ASSERT needs a function
// returning void.
std::unique_ptr<Macro> parse(const std::string& text, int scaleCount = -1, int stepBound = -1, int version = 110) {
    JsonPtr json(jsonParse(text.c_str()));
    EXPECT_TRUE(json) << text;
    return std::make_unique<Macro>(json.get(), scaleCount, stepBound, version);
}

TEST(MacroJson, DefaultsWriteOnlyRandomMod) {
    Macro m(kMacroKindBend);
    // Settings at their defaults are left out of the text, so the reader must supply the same
    // defaults for absent keys. Changing a default on one side alone breaks this pair.
    EXPECT_EQ(printed(m), R"({"randomMod":{"steps":[]}})");
    auto back = parse(printed(m));
    EXPECT_EQ(back->type, kMacroKindBend);
    EXPECT_EQ(back->stepCC, -1);
    EXPECT_EQ(back->driftScale, -3);
    EXPECT_EQ(back->primeLimit, 5);
    EXPECT_EQ(back->snapPrimes.size(), 1229u);
}

TEST(MacroJson, EverySettingRoundTrips) {
    Macro m(kMacroKindPriorityAdjuster);
    m.bypass = true;
    m.op = 2;
    m.midiControl = 5;
    m.midiCC = MacroNoteRange{10, 20, 3, 4, true, false}.pack();
    m.stepCC = 0x05010702;
    auto mod = std::make_unique<MacroStepMod>();
    mod->amountNum = 3;
    mod->amountDen = 2;
    mod->steps = {1, 4};
    m.stepMods.push_back(std::move(mod));
    auto discrete = std::make_unique<MacroDiscreteStepMod>();
    discrete->discreteStep = 3;
    discrete->values[0] = Ratio(1, 1);
    // Slots 1 to 4 stay unset between two set slots, so the saved list has to preserve positions
    // as well as values.
    discrete->values[5] = Ratio(9, 8);
    m.discreteStepMods.push_back(std::move(discrete));
    m.randomAmount = Ratio(5, 4);
    m.randomSteps = {0, 2};
    m.regenTrigger = 3;
    m.regenMidi = 0x20040;
    m.randomMode = 2;
    m.refFreqRange = Ratio(3, 2);
    m.refFreqStep = Ratio(1.5, 1);
    m.scaleMorphType = 1;
    m.scaleMorphMode = 1;
    m.scaleMorphShift = Ratio(2, 1);
    m.fixedScale = true;
    m.scaleIndex = 4;
    m.expandRange = Ratio(4, 3);
    m.collapseRange = Ratio(7, 6);
    m.primeLimit = 9;
    m.convertError = Ratio(81, 80);
    m.tenneyHeight = 12.5;
    m.compoundLimit = 3;
    m.snapPrimes[0].maxExponent = 4;
    m.snapPrimes[2].enabled = false;
    m.snapPrimes[2].minExponent = -1;
    m.transposeType = 2;
    m.modIntervals = true;
    m.allowDrift = true;
    m.resetDriftTrigger = 1;
    m.resetDriftMidi = 64;
    m.driftScale = 2;
    m.priority = 3;
    m.priorityNum = 1;
    m.adjusterRange = Ratio(16, 15);
    m.pickup = 2;
    // Without this flag the reader would drop pickup to 0 and the round trip would differ.
    m.adjusterTemporary = true;
    const std::string first = printed(m);
    auto back = parse(first);
    // Equal text shows that nothing written was lost on loading. It cannot show a setting the
    // writer omits, so a few fields are also checked directly.
    EXPECT_EQ(printed(*back), first);
    EXPECT_EQ(back->resetDriftTrigger, 1);  // a stored 1 loads as 1
    EXPECT_EQ(back->pickup, 2);
    EXPECT_FALSE(back->snapPrimes[2].enabled);
    EXPECT_EQ(back->discreteStepMods[0]->values[5].num, 9);
    EXPECT_FALSE(back->discreteStepMods[0]->values[6].isSet());
    // Primes are keyed by index and list just the fields that changed: entry 1 is absent, and
    // entry 2 carries no maxExponent.
    EXPECT_NE(first.find(R"("snapPrimes":{"0":{"maxExponent":4},"2":{"minExponent":-1,"enabled":false}})"),
              std::string::npos);
}

TEST(MacroJson, ReadingRules) {
    EXPECT_EQ(parse("{}")->type, kMacroKindBend);
    EXPECT_EQ(parse("{}")->stepCC, -1);
    // An explicit stepCC of 0 means controller 0 is learned in both directions, whereas an absent
    // one loads as -1 and matches nothing.
    auto learned = parse(R"({"type": 1, "stepCC": 0})");
    EXPECT_TRUE(learned->matchesLearnedNumberHigh(0));
    EXPECT_TRUE(learned->matchesLearnedNumberLow(0));
    EXPECT_FALSE(parse(R"({"type": 1})")->matchesLearnedNumberHigh(0));

    EXPECT_EQ(parse(R"({"pickup": 2})")->pickup, 0);  // permanent adjuster
    EXPECT_EQ(parse(R"({"pickup": 2, "adjusterTemporary": true})")->pickup, 2);

    // A missing randomMode depends on the version: 104 gives 1 and 105 gives 0. Version 0 also
    // gives 0, so it must not be treated as merely older than 105.
    EXPECT_EQ(parse(R"({"type": 6})", -1, -1, 104)->randomMode, 1);
    EXPECT_EQ(parse(R"({"type": 6})", -1, -1, 105)->randomMode, 0);
    EXPECT_EQ(parse(R"({"type": 6})", -1, -1, 0)->randomMode, 0);

    // With a bound of 12, step 11 is the highest kept. The first step mod shrinks to 3 alone, the
    // second becomes empty and is dropped, and a discrete mod goes when its step is 12 or missing.
    auto bounded = parse(R"({"stepMods": [{"steps": [3, 12, 20]}, {"steps": [12]}],
                             "discreteStepMods": [{"discreteStep": 11}, {"discreteStep": 12}, {"discreteVals": []}],
                             "randomMod": {"steps": [1, 15]}})", -1, 12);
    ASSERT_EQ(bounded->stepMods.size(), 1u);
    EXPECT_EQ(bounded->stepMods[0]->steps, std::vector<int32_t>{3});
    ASSERT_EQ(bounded->discreteStepMods.size(), 1u);
    EXPECT_EQ(bounded->discreteStepMods[0]->discreteStep, 11);
    EXPECT_EQ(bounded->randomSteps, std::vector<int32_t>{1});

    // Entry i carries numerator i + 2, so slot 127 must read 129 even though the list runs on to
    // 130 entries.
    std::string many = R"({"discreteStepMods": [{"discreteStep": 1, "discreteVals": [)";
    for (int i = 0; i < 130; ++i)
        many += std::string(i ? "," : "") + "{\"num\": " + std::to_string(i + 2) + "}";
    many += "]}]}";
    auto full = parse(many);
    EXPECT_EQ(full->discreteStepMods[0]->values[127].num, 129);
    // An empty object still counts as a set value with numerator 1; slots past the end of the list
    // stay unset.
    auto few = parse(R"({"discreteStepMods": [{"discreteStep": 1, "discreteVals": [{}, {}, {}, {}, {}]}]})");
    EXPECT_EQ(few->discreteStepMods[0]->values[4].num, 1);
    EXPECT_FALSE(few->discreteStepMods[0]->values[5].isSet());

    // With three scales the last index is 2, so 9 and 7 both come down to it. At the low end
    // scaleIndex stops at 0 and driftScale at -3.
    auto scales = parse(R"({"scaleIndex": 9, "driftScale": 7})", 3);
    EXPECT_EQ(scales->scaleIndex, 2);
    EXPECT_EQ(scales->driftScale, 2);
    auto low = parse(R"({"scaleIndex": -9, "driftScale": -70})");
    EXPECT_EQ(low->scaleIndex, 0);
    EXPECT_EQ(low->driftScale, -3);

    // An unknown kind loads bypassed instead of failing, and prime keys that are negative, too
    // large or not numbers must not disturb the load.
    auto hostile = parse(R"({"type": 42, "primeLimit": -3, "snapPrimes": {"-1": {}, "5000": {}, "x": {}}})");
    EXPECT_TRUE(hostile->bypass);
    EXPECT_EQ(hostile->effectiveKind(), -1);
    EXPECT_EQ(hostile->primeLimit, 2);
}

// Each case writes the source straight into midiControl, then changes the kind. A source the new
// kind refuses clears midiControl and midiCC together; 77 is just a nonzero marker that shows the
// clearing.
TEST(Macro, KindChangesResetRefusedSources) {
    struct Case { int from, source, to; bool kept; };
    const std::vector<Case> cases = {
        {kMacroKindSwitch, 5, kMacroKindBend, false},
        {kMacroKindBend, 5, kMacroKindSwitch, true},  // set directly, kept by Switch
        {kMacroKindBend, 8, kMacroKindRandomise, true},
        {kMacroKindBend, 8, kMacroKindScaleMorph, false},
        {kMacroKindBend, 7, kMacroKindPriorityAdjuster, false},
        {kMacroKindBend, 1, kMacroKindPriorityAdjuster, true},
        {kMacroKindBend, 6, kMacroKindTranspose, false},
        {kMacroKindBend, 3, kMacroKindRefFreqStep, true},
        {kMacroKindBend, 4, kMacroKindRefFreqStep, false},
    };
    for (const auto& c : cases) {
        Macro m(c.from);
        m.midiControl = c.source;
        m.midiCC = 77;
        m.setType(c.to);
        EXPECT_EQ(m.type, c.to);
        EXPECT_EQ(m.midiControl, c.kept ? c.source : 0) << c.source << " -> " << c.to;
        EXPECT_EQ(m.midiCC, c.kept ? 77 : 0);
    }
    Macro m(kMacroKindSwitch);
    // A kind of -1 only switches bypass on and keeps the old type; choosing a real kind afterwards
    // switches bypass off again.
    m.setType(-1);
    EXPECT_TRUE(m.bypass);
    EXPECT_EQ(m.type, kMacroKindSwitch);
    EXPECT_EQ(m.effectiveKind(), -1);
    m.setType(kMacroKindTranspose);
    EXPECT_FALSE(m.bypass);
}

// The literal kind numbers tie these answers to the numeric values saved in JSON, so renumbering
// the kinds fails here. Passing true to isDiscreteKind excludes kind 9.
TEST(Macro, KindQueries) {
    for (int k = 0; k < kNumMacroKinds; ++k) {
        Macro m(k);
        EXPECT_EQ(m.isStepKind(), k == 7 || k == 9) << k;
        EXPECT_EQ(m.isDiscreteKind(false), k == 1 || k == 7 || k == 9) << k;
        EXPECT_EQ(m.isDiscreteKind(true), k == 1 || k == 7) << k;
        EXPECT_EQ(m.hasAmount(), !(k == 1 || k == 4 || k == 6 || k == 7 || k == 9)) << k;
    }
    Macro m(kMacroKindBend);
    m.midiControl = 4;
    EXPECT_TRUE(m.isControllerLearnMode());
    // The top byte holds the up controller (20) and bits 8 to 15 the down controller (21). Bit
    // 0x80 marks the down one as not learned, so 21 does not match even for a discrete kind.
    m.stepCC = (20 << 24) | (1 << 16) | (21 << 8) | 0x80;  // down controller not learned
    EXPECT_FALSE(m.matchesLearnedNumberHigh(20));  // not a discrete kind
    m.setType(kMacroKindTranspose);
    EXPECT_TRUE(m.matchesLearnedNumberHigh(20));
    EXPECT_FALSE(m.matchesLearnedNumberLow(21));
}

TEST(Macro, NoteRangePacking) {
    // Packing corrects the range: high 30 is raised to low 40, which leaves a width of 0 and pulls
    // rangeStart from 99 down to 0.
    MacroNoteRange r = MacroNoteRange::unpack(MacroNoteRange{40, 30, -1, 99, false, true}.pack());
    EXPECT_EQ(r.low, 40);
    EXPECT_EQ(r.high, 40);  // raised to the low note
    EXPECT_EQ(r.rangeStart, 0);  // capped at high - low
    EXPECT_EQ(r.channel, -1);
    EXPECT_TRUE(r.lowestHeld);
    MacroNoteRange full{10, 70, 15, 20, true, false};
    const int32_t packed = full.pack();
    EXPECT_LT(packed, 0);  // bit 31
    MacroNoteRange back = MacroNoteRange::unpack(packed);
    EXPECT_EQ(back.pack(), packed);
    EXPECT_EQ(back.channel, 15);
    // Channel 15 appears here as 16, one higher. The mask also removes the sign bits that the
    // right shift of a negative number brings in.
    EXPECT_EQ((packed >> 16) & 0x7f, 16);
}

// A copy clones settings into its own step mods but puts playing state back to its starting
// values. The snapped ratios are carried over, and the random table is filled anew.
TEST(Macro, CopyStartsRuntimeAfresh) {
    Macro m(kMacroKindTranspose);
    m.stepMods.push_back(std::make_unique<MacroStepMod>());
    m.stepMods[0]->steps = {2};
    m.driftRatio = 1.5;
    m.adjusterStep = 4;
    m.lastControlValue = 0.3f;
    m.morphTargets[0] = 2.0;
    m.snappedRatios = {Ratio(3, 2)};
    Macro c(m);
    EXPECT_EQ(c.stepMods[0]->steps, std::vector<int32_t>{2});
    EXPECT_NE(c.stepMods[0].get(), m.stepMods[0].get());
    EXPECT_EQ(c.driftRatio, 1.0);
    EXPECT_EQ(c.adjusterStep, -1);
    EXPECT_EQ(c.lastControlValue, -1.0f);
    EXPECT_EQ(c.morphTargets[0], 1.0);
    EXPECT_EQ(c.snappedRatios.size(), 1u);
    EXPECT_NE(c.randomTable, m.randomTable);
    // The limits fit 2u - 1 for a draw u above 0 and at most 0.99999988, since 2 x 0.99999988 - 1
    // = 0.99999976; the small addend absorbs rounding.
    for (double v : c.randomTable)
        ASSERT_TRUE(v > -1.0 && v <= 0.99999976 + 1e-12);
    const auto before = c.randomTable;
    c.refillRandomTable();
    EXPECT_NE(c.randomTable, before);
    // The comparison is strict: step 2 is below 3 but not below 2.
    EXPECT_EQ(c.countStepsBelow(3), 1);
    EXPECT_EQ(c.countStepsBelow(2), 0);
}

} // namespace
