/*
 * Describes one edit of a macro list as an edit-log record. The action code names the operation,
 * and scale, macro and indices carry its operands. Any macros travel inside the record through
 * unique_ptr, so a record is moved rather than copied.
 */
#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/macros/Macro.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// Insert, remove and paste macros of a macro list (kind 24).
struct MacroListEDLEntry : EDLEntry {
    enum Action : int32_t {
        kNone, kMove, kInsertSingle, kInsert, kInsertCopy, kRemove, kPaste, kPageGlobal, kPageScale, kActionCount
    };
    // Sized by kActionCount, so an action added before that enumerator needs its name at the same
    // position; a shorter initialiser would leave null pointers at the end.
    static const char* const kActionNames[kActionCount];

    MacroListEDLEntry(int32_t action, int32_t scale, int32_t macro, int32_t newMacroKind, uint8_t update)
        : EDLEntry(EDLKind::kMacroList, 1), action(action), scale(scale), macro(macro), newMacroKind(newMacroKind),
          update(update) {}
    std::string describeText() const override;

    int32_t action;
    int32_t scale;  // -1 the global list
    int32_t macro;  // -1 unset
    std::vector<int32_t> indices;
    std::vector<std::unique_ptr<Macro>> macros;
    int32_t newMacroKind;
    std::vector<float> paramValues;
    uint8_t update;
};

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntry(int32_t action, int32_t scale);
std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryWithMacro(int32_t action, int32_t scale, int32_t macro);
std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryCopyingSettings(int32_t action, int32_t scale, int32_t macro,
                                                                        int32_t newMacroKind, uint8_t update);

} // namespace zirade
