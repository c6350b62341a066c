// The scale list's drag and drop as pure rules: when a row drag starts, the
// drag image's text, the files a drag-out holds, the "scalelist" text item,
// the insertion markers, and what a drop of files or rows posts.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

struct JsonNode;

namespace zirade::views {

// More than 3 px from the press point, either way.
bool rowDragStarts(double dx, double dy);
// "name", or "name ... + N more" with N + 1 rows selected.
std::string dragImageText(const std::string& name, int selectedCount);

// The file items one scale gives to a drag-out, by "Default Export Format"
// (without case): "Scl" .scl; "Scl+Kbm" .scl then .kbm; anything else .tun.
enum class DragFileKind { kTun, kScl, kKbm };
struct DragFileName {
    DragFileKind kind;
    std::string name;
};
std::vector<DragFileName> dragFileNames(const std::string& exportFormat, const std::string& safeName);

// The "scalelist" text: the identity object given (taken over) with the rows.
std::string scaleListDragText(JsonNode* identity, const std::vector<int>& rows);
// The rows of a parsed "scalelist" item (key without case); false when it has none.
bool scaleListRowsOf(const JsonNode* tree, std::vector<int>& rows);

// Drop effects answered to the framework.
enum DropEffect { kDropNone = -1, kDropRefused = 0, kDropMove = 1, kDropCopy = 2 };
// Drag kinds: -1 none, 0 files, 3 rows of a scale list.
enum DragKind { kDragNone = -1, kDragFiles = 0, kDragRows = 3 };
int dragEffect(int kind, bool alt);

// One row's marker: 0 none, 1 insert above, 2 insert below.
// row: the row under the pointer (-1 none); belowLast: the pointer lies
// under the last row inside the list.
std::vector<int> insertionMarkers(int rowCount, int row, bool upperHalf, bool belowLast, bool movingRows,
                                  const std::vector<uint8_t>& selected);
// The row index a drop inserts at (last marked row wins), -1 without a marker.
int dropPosition(const std::vector<int>& markers);

// A file drop: items are looked at while count + looked-at stays below 128;
// accepted scale files go to position, position + 1, ...
struct DroppedItem {
    bool file = false;
    std::string path;
};
void dropFilesRule(const std::vector<DroppedItem>& items, int scaleCount, int position,
                   std::vector<std::string>& paths, std::vector<int>& positions);
// The dragged rows kept for a drop: those inside 0..count-1, each once, in order.
std::vector<int> keptDraggedRows(const std::vector<int>& dragged, int count);
// The new order of all rows after moving the dragged rows to position.
std::vector<int> moveOrder(int count, const std::vector<int>& dragged, int position);

} // namespace zirade::views
