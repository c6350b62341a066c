#include "tuning-source/views/ExportLocationTable.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"

namespace zirade {

ExportLocationTable::ExportLocationTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                         VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, 256, false, 24, 2, 0, 0xFFCCCCCC,
             0xFF0B1720),
      owner(editor) {}

bool ExportLocationTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ExportLocationTable") == 0) || nTable::isTypeOf(type);
}

int ExportLocationTable::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void ExportLocationTable::rebuildRows(bool rebuildCells) {
    log.record("rebuildRows", rebuildCells);
    nTable::rebuildRows(rebuildCells);
}

} // namespace zirade
