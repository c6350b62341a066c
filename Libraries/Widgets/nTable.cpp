/*
 * Lays out a scrolling table of row views and keeps selection, menus, mouse and key handling
 * consistent while rows are rebuilt. Changes to columns raise flags, and a later drawRect turns
 * them into one rebuildRows call that reuses, adds or drops row views. The mouse handlers raise
 * mouseBusy so that drawRect postpones a rebuild under them, while menuOpen lifts that hold during
 * a popup. Selection lives in three places that must agree: a bit for each possible row, the order
 * of picking, and the anchor for Shift keys. A new row count shows up in the views after a
 * rebuild.
 */
#include "Libraries/Widgets/nTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableInsert.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CFrame.h"
#include "platform/vst2/VstStructs.h"

using namespace VSTGUI;

nTable::nTable(const CRect& size, CFrame* frame, long tag, CControlListener* contentListener, iWidgetEditor* editor,
               const TTFont* font, int maxRows, bool insertMarkerWanted, float rowHeight, float cellGap,
               int selectionMode, uint32_t selectedTextColour, uint32_t selectionFillColour)
    : nScrollBox(size, frame, tag, contentListener, true, true), editor(editor), font(font), rowHeight(rowHeight),
      cellGap(cellGap), maxRows(std::max(0, maxRows)), selectedTextColour(selectedTextColour),
      selectionFillColour(selectionFillColour), insertMarkerWanted(insertMarkerWanted), selectionMode(selectionMode) {
    // Raised from the start so that the first drawRect builds the rows.
    rebuildPending.tryLock();
    // The member is used here because the parameter of the same name may be negative, which as a
    // size_t would be huge. In mode 0 the vector stays empty, and the range checks in setBit and
    // isRowSelected then answer for it.
    if (selectionMode != 0) selectionBits.assign(size_t(this->maxRows), false);
    if (insertMarkerWanted) insertMarker = new nTableInsert(CRect(), font);
}

nTable::~nTable() {
    if (insertMenu) insertMenu->forget();
    if (rowMenu) rowMenu->forget();
    editor = nullptr;
    // Children go without release: the row list and the marker hold their own references.
    removeAll(true);
    // A row can outlive the table if something else still holds a reference, so its pointer back
    // to the table is cut before the list lets go.
    for (nTableRow* r : rows) {
        r->detachTable();
        r->forget();
    }
    rows.clear();
    if (insertMarker) insertMarker->forget();
}

bool nTable::isTypeOf(const char* type) const {
    return std::strcmp(type, "nTable") == 0 || nScrollBox::isTypeOf(type);
}

void nTable::lockTable() {
#ifndef NDEBUG
    // A table outside a frame has no view lock to check, so the assertion covers the attached
    // state alone.
    if (CFrame* f = getFrame(); f && isAttached()) assert(f->viewLock().heldByCurrentThread());
#endif
    lock();
}

// The table takes over the caller's reference: nothing is remembered here, yet the old menu is
// forgotten on replacement and the last one in the destructor.
void nTable::setRowMenu(COptionMenu* menu) {
    if (rowMenu) rowMenu->forget();
    rowMenu = menu;
}

void nTable::setInsertMenu(COptionMenu* menu) {
    if (insertMenu) insertMenu->forget();
    insertMenu = menu;
}

// Columns

void nTable::addColumn(int pos, const TableColumn& c) {
    // One position past the append index is tolerated and clamped. With 2 columns, positions 2 and
    // 3 both append, while 4 is ignored.
    if (pos < 0 || pos > int(columns.size()) + 1) return;
    columns.insert(columns.begin() + std::min<size_t>(size_t(pos), columns.size()), c);
    // Makes the next rebuild call buildCells on existing rows instead of updateCells, which would
    // keep cells made for the old columns.
    cellsChanged.tryLock();
    rebuildPending.tryLock();
}

