// The scale list's mouse and key rules as pure functions over the selection:
// what a plain click, a modified click or a navigation key does, and how the
// rows to select are installed after a rebuild. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace zirade::views {

// What a plain left click on a row asks for.
enum class PlainClick {
    kPress,        // selected row: made active at mouse-up, dropped when a drag starts
    kSetActive,    // tag 527 with the row
    kPostSelect,   // pending entry "select" with the row, then tag 531
};
PlainClick plainClickRule(bool rowSelected, bool rowIsActive);

// A selection: one flag per row, the rows in the order they were picked, the anchor.
struct ClickSelection {
    std::vector<uint8_t> selected;
    std::vector<int> ordered;
    int anchor = -1;
};

// After a table key: the row to make active, or -1 to leave the active scale.
// Navigation keys (End, Home, Up, Down) move it unless the key was Ctrl+A or
// Shift was the only modifier, or the table did not handle the key.
enum class ListKey { kUp, kDown, kHome, kEnd, kOther };
int keyActivationRow(ListKey key, bool handled, bool ctrlA, bool shiftOnly, const std::vector<uint8_t>& selected);

// Installs the rows to select after a rebuild: every row listed (sorted) is
// selected in row order; rows outside 0..rowCount-1 are ignored.
void installPendingRows(ClickSelection& s, int rowCount, std::vector<int> pending);

// The modified mark "*" of a name: free scales only.
bool showsModifiedMark(bool generated, bool modified, bool modifiedSinceSave);

} // namespace zirade::views
