// One row of a scale generator's table: its cells built by column kind, the
// parameter columns as value fields of the parameter's type (whole number,
// real, interval) filled from the active scale. Built by its table under the
// table lock; drawn under the view lock.
#pragma once

#include "Libraries/Widgets/nTableRow.h"

namespace zirade {

namespace views {
class ScaleCreatorTable;
}

class ScaleCreatorTableRow : public nTableRow {
public:
    ScaleCreatorTableRow(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                         VSTGUI::CControlListener* listener, iWidgetEditor* editor, views::ScaleCreatorTable* table,
                         const TTFont* font, float rowHeight, float cellGap, int rowIndex);
    ~ScaleCreatorTableRow() override;

    bool isTypeOf(const char* type) const override;
    void buildCells(long tag) override;

    // The interval drag amounts of the generator cells.
    static constexpr double kIntervalCoarse = 0.05, kIntervalFine = 0.0005;

private:
    // The cell of a parameter column, or null for a parameter type without one.
    VSTGUI::CView* parameterCell(const TableColumn& column, const VSTGUI::CRect& r, long tag);

    views::ScaleCreatorTable* creatorTable;
};

} // namespace zirade