// The add functions differ in the kind number that leads the TableColumn and in what fills its
// second colour slot. Here that slot carries the unit colour; columns without a second colour
// repeat the first one or pass 0.
void nTable::addValueColumn(int pos, float x, float w, int tagBase, bool ro, uint32_t colour, uint32_t unit, int align,
                            bool perRow) {
    addColumn(pos, {4, x, w, tagBase, colour, int(unit), ro, align, false, {}, perRow});
}
void nTable::addSelectorColumn(int pos, float x, float w, int tagBase, bool ro, uint32_t colour, int align,
                               bool perRow) {
    addColumn(pos, {5, x, w, tagBase, colour, int(colour), ro, align, false, {}, perRow});
}
void nTable::addNamedValueColumn(int pos, float x, float w, int tagBase, bool ro, uint32_t colour, int align,
                                 bool perRow) {
    addColumn(pos, {3, x, w, tagBase, colour, int(colour), ro, align, false, {}, perRow});
}
void nTable::addRowNumberColumn(int pos, float x, float w, uint32_t colour, int align, int kind) {
    // Any kind other than 1 falls back to 0. The column has no tag of its own, hence -1, and is
    // read only.
    addColumn(pos, {kind == 1 ? 1 : 0, x, w, -1, colour, 0, true, align, false, {}, false});
}
void nTable::addTextColumn(int pos, float x, float w, uint32_t colour, int align, const char* text, bool perRow) {
    // The flag keeps a null text distinguishable from an empty one, since both are stored as an
    // empty string.
    addColumn(pos, {2, x, w, -1, colour, 0, true, align, text != nullptr, text ? text : "", perRow});
}
void nTable::addToggleColumn(int pos, float x, float w, int tagBase, bool ro, uint32_t colour, uint32_t second,
                             bool perRow) {
    addColumn(pos, {6, x, w, tagBase, colour, int(second), ro, 1, false, {}, perRow});
}
void nTable::addLinkColumn(int pos, float x, float w, int tagBase, bool ro, uint32_t colour, uint32_t second,
                           bool perRow) {
    addColumn(pos, {7, x, w, tagBase, colour, int(second), ro, 1, false, {}, perRow});
}
void nTable::addMenuColumn(int pos, float x, float w, int tagBase, const char* entries, uint32_t colour, int align,
                           bool perRow) {
    addColumn(pos, {8, x, w, tagBase, colour, int(colour), false, align, entries != nullptr, entries ? entries : "",
                    perRow});
}
void nTable::addKickButtonColumn(int pos, float x, float w, int tagBase, const char* text, uint32_t colour, int align,
                                 bool perRow) {
    addColumn(pos, {9, x, w, tagBase, colour, int(colour), false, align, text != nullptr, text ? text : "", perRow});
}

float nTable::getColumnWidth(int column) const {
    return column >= 0 && column < int(columns.size()) ? columns[size_t(column)].width : 0.f;
}

// Columns after the removed one move down by one index, so indices held by callers must be
// adjusted.
void nTable::removeColumn(int column) {
    if (column < 0 || column >= int(columns.size())) return;
    columns.erase(columns.begin() + column);
    cellsChanged.tryLock();
    rebuildPending.tryLock();
}

void nTable::setColumnGeometry(int column, float x, float width) {
    if (column < 0 || column >= int(columns.size())) return;
    columns[size_t(column)].x = x;
    columns[size_t(column)].width = width;
    cellsChanged.tryLock();
    rebuildPending.tryLock();
}

// Rows

int nTable::setRowCount(int n) {
    // Existing row views stay as they are until a rebuild, so rowCount and rows.size() may differ
    // in between. With maxRows 16, asking for 20 gives and returns 16.
    rowCount = std::clamp(n, 0, maxRows);
    // Zero means not computed; computeContentHeight fills it in again on demand.
    contentHeight = 0;
    return rowCount;
}

void nTable::requestRebuild(bool keep, bool now) {
    // Stored before the flag is raised, so that the pass that picks up the request finds the
    // matching choice.
    keepState = keep;
    if (now) {
        lockTable();
        // unlock() clears the flag and reports whether it was set, so a column change is consumed
        // by exactly one rebuild.
        rebuildRows(cellsChanged.unlock());
        unlock();
    } else {
        rebuildPending.tryLock();
        if (CFrame* f = handoverFrame.load(std::memory_order_acquire)) f->requestPass();
    }
}

// Updates cells in place under their present tags and never waits: false means the lock was busy
// and nothing was refreshed.
bool nTable::tryRefreshRows() {
    if (!try_lock()) return false;
    for (nTableRow* r : rows) r->updateCells(r->getTag());
    unlock();
    return true;
}

nTableRow* nTable::makeRow(const CRect& rect, long tag, int row) {
    return new nTableRow(rect, getFrame(), tag, contentListener, editor, this, font, rowHeight, cellGap, row);
}

