/*
 * Shows the active scale's steps as table rows in the scale's display order and ties the selection
 * to steps, so that it can follow them when the order changes. One vector maps rows to steps and
 * an index maps back; both are renewed when the row count changes and at a rebuild, and the menu,
 * tab, drag and selection code reads them. A press notes the selected rows, the base table applies
 * its selection rules, and a difference is then told to the notices object. Resetting a cell
 * leaves as an edit entry and does not write to the scale here. Rebuilds run under the table's own
 * lock, which the mouse and menu handlers take briefly to wait for them or to test for them.
 */
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/MacroAssignmentMenu.h"
#include "tuning-source/views/TuningTableRow.h"
#include "tuning-source/views/TuningTableSteps.h"
#include "tuning-source/views/ViewState.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// Rows 0 .. count-1 of the active scale's display order; in order without a engine.
std::vector<int> displayOrderOf(EngineFace* engine, int count) {
    // A negative count gives an empty order. With 5 rows and a display order of 4 entries, rows 0
    // to 3 take the scale's order and row 4 keeps step 4.
    std::vector<int> order(size_t(std::max(count, 0)));
    for (size_t r = 0; r < order.size(); ++r) order[r] = int(r);
    if (!engine) return order;
    if (ScaleRef s = engine->scaleReads().getActiveScale()) {
        // The entries are copied while the scale is locked, so the returned order stays valid
        // after the lock is gone.
        auto locked = s.lock();
        const auto& d = locked->displayOrder();
        for (size_t r = 0; r < order.size() && r < d.size(); ++r) order[r] = d[r];
    }
    return order;
}

// The value column of a cell tag (its base), -1 for another tag.
long cellBaseOf(long tag) {
    // Offsets 0 to 2048 belong to a column, both ends included, and the first match wins, so the
    // columns' ranges must not overlap. The offset is the step: the interval base plus 3 is the
    // interval cell of step 3.
    for (long base : {kIntervalCellBase, kFreqCellBase, kLogCellBase, kRatioCellBase})
        if (tag >= base && tag <= base + 2048) return base;
    return -1;
}

constexpr long kModifierKeys = kShift | kControl | kAlt | kApple;

} // namespace

TuningTable::TuningTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                         VSTGUI::CControlListener* listener, PlugEd* editor, EngineFace* p, const TTFont* font)
    : nLazyTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2049, 24, 2, 3, 0xff164813),
      owner(editor),
      engine(p) {
    // The table is the menu's listener, so a choice arrives in valueChanged under the tag
    // kStepMenu.
    setRowMenu(new VSTGUI::COptionMenu(CRect(), static_cast<CControlListener*>(this), kStepMenu));
}

nTableRow* TuningTable::makeRow(const CRect& rect, long, int row) {
    return new TuningTableRow(rect, getFrame(), contentListener, editor, this, font, rowHeight, cellGap, row);
}

void TuningTable::prepareRowMenu() {
    // The clicked row may just have become the selection: told before the menu opens.
    tellSelectionSincePress(false);
    buildContextMenu();
}

// The rows come out in ascending order, which the binary searches in tellSelectionSincePress
// depend on.
std::vector<int> TuningTable::selectedRowList() const {
    std::vector<int> rows;
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) rows.push_back(r);
    return rows;
}

void TuningTable::selectionChanged() {
    if (!notices) return;
    notices->queueCommand(-1, -1, 3);
    notices->updateGraphTooltip();
}

// Compares the selected rows with those noted at the press and stores the new list before telling,
// so a second call in the same press finds no difference and stays quiet. With flip, rows 1 and 3
// before and 3 and 4 after queue a 1 for row 1's step, a 0 for row 4's step and nothing for row 3.
void TuningTable::tellSelectionSincePress(bool flip) {
    std::vector<int> now = selectedRowList();
    if (now == pressSelection) return;
    if (flip && notices && notices->showSelectedHarmonics()) {
        // A flipped row shows or hides its step's harmonics.
        for (int r = 0; r < getRowCount() && size_t(r) < rowSteps.size(); ++r) {
            const bool was = std::binary_search(pressSelection.begin(), pressSelection.end(), r);
            const bool is = std::binary_search(now.begin(), now.end(), r);
            if (was != is) notices->queueCommand(-1, rowSteps[size_t(r)], is ? 0 : 1);
        }
    }
    pressSelection = std::move(now);
    selectionChanged();
}

