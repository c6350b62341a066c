/*
 * Declares the edit-log entries for macro settings, macro ratios and prime tables, with factory
 * functions that return them as unique_ptr. An entry names its place by scale and macro index plus
 * a tag, and carries the value to write, except for a reset, which needs none. Where an update
 * flag exists, nonzero asks for the value to be written, while zero mostly marks it as the old
 * value to keep for undo.
 */
#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// One macro setting by GUI tag (kind 55).
struct MacroParamEDLEntry : EDLEntry {
    MacroParamEDLEntry(int32_t scale, int32_t macro, int32_t tag, double paramValue)
        : EDLEntry(EDLKind::kMacroParam, 1), scale(scale), macro(macro), tag(tag), paramValue(paramValue) {}
    std::string describeText() const override;
    int32_t scale;  // -1 the global list
    int32_t macro;
    int32_t tag;
    // A double holds both int32_t and float settings without loss.
    double paramValue;
    // Not consulted for every tag: the priority-adjuster, scale-morph and transpose cases write
    // the value even when this is 0.
    uint8_t update = 1;
};

// One macro ratio setting by GUI tag (kind 56).
struct MacroIntervalParamEDLEntry : EDLEntry {
    MacroIntervalParamEDLEntry(int32_t scale, int32_t macro, int32_t tag, double num, double den)
        : EDLEntry(EDLKind::kMacroIntervalParam, 1), scale(scale), macro(macro), tag(tag), paramValueNum(num),
          paramValueDen(den) {}
    // Used to build the inverse, which starts as a copy of the applied entry.
    MacroIntervalParamEDLEntry(const MacroIntervalParamEDLEntry&) = default;
    std::string describeText() const override;
    int32_t scale;
    int32_t macro;
    int32_t tag;
    double paramValueNum;
    double paramValueDen;
    uint8_t update = 1;
};

// Prime-table rows of a macro's table or the global one (kind 57).
struct PrimeTableParamEDLEntry : EDLEntry {
    // A row index counted from 0 and its value, whose meaning follows columnTag: an on/off flag
    // where nonzero is on, or an exponent truncated to int.
    struct Change {
        int32_t row;
        double value;
    };
    PrimeTableParamEDLEntry(int32_t tableTag, int32_t columnTag, int32_t scale, int32_t macro)
        : EDLEntry(EDLKind::kPrimeTableParam, 1), tableTag(tableTag), columnTag(columnTag), scale(scale),
          macro(macro) {}
    std::string describeText() const override;
    // Chooses between a macro's table and the global one; for the global table, scale and macro
    // are not read.
    int32_t tableTag;
    int32_t columnTag;
    int32_t scale;
    int32_t macro;
    uint8_t update = 1;
    // Applied in order up to the first row outside the table. An entry with no changes is ignored.
    std::vector<Change> changes;
};

// Reset of a prime table (kind 58).
struct ResetPrimeTableEDLEntry : EDLEntry {
    // Carries no old values; they are collected from the macro's rows when the reset is applied.
    ResetPrimeTableEDLEntry(int32_t tableTag, int32_t scale, int32_t macro)
        : EDLEntry(EDLKind::kResetPrimeTable, 1), tableTag(tableTag), scale(scale), macro(macro) {}
    std::string describeText() const override;
    int32_t tableTag;
    int32_t scale;
    int32_t macro;
};

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntry(int32_t scale, int32_t macro, int32_t tag, double value);
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromInt(int32_t scale, int32_t macro, int32_t tag,
                                                                  int32_t value);
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromFloat(int32_t scale, int32_t macro, int32_t tag,
                                                                    float value);
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryWithSourceId(int32_t scale, int32_t macro, int32_t tag,
                                                                       float value, int32_t sourceId,
                                                                       int32_t sourceSubId);
std::unique_ptr<MacroIntervalParamEDLEntry> makeMacroIntervalParamEDLEntry(int32_t scale, int32_t macro, int32_t tag,
                                                                           double num, double den);
std::unique_ptr<PrimeTableParamEDLEntry> makePrimeTableParamEDLEntry(int32_t tableTag, int32_t columnTag,
                                                                     int32_t scale, int32_t macro);
std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntry(int32_t tableTag, int32_t scale, int32_t macro);
std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntryForTable(int32_t tableTag);

} // namespace zirade
