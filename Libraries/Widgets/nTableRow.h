// One row view of a row table: its cells are controls built from the table's
// columns (one per column of positive width). Draws the selection fill, the
// separator and the insert mark, then its cells. Touched by its table under the
// table lock, and by the drawing pass under the view lock.
#pragma once

#include <vector>

#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"

struct TableColumn;
#include "Libraries/TrueType/FontCache.h"
class iWidgetEditor;
class nTable;

namespace VSTGUI {
class CControl;
class CControlListener;
}

class nTableRow : public CGViewContainer, public iControl {
public:
    nTableRow(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
              iWidgetEditor* editor, nTable* table, const TTFont* font, float rowHeight, float cellGap, int rowIndex);
    ~nTableRow() override;

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // The row index is the value; the value setter passes a value to every cell.
    void setValue(float v) override;
    float getValue() const override { return value; }
    long getTag() const override { return tag; }
    void setDirty(bool v = true) override { CGViewContainer::setDirty(v); }
    void setBackground(VSTGUI::CBitmap*) override {}
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override { CGViewContainer::setViewSize(r, invalidate); }
    void setViewSize(const VSTGUI::CRect& r) override { setViewSize(r, true); }
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& r) const override { return r = size; }
    VSTGUI::CRect getViewSize() const override { return size; }
    void setMouseableArea(const VSTGUI::CRect& r) override { CGViewContainer::setMouseableArea(r); }
    bool isTypeOf(const char* type) const override;

    virtual void buildCells(long tag);
    virtual void updateCells(long tag);
    virtual void setRowIndex(int row) { value = float(row); }
    virtual void setSelected(bool on);
    virtual bool isSelected() const { return selected; }
    // One colour for every value text and label of the row over the
    // selection's and the columns' colours; 0 gives them back. Allocates nothing.
    void setTextColourOverride(uint32_t colour);
    uint32_t getTextColourOverride() const { return textOverride; }
    virtual void setInsertMark(int mark) { insertMark = mark; setDirty(true); }
    virtual int getInsertMark() const { return insertMark; }
    virtual void setCellValue(long tag, float value);
    virtual void setCellDefaultValue(long tag, float value);
    virtual void setCellText(long tag, const char* text);
    void refreshCellText(long tag);
    virtual void setValueInRowContext(VSTGUI::CControl* control, long tag, float value);
    // While it lives, a cell's row is its table's current row, so that the
    // cell's reports (gesture begin and end, value, typed text) reach the
    // editor with the row they are for. Nothing when the cell is no row's or
    // was renamed since its gesture began (a recycled row shows another row
    // now). The table's previous current row comes back at the end.
    class CellScope {
    public:
        explicit CellScope(VSTGUI::CControl* cell);
        ~CellScope();
        CellScope(const CellScope&) = delete;
        CellScope& operator=(const CellScope&) = delete;

    private:
        nTable* table_ = nullptr;
        int previous_ = -1;
    };
    virtual void setSeparatorVisible(bool on) { separator = on; }
    virtual bool containsCell(VSTGUI::CView* view) const;
    virtual void setCursorCapture(bool on);
    virtual void setCellWheelIncrement(float inc);
    virtual void setDisabled(bool on);
    virtual VSTGUI::CRect getTableVisibleRect() const;

    // Gives the text, label and selector cells one colour; 0 gives each its column's colour.
    void colourTexts(uint32_t colour);

    int getRowIndex() const { return int(value); }
    bool isSeparatorVisible() const { return separator; }
    const std::vector<VSTGUI::CView*>& getCells() const { return cells; }
    // Called by the table as it goes.
    void detachTable() { table = nullptr; }

protected:
    // The columns of positive width, in order, paired with the cells.
    std::vector<const TableColumn*> cellColumns() const;
    // Recolours the cells for the selected flag.
    void applySelectedLook();

    VSTGUI::CControlListener* listener;
    iWidgetEditor* editor;
    const TTFont* font;
    float rowHeight, cellGap;
    nTable* table;
    std::vector<VSTGUI::CView*> cells;
    bool selected = false;
    bool separator = true;
    int insertMark = 0;
    uint32_t textOverride = 0;
    bool everSelected = false; // since the cells were built
};
