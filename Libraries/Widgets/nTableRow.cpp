/*
 * Creates and runs the cells of one table row. buildCells makes one cell for each column with a
 * width above zero, in column order, and later methods pair cells with columns by that order.
 * Values, texts and defaults reach cells by tag. Around calls that may need to know the row, the
 * table's current row is set to this one and then reset. The row's own drawing lays down the
 * selection fill, separator and insert mark before the cells.
 */
#include "Libraries/Widgets/nTableRow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {

constexpr uint32_t kGrey = 0xFF808080;

// A label cell whose colour follows the row's selection.
class TableCellLabel : public QuexTextLabel {
public:
    using QuexTextLabel::QuexTextLabel;
    // An unchanged colour returns early, so a recolour pass does not cause a needless redraw.
    void setColour(uint32_t c) {
        if (c == colour) return;
        colour = c;
        setDirty(true);
    }
};

// The entries of a menu column: the text cut at each backslash-n pair (the
// layout's line break), every piece an entry, "-" a separator.
void addColumnEntries(COptionMenu* menu, const std::string& text) {
    size_t start = 0;
    // The loop has no end condition because the end of the text must also emit a piece. Empty text
    // therefore gives one empty entry.
    for (size_t p = 0;; ++p) {
        if (p == text.size() || (text[p] == '\\' && p + 1 < text.size() && text[p + 1] == 'n')) {
            menu->addEntry(text.substr(start, p - start).c_str(), -1);
            if (p == text.size()) break;
            // For One, backslash, n, Two the pair is found at 3: the first entry is characters 0
            // to 2, start becomes 5, and the loop goes on from 5.
            start = ++p + 1;
        }
    }
}

// 0xAARRGGBB as the drawing helpers' colour (red lowest), opaque.
uint32_t opaque(uint32_t c) { return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | 0xFF000000u; }

} // namespace

nTableRow::nTableRow(const CRect& size, CFrame* frame, long tag, CControlListener* listener, iWidgetEditor* editor,
                     nTable* table, const TTFont* font, float rowHeight, float cellGap, int rowIndex)
    : CGViewContainer(size, frame), listener(listener), editor(editor), font(font), rowHeight(rowHeight),
      cellGap(cellGap), table(table) {
    setTransparency(true);
    iControl::tag = int(tag);
    // The row index is stored before buildCells runs, since tags and row numbers are worked out
    // from it.
    value = float(rowIndex);
    buildCells(tag);
}

// The table is not owned, so the pointer is just cleared.
nTableRow::~nTableRow() { table = nullptr; }

bool nTableRow::isTypeOf(const char* type) const {
    return std::strcmp(type, "nTableRow") == 0 || CGViewContainer::isTypeOf(type);
}

// The pointers lead into the table's own column list and hold only until that list changes. Widths
// of 40, 0 and 60 give two entries, so cell 1 belongs to column 2.
std::vector<const TableColumn*> nTableRow::cellColumns() const {
    std::vector<const TableColumn*> out;
    if (!table) return out;
    for (const TableColumn& c : table->getColumns())
        if (c.width > 0) out.push_back(&c);
    return out;
}

