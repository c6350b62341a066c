/*
 * Shows a copy of the engine's exponent ranges and keeps the selection in step with clicks and
 * Tab. Refreshing replaces the copy and marks a rebuild; the rebuild, or a scroll, then writes the
 * copy into the row views that exist at that moment. The control value and the tag tell the engine
 * which ranges to hand out. Mouse handling works with two pieces of state: a row whose selection
 * is still pending, and the selection saved for a double click.
 */
#include "tuning-source/views/PrimeTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ViewState.h"

using namespace VSTGUI;

namespace zirade {

PrimeTable::PrimeTable(const CRect& size, CFrame* frame, long tag, CControlListener* listener, PlugEd* editor,
                       const TTFont* font, float rowHeight, EngineFace* p)
    : nLazyTable(size, frame, tag, listener, widgetEditorOf(listener), font, kRows, rowHeight, 2, 3, 0xff164813),
      owner(editor),
      engine(p) {}

bool PrimeTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "PrimeTable") == 0) || nLazyTable::isTypeOf(type);
}

void PrimeTable::setValue(float v) {
    const bool changed = v != value;
    value = v;
    // The value chooses the rows the engine returns, so a new copy is needed only when it changes;
    // value must be set first because refreshRanges reads it.
    if (changed) refreshRanges();
    setDirty(true);
}

int PrimeTable::setRowCount(int n) {
    log.record("setRowCount", n);
    refreshRanges();
    return nLazyTable::setRowCount(n);
}

void PrimeTable::resetRows(int n) {
    log.record("resetRows", n);
    refreshRanges();
    // Calls the base directly: the override above would log a second entry and copy the ranges
    // again.
    nLazyTable::setRowCount(n);
    requestRebuild(false);
}

void PrimeTable::refreshCell(int row, long tag) {
    log.record("refreshCell", row, tag);
    // One changed cell renews the whole copy; row and tag go only to the log.
    refreshRanges();
}

void PrimeTable::refreshAllRows() {
    log.record("refreshAllRows");
    refreshRanges();
    requestRebuild(true);
}

int PrimeTable::primeOfRow(int row) {
    // Row 0 reads table index 2, so the last valid row is kPrimeTableSize - 3.
    return row >= 0 && row + 2 < kPrimeTableSize ? primeTable[size_t(row + 2)] : 0;
}

float PrimeTable::exponentValue(int exponent) {
    const int e = std::clamp(exponent, -2048, 2048);
    // Exponent -2048 gives 0, 0 gives 2048 / 4097 (about 0.49988) and 2048 gives 4096 / 4097
    // (about 0.99976), so 1 is not reached.
    return std::clamp(float(e + 2048) / 4097.0f, 0.0f, 1.0f);
}

void PrimeTable::refreshRanges() {
    if (!engine) return;
    // A copy of the rows, taken under the engine's own locks.
    std::optional<std::vector<PrimeExponentRange>> rows = engine->readouts().getPrimeTableRows(int(getTag()), int(value));
    setRanges(rows ? std::move(*rows) : std::vector<PrimeExponentRange>{});
    // setRanges has just set this to true. When the engine returned nothing it must go back to
    // false, so that fillRows leaves the cells alone.
    haveRanges_ = bool(rows);
}

void PrimeTable::setRanges(std::vector<PrimeExponentRange> ranges) {
    std::lock_guard<PlugBaseMutex> lock(*this);
    ranges_ = std::move(ranges);
    haveRanges_ = true;
    // Both flags are raised without waiting; one that is already held simply stays so. Until the
    // pending rebuild is done, onMouseDown swallows clicks.
    cellsChanged.tryLock();
    rebuildPending.tryLock();
    setDirty(true);
}

void PrimeTable::fillRows() {
    // The values below are tied to the first four columns by position: enable flag, prime, lowest
    // and highest exponent.
    if (!haveRanges_ || columns.size() < 4) return;
    for (nTableRow* r : rows) {
        const int row = r->getRowIndex();
        // Rows past the end of the copy keep what their cells held.
        if (row < 0 || row >= int(ranges_.size())) continue;
        const PrimeExponentRange& range = ranges_[size_t(row)];
        // The second cell gets the index into the prime table, not the prime itself: row 0 sends
        // 2, the same index primeOfRow reads.
        const float values[4] = {range.enabled ? 1.0f : 0.0f, float(row + 2), exponentValue(range.minExponent),
                                 exponentValue(range.maxExponent)};
        for (size_t c = 0; c < 4; ++c)
            if (columns[c].width > 0) r->setCellValue(columns[c].tagFor(row), values[c]);
    }
}

void PrimeTable::rebuildRows(bool rebuildCells) {
    // The base has to make the row views first, as fillRows only visits existing ones.
    nLazyTable::rebuildRows(rebuildCells);
    fillRows();
}

