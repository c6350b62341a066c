#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/Scale.h"

#include <memory>
#include <string>

namespace zirade {

// Sort the steps of a scale (kind 29).
struct ReorderScaleEDLEntry : EDLEntry {
    explicit ReorderScaleEDLEntry(int32_t scale) : EDLEntry(EDLKind::kReorderScale, 1), scale(scale) {}
    std::string describeText() const override;
    int32_t scale;
    std::unique_ptr<Scale> savedScale;  // the step ratios to restore, or none
};

// Rotate a scale to start at a step (kind 41).
struct SetModeEDLEntry : EDLEntry {
    SetModeEDLEntry(int32_t scale, int32_t step) : EDLEntry(EDLKind::kSetMode, 1), scale(scale), step(step) {}
    std::string describeText() const override;
    int32_t scale;
    int32_t step;
    std::unique_ptr<Scale> savedScale;
};

std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntry(int32_t scale);
std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntryWithSourceId(int32_t scale);
std::unique_ptr<SetModeEDLEntry> makeSetModeEDLEntry(int32_t scale, int32_t step);

} // namespace zirade
