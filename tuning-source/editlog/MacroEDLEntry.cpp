#include "tuning-source/editlog/MacroEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

using edltext::number;

const char* const MacroEDLEntry::kActionNames[kActionCount] = {
    "none", "type", "op", "scaling", "midi", "generator", "generatorAmt", "generatorDiscreteVal",
    "ratioModRatioIndex", "ratioModDiscreteRatioIndex", "ratioModAmt", "ratioModDiscreteVal",
    "ratioModAllDiscreteVals", "insertRatioMod", "removeRatioMod", "insertDiscreteRatioMod",
    "removeDiscreteRatioMod", "macroParam", "randomRegen", "randomStep", "randomStepDrop", "randomSeed", "parallel",
    "resetDrift", "resetDriftMidi"};

namespace {

uint8_t undoableAction(int32_t action) {
    return (action == MacroEDLEntry::kRandomSeed || action == MacroEDLEntry::kResetDrift) ? 0 : 1;
}

}  // namespace

MacroEDLEntry::MacroEDLEntry(int32_t action, int32_t scale, int32_t macro, double value, double value2,
                             int32_t stepModIndex, int32_t discreteValIndex, int32_t midiControl)
    : EDLEntry(EDLKind::kMacro, undoableAction(action)), action(action), macro(macro), value(value), value2(value2),
      scale(scale), stepModIndex(stepModIndex), discreteValIndex(discreteValIndex), midiControl(midiControl) {}

MacroEDLEntry::MacroEDLEntry(MacroEDLEntry&& other) noexcept
    : EDLEntry(other.kind, other.undoable, other.index, other.sourceId, other.sourceSubId), action(other.action),
      macro(other.macro), value(other.value), value2(other.value2), scale(other.scale),
      stepModIndex(other.stepModIndex), discreteValIndex(other.discreteValIndex), midiControl(other.midiControl),
      ratioMods(std::move(other.ratioMods)), discreteRatioMods(std::move(other.discreteRatioMods)),
      update(other.update) {}

std::string MacroEDLEntry::describeText() const {
    std::string text = std::string("MacroEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
                       ", scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
                       ", value=" + number(value) + ", value2=" + number(value2) +
                       ", stepModIndex=" + number(int64_t(stepModIndex)) +
                       ", discreteValIndex=" + number(int64_t(discreteValIndex)) +
                       ", midiControl=" + number(int64_t(midiControl));
    for (const auto& mod : ratioMods) {
        if (!mod)
            continue;
        text += "\nratioMod: ratios=" + edltext::join(mod->steps) + " amtNum=" + number(mod->amountNum) +
                ", amtDen=" + number(mod->amountDen);
    }
    for (const auto& mod : discreteRatioMods) {
        if (!mod)
            continue;
        text += "\ndiscreteRatioMod: discreteRatio=" + number(int64_t(mod->discreteStep)) + ", discreteVals=";
        for (size_t i = 0; i < mod->values.size(); ++i) {
            if (i)
                text += ", ";
            text += number(mod->values[i].num / mod->values[i].den);
        }
    }
    return text;
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntry(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                 int32_t value2, int32_t stepModIndex, int32_t discreteValIndex,
                                                 int32_t midiControl) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, discreteValIndex,
                                           midiControl);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithValue(int32_t action, int32_t scale, int32_t macro, double value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForValue(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForToggle(int32_t action, int32_t scale, int32_t macro, double value,
                                                          double value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryBare(int32_t action, int32_t scale, int32_t macro) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, 0.0, 0.0, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithIndex(int32_t action, int32_t scale, int32_t macro,
                                                          int32_t value, int32_t value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPair(int32_t action, int32_t scale, int32_t macro, double value,
                                                         double value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPairAndValueIndex(int32_t action, int32_t scale, int32_t macro,
                                                                      double value, double value2,
                                                                      int32_t stepModIndex,
                                                                      int32_t discreteValIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, discreteValIndex, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithFlagValue(int32_t action, int32_t scale, int32_t macro,
                                                              uint8_t value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryFromFloat(int32_t action, int32_t scale, int32_t macro, float value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInt(int32_t action, int32_t scale, int32_t macro, float value,
                                                        int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithTwoInts(int32_t action, int32_t scale, int32_t macro,
                                                            int32_t value, int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInts(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2) {
    return makeMacroEDLEntryWithTwoInts(action, scale, macro, value, value2);
}

} // namespace zirade
