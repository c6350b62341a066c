/*
 * Keeps one table row's cells in step with the scale of the same index. After the base class
 * builds or updates the cells, refreshFromScale reads the scale, sets tags and step text, and
 * remembers the NAME cell. refreshModifiedMark relies on that remembered cell, which makes it
 * cheap enough for repeated polling. Drawing adds the morph disc over the finished row.
 */
#include "tuning-source/views/ScaleListRow.h"

#include <cstring>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TableColumn.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/ScaleListClicks.h"

using namespace VSTGUI;

namespace zirade::views {

namespace {
// The list's columns: "#", TYPE, NAME, STEPS, MORPH.
constexpr std::ptrdiff_t kStepsColumn = 3, kMorphColumn = 4;
constexpr long kStepsTag = 528, kMorphTag = 529;
} // namespace

// Virtual calls made by the base constructor do not reach this class's overrides, and list is not
// set until the base is done, hence the refresh in the body.
ScaleListRow::ScaleListRow(const CRect& size, CFrame* frame, CControlListener* listener, iWidgetEditor* editor,
                           ScaleList* l, const TTFont* font, float rowHeight, float cellGap, int rowIndex)
    : nTableRow(size, frame, -1, listener, editor, l, font, rowHeight, cellGap, rowIndex), list(l) {
    // The base built the cells before this row existed as a scale row.
    refreshFromScale();
}

bool ScaleListRow::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleListRow") == 0) || nTableRow::isTypeOf(type);
}

void ScaleListRow::buildCells(long tag) {
    // The base goes first: the refresh needs the new cells, and it replaces markCell, which might
    // otherwise point to an old one.
    nTableRow::buildCells(tag);
    refreshFromScale();
}

void ScaleListRow::updateCells(long tag) {
    nTableRow::updateCells(tag);
    refreshFromScale();
}

void ScaleListRow::drawRect(CDrawContext* context, const CRect& updateRect) {
    // The base draws first so that the disc ends up on top of the cells.
    nTableRow::drawRect(context, updateRect);
    if (!list || !table || cells.empty()) return;
    EngineFace* engine = list->getEngine();
    if (!engine || engine->scaleReads().getMorphScaleIndex() != getRowIndex()) return;
    const auto cols = cellColumns();
    const TableColumn* first = table->getColumns().empty() ? nullptr : &table->getColumns().front();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        // The pointer difference gives the column's index in the table, while i is only the place
        // among this row's cells. It holds as long as cellColumns returns pointers into the
        // table's own column list.
        if (!first || cols[i] - first != kMorphColumn) continue;
        CDIB* disc = list->morphMarker(context);
        if (!disc) return;
        // Table coordinates: the row sits at the table's left cell inset, its
        // cells' rectangles are the row's own.
        const CRect cell = cells[i]->getViewSize();
        // With the row's left edge at 10 and a cell from 200 to 240, the disc is centred at x =
        // 230. Vertically it is centred on the row, not on the cell.
        disc->draw(context, ScaleList::morphMarkerRect(size.left + (cell.left + cell.right) / 2,
                                                       size.top + size.height() / 2));
        return;
    }
}

CControl* ScaleListRow::nameCell() const {
    for (CView* c : cells)
        if (auto* name = dynamic_cast<CNameTTText*>(c)) return name;
    return nullptr;
}

bool ScaleListRow::refreshModifiedMark(const ScaleRef& scale) {
    // Every idle tick: the NAME cell found when the cells were last set up.
    if (!markCell) return false;
    // An empty scale reference leaves this false, which clears a mark still showing.
    bool mark = false;
    if (scale) {
        auto s = scale.lock();
        mark = showsModifiedMark(s->hasScaleCache(), s->isTuningModified(), s->isMappingModified());
    }
    // An unchanged mark returns early, so polling causes no repaint.
    if (markCell->modifiedMarker == mark) return false;
    markCell->modifiedMarker = mark;
    markCell->setDirty(true);
    return true;
}

bool ScaleListRow::refreshFromScale() {
    if (!list || !table) return false;
    const int row = getRowIndex();
    // Stays -1 when no scale could be read; the STEPS cell then keeps its text.
    int steps = -1;
    bool mark = false;
    if (EngineFace* engine = list->getEngine())
        if (row >= 0 && row < engine->scaleReads().getNumScales())
            if (ScaleRef ref = engine->scaleReads().getScale(row)) {
                // The lock ends with this block, so the cells below are changed without holding
                // the scale.
                auto s = ref.lock();
                steps = s->getSize();
                mark = showsModifiedMark(s->hasScaleCache(), s->isTuningModified(), s->isMappingModified());
            }
    // Cleared before the search, so that if no NAME cell turns up refreshModifiedMark does nothing
    // rather than use a stale pointer.
    markCell = nullptr;
    bool changed = false;
    const auto cols = cellColumns();
    const TableColumn* first = table->getColumns().empty() ? nullptr : &table->getColumns().front();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        // Without table columns this is -1, which matches neither fixed column, so only the NAME
        // test can apply.
        const std::ptrdiff_t column = first ? cols[i] - first : -1;
        if (column == kStepsColumn) {
            if (auto* label = dynamic_cast<QuexTextLabel*>(cells[i])) {
                label->setTag(kStepsTag);
                if (steps >= 0) label->setPendingText(std::to_string(steps).c_str());
            }
        } else if (column == kMorphColumn) {
            if (auto* ctl = dynamic_cast<CControl*>(cells[i])) ctl->setTag(kMorphTag);
        } else if (auto* name = dynamic_cast<CNameTTText*>(cells[i])) {
            // The cell is remembered even when its mark is already right, since later polling
            // needs it.
            markCell = name;
            if (name->modifiedMarker != mark) {
                name->modifiedMarker = mark;
                name->setDirty(true);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace zirade::views