// Throws the old cells away and makes new ones, so cell pointers held elsewhere become stale. Use
// it when the columns change; updateCells is enough when just the row's tags do.
void nTableRow::buildCells(long newTag) {
    iControl::tag = int(newTag);
    removeAll(true);
    cells.clear();
    // New cells count as never selected, which lets read-only ones show their column colour when
    // applySelectedLook runs.
    everSelected = false;
    if (!table) return;
    const int row = getRowIndex();
    // Set before the cells are constructed, because they receive the editor and may ask it for
    // something that depends on the row.
    table->setCurrentRow(row);
    // The gap is taken off the bottom: a row height of 20 with a gap of 2 gives cells 18 high.
    const float h = rowHeight - cellGap;
    for (const TableColumn* c : cellColumns()) {
        CRect r(c->x, 0, c->x + c->width, h);
        long t = c->tagFor(row);
        CView* cell = nullptr;
        switch (c->kind) {
        case 3:
        // Both kinds are text cells and share the setup below; they differ in class and in the
        // colours they start with.
        case 4: {
            CTTText* text;
            if (c->kind == 3)
                text = new CNameTTText(r, listener, t, editor, font, c->alignment, int(widgets::smallFontSize),
                                       0xFF8BAFC6, false, 1.0, 0.1, 0x2E6288, 0, 0, false);
            else
                text = new CTTText(r, listener, t, editor, font, c->alignment, int(widgets::smallFontSize), c->colour,
                                   false, 1.0, 0.1, uint32_t(c->second), 0, 0, false);
            text->setNumberColour(c->colour);
            // A read-only cell is permanently disabled, so it keeps the column colour as its
            // disabled colour. An editable one turns grey when the table is disabled.
            text->setDisabledColour(c->readOnly ? c->colour : kGrey);
            text->setDisabled(c->readOnly || table->isDisabled());
            cell = text;
            break;
        }
        case 5: {
            // The selector fills its text from the editor itself.
            cell = new nSelector(r, listener, t, editor, font, int(widgets::smallFontSize), c->colour, c->alignment, 1);
            break;
        }
        case 6: {
            // The button is inset by 2 on each side: a cell 30 wide holds a button 26 wide.
            CRect in(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
            cell = new nBypassButton(in, listener, t, font, c->colour, CColor{0, 0, 0, 0}, CColor{0, 0, 0, 0},
                                     int(widgets::standardFontSize));
            static_cast<nBypassButton*>(cell)->setOnColour(uint32_t(c->second));
            break;
        }
        case 7: {
            CRect in(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
            cell = new nLinkIconButton(in, listener, t, font, c->colour, uint32_t(c->second));
            break;
        }
        case 8: {
            auto* menu = new nOptionMenu(r, listener, t, font, c->alignment, c->colour, widgets::standardFontSize,
                                         0x8000, editor, 0x8B3A0F, 0x5785A6, false);
            // Without column text the menu gets no entries here.
            if (c->hasText) {
                addColumnEntries(menu, c->text);
                menu->setColours(c->colour, kGrey);
            }
            cell = menu;
            break;
        }
        case 9:
            cell = new nTTKickButton(r, listener, t, font, c->hasText ? c->text.c_str() : "", widgets::standardFontSize,
                                     c->colour, c->colour, 1);
            break;
        // Kind 0 counts rows from one and kind 1 from zero, so the first row shows 1 or 0. Other
        // kinds show the column's text, or nothing.
        default: {
            std::string s;
            if (c->kind == 0) s = std::to_string(row + 1);
            else if (c->kind == 1) s = std::to_string(row);
            else if (c->hasText) s = c->text;
            auto* label = new TableCellLabel(r, s.c_str(), font, c->alignment, int(widgets::smallFontSize), c->colour);
            label->setTag(t);
            cell = label;
            break;
        }
        }
        // The order of this list must stay that of cellColumns(); colours and disabled states are
        // assigned by position.
        cells.push_back(cell);
    }
    table->setCurrentRow(-1);
    // These three setters walk the cell list, so they can run only once it is filled.
    setCellWheelIncrement(table->getCellWheelIncrement());
    setCursorCapture(table->getCursorCapture());
    setDisabled(table->isDisabled());
    // Cells join the view after their setup is complete.
    for (CView* v : cells) {
        addView(v);
        v->setDirty(true);
    }
    // The new cells were built with column colours, so a selected row must apply its look again.
    if (selected) applySelectedLook();
}

// Keeps the existing cells and gives them new tags, which is cheaper than buildCells but relies on
// the same visible columns. If the two lists differ in length, the surplus is left alone.
void nTableRow::updateCells(long newTag) {
    iControl::tag = int(newTag);
    if (!table) return;
    const int row = getRowIndex();
    auto cols = cellColumns();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        const TableColumn* c = cols[i];
        if (c->kind == 0 || c->kind == 1) {
            // Row numbers are plain labels, so they get new text instead of a new tag.
            if (auto* l = dynamic_cast<QuexTextLabel*>(cells[i]))
                l->setPendingText(std::to_string(c->kind == 0 ? row + 1 : row).c_str());
            continue;
        }
        if (auto* ctl = dynamic_cast<CControl*>(cells[i])) ctl->setTag(c->tagFor(row));
        if (auto* d = dynamic_cast<nCanDisable*>(cells[i])) d->setDisabled(c->readOnly || table->isDisabled());
    }
    // Runs after all tags are set. Giving a control its own value again makes text cells ask for
    // their text anew, now under the new tag and row.
    table->setCurrentRow(row);
    for (CView* v : cells)
        if (auto* ctl = dynamic_cast<CControl*>(v)) ctl->setValue(ctl->getValue());
    table->setCurrentRow(-1);
}

// Hands the same value to every cell that is a control, whatever its tag.
void nTableRow::setValue(float v) {
    if (table) table->setCurrentRow(getRowIndex());
    for (CView* c : cells)
        if (auto* ctl = dynamic_cast<CControl*>(c)) ctl->setValue(v);
    if (table) table->setCurrentRow(-1);
}

// Does nothing without a table or in selection mode 0.
void nTableRow::setSelected(bool on) {
    if (!table || table->getSelectionMode() == 0) return;
    // Cells are recoloured on a change only: read-only cells keep their column
    // colour until the row is first selected.
    if (selected == on) return;
    setDirty(true);
    selected = on;
    // Once set, this stays set until the cells are rebuilt.
    everSelected = everSelected || on;
    applySelectedLook();
}

void nTableRow::setTextColourOverride(uint32_t colour) {
    // Zero stands for no override.
    textOverride = colour;
    if (table) applySelectedLook();
}

// Colours the cells by precedence: the override, then the selection colour if the row is selected,
// then the column colour. Callers must have checked that a table is present.
void nTableRow::applySelectedLook() {
    const uint32_t sel = table->getSelectedTextColour();
    if (!sel && !textOverride) return;
    // A selection colour of zero means selecting the row does not recolour its cells.
    const bool on = selected && sel;
    const uint32_t forced = textOverride;
    // Iterated in place: cellColumns() builds a vector, and a recolour pass
    // must not allocate.
    const TableColumn* first = table->getColumns().empty() ? nullptr : table->getColumns().data();
    const size_t count = table->getColumns().size();
    size_t column = 0;
    // Two counters run side by side, and the inner loop steps over columns without a cell. With
    // widths 40, 0 and 60, cell 1 moves past column 1 and takes its colours from column 2.
    for (size_t i = 0; i < cells.size(); ++i, ++column) {
        while (column < count && first[column].width <= 0) ++column;
        if (column >= count) break;
        const TableColumn* c = first + column;
        const uint32_t col = c->colour;
        if (auto* text = dynamic_cast<CTTText*>(cells[i])) {
            text->setNumberColour(forced ? forced : on ? sel : col);
            // Read-only cells keep their column colour until first selected.
            text->setDisabledColour(forced ? forced : on ? sel : c->readOnly && !everSelected ? col : kGrey);
            text->setDirty(true);
        } else if (auto* label = dynamic_cast<TableCellLabel*>(cells[i])) {
            label->setColour(forced ? forced : on ? sel : col);
        } else if (auto* kick = dynamic_cast<nTTKickButton*>(cells[i])) {
            // From here on the override is not used: buttons, toggles and menus follow the
            // selection alone.
            kick->setColour(on ? sel : col);
            kick->setOffColour(on ? sel : col);
        } else if (auto* toggle = dynamic_cast<nBypassButton*>(cells[i])) {
            // The column's second colour stays the same whether the row is selected or not.
            toggle->setColours(uint32_t(c->second), on ? sel : col);
        } else if (auto* menu = dynamic_cast<nOptionMenu*>(cells[i])) {
            menu->setColours(on ? sel : col, on ? sel : kGrey);
        }
    }
}

// Recolours text, label and selector cells without touching the selection state. Zero brings back
// the column colours, and a later applySelectedLook may replace what is set here.
void nTableRow::colourTexts(uint32_t colour) {
    auto cols = cellColumns();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        const uint32_t c = colour ? colour : cols[i]->colour;
        if (auto* text = dynamic_cast<CTTText*>(cells[i])) {
            if (text->getNumberColour() == c) continue;
            text->setNumberColour(c);
            text->setDirty(true);
        } else if (auto* label = dynamic_cast<TableCellLabel*>(cells[i])) {
            label->setColour(c);
        } else if (auto* selector = dynamic_cast<nSelector*>(cells[i])) {
            selector->setColour(c);
        }
    }
}

