#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// Insert, remove, move and load scales of the scale list (kind 8). Carried
// scales are held as the list holds them, so undo puts the same objects back.
struct ScaleListEDLEntry : EDLEntry {
    enum Action : int32_t {
        kNone, kSelect, kMove, kInsert, kInsertDefault, kInsertDefaultCreator, kInsertFiles, kRemove,
        kUndoRemove, kRemoveFiles, kLoad, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    explicit ScaleListEDLEntry(int32_t action) : EDLEntry(EDLKind::kScaleList, 1), action(action) {}
    std::string describeText() const override;

    int32_t action;
    // index (the base field) is a list position for some actions, -1 otherwise.
    std::vector<int32_t> positions;
    std::vector<int32_t> savedActive;
    std::vector<std::string> sources;
    std::vector<ScaleRef> scales;
    uint8_t editorFlag = 0;
    uint8_t allowRemoveAll = 0;
    // Set on the inverses the list stores (never read from or written to JSON): applying one
    // brings back scales as they were, so a creator-mode scale it selects again is not regenerated.
    uint8_t restoresRoles = 0;
};

std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntry(int32_t action);
std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntryWithFlag(int32_t action, int32_t index, uint8_t editorFlag);
// Wraps a new scale the way the scale list and the entries hold scales.
ScaleRef makeLockedAccessPtr(Scale* scale);

} // namespace zirade
