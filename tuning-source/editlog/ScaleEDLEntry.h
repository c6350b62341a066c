#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <memory>
#include <string>

namespace zirade {

// Choose the active, morph or reference scale (kind 9).
struct ScaleEDLEntry : EDLEntry {
    enum Which : int32_t { kActive = 0, kMorph = 1, kReference = 2 };
    ScaleEDLEntry(int32_t scale, int32_t whichScale) : EDLEntry(EDLKind::kScale, 0), scale(scale), whichScale(whichScale) {}
    std::string describeText() const override;

    int32_t scale;       // for the reference also -1 none, -2 follow the morph scale
    int32_t whichScale;
    uint8_t update = 0;  // set by the application when it switched the active scale
    uint8_t adjust = 1;  // apply the priority adjusters before switching
    uint8_t force = 0;   // select even when the index does not change
    uint8_t regenerate = 1;  // let a creator-mode scale rebuild its steps as it becomes active
};

// A scale's name (kind 10).
struct ScaleNameEDLEntry : EDLEntry {
    ScaleNameEDLEntry(int32_t scale, std::string name)
        : EDLEntry(EDLKind::kScaleName, 1), scale(scale), name(std::move(name)) {}
    std::string describeText() const override;
    int32_t scale;
    std::string name;
};

// A scale's description (kind 11).
struct ScaleDescriptionEDLEntry : EDLEntry {
    ScaleDescriptionEDLEntry(int32_t scale, std::string description)
        : EDLEntry(EDLKind::kScaleDescription, 1), scale(scale), description(std::move(description)) {}
    std::string describeText() const override;
    int32_t scale;
    std::string description;
};

std::unique_ptr<ScaleEDLEntry> makeScaleEDLEntry(int32_t scale, int32_t whichScale);
std::unique_ptr<ScaleEDLEntry> makeScaleEDLEntryWithSourceId(float value, int32_t whichScale);
std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntry(int32_t scale, const std::string& name);
std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntryWithSourceId(int32_t scale, const char* name);
std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntryWithOtherSourceId(int32_t scale, const char* name);
std::unique_ptr<ScaleDescriptionEDLEntry> makeScaleDescriptionEDLEntry(int32_t scale, const std::string& description);
std::unique_ptr<ScaleDescriptionEDLEntry> makeScaleDescriptionEDLEntryWithSourceId(int32_t scale,
                                                                                   const char* description);

} // namespace zirade