// Reaches every cell with the tag, so cells sharing one all take the value.
void nTableRow::setCellValue(long t, float v) {
    if (table) table->setCurrentRow(getRowIndex());
    for (CView* c : cells)
        if (auto* ctl = dynamic_cast<CControl*>(c); ctl && ctl->getTag() == t) ctl->setValue(v);
    if (table) table->setCurrentRow(-1);
}

void nTableRow::setCellDefaultValue(long t, float v) {
    for (CView* c : cells)
        if (auto* ctl = dynamic_cast<CControl*>(c); ctl && ctl->getTag() == t) ctl->setDefaultValue(v);
}

// The text goes in as pending text, as in updateCells; cells that are not labels are passed over.
void nTableRow::setCellText(long t, const char* text) {
    for (CView* c : cells)
        if (auto* l = dynamic_cast<QuexTextLabel*>(c); l && l->getTag() == t) l->setPendingText(text);
}

void nTableRow::refreshCellText(long t) {
    if (table) table->setCurrentRow(getRowIndex());
    for (CView* c : cells) {
        auto* ctl = dynamic_cast<CControl*>(c);
        if (!ctl || ctl->getTag() != t) continue;
        // A text cell asks for its text again when given its own value.
        if (dynamic_cast<CTTText*>(c)) ctl->setValue(ctl->getValue());
        ctl->setDirty(true);
    }
    if (table) table->setCurrentRow(-1);
}