// Reuses the view at this index or creates one, then gives it the new rectangle in both cases. A
// reused row has its cells rebuilt or just updated; a new one gets its tag through makeRow.
nTableRow* nTable::placeRow(const CRect& rect, int row, long tag, bool rebuildCells) {
    nTableRow* r = rowAt(row);
    if (r) {
        if (rebuildCells) r->buildCells(tag);
        else r->updateCells(tag);
    } else {
        r = makeRow(rect, tag, row);
        r->remember(); // the row list's reference
        // rebuildRows asks for rows in rising order from 0, so appending puts the view at the
        // index where rowAt will look for it.
        rows.push_back(r);
        addView(r);
    }
    r->setViewSize(rect, true);
    r->setMouseableArea(rect);
    return r;
}

// Checked against the views that exist, not rowCount, so a row that is counted but not yet built
// gives null and callers must test for it.
nTableRow* nTable::rowAt(int row) const {
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : nullptr;
}

// Brings the row views in line with rowCount, the columns and the selection bits. The caller holds
// the table lock. The steps run in order: end a running press, drop surplus rows, place the rest,
// place the marker, then repair selection order, anchor and scroll position.
void nTable::rebuildRows(bool rebuildCells) {
    rebuilding.tryLock();
    // A press still held by a child is ended first, because that child may be about to go.
    if (mouseDownView && getFrame()) {
        CView* holder = mouseDownView;
        CPoint p = lastMousePoint;
        // The release handler may drop the view, so an extra reference keeps it alive across the
        // call.
        holder->remember();
        // The base version is called directly because nTable::onMouseUp returns at once while
        // rebuilding is set.
        nScrollBox::onMouseUp(p, 0);
        holder->forget();
    }
    float keptX = 0, keptY = 0;
    if (!keepState) std::fill(selectionBits.begin(), selectionBits.end(), false);
    else {
        keptX = scrollX;
        keptY = scrollY;
    }
    // Rows beyond the count go; the list's reference is the last one unless a
    // handler of theirs is still running.
    while (int(rows.size()) > rowCount) {
        // Taken from the end so that remaining indices hold: with 5 views and a rowCount of 3,
        // views 4 and 3 go and 0 to 2 are reused.
        nTableRow* r = rows.back();
        rows.pop_back();
        removeView(r, true);
        r->detachTable();
        r->forget();
    }
    // The marker keeps the table's reference; the container's goes with it.
    if (insertMarker && isChild(insertMarker)) removeView(insertMarker, true);
    const bool full = rowCount >= maxRows;
    CRect rect(marginLeft, marginTop, float(size.width()) - marginRight, marginTop + rowHeight);
    for (int i = 0; i < rowCount; ++i) {
        nTableRow* r = placeRow(rect, i, -1, rebuildCells);
        r->setRowIndex(i);
        // The last row has no line below it unless the insert marker follows. With 3 rows, a
        // marker wanted and maxRows 3, the table is full, so row 2 shows none.
        r->setSeparatorVisible(!(i == rowCount - 1 && (!insertMarkerWanted || full)));
        if (selectionMode != 0) r->setSelected(selectionBits[size_t(i)]);
        rect.offset(0, rowHeight);
    }
    // Bits beyond the count are cleared so that a later, larger row count does not bring back old
    // selections.
    if (selectionMode != 0)
        for (int i = rowCount; i < maxRows; ++i) selectionBits[size_t(i)] = false;
    if (insertMarker) {
        if (!full) {
            // Centres a marker 40 wide between the margins, one row height below the last row. For
            // margins of 4 and a width of 200, mid is 100 and the marker spans 80 to 120.
            float mid = (marginLeft + float(size.width()) - marginRight) / 2;
            CRect m(mid - 20, rect.top, mid + 20, rect.bottom);
            insertMarker->setViewSize(m, true);
            insertMarker->setMouseableArea(m);
            insertMarker->remember(); // the container's reference
            addView(insertMarker);
        } else {
            insertMarker->setViewSize(CRect(), false);
            insertMarker->setMouseableArea(CRect());
        }
    }
    // With state kept, the surviving rows stay in the order they were picked, so the last entry
    // can still start a range.
    if (!keepState) selectionOrder.clear();
    else
        selectionOrder.erase(std::remove_if(selectionOrder.begin(), selectionOrder.end(),
                                            [&](int r) { return !isRowSelected(r); }),
                             selectionOrder.end());
    // After the order is cleared: the row selected for want of any other is
    // where a range selection starts.
    selectFirstRowIfNoneSelected();
    if (anchor != -1 && (!isRowSelected(anchor) || !keepState)) anchor = -1;
    // The rows were just laid out without any scroll offset, so the offsets restart at zero before
    // the kept position is asked for again. Without kept state both values are 0 and the table
    // returns to its top left.
    scrollX = scrollY = 0;
    contentWidth = contentHeight = 0;
    setScrollX(keptX);
    setScrollY(keptY);
    rebuilding.unlock();
}

