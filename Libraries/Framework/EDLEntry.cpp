/*
 * Builds edit-log entries through factories that hand ownership to the caller, and renders an
 * entry as text for the debug log.
 */
#include "Libraries/Framework/EDLEntry.h"

#include "Libraries/Utils/DebugLog.h"

#include <cstdio>

namespace {

// The range test relies on kNone to kUndoGroupEnd being consecutive. Other kinds reduce undoable
// to 0 or 1, so kind 5 with 4 gives 1.
uint8_t undoableFor(int32_t kind, uint8_t undoable) {
    return (kind >= EDLEntry::kNone && kind <= EDLEntry::kUndoGroupEnd) ? 0 : (undoable ? 1 : 0);
}

}  // namespace

const char* EDLEntry::kindName(int32_t kind) {
    // Indexed by kind, so the order must follow the enum.
    static const char* const names[] = {"none",           "undo",         "redo",       "undo group start",
                                        "undo group end", "param change", "edl group", "edl group undo"};
    return (kind >= kNone && kind <= kEDLGroupUndo) ? names[kind] : "";
}

std::string EDLEntry::describeText() const {
    char text[96];
    // The longest result is 45 characters, so it fits the buffer.
    std::snprintf(text, sizeof text, "EDLEntry: %s, index=%d", kindName(kind), static_cast<int>(index));
    return text;
}

// The virtual call lets a derived entry supply its own text.
void EDLEntry::describe() const { debugLog("%s", describeText().c_str()); }

EDLEntryPtr makeEDLEntry(int32_t kind, uint8_t undoable) {
    return std::make_unique<EDLEntry>(kind, undoableFor(kind, undoable));
}

EDLEntryPtr makeEDLEntryWithSourceId(int32_t kind, int32_t sourceId, int32_t sourceSubId) {
    return std::make_unique<EDLEntry>(kind, undoableFor(kind, 1), -1, sourceId, sourceSubId);
}

std::unique_ptr<EDLGroupEntry> makeEDLGroupEntry() { return std::make_unique<EDLGroupEntry>(); }

std::unique_ptr<EDLGroupUndoEntry> makeEDLGroupUndoEntry() {
    auto entry = std::make_unique<EDLGroupUndoEntry>();
    entry->index = -1;
    entry->sourceId = 0;
    entry->sourceSubId = -1;
    return entry;
}
