/*
 * Keeps just enough row views to fill the table's height and reuses them for whichever rows are in
 * sight. rebuildRows sizes the pool, lays it out from row 0 and then asks for the kept scroll
 * position again. setScrollY leaves a target, and applyPendingVerticalScroll turns it into a pixel
 * move plus a shift of the row numbers the views carry. The focus methods call that step directly
 * once scrollToRow has set the target, so a cell can take the focus without a drawing pass. A
 * view's row can change with each scroll, so look views up again through rowAt afterwards.
 */
#include "Libraries/Widgets/nLazyTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

nLazyTable::nLazyTable(const CRect& size, CFrame* frame, long tag, CControlListener* contentListener,
                       iWidgetEditor* editor, const TTFont* font, int maxRows, float rowHeight, float cellGap,
                       int selectionMode, uint32_t selectionFillColour, int, int)
    : nTable(size, frame, tag, contentListener, editor, font, maxRows, false, rowHeight, cellGap, selectionMode,
             0xFFCCCCCC, selectionFillColour) {}

bool nLazyTable::isTypeOf(const char* type) const {
    return std::strcmp(type, "nLazyTable") == 0 || nTable::isTypeOf(type);
}

// Gives nullptr for a row of the list that no pool view carries at the moment, not just for an
// index out of range, so callers must test the result.
nTableRow* nLazyTable::rowAt(int row) const {
    if (row < 0 || row >= rowCount) return nullptr;
    for (nTableRow* r : rows)
        if (r->getRowIndex() == row) return r;
    return nullptr;
}

void nLazyTable::ensureRowPool() {
    // One view more than fits covers the row cut off at the edges while scrolled: height 100 with
    // rows of 20 gives 5 + 1 = 6. A row height of 0 would divide by zero, so it gets a single
    // view.
    size_t want = rowHeight > 0 ? size_t(std::floor(float(size.height()) / rowHeight)) + 1 : 1;
    CRect first(marginLeft, marginTop, float(size.width()) - marginRight, marginTop + rowHeight);
    while (rows.size() < want) {
        nTableRow* r = makeRow(first, -1, -1);
        r->setHidden(true);
        r->remember(); // the pool's reference
        rows.push_back(r);
        addView(r);
    }
    while (rows.size() > want) {
        nTableRow* r = rows.back();
        rows.pop_back();
        // The view leaves the container and lets go of the table before the pool drops its own
        // reference, which may be the last one.
        removeView(r, true);
        r->detachTable();
        r->forget();
    }
}

// Gives a pool view a row of the list, or hides it past the end.
void nLazyTable::showRow(nTableRow* r, int row, bool rebuildCells, bool update) {
    r->setRowIndex(row);
    // Pool views past the end of a short list stay in the pool hidden and unselected, ready to be
    // shown again when the list grows.
    if (row >= rowCount) {
        if (rebuildCells) r->buildCells(-1);
        if (selectionMode != 0) r->setSelected(false);
        if (!r->isHidden()) r->setHidden(true);
        return;
    }
    r->setSeparatorVisible(row != rowCount - 1);
    if (rebuildCells) r->buildCells(-1);
    else if (update) r->updateCells(-1);
    if (selectionMode != 0) r->setSelected(isRowSelected(row));
    if (r->isHidden()) r->setHidden(false);
}

void nLazyTable::rebuildRows(bool rebuildCells) {
    rebuilding.tryLock();
    ensureRowPool();
    // A press still in progress is ended with a mouse-up at the last known point before the rows
    // change under it. The extra reference keeps the pressed view alive through that call.
    if (mouseDownView && getFrame()) {
        CView* holder = mouseDownView;
        CPoint p = lastMousePoint;
        holder->remember();
        nScrollBox::onMouseUp(p, 0);
        holder->forget();
    }
    float keptX = 0, keptY = 0;
    const bool keep = keepState;
    if (keep) {
        keptX = scrollX;
        keptY = scrollY;
    } else {
        std::fill(selectionBits.begin(), selectionBits.end(), false);
    }
    CRect rect(marginLeft, marginTop, float(size.width()) - marginRight, marginTop + rowHeight);
    for (size_t i = 0; i < rows.size(); ++i) {
        showRow(rows[i], int(i), rebuildCells, true);
        rows[i]->setViewSize(rect, true);
        rows[i]->setMouseableArea(rect);
        rect.offset(0, rowHeight);
    }
    // Clears the bits of rows the list no longer has, so that they don't come back selected when
    // it grows again.
    if (selectionMode != 0)
        for (int i = rowCount; i < maxRows; ++i) selectionBits[size_t(i)] = false;
    if (!keep) selectionOrder.clear();
    selectFirstRowIfNoneSelected(); // after the clear: a range selection starts from it
    // The anchor survives only if the state is kept and its row is still selected.
    if (anchor != -1 && (!isRowSelected(anchor) || !keep)) anchor = -1;
    // The views now stand at the unscrolled position, so scrollY must be 0 too: the next scroll is
    // computed as a difference from it.
    scrollX = scrollY = 0;
    contentWidth = contentHeight = 0;
    setScrollX(keptX);
    setScrollY(keptY);
    rebuilding.unlock();
}