// The insert marker keeps its horizontal place while the rows scroll sideways.
bool nTable::followsHorizontalScroll(CView* view) const { return view != insertMarker; }

void nTable::computeContentHeight() {
    if (contentHeight != 0) return;
    // For example, 10 rows of 20 with margins of 2 and 2 need 204, and 224 when the marker takes
    // one more row height.
    contentHeight = float(rowCount) * rowHeight + marginTop + marginBottom;
    if (insertMarkerWanted && rowCount < maxRows) contentHeight += rowHeight;
}

// Drawing

void nTable::drawRect(CDrawContext* context, const CRect& updateRect) {
    rebuiltThisPass = false;
    // The order of the tests matters: unlock() comes last, so a pending request is not consumed
    // while a mouse handler is busy. An open menu lifts that hold, since its session can last
    // long.
    if ((!mouseBusy.isSet() || menuOpen.isSet()) && rebuildPending.unlock()) {
        if (try_lock()) {
            // Row indices may mean other rows after the rebuild, so a menu still open loses its
            // row and getMenuRow gives -1.
            menuRow = -1;
            rebuildRows(cellsChanged.unlock());
            unlock();
            rebuiltThisPass = true;
        } else {
            rebuildPending.tryLock(); // the next pass tries again
        }
    }
    nScrollBox::drawRect(context, updateRect);
}

// Rows rebuilt in this pass give up the vertical bar's strip before they are
// drawn.
void nTable::scrollBarsDecided() {
    // Limited to passes that rebuilt, because the narrowing is relative: repeated on rows already
    // narrowed, it would take another barThickness off each time.
    if (!rebuiltThisPass || !vBarShown) return;
    for (nTableRow* r : rows) {
        CRect s = r->getViewSize();
        s.right -= barThickness;
        r->setViewSize(s, true);
        r->setMouseableArea(s);
    }
}

// Selection

void nTable::selectFirstRowIfNoneSelected() {
    // Modes 2 and 4 are the ones that select row 0 when nothing is selected. Index 0 of the bits
    // exists whenever rowCount is above 0, as rowCount never exceeds maxRows.
    if ((selectionMode == 2 || selectionMode == 4) && countSelectedRows() == 0) {
        for (nTableRow* r : rows) r->setSelected(r->getRowIndex() == 0);
        selectionOrder.clear();
        if (rowCount > 0) {
            selectionBits[0] = true;
            selectionOrder.push_back(0);
        }
    }
}

int nTable::countSelectedRows() const {
    int n = 0;
    for (int i = 0; i < rowCount && i < int(selectionBits.size()); ++i) n += selectionBits[size_t(i)];
    return n;
}

// Out-of-range rows count as not selected. The key handling relies on this when it probes
// neighbours such as -1 or the row past the end.
bool nTable::isRowSelected(int row) const {
    return row >= 0 && row < int(selectionBits.size()) && selectionBits[size_t(row)];
}

void nTable::setBit(int row, bool on) {
    if (row >= 0 && row < int(selectionBits.size())) selectionBits[size_t(row)] = on;
}

void nTable::showSelected(int row, bool on) {
    if (nTableRow* r = rowAt(row)) r->setSelected(on);
}

// Replaces the whole selection and moves the anchor to the row. Passing -1 clears the bits, the
// order and the anchor.
void nTable::selectOnly(int row) {
    if (selectionMode == 0) return;
    lockTable();
    selectionOrder.clear();
    std::fill(selectionBits.begin(), selectionBits.end(), false);
    for (nTableRow* r : rows) r->setSelected(r->getRowIndex() == row && row != -1);
    if (row >= 0 && row < int(selectionBits.size())) {
        selectionBits[size_t(row)] = true;
        selectionOrder.push_back(row);
    }
    anchor = row;
    unlock();
}