// The value goes to the given control, not to the cell found; the cell just proves that the tag
// belongs to this row. Several cells with the tag would repeat the call.
void nTableRow::setValueInRowContext(CControl* control, long t, float v) {
    if (!control) return;
    if (table) table->setCurrentRow(getRowIndex());
    for (CView* c : cells)
        if (auto* ctl = dynamic_cast<CControl*>(c); ctl && ctl->getTag() == t) control->setValue(v);
    if (table) table->setCurrentRow(-1);
}

// Makes the cell's row current for the lifetime of the scope. If a check fails, no table is stored
// and the destructor does nothing.
nTableRow::CellScope::CellScope(CControl* cell) {
    // A cell taken out of its row (the editor's answer may remove it) keeps
    // a parent pointer that may be stale: only an attached cell's is read.
    if (!cell || !cell->isAttached() || cell->getGestureTag() != cell->getTag()) return;
    auto* row = dynamic_cast<nTableRow*>(cell->getParentView());
    // The parent alone is not enough: the view must also be in the row's cell list.
    if (!row || !row->table || !row->containsCell(cell)) return;
    table_ = row->table;
    table_->remember(); // the report's answer may take the table away
    // Saved so that scopes can nest: an inner scope for row 5 inside one for row 2 returns to 2,
    // not to -1.
    previous_ = table_->getCurrentRow();
    table_->setCurrentRow(row->getRowIndex());
}

nTableRow::CellScope::~CellScope() {
    if (!table_) return;
    // The row is restored before the reference is released, since that release may destroy the
    // table.
    table_->setCurrentRow(previous_);
    table_->forget();
}

bool nTableRow::containsCell(CView* view) const {
    return view && std::find(cells.begin(), cells.end(), view) != cells.end();
}

void nTableRow::setCursorCapture(bool on) {
    for (CView* c : cells)
        if (auto* m = dynamic_cast<nControlMouse*>(c)) m->setEnabled(on);
}

void nTableRow::setCellWheelIncrement(float inc) {
    for (CView* c : cells)
        if (auto* ctl = dynamic_cast<CControl*>(c)) ctl->setWheelInc(inc);
}

