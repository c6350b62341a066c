#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// Base record of every edit-log entry. Kinds 0 to 7 belong to the edit-log
// engine; 8 and up to the processing object.
struct EDLEntry {
    enum Kind : int32_t {
        kNone = 0,
        kUndo = 1,
        kRedo = 2,
        kUndoGroupStart = 3,
        kUndoGroupEnd = 4,
        kParamChange = 5,
        kEDLGroup = 6,
        kEDLGroupUndo = 7,
        kFirstPlugKind = 8,
    };

    EDLEntry() = default;
    EDLEntry(int32_t kind, uint8_t undoable, int32_t index = -1, int32_t sourceId = 0, int32_t sourceSubId = -1)
        : kind(kind), undoable(undoable), index(index), sourceId(sourceId), sourceSubId(sourceSubId) {}
    virtual ~EDLEntry() = default;

    // The text that describe() writes to the debug log, without the newline.
    virtual std::string describeText() const;
    // Writes the description to the debug log.
    void describe() const;

    // "none", "undo", ... for kinds 0 to 7; empty for every other kind.
    static const char* kindName(int32_t kind);

    int32_t kind = kNone;
    uint8_t undoable = 0;
    int32_t index = -1;
    int32_t sourceId = 0;
    int32_t sourceSubId = -1;
};

using EDLEntryPtr = std::unique_ptr<EDLEntry>;
using EDLEntryList = std::deque<EDLEntryPtr>;

// Several entries applied in order as one step.
struct EDLGroupEntry : EDLEntry {
    EDLGroupEntry() : EDLEntry(kEDLGroup, 1) {}
    EDLEntryList entries;
};

// The undo (or redo) images of a group, applied back to front.
struct EDLGroupUndoEntry : EDLEntry {
    EDLGroupUndoEntry() : EDLEntry(kEDLGroupUndo, 1) {}
    EDLEntryList entries;
};

// A plain entry; undoable is forced to 0 for kinds 0 to 4.
EDLEntryPtr makeEDLEntry(int32_t kind, uint8_t undoable);
// A plain stamped entry, undoable except for kinds 0 to 4.
EDLEntryPtr makeEDLEntryWithSourceId(int32_t kind, int32_t sourceId, int32_t sourceSubId);
std::unique_ptr<EDLGroupEntry> makeEDLGroupEntry();
std::unique_ptr<EDLGroupUndoEntry> makeEDLGroupUndoEntry();
