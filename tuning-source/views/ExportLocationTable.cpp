/*
 * Shows the export locations as table rows and turns presses into messages for the listener.
 * rebuildRows fills the format cells from the ExportLocations preference, while onMouseDown and
 * openInsertMenu report removing and adding through tell. Neither press path changes the
 * preference here; each sends a tag, with the row as the value for a removal.
 */
#include "tuning-source/views/ExportLocationTable.h"

#include <cstring>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CControlListener.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/EditorFace.h"

using namespace VSTGUI;

namespace zirade {

namespace {
constexpr int kAddLocation = guiTag("kAddExportLocation");
constexpr int kRemoveLocation = guiTag("kExportTableRemove");
// Fails the build if the looked-up tags ever stop matching these numbers.
static_assert(kAddLocation == 774 && kRemoveLocation == 775);

} // namespace

ExportLocationTable::ExportLocationTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                         VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, kMaxLocations, true, 22, 1, 0, 0xFFCCCCCC,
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
    // The base class goes first, so that the rows exist before their format cells are set. A
    // preference that is absent or no array leaves them as built.
    nTable::rebuildRows(rebuildCells);
    JsonPtr locations = QuexGlobalPreferences::instance().getValueItem("ExportLocations");
    if (!locations || (locations->type & JsonKindMask) != JsonArray) return;
    int i = 0;
    for (const JsonNode* n = locations->child; n && i < rowCount; n = n->next, ++i) {
        // A location without a format leaves its cell as it was.
        const JsonNode* format = jsonGetObjectItem(n, "format");
        if (format && (format->type & JsonKindMask) == JsonNumber)
            setCellValue(i, kFormatTagBase + i, float(format->valueDouble));
    }
}

void ExportLocationTable::tell(long tag, float value) {
    if (contentListener) {
        CTagUpdate message(tag, value);
        contentListener->valueChanged(&message);
    }
}

CMouseEventResult ExportLocationTable::openInsertMenu(CPoint&) {
    tell(kAddLocation, 0.0f);
    // This result brings no mouse-up, so mouseBusy has to be released here.
    mouseBusy.unlock();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult ExportLocationTable::onMouseDown(CPoint& where, const long& buttons) {
    if (rebuilding.isSet()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The remove column is the third, so columns[2] is read only when three exist.
    if (!inHorizontalStrip(where) && !inVerticalStrip(where) && columns.size() >= 3) {
        const int row = rowIndexOf(nScrollBox::getViewAt(where, false));
        const float x = float(where.h - size.left);
        const TableColumn& remove = columns[2];
        if (row >= 0 && x >= remove.x && x < remove.x + remove.width) {
            mouseBusy.tryLock();
            // Locking and at once unlocking only waits; the lock is free again before tell, so a
            // handler that rebuilds the table can take it.
            lockTable(); // waits for a rebuild another thread runs
            unlock();
            tell(kRemoveLocation, float(row));
            mouseBusy.unlock();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    return nTable::onMouseDown(where, buttons);
}

} // namespace zirade
