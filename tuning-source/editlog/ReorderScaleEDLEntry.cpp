#include "tuning-source/editlog/ReorderScaleEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

std::string ReorderScaleEDLEntry::describeText() const {
    return edltext::format("ReorderScaleEDLEntry: scale=%d\n", scale);
}

std::string SetModeEDLEntry::describeText() const {
    return edltext::format("SetModeEDLEntry: scale=%d, step=%d\n", scale, step);
}

std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntry(int32_t scale) {
    return std::make_unique<ReorderScaleEDLEntry>(scale);
}

std::unique_ptr<ReorderScaleEDLEntry> makeReorderScaleEDLEntryWithSourceId(int32_t scale) {
    return stampEDLEntry(makeReorderScaleEDLEntry(scale), EDLSource::kReorderEditor);
}

std::unique_ptr<SetModeEDLEntry> makeSetModeEDLEntry(int32_t scale, int32_t step) {
    return std::make_unique<SetModeEDLEntry>(scale, step);
}

} // namespace zirade
