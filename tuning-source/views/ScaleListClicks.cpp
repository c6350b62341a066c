#include "tuning-source/views/ScaleListClicks.h"

#include <algorithm>

namespace zirade::views {

PlainClick plainClickRule(bool rowSelected, bool rowIsActive) {
    if (rowSelected) return PlainClick::kPress;
    return rowIsActive ? PlainClick::kPostSelect : PlainClick::kSetActive;
}

void toggleRowRule(ClickSelection& s, int row) {
    if (row < 0 || row >= int(s.selected.size())) return;
    s.selected[row] = !s.selected[row];
    if (s.selected[row]) {
        s.ordered.push_back(row);
        s.anchor = row;
    } else {
        s.ordered.erase(std::remove(s.ordered.begin(), s.ordered.end(), row), s.ordered.end());
    }
}

void extendRowRule(ClickSelection& s, int row) {
    if (row < 0 || row >= int(s.selected.size()) || s.ordered.empty()) return;
    const int from = s.ordered.back();
    for (int r = std::min(from, row); r <= std::max(from, row); ++r) s.selected[r] = 1;
    s.ordered.push_back(row);
    s.anchor = row;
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