void PrimeTable::applyPendingVerticalScroll(CDrawContext* context) {
    nLazyTable::applyPendingVerticalScroll(context);
    // Rows renamed by the scroll show their new primes' ranges.
    if (try_lock()) {
        // Only tries the lock, so drawing does not wait for another holder; the fill is then left
        // out in this pass.
        fillRows();
        unlock();
    }
}

bool PrimeTable::advanceNextFocusView(CView* oldFocus, bool reverse) {
    // The base moves the focus first; the row is then found from the view that now has it. Moving
    // between cells of one row leaves a multiple selection as it was.
    const bool kept = nLazyTable::advanceNextFocusView(oldFocus, reverse);
    if (CFrame* f = getFrame())
        if (CView* focus = f->getFocusView())
            for (nTableRow* r : rows)
                if (r->containsCell(focus) && r->getRowIndex() != focusRow_) {
                    focusRow_ = r->getRowIndex();
                    selectOnly(focusRow_);
                }
    return kept;
}

CMouseEventResult PrimeTable::onMouseDown(CPoint& where, const long& buttons) {
    // A click during a pending rebuild would land on rows about to change.
    if (rebuilding.isSet() || rebuildPending.isSet()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (hidden) return kMouseEventNotHandled;
    // Scroll strips are handled before the focus row is touched, so scrolling does not lose it.
    if (inHorizontalStrip(where) || inVerticalStrip(where)) return nTable::onMouseDown(where, buttons);
    const int row = rowIndexOf(nScrollBox::getViewAt(where, false));
    focusRow_ = row;
    if (row < 0) return nTable::onMouseDown(where, buttons);
    CView* cell = nScrollBox::getViewAt(where, true);
    const bool onToggle = dynamic_cast<nBypassButton*>(cell) != nullptr;
    auto* text = dynamic_cast<CTTText*>(cell);
    const bool onText = text && !text->isDisabled();
    const bool onCell = onToggle || onText;
    const bool reset = buttons & widgets::resetModifier, fine = buttons & widgets::fineModifier;
    // Modifier clicks beside the cells change the selection as the table does.
    if ((reset || (fine && countSelectedRows() > 0)) && !onCell) return nTable::onMouseDown(where, buttons);
    const bool plainDouble = (buttons & kDoubleClick) && (buttons & kLButton) &&
                             !(buttons & (widgets::fineModifier | widgets::altModifier | widgets::resetModifier));
    if (plainDouble && !onToggle) {
        // The first click of the pair selected one row: the saved ones come back,
        // so a value typed now applies to all of them.
        for (int r = 0; r < getRowCount(); ++r) setRowSelected(r, false);
        for (int r : savedSelection_) setRowSelected(r, true);
        // Drops the single-row selection still waiting from the first click, which would undo the
        // rows just restored.
        pendingClickRow = -1;
        return nScrollBox::onMouseDown(where, buttons);
    }
    if (!reset && !fine) {
        // A press on a selected row does not narrow the selection yet. With rows 2, 5 and 7
        // selected, pressing a text in row 5 keeps all three and saves them; the narrowing to row
        // 5 waits in pendingClickRow. Toggles leave both the selection and the saved rows alone
        // when their row is selected.
        if (!isRowSelected(row)) selectOnly(row);
        else if (!onToggle) pendingClickRow = row;
        if (!onToggle) {
            savedSelection_.clear();
            for (int r = 0; r < getRowCount(); ++r)
                if (isRowSelected(r)) savedSelection_.push_back(r);
        }
    }
    CMouseEventResult r = nScrollBox::onMouseDown(where, buttons);
    // No move or release will follow such a result, so the waiting selection is made here. The row
    // is copied and the member cleared before selectOnly runs.
    if (r == kMouseDownEventHandledButDontNeedMovedOrUpEvents && pendingClickRow != -1) {
        const int p = pendingClickRow;
        pendingClickRow = -1;
        selectOnly(p);
    }
    // A press on a row counts as taken even when no cell wanted it.
    if (r == kMouseEventNotHandled) r = kMouseEventHandled;
    return r;
}

float PrimeTable::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void PrimeTable::saveViewState(JsonNode* tree, const char* name) const {
    viewstate::write(tree, name, {{"scroll", getViewScroll()}});
}

void PrimeTable::loadViewState(const JsonNode* tree, const char* name) {
    log.record("loadViewState", name);
    // With no saved state under this name the present scroll position stays.
    if (!viewstate::has(tree, name)) return;
    pendingScroll = float(viewstate::number(tree, name, "scroll", 0.0));
    setScrollY(pendingScroll);
}

} // namespace zirade
