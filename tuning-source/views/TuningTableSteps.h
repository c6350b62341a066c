// What the tuning table derives from its rows' steps alone: the drag image
// text, the "tuningtable" drag item and the Tab walk over the value cells.
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>
#include "tuning-source/model/TagNumbers.h"

struct JsonNode;

namespace zirade {

// Cell tags of step k (0 the tonic): ratio, interval unit, frequency, interval to the previous step.
constexpr long kRatioCellBase = tags::kTonicRatio, kLogCellBase = tags::kTonicLog, kFreqCellBase = tags::kTonicFreq, kIntervalCellBase = tags::kTonicInterval;

// "Step 3", "Steps Tonic, 2-4, Period": the steps in order, runs of three or
// more as first-last; 0 is "Tonic", size is "Period". Empty without steps.
std::string tuningDragImageText(std::vector<int> steps, int size);

// The drag item: the identity object (owned by the call) with the steps
// appended as "tuningtable", printed formatted. Empty without steps.
std::string tuningDragItemText(JsonNode* identity, const std::vector<int>& steps);

struct TabStop {
    int row = -1;
    long tag = -1;
    bool operator==(const TabStop& o) const { return row == o.row && tag == o.tag; }
};

// Where Tab (or Shift+Tab with reverse) goes from the value cell with tag in
// row. The walk runs down the ratio, unit, frequency and interval columns in
// turn; the tonic row's ratio, unit and interval cells are passed over (never
// enabled). At either end of the walk it answers the cell itself.
TabStop tuningTabTarget(const std::vector<int>& rowToStep, int row, long tag, bool reverse);

} // namespace zirade