long TuningTable::onKeyDown(VstKeyCode& key) {
    const long handled = nLazyTable::onKeyDown(key);
    // A handled key is told as a change even if the selection ended up the same.
    if (handled == 1) selectionChanged();
    return handled;
}

// With one row selected the menu acts on the step of the row it was opened on; with several it
// acts on all their steps. If rows 0 to 2 hold steps 0, 2, 1 and the menu opens on row 1 alone,
// the anchor step and the one target step are both 2.
void TuningTable::buildContextMenu() {
    COptionMenu* menu = getRowMenu();
    if (!menu) return;
    StepMenuTarget target;
    const int anchorRow = getMenuRow();
    target.anchorStep = anchorRow >= 0 && size_t(anchorRow) < rowSteps.size() ? rowSteps[size_t(anchorRow)] : -1;
    target.several = countSelectedRows() > 1;
    if (target.several) target.steps = selectedRowSteps();
    else if (anchorRow >= 0) target.steps.assign(1, target.anchorStep);
    // A detached table offers the menu no steps to act on.
    if (!isAttached()) target.steps.clear();
    stepMenu.build(*this, *menu, target);
}

void TuningTable::valueChanged(CControl* control) {
    const long tag = control ? control->getTag() : -1;
    if (tag >= kStepMenu && tag <= kStepMenuApproximations) menuValueChanged(control);
    else nLazyTable::valueChanged(control);
}

void TuningTable::menuValueChanged(CControl* control) {
    // Released ahead of the early returns below, so that no way out leaves it locked.
    menuOpen.unlock();
    if (!control) return;
    // A rebuild on the render thread holds the section: the choice is dropped.
    if (!try_lock()) return;
    // The lock was taken just to learn whether a rebuild is running; the chosen entry runs without
    // it.
    unlock();
    const long tag = control->getTag();
    if (tag == kStepMenu && !isAttached()) return;
    // A drop of steps on a macro view names a choice of the macro assignment
    // menu without one being open: the entries kept from the last menu may be
    // none or stale, so they are made afresh for the selection as it is now.
    if (tag >= kMacroAssignNewBend && tag <= kMacroAssignAddSwitchScale && !dynamic_cast<COptionMenu*>(control))
        keepMacroAssignmentChoices();
    // An entry is found by menu tag and position together; a pair that was not kept does nothing.
    if (const StepMenuEntry* entry = stepMenu.find(tag, long(control->getValue()))) stepMenu.run(*this, *entry);
}

void TuningTable::keepMacroAssignmentChoices() {
    if (!engine) return;
    // This menu is built for the entries that building it records, not to be shown, and is
    // released at once.
    auto* scratch = new COptionMenu(CRect(), this, kStepMenu);
    buildMacroAssignmentMenu(this, scratch, true, 1, engine->scaleReads().getActiveScaleIndex(), true);
    scratch->forget();
}

bool TuningTable::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "TuningTable") == 0) || nLazyTable::isTypeOf(type);
}

// Works with the count the base table returns, which need not be n. If three rows show steps 0, 2,
// 1 and the table grows to five with the new order 0, 3, 1, 2, 4, the rows hold 0, 2, 1, 2, 4
// until the rebuild: step 2 appears twice for a while, so lookups must cope with repeated steps.
int TuningTable::setRowCount(int n) {
    log.record("setRowCount", n);
    const int count = nLazyTable::setRowCount(n);
    // Rows already shown keep their steps until the rebuild takes the new order
    // (a kept selection is read through them); new rows take it now.
    const std::vector<int> order = displayOrderOf(engine, count);
    const size_t kept = std::min(rowSteps.size(), order.size());
    rowSteps.resize(order.size());
    std::copy(order.begin() + long(kept), order.end(), rowSteps.begin() + long(kept));
    // The index is derived from rowSteps and has to be renewed after every change to it.
    indexRowSteps();
    return count;
}

