#include "tuning-source/editlog/MacroListEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

const char* const MacroListEDLEntry::kActionNames[kActionCount] = {
    "none", "move", "insertSingle", "insert", "insertCopy", "remove", "paste", "pageGlobal", "pageScale"};

std::string MacroListEDLEntry::describeText() const {
    return edltext::format("MacroListEDLEntry: action=%s", edltext::name(kActionNames, kActionCount, action));
}

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntry(int32_t action, int32_t scale) {
    return std::make_unique<MacroListEDLEntry>(action, scale, -1, 0, 1);
}

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryWithMacro(int32_t action, int32_t scale, int32_t macro) {
    return std::make_unique<MacroListEDLEntry>(action, scale, macro, 0, 1);
}

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryCopyingSettings(int32_t action, int32_t scale, int32_t macro,
                                                                        int32_t newMacroKind, uint8_t update) {
    return std::make_unique<MacroListEDLEntry>(action, scale, macro, newMacroKind, update);
}

} // namespace zirade
