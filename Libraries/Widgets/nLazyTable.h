// The row table for long lists: a pool of row views just filling its height,
// moved by less than a row and renamed as the list scrolls. Scrolling happens
// only in the drawing pass (under the view lock). A focus move into a row out
// of view scrolls it in at once under the view lock, on whichever thread
// draws: nothing ever waits for a drawing pass.
#pragma once

#include "Libraries/Widgets/nTable.h"

class nLazyTable : public nTable {
public:
    // The last two arguments are ignored; the table never has an insert marker
    // and its selected-text colour is 0xFFCCCCCC.
    nLazyTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* contentListener,
               iWidgetEditor* editor, const TTFont* font, int maxRows, float rowHeight, float cellGap,
               int selectionMode, uint32_t selectionFillColour, int = 0, int = 0);

    bool advanceNextFocusView(VSTGUI::CView* oldFocus, bool reverse = false) override;
    // Tab from outside into a row only partly in view scrolls it in at once
    // and moves the focus into it.
    void focusEntered(VSTGUI::CView* focus, bool reverse) override;
    void applyPendingVerticalScroll(VSTGUI::CDrawContext* context) override;
    void scrollToRow(int row) override;
    void rebuildRows(bool rebuildCells) override;
    bool isTypeOf(const char* type) const override;
    virtual void ensureRowPool();

    size_t getPoolSize() const { return rows.size(); }

protected:
    nTableRow* rowAt(int row) const override;
    void showRow(nTableRow* r, int row, bool rebuildCells, bool update);
    // Wholly inside the table, above a shown horizontal bar.
    bool inView(const nTableRow* r) const;
};
