/*
 * Supplies the table with its own kind of row and carries what those rows need. Each row gets a
 * pointer to the table and reads the columns, the creators and the generator number back from it
 * whenever it builds its cells. The creators are stored but not owned, so they must outlive that
 * use.
 */
#include "tuning-source/views/ScaleCreatorTable.h"

#include <cstring>

#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ScaleCreatorTableRow.h"

namespace zirade::views {

ScaleCreatorTable::ScaleCreatorTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                     VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font, int rows,
                                     ScaleCreators* c, int g)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, rows, false, 24, 2, 0, 0xFFCCCCCC,
             0xFF0B1720),
      owner(editor),
      creators(c),
      generator(g) {}

bool ScaleCreatorTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleCreatorTable") == 0) || nTable::isTypeOf(type);
}

int ScaleCreatorTable::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

nTableRow* ScaleCreatorTable::makeRow(const VSTGUI::CRect& rect, long tag, int row) {
    // The editor passed on is the base's widget editor, not the PlugEd kept in owner.
    return new ScaleCreatorTableRow(rect, getFrame(), tag, contentListener, editor, this, font, rowHeight, cellGap,
                                    row);
}

} // namespace zirade::views
