// One row view of the tuning table: the step it shows (tag 2000 + step), its
// STEP label ("TONIC", the number, "PERIOD", "*" while edited) and tuning
// value texts tagged by step, valued from the active scale. Built and updated
// by its table under the table's section; the scale is read after it.
#pragma once

#include <string>

#include "Libraries/Widgets/nTableRow.h"

namespace zirade {

class TuningTable;

class TuningTableRow : public nTableRow {
public:
    TuningTableRow(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CControlListener* listener,
                   iWidgetEditor* editor, TuningTable* table, const TTFont* font, float rowHeight, float cellGap,
                   int rowIndex);

    void buildCells(long tag) override;
    void updateCells(long tag) override;
    bool isTypeOf(const char* type) const override;

    int getStep() const { return step; }
    // Re-reads the step's values, defaults and marker from the scale.
    void refreshFromScale();

    // "TONIC", "PERIOD" or the step number, with "*" when the step differs from the saved scale.
    static std::string stepLabelText(int step, int size, bool edited);

private:
    // Puts tuning value texts in place of the plain ones, then tags and values them.
    void tuneCells();
    TuningTable* tuningTable;
    int step = -1;
};

} // namespace zirade