int TuningTable::scaleSize() const {
    if (engine)
        if (ScaleRef s = engine->scaleReads().getActiveScale()) return s.lock()->getSize();
    // Without a scale the rows are taken to be steps 0 to n, so 13 rows mean 12 steps; an empty
    // table gives 0.
    return std::max(getRowCount() - 1, 0);
}

void TuningTable::rebuildRows(bool rebuildCells) {
    // The caller holds the table's section; the scale is read after it.
    const bool keep = keepState;
    // The selected rows must be turned into steps while rowSteps still has the old order. With
    // order 0, 1, 2, 3 and row 1 selected, step 1 is noted; if the new order is 0, 2, 1, 3, the
    // selection lands on row 2. Steps beyond the new scale size are dropped, and a list already
    // set by reselectAfterRebuild takes precedence over the current selection.
    if (keep && reselectSteps.empty()) {
        const int size = scaleSize();
        for (int step : selectedRowSteps())
            if (step >= 0 && step <= size) reselectSteps.push_back(step);
    }
    // The rows are built for the new order.
    rowSteps = displayOrderOf(engine, getRowCount());
    indexRowSteps();
    nLazyTable::rebuildRows(rebuildCells);
    if (keep || !reselectSteps.empty()) {
        // The selection follows its steps into their new rows.
        selectionOrder.clear();
        for (int r = 0; r < getRowCount(); ++r) {
            const bool on = std::find(reselectSteps.begin(), reselectSteps.end(), rowSteps[size_t(r)]) !=
                            reselectSteps.end();
            if (on != isRowSelected(r)) showSelected(r, on);
            setBit(r, on);
            if (on) selectionOrder.push_back(r);
        }
        // The anchor is a row number, so after a reorder it may name a row that is no longer
        // selected.
        if (anchor != -1 && !isRowSelected(anchor)) anchor = -1;
        // The step list is rebuilt from the steps that have a row, without repeats and in the
        // order they were noted.
        selectedSteps.clear();
        for (int step : reselectSteps)
            if (rowOfStep(step) >= 0 &&
                std::find(selectedSteps.begin(), selectedSteps.end(), step) == selectedSteps.end())
                selectedSteps.push_back(step);
    } else {
        selectedSteps.clear();
    }
    // A list left here would override the real selection at the next rebuild.
    reselectSteps.clear();
    selectionChanged();
}

// Maps a step to the first row showing it, -1 for none. Rows with steps 0, 2, 1, 2 give 0, 2, 1:
// walking backwards lets row 1 overwrite row 3 for step 2. With no rows the index is empty.
void TuningTable::indexRowSteps() {
    int top = -1;
    for (int step : rowSteps) top = std::max(top, step);
    firstRowOfStep.assign(size_t(top + 1), -1);
    for (size_t r = rowSteps.size(); r-- > 0;)
        if (rowSteps[r] >= 0) firstRowOfStep[size_t(rowSteps[r])] = int(r);
}

int TuningTable::rowOfStep(int step) const {
    if (step >= 0) {
        if (size_t(step) >= firstRowOfStep.size()) return -1;
        const int r = firstRowOfStep[size_t(step)];
        // rowSteps can be longer than the rows now shown, so a row past the end counts as absent.
        return r < getRowCount() ? r : -1;
    }
    // Negative steps are not in the index and are searched for directly.
    for (size_t r = 0; r < rowSteps.size() && int(r) < getRowCount(); ++r)
        if (rowSteps[r] == step) return int(r);
    return -1;
}

// Steps come in row order, once each, even when several selected rows show the same step.
std::vector<int> TuningTable::selectedRowSteps() const {
    std::vector<int> steps;
    for (int r = 0; r < getRowCount() && size_t(r) < rowSteps.size(); ++r)
        if (isRowSelected(r) && std::find(steps.begin(), steps.end(), rowSteps[size_t(r)]) == steps.end())
            steps.push_back(rowSteps[size_t(r)]);
    return steps;
}

// An empty entry is refused with false, so callers can pass on the result of resetEntryForCell
// unchecked. A set entryPost takes the entry in place of the engine's edit log.
bool TuningTable::postEntry(EDLEntryPtr entry) {
    if (!entry) return false;
    if (entryPost) return entryPost(std::move(entry));
    return engine && engine->edits().pushEntry(std::move(entry));
}