void nLazyTable::applyPendingVerticalScroll(CDrawContext*) {
    // Requests made since the last pass collapse into one; only the latest pendingY counts.
    if (!pendingYFlag.unlock()) return;
    lastVerticalMove = 0;
    const float target = pendingY.load();
    computeContentHeight();
    if (!vBarShown || rows.empty()) return;
    const float H = float(size.height());
    const float range = contentHeight - H + hBar() - marginTop;
    // Negative moves the rows up. With a range of 400, going from 0.5 to 0.75 gives -100 pixels.
    float d = range * (scrollY - target);
    nTableRow* first = rows.front();
    const int s = first->getRowIndex();
    const CRect firstRect = first->getViewSize();
    const float T = float(firstRect.top);
    if (d < 0) {
        // Works out where the list's last row would end from the first pool view alone, then
        // shortens the move so that no gap opens below it.
        float lastBottom = float(rowCount - 1 - s) * rowHeight + float(firstRect.bottom) + d;
        if (lastBottom + marginBottom < H - hBar()) d += (H - hBar()) - (lastBottom + marginBottom);
    } else if (d > 0) {
        // The same for row 0 at the top: first view on row 3 at -5, rows of 20 and d = 80 put row
        // 0 at 15, so with no margin d becomes 65.
        float top0 = T - float(s) * rowHeight + d;
        if (top0 > marginTop) d -= top0 - marginTop;
    }
    const float h = std::round(d);
    // scrollY is left alone here, so moves under half a pixel add up over later requests instead
    // of getting lost.
    if (h == 0) return;
    lastVerticalMove = h;
    // Move the first view, then fold it back by whole rows so the pool moves by
    // less than one row; k is how far the row indices shift.
    float N = T + h;
    int k = 0;
    // With the first view at 0, rows of 20 and h = -50, N goes -50, -30, -10 and k ends at 2: the
    // views move up 10 pixels and show rows two further on.
    if (h < 0) {
        while (N + rowHeight < 0) {
            N += rowHeight;
            ++k;
        }
    } else {
        // The bound on k stops the first view at row 0, even if a top margin leaves N above 0.
        while (N > 0 && k > -s) {
            N -= rowHeight;
            --k;
        }
    }
    if (k != 0)
        for (nTableRow* r : rows) showRow(r, r->getRowIndex() + k, false, true);
    const float dy = N - T;
    for (nTableRow* r : rows) {
        CRect v = r->getViewSize();
        CRect m;
        r->getMouseableArea(m);
        v.offset(0, dy);
        m.offset(0, dy);
        r->setViewSize(v, true);
        r->setMouseableArea(m);
    }
    scrollY = std::clamp(target, 0.f, 1.f);
    invalid();
    setDirty(true);
}

void nLazyTable::scrollToRow(int row) {
    if (row < 0 || row >= rowCount) return;
    computeContentHeight();
    float range = contentHeight - float(size.height()) + hBar() - marginTop;
    // Row 10 at height 20 with a range of 400 gives 0.5; rows near the end clamp to 1. This only
    // sets the target, and the views move in applyPendingVerticalScroll.
    setScrollY(range > 0 ? std::clamp(float(row) * rowHeight / range, 0.f, 1.f) : 0.f);
}

bool nLazyTable::advanceNextFocusView(CView* oldFocus, bool reverse) {
    nTableRow* from = nullptr;
    for (nTableRow* r : rows)
        if (r == oldFocus || r->containsCell(oldFocus)) from = r;
    if (!from) return false;
    CFrame* f = getFrame();
    if (!f) return false;
    // The UI thread holds the view lock while it handles keys; taking it here
    // (recursive) also keeps any drawing pass out while the pool moves.
    std::lock_guard<ViewLock> g(f->viewLock());
    const int row = from->getRowIndex();
    // At either end of the list the focus stays where it is and the call still returns true.
    if ((reverse && row == 0) || (!reverse && row == rowCount - 1)) return true;
    const int target = reverse ? row - 1 : row + 1;
    // The focus leaves the old cell before the scroll, which may give that cell's view another
    // row.
    f->setFocusView(nullptr);
    selectOnly(target);
    nTableRow* to = rowAt(target);
    if (!inView(to)) {
        // Scroll the row in now, on this thread, instead of waiting for a pass.
        scrollToRow(target);
        applyPendingVerticalScroll(nullptr);
        to = rowAt(target);
    }
    if (!to) return false;
    return to->advanceNextFocusView(nullptr, reverse);
}

bool nLazyTable::inView(const nTableRow* r) const {
    // A null or hidden row counts as out of view, so a rowAt result can be passed in unchecked.
    return r && !r->isHidden() && r->getViewSize().top >= 0 && r->getViewSize().bottom <= size.height() - hBar();
}

void nLazyTable::focusEntered(CView* focus, bool reverse) {
    nTableRow* in = nullptr;
    for (nTableRow* r : rows)
        if (r->containsCell(focus)) in = r;
    CFrame* f = getFrame();
    if (!in || !f) return;
    std::lock_guard<ViewLock> g(f->viewLock());
    const int row = in->getRowIndex();
    // The row is selected even when no scroll is needed; a row wholly in view then keeps the focus
    // on the cell it reached.
    selectOnly(row);
    if (inView(in)) return;
    // Scrolling renames the pool views, so the focus leaves the cell first and
    // goes into whichever view carries the row afterwards.
    f->setFocusView(nullptr);
    scrollToRow(row);
    applyPendingVerticalScroll(nullptr);
    if (nTableRow* to = rowAt(row)) to->advanceNextFocusView(nullptr, reverse);
}
