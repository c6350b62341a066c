/*
 * Turns the row and key state handed in by the caller into selection decisions, keeping nothing
 * between calls; only installPendingRows writes, and it replaces the whole ClickSelection rather
 * than adding to it.
 */
#include "tuning-source/views/ScaleListClicks.h"

#include <algorithm>

namespace zirade::views {

PlainClick plainClickRule(bool rowSelected, bool rowIsActive) {
    if (rowSelected) return PlainClick::kPress;
    return rowIsActive ? PlainClick::kPostSelect : PlainClick::kSetActive;
}

int keyActivationRow(ListKey key, bool handled, bool ctrlA, bool shiftOnly, const std::vector<uint8_t>& selected) {
    if (!handled || ctrlA || shiftOnly || key == ListKey::kOther) return -1;
    for (int r = 0; r < int(selected.size()); ++r)
        if (selected[r]) return r;
    return -1;
}

void installPendingRows(ClickSelection& s, int rowCount, std::vector<int> pending) {
    s.ordered.clear();
    s.anchor = -1;
    s.selected.assign(std::max(rowCount, 0), 0);
    std::sort(pending.begin(), pending.end());
    // The sort lets rows and pending be walked together: with 4 rows, {4, -1, 2, 2} becomes {-1,
    // 2, 2, 4}, which selects row 2 once and leaves it as the anchor.
    std::size_t cursor = 0;
    for (int r = 0; r < rowCount; ++r) {
        while (cursor < pending.size() && pending[cursor] < r) ++cursor; // skips negatives and repeats
        if (cursor < pending.size() && pending[cursor] == r) {
            s.selected[r] = 1;
            s.ordered.push_back(r);
            s.anchor = r;
            ++cursor;
        }
    }
}

bool showsModifiedMark(bool generated, bool modified, bool modifiedSinceSave) {
    return !generated && (modified || modifiedSinceSave);
}

} // namespace zirade::views
