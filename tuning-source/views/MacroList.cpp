#include "tuning-source/views/MacroList.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

MacroList::MacroList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                     PlugEd* editor, const TTFont* font, Plug* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, 292, true, 24, 2, 2, 0xFFCCCCCC,
             0xFF0B1720),
      owner(editor),
      plug(p) {}

bool MacroList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroList") == 0) || nTable::isTypeOf(type);
}

int MacroList::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void MacroList::selectRow(int row) {
    log.record("selectRow", row);
    selected = row;
    nTable::selectOnly(row);
}

void MacroList::selectRowsAndScroll(int row) {
    log.record("selectRowsAndScroll", row);
    selected = row;
    nTable::selectOnly(row);
    nTable::scrollToRow(row);
}

void MacroList::highlightRow(int row) {
    log.record("highlightRow", row);
    highlighted = row;
    setDirty(true);
}

float MacroList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void MacroList::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "MacroList", {{"scroll", getViewScroll()}});
}

void MacroList::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "MacroList")) return;
    pendingScroll = float(viewstate::number(tree, "MacroList", "scroll", 0.0));
    setScrollY(pendingScroll);
}

} // namespace zirade
