#include "tuning-source/editlog/MacroParamEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

using edltext::number;

std::string MacroParamEDLEntry::describeText() const {
    return "MacroParamEDLEntry: scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
           ", tag=" + number(int64_t(tag)) + ", paramValue=" + number(paramValue);
}

std::string MacroIntervalParamEDLEntry::describeText() const {
    return "MacroIntervalParamEDLEntry: scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
           ", tag=" + number(int64_t(tag)) + ", paramValueNum=" + number(paramValueNum) +
           ", paramValueDen=" + number(paramValueDen);
}

std::string PrimeTableParamEDLEntry::describeText() const {
    std::string text = "PrimeTableParamEDLEntry: tag=" + number(int64_t(columnTag)) +
                       " ,scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
                       "\nparamChanges: ";
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i)
            text += ", ";
        text += number(int64_t(changes[i].row)) + ":" + number(changes[i].value);
    }
    return text;
}

std::string ResetPrimeTableEDLEntry::describeText() const {
    return "ResetPrimeTableEDLEntry: tableTag=" + number(int64_t(tableTag)) + ", scale=" + number(int64_t(scale)) +
           ", macro=" + number(int64_t(macro));
}

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntry(int32_t scale, int32_t macro, int32_t tag, double value) {
    return std::make_unique<MacroParamEDLEntry>(scale, macro, tag, value);
}

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromInt(int32_t scale, int32_t macro, int32_t tag,
                                                                  int32_t value) {
    return makeMacroParamEDLEntry(scale, macro, tag, value);
}

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromFloat(int32_t scale, int32_t macro, int32_t tag,
                                                                    float value) {
    return makeMacroParamEDLEntry(scale, macro, tag, value);
}

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryWithSourceId(int32_t scale, int32_t macro, int32_t tag,
                                                                       float value, int32_t sourceId,
                                                                       int32_t sourceSubId) {
    auto entry = makeMacroParamEDLEntry(scale, macro, tag, value);
    entry->sourceId = sourceId;
    entry->sourceSubId = sourceSubId;
    return entry;
}

std::unique_ptr<MacroIntervalParamEDLEntry> makeMacroIntervalParamEDLEntry(int32_t scale, int32_t macro, int32_t tag,
                                                                           double num, double den) {
    return std::make_unique<MacroIntervalParamEDLEntry>(scale, macro, tag, num, den);
}

std::unique_ptr<PrimeTableParamEDLEntry> makePrimeTableParamEDLEntry(int32_t tableTag, int32_t columnTag,
                                                                     int32_t scale, int32_t macro) {
    return std::make_unique<PrimeTableParamEDLEntry>(tableTag, columnTag, scale, macro);
}

std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntry(int32_t tableTag, int32_t scale, int32_t macro) {
    return std::make_unique<ResetPrimeTableEDLEntry>(tableTag, scale, macro);
}

std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntryForTable(int32_t tableTag) {
    return makeResetPrimeTableEDLEntry(tableTag, -1, -1);
}

} // namespace zirade
