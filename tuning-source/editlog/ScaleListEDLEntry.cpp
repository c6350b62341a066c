#include "tuning-source/editlog/ScaleListEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

const char* const ScaleListEDLEntry::kActionNames[kActionCount] = {
    "none", "select", "move", "insert", "insertDefault", "insertDefaultCreator", "insertFiles", "remove",
    "undoRemove", "removeFiles", "load"};

std::string ScaleListEDLEntry::describeText() const {
    return edltext::format("ScaleListEDLEntry: action=%s", edltext::name(kActionNames, kActionCount, action));
}

std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntry(int32_t action) {
    return std::make_unique<ScaleListEDLEntry>(action);
}

std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntryWithFlag(int32_t action, int32_t index, uint8_t editorFlag) {
    auto entry = std::make_unique<ScaleListEDLEntry>(action);
    entry->index = index;
    entry->editorFlag = editorFlag;
    return entry;
}

LockedAccessPtr<Scale> makeLockedAccessPtr(Scale* scale) { return LockedAccessPtr<Scale>(scale); }

} // namespace zirade