// A read-only cell stays disabled even when the row is enabled again.
void nTableRow::setDisabled(bool on) {
    auto cols = cellColumns();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i)
        if (auto* d = dynamic_cast<nCanDisable*>(cells[i])) d->setDisabled(cols[i]->readOnly || on);
}

// Gives the table's area in the row's own coordinates. For a row at left 10, top 60 in a table of
// 300 by 200, the result runs from -10, -60 to 290, 140.
CRect nTableRow::getTableVisibleRect() const {
    if (!table) return CRect();
    CRect t = table->getViewSize();
    return CRect(-size.left, -size.top, t.width() - size.left, t.height() - size.top);
}

void nTableRow::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (table) {
        // Row-local rectangles; the context draws in the table's coordinates.
        const CRect tr = table->getViewSize();
        const float ml = table->getMarginLeft();
        const float vbar = table->isVerticalBarShown() ? float(table->getScrollBarThickness()) : 0.f;
        const float hbar = table->isHorizontalBarShown() ? float(table->getScrollBarThickness()) : 0.f;
        // A is the left edge of the fill within the row. With a margin of 4, an unscrolled row at
        // left 4 gives 0; scrolled to -36 it gives 36, which is the table's left edge.
        float A = std::max(float(size.left) - ml, -float(size.left));
        // B is the right edge: a table 300 wide with margin 4 and a vertical bar of 12 gives 280.
        float B = float(tr.width()) - 2 * ml - vbar;
        // When the row can scroll sideways, the right edge moves with it. At left -36 the same
        // table gives 300 + 36 - 12 = 324, capped at the row's width.
        if (table->isHorizontalBarShown())
            B = std::min(float(tr.width()) + A - vbar - std::max(0.f, 2 * float(size.left) - ml), float(size.width()));
        CRect vis = getTableVisibleRect();
        // Clips in row coordinates first, then shifts to the table's. The other order would
        // compare rectangles from two different systems.
        auto toTable = [&](CRect r) {
            r.bound(vis);
            r.offset(size.left, size.top);
            return r;
        };
        if (selected && table->getSelectionFillColour()) {
            // The fill starts half a unit down. If the row before carries insert mark 2, that mark
            // reaches one unit into this row, so the fill starts at 1 to leave it visible.
            float t = 0.5f;
            const auto& sib = table->getChildren();
            auto it = std::find(sib.begin(), sib.end(), static_cast<const CView*>(this));
            if (it != sib.end() && it != sib.begin())
                if (auto* prev = dynamic_cast<nTableRow*>(*(it - 1)); prev && prev->getInsertMark() == 2) t = 1;
            glFillRect(context, toTable(CRect(A, t, B, rowHeight)), opaque(table->getSelectionFillColour()));
        }
        // No line is drawn once the row's bottom reaches the table's lower edge or the horizontal
        // bar.
        if (separator && size.bottom < tr.height() - hbar) {
            uint32_t c = table->getSeparatorColour();
            // The line does not pass through toTable, so the row's offset is added by hand.
            glDrawLine(context, float(size.left) + A, float(size.top) + rowHeight, float(size.left) + B,
                       float(size.top) + rowHeight, 1, int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 1);
        }
        // Mark 2 straddles the row's bottom edge and mark 1 its top edge, each two units thick.
        // Row 0 has nothing above it, so its mark lies wholly inside, from 0 to 2.
        if (insertMark == 2)
            glFillRect(context, toTable(CRect(A, rowHeight - 1, B, rowHeight + 1)), opaque(table->getSelectedTextColour()));
        else if (insertMark == 1)
            glFillRect(context, toTable(getRowIndex() == 0 ? CRect(A, 0, B, 2) : CRect(A, -1, B, 1)),
                       opaque(table->getSelectedTextColour()));
    }
    if (!hidden) {
        // Transparency is forced on for the cells' pass and then restored, because the fill,
        // separator and marks already lie beneath them.
        bool t = transparencyEnabled;
        transparencyEnabled = true;
        CGViewContainer::drawRect(context, updateRect);
        transparencyEnabled = t;
    }
}
