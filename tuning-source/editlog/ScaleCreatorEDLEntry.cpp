#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

using edltext::number;

const char* const ScaleCreatorEDLEntry::kActionNames[kActionCount] = {
    "none", "creatorSelect", "paramChange", "paramChangeUndoRedo", "enterScaleCreator", "exitScaleCreatorOk",
    "exitScaleCreatorCancel"};

std::string ScaleCreatorEDLEntry::describeText() const {
    return std::string("ScaleCreatorEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
           ", scale=" + number(int64_t(scale)) + ", index=" + number(int64_t(index)) +
           ", paramVal1=" + number(paramVal1) + ", paramVal2=" + number(paramVal2) +
           ", update=" + number(int64_t(update));
}

std::string CreatorModeEDLEntry::describeText() const {
    return edltext::format("CreatorModeEDLEntry: scale=%d\n", scale);
}

std::string HarmonicStepEDLEntry::describeText() const {
    return edltext::format("HarmonicStepEDLEntry: scale=%d, step=%d, enable=%d\n", scale, step, enable);
}

std::string SubPresetEDLEntry::describeText() const {
    return edltext::format("SubPresetEDLEntry: type=%d, scale=%d, filename=%s\n", type, scale, filename.c_str());
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntry(int32_t action, int32_t scale, int32_t index,
                                                               int32_t value1, int32_t value2, uint8_t update) {
    return std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, value1, value2, update);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithValue(int32_t action, int32_t scale, int32_t index,
                                                                        double value1, int64_t value2,
                                                                        uint8_t update) {
    return stampEDLEntry(
        std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, value1, static_cast<double>(value2), update),
        EDLSource::kCreatorValue);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithRatio(int32_t action, int32_t scale, int32_t index,
                                                                        double num, double den, uint8_t update) {
    return stampEDLEntry(std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, num, den, update),
                         EDLSource::kCreatorRatio);
}

std::unique_ptr<ScaleCreatorEDLEntry> makeScaleCreatorEDLEntryWithSourceId(int32_t action, int32_t scale,
                                                                           int32_t index, int64_t value1,
                                                                           int64_t value2, uint8_t update) {
    return stampEDLEntry(std::make_unique<ScaleCreatorEDLEntry>(action, scale, index, static_cast<double>(value1),
                                                                static_cast<double>(value2), update),
                         EDLSource::kCreatorEditor);
}

std::unique_ptr<CreatorModeEDLEntry> makeCreatorModeEDLEntry(int32_t scale) {
    return std::make_unique<CreatorModeEDLEntry>(scale);
}

} // namespace zirade