// Builds the entry that restores one cell's saved value, or an empty one if there is nothing to
// restore. In a 12-step scale offset 0 is the tonic, offset 5 reads saved step index 4, and offset
// 12 is the period, read from index 11.
EDLEntryPtr TuningTable::resetEntryForCell(long tag) const {
    const long base = cellBaseOf(tag);
    if (!engine || base < 0) return {};
    const int scaleIndex = engine->scaleReads().getActiveScaleIndex();
    ScaleRef s = engine->scaleReads().getActiveScale();
    if (!s) return {};
    // The scale stays locked while the saved values are read. The lock ends with this function, so
    // the caller posts the entry without holding it.
    auto scale = s.lock();
    const int k = int(tag - base), size = scale->getSize();
    if (k == 0) {
        // Of the tonic row only the frequency cell resets: to the saved reference frequency.
        const double saved = scale->savedDefinition().reffreq;
        if (base != kFreqCellBase || scale->getRefFreq() == saved) return {};
        return makeRefFreqEDLEntry(scaleIndex, saved, 1);
    }
    // Rows can outnumber the scale's steps, so an offset past the size has no saved value to go
    // back to.
    if (k > size || scale->isStepUnchanged(k - 1)) return {};
    if (k == size) return makePeriodEDLEntry(scaleIndex, scale->savedStepNum(k - 1), scale->savedStepDen(k - 1), 1);
    return makeRatioEDLEntry(scaleIndex, scale->savedStepNum(k - 1), scale->savedStepDen(k - 1), 1, k - 1);
}

