#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/Scale.h"

#include <memory>
#include <string>

namespace zirade {

// Revert a scale's tuning, mapping or both to its saved definition (kind 19).
struct ResetEDLEntry : EDLEntry {
    enum Action : int32_t { kNone, kTable, kMapping, kAll, kActionCount };
    static const char* const kActionNames[kActionCount];

    ResetEDLEntry(int32_t action, int32_t scale) : EDLEntry(EDLKind::kReset, 1), action(action), scale(scale) {}
    std::string describeText() const override;

    int32_t action;
    int32_t scale;
    std::unique_ptr<Scale> scaleCopy;  // a whole copy of the scale, or none
};

// With a scale given, the entry carries a new copy of it.
std::unique_ptr<ResetEDLEntry> makeResetEDLEntry(int32_t action, int32_t scale, const Scale* source);
std::unique_ptr<ResetEDLEntry> makeResetEDLEntryWithSourceId(int32_t action, int32_t scale, const Scale* source);

} // namespace zirade