void nTable::setRowSelected(int row, bool on) {
    if (row < 0 || row >= rowCount || selectionMode == 0) return;
    if (selectionMode == 1 || selectionMode == 2) {
        if (on) selectOnly(row);
        // The single-row modes ignore a request to deselect; another row has to be selected
        // instead.
        return;
    }
    // Mode 4 refuses to give up its last selected row.
    if (!on && selectionMode == 4 && countSelectedRows() < 2) return;
    lockTable();
    showSelected(row, on);
    setBit(row, on);
    // Erased before it is added again, so a row appears once in the order and the latest pick is
    // at the end.
    selectionOrder.erase(std::remove(selectionOrder.begin(), selectionOrder.end(), row), selectionOrder.end());
    if (on) {
        selectionOrder.push_back(row);
        anchor = row;
    } else if (selectionMode == 3 && anchor != -1 && !isRowSelected(anchor)) {
        anchor = -1;
    }
    unlock();
}

// Adds to the selection in either direction: from 5 to 2 selects 2, 3, 4 and 5. Rows already
// selected stay so, and the order and anchor are left to the caller.
void nTable::selectRange(int from, int to) {
    if (from > to) std::swap(from, to);
    for (int i = std::max(0, from); i <= to && i < rowCount; ++i) {
        setBit(i, true);
        showSelected(i, true);
    }
}

// Cells

void nTable::setRowCellsValue(int row, float v) {
    // Like the cell setters below, this does nothing for a row without a view, so a value sent
    // before the rebuild is not kept here.
    lockTable();
    if (nTableRow* r = rowAt(row)) r->setValue(v);
    unlock();
}

void nTable::setCellValue(int row, long tag, float v) {
    lockTable();
    if (nTableRow* r = rowAt(row)) r->setCellValue(tag, v);
    unlock();
}

void nTable::setCellDefaultValue(int row, long tag, float v) {
    lockTable();
    if (nTableRow* r = rowAt(row)) r->setCellDefaultValue(tag, v);
    unlock();
}

void nTable::setCellText(int row, long tag, const char* text) {
    lockTable();
    if (nTableRow* r = rowAt(row)) r->setCellText(tag, text);
    unlock();
}

void nTable::refreshCellText(int row, long tag) {
    lockTable();
    if (nTableRow* r = rowAt(row)) r->refreshCellText(tag);
    unlock();
}

void nTable::setCursorCapture(bool on) {
    // Kept in the member as well as passed on, so the getter can tell the setting to rows made
    // later.
    cursorCapture = on;
    lockTable();
    for (nTableRow* r : rows) r->setCursorCapture(on);
    unlock();
}

void nTable::setCellWheelIncrement(float inc) {
    cellWheelIncrement = inc;
    lockTable();
    for (nTableRow* r : rows) r->setCellWheelIncrement(inc);
    unlock();
}

void nTable::setDisabled(bool on) {
    disabled = on;
    lockTable();
    for (nTableRow* r : rows) r->setDisabled(on);
    unlock();
}

void nTable::scrollToRow(int row) {
    lockTable();
    if (nTableRow* r = rowAt(row)) scrollToViewVertically(r);
    unlock();
}

bool nTable::isRowVisible(int row) const {
    nTableRow* r = rowAt(row);
    if (!r) return false;
    CRect s = r->getViewSize();
    // The whole row must fit in both directions; a row cut off at an edge counts as not visible.
    return s.left >= 0 && s.top >= 0 && s.right <= size.width() && s.bottom <= size.height();
}

// Compares with the row views themselves, so a cell inside a row gives -1. Callers pass the result
// of a hit test that is not deep.
int nTable::rowIndexOf(CView* view) const {
    for (nTableRow* r : rows)
        if (r == view) return r->getRowIndex();
    return -1;
}

// Mouse