// The cases are tried in a fixed order: a rebuild in progress swallows the press, then comes a
// reset click on a value cell, then a modified press on a value text, and last the base table's
// selection rules.
CMouseEventResult TuningTable::onMouseDown(CPoint& where, const long& buttons) {
    if (rebuilding.isSet()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // A reset click on an enabled value cell: the step goes back to the saved definition.
    if ((buttons & kLButton) && (buttons & widgets::resetModifier) && !(buttons & kShift)) {
        CView* hit = nScrollBox::getViewAt(where, true);
        auto* cell = dynamic_cast<CControl*>(hit);
        auto* canDisable = dynamic_cast<nCanDisable*>(hit);
        if (cell && cellBaseOf(cell->getTag()) >= 0 && !(canDisable && canDisable->disabled)) {
            lockTable(); // waits for a rebuild on another thread
            unlock();
            // A cell already at its saved value posts nothing, yet the click is still taken and
            // does not reach the selection.
            postEntry(resetEntryForCell(cell->getTag()));
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    // Where a row drag may start: a press that no enabled value text took.
    pressPoint = where;
    // Cleared for each press that gets this far, so a press with another button cannot start a row
    // drag.
    pressRow = -1;
    cellTookClick = false;
    if (buttons & kLButton) {
        auto* text = dynamic_cast<CTTText*>(nScrollBox::getViewAt(where, true));
        cellTookClick = text && !text->isDisabled();
        // The shallow lookup gives the table's direct child under the pointer, from which the row
        // is found; the deep one above gives the cell inside it.
        pressRow = rowIndexOf(nScrollBox::getViewAt(where, false));
    }
    if (cellTookClick && (buttons & (widgets::fineModifier | widgets::resetModifier))) {
        // A value text takes a modified press (a fine drag) before the
        // selection rules, which apply only to presses no cell took.
        lockTable(); // waits for a rebuild on another thread
        unlock();
        // Calls the scroll box directly to pass over the base table's selection handling.
        return nScrollBox::onMouseDown(where, buttons);
    }
    const bool plain = (buttons & kLButton) && !(buttons & kModifierKeys);
    const bool doubleClick = plain && (buttons & kDoubleClick);
    // Has to be noted before the base table handles the press, or the comparison at the end would
    // find no change.
    pressSelection = selectedRowList();
    CMouseEventResult result = nLazyTable::onMouseDown(where, buttons);
    // The snapshot holds the rows as they stood after the last plain single press was handled. If
    // that left just row 4 selected, row 4 alone is selected again here, whatever the second press
    // did.
    if (doubleClick && !selectionSnapshot.empty()) {
        // A double click brings back the selection the last plain click found.
        lockTable();
        selectionOrder.clear();
        for (int r = 0; r < getRowCount(); ++r) {
            const bool on = std::find(selectionSnapshot.begin(), selectionSnapshot.end(), r) != selectionSnapshot.end();
            if (on != isRowSelected(r)) showSelected(r, on);
            setBit(r, on);
            if (on) selectionOrder.push_back(r);
        }
        pendingClickRow = -1;
        unlock();
    } else if (plain) {
        selectionSnapshot.clear();
        for (int r = 0; r < getRowCount(); ++r)
            if (isRowSelected(r)) selectionSnapshot.push_back(r);
    }
    tellSelectionSincePress((buttons & kLButton) && (buttons & widgets::resetModifier));
    return result;
}

// Starts a row drag once the pointer is more than 3 away from the press on either axis: a move of
// 3 is still a click, 4 is a drag.
CMouseEventResult TuningTable::onMouseMoved(CPoint& where, const long& buttons) {
    if (pressRow >= 0 && (buttons & kLButton) && !cellTookClick &&
        (std::fabs(where.h - pressPoint.h) > 3 || std::fabs(where.v - pressPoint.v) > 3)) {
        const int row = pressRow;
        pressRow = -1; // one drag per press
        const int step = size_t(row) < rowSteps.size() ? rowSteps[size_t(row)] : -1;
        if (step >= 0 && step <= scaleSize()) {
            if (CView* pressed = getMouseDownView()) {
                // The pressed child gets its release now; the drag takes the rest of the gesture.
                CPoint p = where;
                // The extra reference keeps the child alive through its own release handling,
                // which may drop it from the table.
                pressed->remember();
                // The release goes through the scroll box, so this class's and the base table's
                // release handling stay out of it.
                nScrollBox::onMouseUp(p, 0);
                pressed->forget();
            }
            // The drag carries the selected steps, so a click held back for the release must not
            // change the selection any more.
            clearPendingClick();
            CDropSource source;
            fillDragSource(&source);
            if (source.count()) {
                CDIB* image = makeDragImage();
                doDrag(&source, CPoint(), image);
                // makeDragImage hands over its reference, and it is given up once the drag has
                // ended.
                if (image) image->forget();
            }
            return kMouseEventHandled;
        }
    }
    return nLazyTable::onMouseMoved(where, buttons);
}

CMouseEventResult TuningTable::onMouseUp(CPoint& where, const long& buttons) {
    pressRow = -1;
    cellTookClick = false;
    // Noted afresh, so that a release tells just the change it made itself.
    pressSelection = selectedRowList();
    const CMouseEventResult result = nLazyTable::onMouseUp(where, buttons);
    tellSelectionSincePress(false);
    return result;
}

// The scale affects the font size alone. The caller owns the bitmap and gets null when no step is
// there to name.
CDIB* TuningTable::makeDragImage(float contentScale) const {
    const std::string text = dragImageText();
    if (text.empty()) return nullptr;
    return renderTextBitmap(font, text.c_str(), widgets::standardFontSize * contentScale, 0xff8bafc6, 0, 0, 0);
}

// Moves the focus to the next value cell along the displayed order, selecting its row and
// scrolling it in if needed. A focus outside the rows is left to the base class.
bool TuningTable::advanceNextFocusView(CView* oldFocus, bool reverse) {
    nTableRow* from = nullptr;
    for (nTableRow* r : getRows())
        if (r->containsCell(oldFocus)) from = r;
    auto* cell = dynamic_cast<CControl*>(oldFocus);
    CFrame* f = getFrame();
    if (!from || !cell || !f) return nLazyTable::advanceNextFocusView(oldFocus, reverse);
    std::lock_guard<ViewLock> g(f->viewLock());
    const TabStop here{from->getRowIndex(), cell->getTag()};
    const TabStop to = tuningTabTarget(rowSteps, here.row, here.tag, reverse);
    if (to == here) return true; // either end of the walk
    f->setFocusView(nullptr);   // commits the text being typed
    selectOnly(to.row);
    selectionChanged();
    nTableRow* row = rowAt(to.row);
    if (!inView(row)) {
        // Scrolled in and its rows built now, under the view lock: nothing waits for a pass.
        scrollToRow(to.row);
        applyPendingVerticalScroll(nullptr);
        // Applying the scroll may have rebuilt the rows, so the earlier pointer can no longer be
        // used.
        row = rowAt(to.row);
    }
    if (!row) return false;
    // The cell is matched by its column, not by its full tag.
    const long base = cellBaseOf(to.tag);
    for (CView* v : row->getCells())
        if (auto* c = dynamic_cast<CControl*>(v); c && cellBaseOf(c->getTag()) == base) {
            f->setFocusView(c);
            return true;
        }
    return false;
}

// Adds one private text item for the selected steps. If none is added, the source stays empty and
// onMouseMoved starts no drag.
void TuningTable::fillDragSource(CDropSource* source) {
    if (!source || !isAttached()) return;
    std::vector<int> steps;
    {
        // The table's lock covers just the reading of the selection and is free again before the
        // scale and the preset are read.
        std::lock_guard<PlugBaseMutex> lock(*this);
        steps = selectedRowSteps();
    }
    const int size = scaleSize();
    std::sort(steps.begin(), steps.end());
    // In a scale of size 7, selected steps 0, 5, 2, 9 become 0, 2, 5.
    steps.erase(std::remove_if(steps.begin(), steps.end(), [&](int s) { return s < 0 || s > size; }),
                steps.end());
    const std::string text = tuningDragItemText(engine ? engine->params().makePresetJson() : jsonCreateObject(), steps);
    if (!text.empty()) source->add(text.data(), long(text.size()), CDropSource::kPrivate);
}

// A step is named if its first row is selected, the rule isStepSelected uses too. With step 2 on
// rows 1 and 3 and row 3 alone selected, it is left out.
std::string TuningTable::dragImageText() const {
    std::vector<int> steps;
    for (int step : selectedRowSteps())
        if (isRowSelected(rowOfStep(step))) steps.push_back(step);
    return tuningDragImageText(steps, scaleSize());
}

void TuningTable::refresh(bool keepScroll) {
    log.record("refresh", keepScroll);
    requestRebuild(keepScroll);
}

std::vector<int> TuningTable::rowsOfStep(int step) const {
    std::vector<int> rows;
    for (size_t r = 0; r < rowSteps.size(); ++r)
        if (rowSteps[r] == step) rows.push_back(int(r));
    return rows;
}

// A negative step just clears the selection. A step without a row is still kept in selectedSteps,
// which answers for the selection while the table has no rows.
void TuningTable::selectStep(int step) {
    log.record("selectStep", step);
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
    if (step >= 0) {
        for (int r : rowsOfStep(step)) setRowSelected(r, true);
        selectedSteps.push_back(step);
    }
    selectionChanged();
}

void TuningTable::selectStepWithAnchor(int step) {
    log.record("selectStepWithAnchor", step);
    const std::vector<int> rows = rowsOfStep(step);
    if (!rows.empty()) nLazyTable::selectOnly(rows.front());
    selectedSteps.assign(1, step);
    selectionChanged();
}

void TuningTable::clearSelection() {
    log.record("clearSelection");
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
    selectionChanged();
}

void TuningTable::setStepSelected(int step, bool selected) {
    log.record("setStepSelected", step, selected);
    for (int r : rowsOfStep(step)) setRowSelected(r, selected);
    // Removing before adding avoids repeats and moves a step selected again to the end: with 3, 5
    // in the list, selecting 3 gives 5, 3.
    selectedSteps.erase(std::remove(selectedSteps.begin(), selectedSteps.end(), step), selectedSteps.end());
    if (selected) selectedSteps.push_back(step);
    if (!notices) return;
    // Sends the one step's command without the general one of selectionChanged.
    if (notices->showSelectedHarmonics()) notices->queueCommand(-1, step, selected ? 0 : 1);
    notices->updateGraphTooltip();
}

bool TuningTable::isStepSelected(int step) const {
    const int row = rowOfStep(step);
    if (row >= 0) return isRowSelected(row);
    // Before the editor has given the table its rows, the selection is the list of steps.
    return getRowCount() == 0 && std::find(selectedSteps.begin(), selectedSteps.end(), step) != selectedSteps.end();
}

// Gives the answers of isStepSelected for steps 0 to count - 1 in one pass over the rows. With
// steps 0, 2, 1, 2 and row 3 alone selected, step 2 is decided by row 1 and stays 0.
std::vector<char> TuningTable::stepSelection(int count) const {
    std::vector<char> on(size_t(std::max(count, 0)), 0);
    const int rows = getRowCount();
    if (rows == 0) {
        for (int step : selectedSteps)
            if (step >= 0 && step < count) on[size_t(step)] = 1;
        return on;
    }
    // A step's first row holds its selection, as in isStepSelected.
    std::vector<char> seen(on.size(), 0);
    for (size_t r = 0; r < rowSteps.size() && int(r) < rows; ++r) {
        const int step = rowSteps[r];
        if (step < 0 || step >= count || seen[size_t(step)]) continue;
        seen[size_t(step)] = 1;
        on[size_t(step)] = isRowSelected(int(r)) ? 1 : 0;
    }
    return on;
}

// The index starts at 0 for step 1. Setting index 4 in an empty list makes five values, the first
// four at 0.5, and refreshes the rows of steps 5 and 6. Detached, the table keeps the value and
// leaves its cells alone.
void TuningTable::setRatioCellValue(int index, float value) {
    log.record("setRatioCellValue", index, value);
    std::lock_guard<PlugBaseMutex> lock(*this);
    if (index < 0) return;
    if (size_t(index) >= ratioValues.size()) ratioValues.resize(size_t(index) + 1, 0.5f);
    ratioValues[size_t(index)] = value;
    if (!isAttached()) return;
    // The step's rows, and the next step's, whose interval to it changed.
    for (nTableRow* r : getRows())
        if (auto* row = dynamic_cast<TuningTableRow*>(r);
            row && !row->isHidden() && (row->getStep() == index + 1 || row->getStep() == index + 2))
            row->refreshFromScale();
}

// An index without a value gives 0.5, the same value that fills gaps in the list.
float TuningTable::ratioCellValue(int index) const {
    return index >= 0 && size_t(index) < ratioValues.size() ? ratioValues[size_t(index)] : 0.5f;
}

// Does not wait: false means another holder has the table's lock and no row was refreshed, so the
// caller has to try again.
bool TuningTable::refreshRowValues() {
    std::unique_lock<PlugBaseMutex> lock(*this, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    log.record("refreshRowValues");
    for (nTableRow* r : getRows())
        if (auto* row = dynamic_cast<TuningTableRow*>(r); row && !row->isHidden()) row->refreshFromScale();
    setDirty(true);
    return true;
}

void TuningTable::refreshDependentCells(int row) { log.record("refreshDependentCells", row); }

void TuningTable::reselectAfterRebuild() { log.record("reselectAfterRebuild"); }

void TuningTable::reselectAfterRebuild(int step, int scrollStep) {
    log.record("reselectAfterRebuild", step, scrollStep);
    {
        // Both wishes are set under the lock a rebuild runs in, and before it is requested, so the
        // rebuild sees them together.
        std::lock_guard<PlugBaseMutex> lock(*this);
        reselectSteps.assign(1, step);
        scrollToStep = scrollStep;
    }
    requestRebuild(true);
}

// A loaded scroll position of 0 or more counts before the current one; a negative value means none
// is waiting.
float TuningTable::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void TuningTable::saveViewState(JsonNode* tree) const {
    JsonNode* o = viewstate::write(tree, "TuningTable", {{"scroll", getViewScroll()}});
    // The selection is saved as steps, not rows, so it still fits if the display order differs on
    // loading.
    viewstate::addIntList(o, "selection", selectedSteps);
}

// A tree without this table's section leaves scroll and selection as they are.
void TuningTable::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "TuningTable")) return;
    pendingScroll = float(viewstate::number(tree, "TuningTable", "scroll", 0.0));
    setScrollY(pendingScroll);
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) setRowSelected(r, false);
    selectedSteps.clear();
    for (int step : viewstate::intList(tree, "TuningTable", "selection")) {
        // Before the table has rows this selects nothing, and the step list below carries the
        // selection alone.
        for (int r : rowsOfStep(step)) setRowSelected(r, true);
        selectedSteps.push_back(step);
    }
    selectionChanged();
    setDirty(true);
}

} // namespace zirade
