// One row of the scale list: scale r's number, TYPE, NAME (with the modified
// mark "*"), STEPS (tag 528) and MORPH (tag 529) cells. Built and updated by
// its list under the list's section; the scale is read after it, under its lock.
#pragma once

#include "Libraries/Widgets/nTableRow.h"

class CNameTTText;

namespace zirade {
class ScaleRef;
}

namespace zirade::views {

class ScaleList;

class ScaleListRow : public nTableRow {
public:
    ScaleListRow(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CControlListener* listener,
                 iWidgetEditor* editor, ScaleList* list, const TTFont* font, float rowHeight, float cellGap,
                 int rowIndex);

    void buildCells(long tag) override;
    void updateCells(long tag) override;
    bool isTypeOf(const char* type) const override;
    // As a table row, then the morph scale's disc in its MORPH cell (OpenGL only).
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

    // Re-reads the modified mark, the step count and the cells' tags from the
    // scale; true when the mark changed.
    bool refreshFromScale();
    // Re-reads only the modified mark, from scale (the list's entry for this
    // row, read by the caller; empty: no scale); true when it changed.
    bool refreshModifiedMark(const ScaleRef& scale);
    // The NAME cell (null before the cells are built).
    VSTGUI::CControl* nameCell() const;

private:
    ScaleList* list;
    CNameTTText* markCell = nullptr; // the NAME cell, found when the cells were set up
};

} // namespace zirade::views