CMouseEventResult nTable::popupMenuInView(COptionMenu* menu, const CPoint& where) {
    if (!menu) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The menu joins the table as a 1 x 1 child at the point for the session:
    // a window driver places its popup from the menu's frame and position.
    CRect spot(where.h - size.left, where.v - size.top, where.h - size.left + 1, where.v - size.top + 1);
    // Keeps the menu alive if setRowMenu or setInsertMenu replaces it during the session.
    menu->remember();
    menu->setViewSize(spot, false);
    menu->setMouseableArea(spot);
    // A menu that was already a child is not removed afterwards; joined records whether this call
    // added it.
    const bool joined = !isChild(menu) && addView(menu);
    menu->takeFocus();
    // Removed without a release, since no reference was handed over for the container when the
    // menu was added.
    if (joined) removeView(menu, false);
    menu->forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult nTable::openInsertMenu(CPoint& where) {
    if (!insertMenu) {
        mouseBusy.unlock();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The index a row appended at the end would get: with rows 0 to 2 it is 3.
    menuRow = rowCount;
    menuOpen.tryLock();
    prepareInsertMenu();
    CMouseEventResult r = popupMenuInView(insertMenu, where);
    // onMouseDown raised this flag and leaves lowering it to this function, on both ways out.
    mouseBusy.unlock();
    menuOpen.unlock();
    menuRow = -1;
    return r;
}

CMouseEventResult nTable::onMouseDown(CPoint& where, const long& buttons) {
    lastMousePoint = where;
    if (rebuilding.isSet()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (hidden) return kMouseEventNotHandled;
    // Raised before the wait below, so that no deferred rebuild starts once the running one has
    // ended. Every return from here on has to lower it, or drawRect would go on postponing
    // rebuilds.
    mouseBusy.tryLock();
    lockTable(); // waits for a rebuild another thread runs
    unlock();
    if (inHorizontalStrip(where) || inVerticalStrip(where)) {
        computeContentHeight();
        // Alt on a scroll bar strip brings the first selected row into view instead of scrolling.
        if (buttons & kAlt) {
            if (!selectionOrder.empty() || countSelectedRows() > 0) {
                int first = -1;
                for (int i = 0; i < rowCount && first < 0; ++i)
                    if (isRowSelected(i)) first = i;
                if (first >= 0) scrollToRow(first);
            }
            mouseBusy.unlock();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        CMouseEventResult r = nScrollBox::onMouseDown(where, buttons);
        mouseBusy.unlock();
        return r;
    }
    // The base hit test is needed here, as the table's own getViewAt may answer with the table
    // itself.
    CView* hit = nScrollBox::getViewAt(where, false);
    if (insertMarker && hit == insertMarker) return openInsertMenu(where);
    int row = rowIndexOf(hit);
    if (row >= 0 && rowMenu && ((buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple)))) {
        menuRow = row;
        // A menu press on a row that is already selected leaves a multiple selection intact, so
        // the menu can apply to all of it.
        if (!isRowSelected(row)) selectOnly(row);
        prepareRowMenu();
        CMouseEventResult r = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        // prepareRowMenu may leave the menu without entries, and then no session is opened.
        if (rowMenu->getNbEntries() > 0) {
            menuOpen.tryLock();
            // A modal session: the press touches no row after it.
            r = popupMenuInView(rowMenu, where);
            menuOpen.unlock();
        }
        mouseBusy.unlock();
        menuRow = -1;
        return r;
    }
    if (row >= 0 && (selectionMode == 3 || selectionMode == 4)) {
        computeContentHeight();
        if (buttons & widgets::resetModifier) {
            bool on = !isRowSelected(row);
            // In mode 4 the toggle turns back on when it would clear the last selected row.
            if (selectionMode == 4 && !on && countSelectedRows() < 2) on = true;
            showSelected(row, on);
            setBit(row, on);
            selectionOrder.erase(std::remove(selectionOrder.begin(), selectionOrder.end(), row),
                                 selectionOrder.end());
            if (on) {
                selectionOrder.push_back(row);
                anchor = row;
            }
            mouseBusy.unlock();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if ((buttons & widgets::fineModifier) && !selectionOrder.empty()) {
            // The range starts at the row picked last: if that was 2, a press on 5 adds 2 to 5,
            // and 5 becomes the start of the next range.
            selectRange(selectionOrder.back(), row);
            selectionOrder.erase(std::remove(selectionOrder.begin(), selectionOrder.end(), row),
                                 selectionOrder.end());
            selectionOrder.push_back(row);
            anchor = row;
            mouseBusy.unlock();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        // Reducing a multiple selection to the pressed row waits for the release.
        // clearPendingClick in between cancels it and leaves the selection whole.
        if (isRowSelected(row)) pendingClickRow = row;
        else selectOnly(row);
    } else if (row >= 0 && (selectionMode == 1 || selectionMode == 2)) {
        selectOnly(row);
    } else if (row < 0 && (selectionMode == 1 || selectionMode == 3)) {
        // A press beside the rows clears the selection in modes 1 and 3; modes 2 and 4 keep
        // theirs.
        selectOnly(-1);
    }
    CMouseEventResult r = nScrollBox::onMouseDown(where, buttons);
    // A press on a row that no cell took is still the table's: its release
    // settles a pending click.
    if (row >= 0 && r == kMouseEventNotHandled) r = kMouseEventHandled;
    // This result announces that no release will follow, so the pending click has to be settled
    // now.
    if (r == kMouseDownEventHandledButDontNeedMovedOrUpEvents && pendingClickRow != -1) {
        int p = pendingClickRow;
        pendingClickRow = -1;
        selectOnly(p);
    }
    mouseBusy.unlock();
    return r;
}

CMouseEventResult nTable::onMouseUp(CPoint& where, const long& buttons) {
    if (rebuilding.isSet()) return kMouseEventNotHandled;
    mouseBusy.tryLock();
    lockTable();
    unlock();
    if (!inHorizontalStrip(where) && !inVerticalStrip(where) && pendingClickRow != -1) {
        int p = pendingClickRow;
        // Cleared before selecting, so that the click is settled once.
        pendingClickRow = -1;
        selectOnly(p);
    }
    CMouseEventResult r = nScrollBox::onMouseUp(where, buttons);
    mouseBusy.unlock();
    return r;
}

CMouseEventResult nTable::onMouseMoved(CPoint& where, const long& buttons) {
    // Recorded even when the move goes no further, because rebuildRows uses it as the place of the
    // release it sends.
    lastMousePoint = where;
    if (hDrag || vDrag || ((buttons & kLButton) && !rebuilding.isSet() && mouseDownView))
        return nScrollBox::onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CView* nTable::getViewAt(const CPoint& where, bool deep) const {
    if (wheelForwarding && !inHorizontalStrip(where) && !inVerticalStrip(where))
        return nScrollBox::getViewAt(where, deep);
    // Within the scroll bar strips, or without wheelForwarding, the table answers for its
    // children. Code here that needs the real child calls the base version.
    return const_cast<nTable*>(this);
}

// A choice has arrived, so the hold on rebuilds applies again while mouseBusy is set. This keeps
// drawRect from resetting menuRow before the popup call returns.
void nTable::valueChanged(CControl*) { menuOpen.unlock(); }

// Keys

void nTable::scrollFocusRowIntoView(int row) {
    lockTable();
    nTableRow* r = rowAt(row);
    // Checks the vertical extent alone, unlike isRowVisible, so a row wider than the table does
    // not cause a scroll.
    bool inside = r && r->getViewSize().top >= 0 && r->getViewSize().bottom <= size.height();
    unlock();
    if (!inside) scrollToRow(row);
}

// Returns 1 for a key it used and -1 for one it leaves to others, including arrows that have
// nowhere to go.
long nTable::onKeyDown(VstKeyCode& key) {
    if (!keysEnabled || hidden || rowCount == 0) return -1;
    const bool multiple = selectionMode == 3 || selectionMode == 4;
    const bool shiftOnly = key.modifier == MODIFIER_SHIFT;
    int focusRow = -1;
    auto firstSelected = [&] {
        for (int i = 0; i < rowCount; ++i)
            if (isRowSelected(i)) return i;
        return -1;
    };
    if ((key.character == 'A' || key.character == 'a') && key.modifier == MODIFIER_CONTROL) {
        if (!multiple) return -1;
        lockTable();
        selectRange(0, rowCount - 1);
        unlock();
        return 1;
    }
    switch (key.virt) {
    case VKEY_END:
        if (shiftOnly && multiple && anchor != -1) {
            lockTable();
            selectRange(anchor, rowCount - 1);
            unlock();
        } else selectOnly(rowCount - 1);
        focusRow = rowCount - 1;
        break;
    case VKEY_HOME:
        if (shiftOnly && multiple && anchor != -1) {
            lockTable();
            selectRange(0, anchor);
            unlock();
        } else selectOnly(0);
        focusRow = 0;
        break;
    case VKEY_UP:
    case VKEY_DOWN: {
        const bool up = key.virt == VKEY_UP;
        if (shiftOnly && multiple && anchor != -1) {
            const int a = anchor;
            if (up) {
                int below = a + 1;
                // Shift+Up with a selected row below the anchor shrinks the block from its bottom:
                // anchor 3 with 3 to 6 selected drops 6 and shows 5. Otherwise the block grows
                // upward: 2 to 3 selected gains 1.
                if (isRowSelected(below)) {
                    int last = below;
                    while (isRowSelected(last + 1)) ++last;
                    setRowSelected(last, false);
                    focusRow = last - 1;
                } else {
                    int i = a;
                    while (i >= 0 && isRowSelected(i)) --i;
                    if (i < 0) return -1;
                    lockTable();
                    setBit(i, true);
                    showSelected(i, true);
                    selectionOrder.push_back(i);
                    unlock();
                    focusRow = i;
                }
            } else {
                // The mirror case for Shift+Down: anchor 5 with 3 to 5 selected drops 3 and shows
                // 4, while anchor 3 with 3 to 4 selected gains 5. An anchor on the last row can
                // only shrink.
                if (a == rowCount - 1 || isRowSelected(a - 1)) {
                    int first = a - 1;
                    if (first < 0 || !isRowSelected(first)) return -1;
                    while (isRowSelected(first - 1)) --first;
                    setRowSelected(first, false);
                    focusRow = first + 1;
                } else {
                    int i = a;
                    while (i < rowCount && isRowSelected(i)) ++i;
                    if (i >= rowCount) return -1;
                    lockTable();
                    setBit(i, true);
                    showSelected(i, true);
                    selectionOrder.push_back(i);
                    unlock();
                    focusRow = i;
                }
            }
            // Growing and shrinking pivot on the same row, so the anchor is put back whatever
            // setRowSelected did to it.
            anchor = a;
            break;
        }
        // A plain arrow starts from the lowest selected index: with 2 and 5 selected, Down leaves
        // just 3 selected. There is no wrapping at either end.
        int first = firstSelected();
        if (first < 0 || (up && first == 0) || (!up && first == rowCount - 1)) return -1;
        focusRow = up ? first - 1 : first + 1;
        selectOnly(focusRow);
        break;
    }
    default:
        return -1;
    }
    if (focusRow >= 0) scrollFocusRowIntoView(focusRow);
    return 1;
}

// Focus

bool nTable::advanceNextFocusView(CView* oldFocus, bool reverse) {
    int oldRow = -1;
    for (nTableRow* r : rows)
        if (r == oldFocus || r->containsCell(oldFocus)) oldRow = r->getRowIndex();
    // The old focus is not in a row of this table, so the move is left to the caller.
    if (oldRow < 0) return false;
    selectOnly(-1);
    std::vector<CView*> views;
    collectFocusViews(views);
    // At the last view, or the first in reverse, true is returned without moving, which keeps the
    // focus from leaving the table.
    if (views.empty() || (reverse ? views.front() == oldFocus : views.back() == oldFocus)) return true;
    bool moved = nScrollBox::advanceNextFocusView(oldFocus, reverse);
    CFrame* f = getFrame();
    if (!f) return moved;
    // The base class has moved the focus by now; the row that holds it becomes the selected one.
    focusEntered(f->getFocusView(), reverse);
    return moved;
}

void nTable::focusEntered(CView* focus, bool) {
    int row = -1;
    lockTable();
    for (nTableRow* r : rows)
        if (r->containsCell(focus)) row = r->getRowIndex();
    // Released before selectOnly and scrollToRow, which take the lock themselves. A focus outside
    // the rows leaves the selection alone.
    unlock();
    if (row >= 0) {
        selectOnly(row);
        if (!isRowVisible(row)) scrollToRow(row);
    }
}

long nTable::getTagAt(const CPoint& framePoint) const {
    CPoint p = framePoint;
    frameToLocal(p);
    if (inHorizontalStrip(p) || inVerticalStrip(p)) return -1;
    // The deep base search reaches cells inside rows, past the table's own getViewAt. A view that
    // is not a control gives -1.
    CView* v = nScrollBox::getViewAt(p, true);
    if (auto* c = dynamic_cast<CControl*>(v)) return c->getTag();
    return -1;
}
