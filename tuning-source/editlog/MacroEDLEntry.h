/*
 * Declares the entry for one macro edit, its set of actions and the factories that build it. An
 * action reads just some of the fields, and the same field can mean different things from one
 * action to the next. The entry owns the step mods it carries; applying it may move them into the
 * macro, or swap its values with the macro's, so an applied entry is not a faithful record of the
 * request.
 */
#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/macros/Macro.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// One edit of one macro (kind 25).
struct MacroEDLEntry : EDLEntry {
    // The numbers index kActionNames, so a new action goes before kActionCount and needs its name
    // at the same position.
    enum Action : int32_t {
        kNone, kType, kOp, kScaling, kMidi, kGenerator, kGeneratorAmt, kGeneratorDiscreteVal, kRatioModRatioIndex,
        kRatioModDiscreteRatioIndex, kRatioModAmt, kRatioModDiscreteVal, kRatioModAllDiscreteVals, kInsertRatioMod,
        kRemoveRatioMod, kInsertDiscreteRatioMod, kRemoveDiscreteRatioMod, kMacroParam, kRandomRegen, kRandomStep,
        kRandomStepDrop, kRandomSeed, kParallel, kResetDrift, kResetDriftMidi, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    MacroEDLEntry(int32_t action, int32_t scale, int32_t macro, double value, double value2, int32_t stepModIndex,
                  int32_t discreteValIndex, int32_t midiControl);
    // Copies the base and the numbers and takes over both lists.
    MacroEDLEntry(MacroEDLEntry&& other) noexcept;
    std::string describeText() const override;

    int32_t action;
    int32_t macro;
    // A double, since it holds fractional amounts as well as kinds, steps, controller numbers and
    // counts; the whole numbers are clamped and cut to int when applied.
    double value;
    // The partner of value: a denominator, a midiCC for kType, or packed step controllers for
    // kMidi.
    double value2;
    int32_t scale;  // -1 the global list
    // Place of the step mod. In a kType inverse a value of -2 or less carries the type of a
    // bypassed macro instead.
    int32_t stepModIndex;
    // Read only by kRatioModDiscreteVal, within 0 to 127.
    int32_t discreteValIndex;
    int32_t midiControl;
    // Filled for insertions and kRandomStepDrop; an insertion moves the elements out and leaves
    // the list empty.
    std::vector<std::unique_ptr<MacroStepMod>> ratioMods;
    // Filled for discrete insertions and kRatioModAllDiscreteVals, which uses just the first
    // element.
    std::vector<std::unique_ptr<MacroDiscreteStepMod>> discreteRatioMods;
    // With 0, kRatioModAmt and kRatioModDiscreteVal leave the macro alone and only store the
    // inverse.
    uint8_t update = 1;
};

// None of the factories fills the two lists or changes update; callers do that on the result.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntry(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                 int32_t value2, int32_t stepModIndex, int32_t discreteValIndex,
                                                 int32_t midiControl);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithValue(int32_t action, int32_t scale, int32_t macro, double value);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForValue(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForToggle(int32_t action, int32_t scale, int32_t macro, double value,
                                                          double value2, int32_t stepModIndex);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryBare(int32_t action, int32_t scale, int32_t macro);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithIndex(int32_t action, int32_t scale, int32_t macro,
                                                          int32_t value, int32_t value2, int32_t stepModIndex);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPair(int32_t action, int32_t scale, int32_t macro, double value,
                                                         double value2, int32_t stepModIndex);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPairAndValueIndex(int32_t action, int32_t scale, int32_t macro,
                                                                      double value, double value2,
                                                                      int32_t stepModIndex,
                                                                      int32_t discreteValIndex);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithFlagValue(int32_t action, int32_t scale, int32_t macro,
                                                              uint8_t value);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryFromFloat(int32_t action, int32_t scale, int32_t macro, float value);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInt(int32_t action, int32_t scale, int32_t macro, float value,
                                                        int32_t value2);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithTwoInts(int32_t action, int32_t scale, int32_t macro,
                                                            int32_t value, int32_t value2);
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInts(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2);

} // namespace zirade
