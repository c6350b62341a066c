// The scrolling row table: columns, one row view per row, a selection under one
// of five modes, row and insert menus, keys and focus moves between rows.
// Threads: rows are rebuilt in the drawing pass under the view lock, which only
// tries the table lock; the table lock is taken only by threads that hold the
// view lock. requestRebuild (deferred) and setScrollX/Y may be called from any
// thread: they only raise atomic flags.
#pragma once

#include <atomic>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/PlugBaseMutex.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/TableColumn.h"
#include "Libraries/Widgets/nScrollBox.h"
#include "platform/gui/CControlListener.h"

namespace VSTGUI {
class COptionMenu;
}
class iWidgetEditor;
class nTableInsert;
class nTableRow;
#include "Libraries/TrueType/FontCache.h"

class nTable : public nScrollBox, public PlugBaseMutex, public VSTGUI::CControlListener, public nCanDisable {
public:
    nTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* contentListener,
           iWidgetEditor* editor, const TTFont* font, int maxRows, bool insertMarkerWanted, float rowHeight,
           float cellGap, int selectionMode, uint32_t selectedTextColour, uint32_t selectionFillColour);
    ~nTable() override;

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    // Drags are not passed on to the rows: a table takes drops as one view
    // (its subclasses decide); a drop stays the container's.
    long onDragEnter(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) override { return kDropNone; }
    void onDragLeave(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) override {}
    long onDragMove(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) override { return kDropNone; }
    long onKeyDown(VstKeyCode& key) override;
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;
    bool advanceNextFocusView(VSTGUI::CView* oldFocus, bool reverse = false) override;
    // Tab inside the table stays with the table; Tab from outside selects the
    // row it lands in and brings that row into view.
    bool keepsFocusTraversal() const override { return true; }
    void focusEntered(VSTGUI::CView* focus, bool reverse) override;
    void computeContentHeight() override;
    // The popup menus report here; subclasses act on the choice.
    void valueChanged(VSTGUI::CControl* control) override;
    void setDisabled(bool on) override;
    bool isTypeOf(const char* type) const override;

    // Columns.
    virtual void addValueColumn(int pos, float x, float w, int tagBase, bool readOnly, uint32_t colour,
                                uint32_t unitColour, int align, bool tagPerRow);
    virtual void addSelectorColumn(int pos, float x, float w, int tagBase, bool readOnly, uint32_t colour, int align,
                                   bool tagPerRow);
    virtual void addNamedValueColumn(int pos, float x, float w, int tagBase, bool readOnly, uint32_t colour,
                                     int align, bool tagPerRow);
    virtual void addRowNumberColumn(int pos, float x, float w, uint32_t colour, int align, int kind);
    virtual void addTextColumn(int pos, float x, float w, uint32_t colour, int align, const char* text,
                               bool tagPerRow);
    virtual void addToggleColumn(int pos, float x, float w, int tagBase, bool readOnly, uint32_t colour,
                                 uint32_t second, bool tagPerRow);
    virtual void addLinkColumn(int pos, float x, float w, int tagBase, bool readOnly, uint32_t colour,
                               uint32_t second, bool tagPerRow);
    virtual void addMenuColumn(int pos, float x, float w, int tagBase, const char* entries, uint32_t colour,
                               int align, bool tagPerRow);
    virtual void addKickButtonColumn(int pos, float x, float w, int tagBase, const char* text, uint32_t colour,
                                     int align, bool tagPerRow);
    virtual float getColumnWidth(int column) const;
    virtual void removeColumn(int column);
    // A column's x and width; its cells are built again in the next pass.
    virtual void setColumnGeometry(int column, float x, float width);
    // Deferred (any thread): raises rebuild pending. Now: rebuilds at once under the lock.
    virtual void requestRebuild(bool keepState, bool now = false);
    virtual bool tryRefreshRows();
    virtual void selectOnly(int row);
    virtual void setRowSelected(int row, bool on);
    virtual bool isRowSelected(int row) const;
    virtual int setRowCount(int n);
    virtual int countSelectedRows() const;
    virtual int getRowCount() const { return rowCount; }
    virtual int getMenuRow() const { return menuRow; }
    virtual void setRowCellsValue(int row, float value);
    virtual void setCellValue(int row, long tag, float value);
    virtual void setCellDefaultValue(int row, long tag, float value);
    virtual void setCellText(int row, long tag, const char* text);
    // Has the row's cells of a tag fetch their text again, in the row's context.
    void refreshCellText(int row, long tag);
    virtual void clearPendingClick() { pendingClickRow = -1; }
    virtual void scrollToRow(int row);
    virtual void setCurrentRow(int row) { currentRow = row; }
    virtual int getCurrentRow() const { return currentRow; }
    virtual bool isRowVisible(int row) const;
    virtual void setCursorCapture(bool on);
    virtual void setCellWheelIncrement(float inc);
    virtual void setKeysEnabled(bool on) { keysEnabled = on; }
    bool getKeysEnabled() const { return keysEnabled; }
    virtual void rebuildRows(bool rebuildCells);
    virtual nTableRow* placeRow(const VSTGUI::CRect& rect, int row, long tag, bool rebuildCells);
    virtual nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row);
    virtual void prepareRowMenu() {}
    virtual void prepareInsertMenu() {}
    virtual VSTGUI::CMouseEventResult openInsertMenu(VSTGUI::CPoint& where);
    // Runs a popup menu as a modal session at a point (parent coordinates) of
    // this table, through the process-wide MenuDriver: the X11 driver when the
    // frame has a window (it releases the view lock while the popup runs).
    virtual VSTGUI::CMouseEventResult popupMenuInView(VSTGUI::COptionMenu* menu, const VSTGUI::CPoint& where);

    // The tag of the deepest control under a frame point, or -1.
    long getTagAt(const VSTGUI::CPoint& framePoint) const;

    // Read by rows and tests.
    const std::vector<TableColumn>& getColumns() const { return columns; }
    int getColumnCount() const { return int(columns.size()); }
    int getSelectionMode() const { return selectionMode; }
    uint32_t getSelectedTextColour() const { return selectedTextColour; }
    uint32_t getSelectionFillColour() const { return selectionFillColour; }
    uint32_t getSeparatorColour() const { return separatorColour; }
    float getRowHeight() const { return rowHeight; }
    float getCellGap() const { return cellGap; }
    float getCellWheelIncrement() const { return cellWheelIncrement; }
    bool getCursorCapture() const { return cursorCapture; }
    bool isDisabled() const { return disabled; }
    int getMaxRows() const { return maxRows; }
    int getAnchor() const { return anchor; }
    const std::vector<int>& getSelectionOrder() const { return selectionOrder; }
    bool rebuiltInThisPass() const { return rebuiltThisPass; }
    bool isRebuildPending() const { return rebuildPending.isSet(); }
    const std::vector<nTableRow*>& getRows() const { return rows; }
    nTableInsert* getInsertMarker() const { return insertMarker; }
    float getMarginLeft() const { return marginLeft; }
    void setRowMenu(VSTGUI::COptionMenu* menu);
    void setInsertMenu(VSTGUI::COptionMenu* menu);
    VSTGUI::COptionMenu* getRowMenu() const { return rowMenu; }
    VSTGUI::COptionMenu* getInsertMenu() const { return insertMenu; }

