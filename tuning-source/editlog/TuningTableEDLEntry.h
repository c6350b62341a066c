#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/ScaleStepList.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// One step's ratio, carried by tuning-table and adjuster entries.
struct StepRatio {
    int32_t step;
    double num;
    double den;
};

// Insert or remove steps in the tuning table (kind 20).
struct TuningTableEDLEntry : EDLEntry {
    enum Action : int32_t {
        kNone, kInsertSingleTable, kInsertSingleTableUndo, kInsertSingleLine, kInsertSingleLineUndo,
        kRemoveSingleUndo, kInsertUndo, kRemove, kRemoveUndo, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    TuningTableEDLEntry(int32_t action, int32_t scale, uint8_t midLog, int32_t refKey)
        : EDLEntry(EDLKind::kTuningTable, 1), action(action), scale(scale), midLog(midLog), refKey(refKey) {}
    std::string describeText() const override;

    int32_t action;
    int32_t scale;
    std::vector<StepRatio> ratios;
    std::vector<int32_t> selection;  // the view's selected rows, for the editor
    uint8_t midLog;                  // insert at the midpoint in interval units
    int32_t refKey;                  // saved reference key, -1 none
    std::vector<int32_t> mapping;    // saved keyboard map (128 entries when saved)
    // Set by the handler in the inverses it builds: the removed steps whole
    // (name and colour with the ratio), one per record, and the slot past the
    // period that an insertion wrote over. Undo puts them back.
    std::vector<ScaleStep> wholeSteps;
    std::vector<ScaleStep> pastPeriod;
};

std::unique_ptr<TuningTableEDLEntry> makeTuningTableEDLEntryBare(int32_t action, int32_t scale);
std::unique_ptr<TuningTableEDLEntry> makeTuningTableEDLEntry(int32_t action, int32_t scale, uint8_t midLog,
                                                             int32_t refKey);

// A candidate step for removeDuplicateRatios.
struct RatioCandidate {
    double num;
    double den;
    int32_t step;
};

// Keeps the first of each run of equal ratios in the sorted range
// [first, last); the steps of the dropped ones are recorded in the entry as
// resets to 1/1. Returns the new end.
RatioCandidate* removeDuplicateRatios(RatioCandidate* first, RatioCandidate* last, TuningTableEDLEntry& entry);

} // namespace zirade
