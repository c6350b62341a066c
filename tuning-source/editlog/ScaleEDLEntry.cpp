/*
 * Builds the edit-log entries that choose a scale or change its name or description, and renders
 * each as a line of text. The plain factories only construct an entry. The WithSourceId variants
 * first make their argument usable, then call the plain factory and pass its result through
 * stampEDLEntry with the EDLSource of the edit.
 */
#include "tuning-source/editlog/ScaleEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

#include <cmath>
#include <limits>

namespace zirade {

namespace {

// Truncates toward zero; values that do not fit an index become -1.
int32_t truncated(float value) {
    // As a float, 2147483647 rounds up to 2147483648, so >= is needed to reject that value.
    // Casting NaN or an out-of-range float to int32_t is undefined.
    if (!std::isfinite(value) || value >= 2147483647.f || value <= -2147483648.f)
        return -1;
    // 3.9 gives 3, and -0.5 gives 0 rather than -1.
    return static_cast<int32_t>(value);
}

}  // namespace

// The adjust, force and regenerate flags are not printed, so entries that differ only in these
// read the same.
std::string ScaleEDLEntry::describeText() const {
    return edltext::format("ScaleEDLEntry: scale=%d, whichScale=%d, update=%d\n", scale, whichScale, update);
}

std::string ScaleNameEDLEntry::describeText() const {
    return edltext::format("ScaleNameEDLEntry: scale=%d, %s\n", scale, name.c_str());
}

std::string ScaleDescriptionEDLEntry::describeText() const {
    return edltext::format("ScaleDescriptionEDLEntry: scale=%d, %s\n", scale, description.c_str());
}

std::unique_ptr<ScaleEDLEntry> makeScaleEDLEntry(int32_t scale, int32_t whichScale) {
    return std::make_unique<ScaleEDLEntry>(scale, whichScale);
}

// An unusable value arrives as -1, which for the reference scale means none.
std::unique_ptr<ScaleEDLEntry> makeScaleEDLEntryWithSourceId(float value, int32_t whichScale) {
    return stampEDLEntry(makeScaleEDLEntry(truncated(value), whichScale), EDLSource::kScaleParameter);
}

std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntry(int32_t scale, const std::string& name) {
    return std::make_unique<ScaleNameEDLEntry>(scale, name);
}

// A null name becomes an empty one, since a std::string must not be built from a null pointer.
std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntryWithSourceId(int32_t scale, const char* name) {
    return stampEDLEntry(makeScaleNameEDLEntry(scale, name ? name : ""), EDLSource::kScaleNameEditor);
}

std::unique_ptr<ScaleNameEDLEntry> makeScaleNameEDLEntryWithOtherSourceId(int32_t scale, const char* name) {
    return stampEDLEntry(makeScaleNameEDLEntry(scale, name ? name : ""), EDLSource::kScaleNameOther);
}

std::unique_ptr<ScaleDescriptionEDLEntry> makeScaleDescriptionEDLEntry(int32_t scale, const std::string& description) {
    return std::make_unique<ScaleDescriptionEDLEntry>(scale, description);
}

std::unique_ptr<ScaleDescriptionEDLEntry> makeScaleDescriptionEDLEntryWithSourceId(int32_t scale,
                                                                                   const char* description) {
    return stampEDLEntry(makeScaleDescriptionEDLEntry(scale, description ? description : ""),
                   EDLSource::kScaleDescriptionEditor);
}

} // namespace zirade
