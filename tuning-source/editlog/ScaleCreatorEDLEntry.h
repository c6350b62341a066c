#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/ScaleDefinition.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// Scale-generator choice and parameters (kind 44). The base field index holds
// the creator (creatorSelect) or the parameter code 100000 + 1000 x creator +
// parameter; -1 otherwise.
struct ScaleCreatorEDLEntry : EDLEntry {
    enum Action : int32_t {
        kNone, kCreatorSelect, kParamChange, kParamChangeUndoRedo, kEnterScaleCreator, kExitScaleCreatorOk,
        kExitScaleCreatorCancel, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    ScaleCreatorEDLEntry(int32_t action, int32_t scale, int32_t index, double paramVal1, double paramVal2,
                         uint8_t update)
        : EDLEntry(EDLKind::kScaleCreator, 1, index), action(action), scale(scale), paramVal1(paramVal1),
          paramVal2(paramVal2), update(update) {}
    std::string describeText() const override;

    int32_t action;
    int32_t scale;
    double paramVal1;  // integer or real value, or a ratio's numerator
    double paramVal2;  // a ratio's denominator
    uint8_t update;
    std::unique_ptr<ScaleDefinition> savedDefinition;
};

// A scale's per-generator mode list (kind 45).
struct CreatorModeEDLEntry : EDLEntry {
    explicit CreatorModeEDLEntry(int32_t scale) : EDLEntry(EDLKind::kCreatorMode, 1), scale(scale) {}
    std::string describeText() const override;
    int32_t scale;
    std::vector<int32_t> modes;
};

// Show or hide a step's harmonics in the graph (kind 46).
struct HarmonicStepEDLEntry : EDLEntry {
    HarmonicStepEDLEntry(int32_t scale, int32_t step, uint8_t enable)
        : EDLEntry(EDLKind::kHarmonicStep, 0), scale(scale), step(step), enable(enable) {}
    std::string describeText() const override;
    int32_t scale;
    int32_t step;  // -1 all
    uint8_t enable;
};

// Load or unload a macro sub-preset (kind 47).
struct SubPresetEDLEntry : EDLEntry {
    SubPresetEDLEntry(int32_t type, int32_t scale, std::string filename)
        : EDLEntry(EDLKind::kSubPreset, 1), type(type), scale(scale), filename(std::move(filename)) {}
    std::string describeText() const override;
    int32_t type;  // only 2 is applied
    int32_t scale; // -1 the global macro list
    std::string filename;
    JsonPtr json;  // may be empty
    std::vector<float> paramValues;
    // The list a load replaced, which unloading puts back as it was.
    std::vector<std::unique_ptr<Macro>> replaced;
    bool replacedParallel = false;
    bool hasReplaced = false;
};

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntry(int32_t action, int32_t scale, int32_t index,
                                                               int32_t value1, int32_t value2, uint8_t update);
std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithValue(int32_t action, int32_t scale, int32_t index,
                                                                        double value1, int64_t value2,
                                                                        uint8_t update);
std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithRatio(int32_t action, int32_t scale, int32_t index,
                                                                        double num, double den, uint8_t update);
std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithSourceId(int32_t action, int32_t scale,
                                                                           int32_t index, int64_t value1,
                                                                           int64_t value2, uint8_t update);
std::unique_ptr<CreatorModeEDLEntry> makeCreatorModeEDLEntry(int32_t scale);

} // namespace zirade
