#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// Ratios set by the priority adjusters (kind 26).
struct AdjusterRatioEDLEntry : EDLEntry {
    AdjusterRatioEDLEntry(int32_t scale, uint8_t update)
        : EDLEntry(EDLKind::kAdjusterRatio, 1), scale(scale), update(update) {}
    std::string describeText() const override;
    int32_t scale;
    uint8_t update;  // 0: the ratios were already set, record only
    std::vector<StepRatio> steps;
    // The scale's sort order once the ratios are set (-1: as the recalculation leaves it); an inverse
    // carries the order from before, which the recalculation alone does not bring back.
    int32_t sortAfter = -1;
    bool sortUpAfter = false;
};

// Reset of a scale's reference-frequency macros (kind 35).
struct FreqMacroResetEDLEntry : EDLEntry {
    explicit FreqMacroResetEDLEntry(int32_t scale) : EDLEntry(EDLKind::kFreqMacroReset, 1), scale(scale) {}
    int32_t scale;
    ScaleRef scaleObject;  // may be empty; the same hold the scale list uses
};

std::unique_ptr<AdjusterRatioEDLEntry> makeAdjusterRatioEDLEntry(int32_t scale, uint8_t update);
std::unique_ptr<FreqMacroResetEDLEntry> makeFreqMacroResetEDLEntry(int32_t scale);

} // namespace zirade
