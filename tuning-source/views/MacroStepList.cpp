#include "tuning-source/views/MacroStepList.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

MacroStepList::MacroStepList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                             VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font, Plug* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2048, true, 24, 2, 3, 0xFFCCCCCC,
             0xFF0B1720),
      owner(editor),
      plug(p) {}

bool MacroStepList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroStepList") == 0) || nTable::isTypeOf(type);
}

int MacroStepList::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void MacroStepList::setCurrentRow(int row) {
    log.record("setCurrentRow", row);
    nTable::setCurrentRow(row);
}

void MacroStepList::redraw() {
    log.record("redraw");
    setDirty(true);
}

void MacroStepList::setCellValue(int row, long tag, float value) {
    log.record("setCellValue", row, tag, value);
    nTable::setCellValue(row, tag, value);
}

void MacroStepList::setCellDefaultValue(int row, long tag, float value) {
    log.record("setCellDefaultValue", row, tag, value);
    nTable::setCellDefaultValue(row, tag, value);
}

float MacroStepList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void MacroStepList::saveViewState(JsonNode* tree, const char* name) const {
    viewstate::write(tree, name, {{"scroll", getViewScroll()}});
}

void MacroStepList::loadViewState(const JsonNode* tree, const char* name) {
    log.record("loadViewState", name);
    if (!viewstate::has(tree, name)) return;
    pendingScroll = float(viewstate::number(tree, name, "scroll", 0.0));
    setScrollY(pendingScroll);
}

} // namespace zirade
