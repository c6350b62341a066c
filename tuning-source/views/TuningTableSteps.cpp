/*
 * Turns the steps of the table's rows into drag texts and finds the next cell for Tab. The drag
 * functions work from a list of steps, while the Tab walk works from the row order and encodes its
 * answer as a tag, column base plus step. No state is kept between calls.
 */
#include "tuning-source/views/TuningTableSteps.h"

#include <algorithm>

#include "Libraries/Framework/JsonNode.h"

namespace zirade {

namespace {

std::string stepName(int step, int size) {
    if (step == 0) return "Tonic";
    if (step == size) return "Period";
    return std::to_string(step);
}

constexpr long kBases[4] = {kRatioCellBase, kLogCellBase, kFreqCellBase, kIntervalCellBase};

int columnOf(long tag) {
    // Bases are tried from the last column down, so they must stay in ascending order; each column
    // spans 3000 tags.
    for (int c = 3; c >= 0; --c)
        if (tag >= kBases[c]) return tag < kBases[c] + 3000 ? c : -1;
    return -1;
}

// The tonic's cells of every column but the frequency take no focus.
bool takesFocus(int column, int step) { return step > 0 || (step == 0 && column == 2); }

} // namespace

std::string tuningDragImageText(std::vector<int> steps, int size) {
    std::sort(steps.begin(), steps.end());
    // unique drops only neighbouring duplicates, hence the sort before it.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    if (steps.empty()) return "";
    std::string out = steps.size() > 1 ? "Steps " : "Step ";
    for (size_t i = 0; i < steps.size();) {
        size_t j = i;
        while (j + 1 < steps.size() && steps[j + 1] == steps[j] + 1) ++j;
        if (i) out += ", ";
        // A difference of 2 means three steps. With size 7, steps 0, 2, 3, 4, 7 give "Steps Tonic,
        // 2-4, Period", while 2, 3 alone stay "2, 3".
        if (j - i >= 2) {
            out += stepName(steps[i], size) + "-" + stepName(steps[j], size);
        } else {
            for (size_t k = i; k <= j; ++k) out += (k > i ? ", " : "") + stepName(steps[k], size);
        }
        i = j + 1;
    }
    return out;
}

std::string tuningDragItemText(JsonNode* identity, const std::vector<int>& steps) {
    // Takes ownership first, so the early return frees the identity too.
    JsonPtr object(identity);
    if (!object || steps.empty()) return "";
    JsonNode* list = jsonCreateArray();
    for (int s : steps) jsonAddItemToArray(list, jsonCreateNumber(s));
    jsonAddItemToObject(object.get(), "tuningtable", list);
    JsonText text(jsonPrint(object.get()));
    return text ? text.get() : "";
}

TabStop tuningTabTarget(const std::vector<int>& rowToStep, int row, long tag, bool reverse) {
    const TabStop here{row, tag};
    const int rows = int(rowToStep.size());
    const int column = columnOf(tag);
    if (column < 0 || row < 0 || row >= rows) return here;
    // Walks rows in the column, then on into the next (or previous) column.
    for (int r = row, c = column;;) {
        r += reverse ? -1 : 1;
        if (r < 0 || r >= rows) {
            c += reverse ? -1 : 1;
            // Leaving the last column, or the first in reverse, ends the walk, so it cannot loop
            // forever.
            if (c < 0 || c > 3) return here;
            r = reverse ? rows - 1 : 0;
        }
        const int step = rowToStep[size_t(r)];
        // With rows for steps 0, 1, 2, Tab from the ratio of step 2 wraps to row 0, skips the
        // tonic and lands on the unit cell of step 1. Negative steps are skipped as well.
        if (step >= 0 && takesFocus(c, step)) return {r, kBases[c] + step};
    }
}

} // namespace zirade