protected:
    void scrollBarsDecided() override;
    bool followsHorizontalScroll(VSTGUI::CView* view) const override;
    void addColumn(int pos, const TableColumn& c);
    // Takes the table lock; the caller holds the view lock (checked in debug builds).
    void lockTable();
    int rowIndexOf(VSTGUI::CView* view) const;
    // The row view showing a row (the lazy table searches its pool).
    virtual nTableRow* rowAt(int row) const;
    void setBit(int row, bool on);
    // The selection modes that always hold a row select the first after a
    // rebuild left none selected.
    void selectFirstRowIfNoneSelected();
    void showSelected(int row, bool on);
    void scrollFocusRowIntoView(int row);
    void selectRange(int from, int to);

    iWidgetEditor* editor;
    const TTFont* font;
    std::vector<TableColumn> columns;
    VSTGUI::CPoint lastMousePoint;
    float rowHeight, cellGap;
    float cellWheelIncrement = 1.0f;
    int rowCount = 0;
    int maxRows;
    uint32_t selectedTextColour, selectionFillColour;
    uint32_t separatorColour = 0xFF101C26;
    AtomicFlag rebuildPending, cellsChanged, rebuilding, menuOpen, mouseBusy;
    bool insertMarkerWanted;
    std::atomic<bool> keepState{false}; // written by the deferred request from any thread
    bool cursorCapture = false;
    int pendingClickRow = -1;
    int selectionMode;
    nTableInsert* insertMarker = nullptr;
    std::vector<int> selectionOrder;
    VSTGUI::COptionMenu* insertMenu = nullptr;
    VSTGUI::COptionMenu* rowMenu = nullptr;
    int menuRow = -1;
    int currentRow = -1;
    int anchor = -1;
    std::vector<bool> selectionBits;
    bool rebuiltThisPass = false;
    bool keysEnabled = false;
    std::vector<nTableRow*> rows; // each holds one reference of its own
};
