#include "tuning-source/views/ScaleList.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

namespace zirade::views {

ScaleList::ScaleList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                     PlugEd* editor, const TTFont* font, Plug* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2048, true, 24, 2, 3, 0xFFCCCCCC,
             0xFF0B1720),
      owner(editor),
      plug(p) {}

bool ScaleList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleList") == 0) || nTable::isTypeOf(type);
}

int ScaleList::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void ScaleList::selectRow(int row) {
    log.record("selectRow", row);
    nTable::selectOnly(row);
}

void ScaleList::addRowToSelection(int row) {
    log.record("addRowToSelection", row);
    setRowSelected(row, true);
}

void ScaleList::selectOnly(int row) {
    log.record("selectOnly", row);
    nTable::selectOnly(row);
}

void ScaleList::scrollToRow(int row) {
    log.record("scrollToRow", row);
    nTable::scrollToRow(row);
}

void ScaleList::selectRows(const std::vector<int>& list) {
    std::string rowsText;
    for (int r : list) rowsText += (rowsText.empty() ? "" : " ") + std::to_string(r);
    log.record("selectRows", rowsText);
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    for (int r : list) setRowSelected(r, true);
}

void ScaleList::refreshCell(int row, long tag) { log.record("refreshCell", row, tag); }

void ScaleList::setCellText(int row, long tag, const char* text) {
    log.record("setCellText", row, tag, text ? text : "");
    nTable::setCellText(row, tag, text);
}

void ScaleList::refreshModifiedMarks() {
    ++markRefreshes;
    setDirty(true);
}

float ScaleList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void ScaleList::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "ScaleList", {{"scroll", getViewScroll()}});
}

void ScaleList::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "ScaleList")) return;
    pendingScroll = float(viewstate::number(tree, "ScaleList", "scroll", 0.0));
    setScrollY(pendingScroll);
    setDirty(true);
}

} // namespace zirade::views
