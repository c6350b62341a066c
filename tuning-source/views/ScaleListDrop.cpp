/*
 * Works out, from plain values and without keeping state, what a drag out of or into the scale
 * list means. While the pointer moves, insertionMarkers marks at most two rows, and dropPosition
 * turns the marks into an insertion index. That index then feeds dropFilesRule for files or
 * moveOrder for rows. Dragged rows travel as a JSON number array, written by scaleListDragText and
 * read back by scaleListRowsOf.
 */
#include "tuning-source/views/ScaleListDrop.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/views/ScaleFolderMenu.h"
#include "tuning-source/views/ScaleListMenuPlan.h"

namespace zirade::views {

bool rowDragStarts(double dx, double dy) { return std::fabs(dx) > 3.0 || std::fabs(dy) > 3.0; }

std::string dragImageText(const std::string& name, int selectedCount) {
    if (selectedCount <= 1) return name;
    return name + " ... + " + std::to_string(selectedCount - 1) + " more";
}

std::vector<DragFileName> dragFileNames(const std::string& format, const std::string& safeName) {
    if (strcasecmp(format.c_str(), "Scl") == 0) return {{DragFileKind::kScl, safeName + ".scl"}};
    if (strcasecmp(format.c_str(), "Scl+Kbm") == 0)
        return {{DragFileKind::kScl, safeName + ".scl"}, {DragFileKind::kKbm, safeName + ".kbm"}};
    return {{DragFileKind::kTun, safeName + ".tun"}};
}

std::string scaleListDragText(JsonNode* identity, const std::vector<int>& rows) {
    // Owning the object before the check means the early return for empty rows releases it too.
    JsonPtr object(identity);
    if (!object || rows.empty()) return "";
    JsonNode* list = jsonCreateArray();
    for (int r : rows) jsonAddItemToArray(list, jsonCreateNumber(r));
    jsonAddItemToObject(object.get(), "scalelist", list);
    JsonText text(jsonPrint(object.get()));
    return text ? text.get() : "";
}

// Rows are appended to what the caller passes in, and their values are not checked against the
// list size here; keptDraggedRows does that. The first matching key decides: if it holds no array,
// the result is still true with no rows added.
bool scaleListRowsOf(const JsonNode* tree, std::vector<int>& rows) {
    if (jsonKind(tree) != JsonObject) return false;
    for (const JsonNode* m = tree->child; m; m = m->next) {
        if (!m->key || strcasecmp(m->key, "scalelist") != 0) continue;
        if (jsonKind(m) == JsonArray)
            for (const JsonNode* n = m->child; n; n = n->next)
                if (jsonKind(n) == JsonNumber) rows.push_back(n->valueInt);
        return true;
    }
    return false;
}

int dragEffect(int kind, bool alt) {
    if (kind == kDragFiles) return kDropCopy;
    if (kind == kDragRows) return alt ? kDropCopy : kDropMove;
    return kDropRefused;
}

std::vector<int> insertionMarkers(int rowCount, int row, bool upperHalf, bool belowLast, bool movingRows,
                                  const std::vector<uint8_t>& selected) {
    // A negative row count becomes an empty marker list.
    std::vector<int> m(std::max(rowCount, 0), 0);
    auto isSelected = [&](int r) { return r >= 0 && r < int(selected.size()) && selected[r]; };
    if (row >= 0 && row < rowCount) {
        int marker = upperHalf ? 1 : 2;
        // Moving a selected row next to its selected neighbour changes nothing.
        if (movingRows && isSelected(row) && isSelected(marker == 2 ? row + 1 : row - 1)) marker = 0;
        m[row] = marker;
    }
    // When the pointer row is itself the last row, its marker from above stands, including a 0 set
    // because the move would change nothing.
    if (rowCount > 0 && belowLast && row != rowCount - 1) m[rowCount - 1] = 2;
    return m;
}

// A position may be one past the last row: marker 2 on row 3 of four rows gives 4, which appends.
int dropPosition(const std::vector<int>& markers) {
    int position = -1;
    for (int r = 0; r < int(markers.size()); ++r)
        if (markers[r] == 1) position = r;
        else if (markers[r] == 2) position = r + 1;
    return position;
}

void dropFilesRule(const std::vector<DroppedItem>& items, int scaleCount, int position,
                   std::vector<std::string>& paths, std::vector<int>& positions) {
    paths.clear();
    positions.clear();
    // Refused items use up room as well, because i counts every item looked at: with 126 scales
    // only the first two items are examined.
    for (int i = 0; i < int(items.size()) && scaleCount + i < scalelisttags::kMaxScales; ++i) {
        if (!items[i].file || !hasScaleFileExtension(items[i].path)) continue;
        paths.push_back(items[i].path);
        // The position advances only for accepted files, so the new rows follow each other without
        // gaps and match paths index by index.
        positions.push_back(position++);
    }
}

std::vector<int> keptDraggedRows(const std::vector<int>& dragged, int count) {
    std::vector<int> kept;
    for (int r : dragged)
        if (r >= 0 && r < count && std::find(kept.begin(), kept.end(), r) == kept.end()) kept.push_back(r);
    return kept;
}

// Takes the dragged rows out, then puts them back as one block in drag order. With 5 rows, dragged
// 1 and 3, position 3: 0, 2, 4 remain, the block goes before 4, and the result is 0, 2, 1, 3, 4.
std::vector<int> moveOrder(int count, const std::vector<int>& draggedIn, int position) {
    const std::vector<int> dragged = keptDraggedRows(draggedIn, count);
    std::vector<int> order;
    for (int r = 0; r < count; ++r)
        if (std::find(dragged.begin(), dragged.end(), r) == dragged.end()) order.push_back(r);
    // position counts rows as they were before the move, so it is compared with the old row
    // numbers rather than with places in order. If no remaining row reaches it, the block goes to
    // the end.
    const auto at = std::find_if(order.begin(), order.end(), [&](int r) { return r >= position; });
    order.insert(at, dragged.begin(), dragged.end());
    return order;
}

} // namespace zirade::views
