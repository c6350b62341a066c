/*
 * Builds the entries that revert a scale's tuning, mapping or both, with a copy of the scale when
 * a source is given, and describes them as text.
 */
#include "tuning-source/editlog/ResetEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

// Indexed by action, so the names must stay in the order of the Action enum.
const char* const ResetEDLEntry::kActionNames[kActionCount] = {"none", "table", "mapping", "all"};

std::string ResetEDLEntry::describeText() const {
    return edltext::format("ResetEDLEntry: action=%s\n", edltext::name(kActionNames, kActionCount, action));
}

std::unique_ptr<ResetEDLEntry> makeResetEDLEntry(int32_t action, int32_t scale, const Scale* source) {
    auto entry = std::make_unique<ResetEDLEntry>(action, scale);
    if (source)
        entry->scaleCopy = std::make_unique<Scale>(*source);
    return entry;
}

std::unique_ptr<ResetEDLEntry> makeResetEDLEntryWithSourceId(int32_t action, int32_t scale, const Scale* source) {
    return stampEDLEntry(makeResetEDLEntry(action, scale, source), EDLSource::kResetEditor);
}

} // namespace zirade
