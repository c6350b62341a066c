#include "tuning-source/views/PrimeTable.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

PrimeTable::PrimeTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                       PlugEd* editor, const TTFont* font, float rowHeight, Plug* p)
    : nLazyTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2048, rowHeight, 2, 3, 0xFF0B1720),
      owner(editor),
      plug(p) {}

bool PrimeTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "PrimeTable") == 0) || nLazyTable::isTypeOf(type);
}

int PrimeTable::setRowCount(int n) {
    log.record("setRowCount", n);
    return nLazyTable::setRowCount(n);
}

void PrimeTable::resetRows(int n) {
    log.record("resetRows", n);
    nLazyTable::setRowCount(n);
    requestRebuild(false);
}

void PrimeTable::refreshCell(int row, long tag) { log.record("refreshCell", row, tag); }

void PrimeTable::refreshAllRows() {
    log.record("refreshAllRows");
    requestRebuild(true);
}

float PrimeTable::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void PrimeTable::saveViewState(JsonNode* tree, const char* name) const {
    viewstate::write(tree, name, {{"scroll", getViewScroll()}});
}

void PrimeTable::loadViewState(const JsonNode* tree, const char* name) {
    log.record("loadViewState", name);
    if (!viewstate::has(tree, name)) return;
    pendingScroll = float(viewstate::number(tree, name, "scroll", 0.0));
    setScrollY(pendingScroll);
}

} // namespace zirade
