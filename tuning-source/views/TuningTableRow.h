// One row view of the tuning table: the step it shows (tag 2000 + step), its
// STEP label ("TONIC", the number, "PERIOD", "*" while edited) and tuning
// value texts tagged by step, valued from the active scale, and on OpenGL a
// disc while the step sounds. Built and updated by its table under the
// table's section; the scale is read after it. Drawn under the view lock.
#pragma once

#include <string>

#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/GuiTypes.h"

class CDIB;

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
    ~TuningTableRow() override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void setSelected(bool on) override;

    int getStep() const { return step; }
    // Re-reads the step's values, defaults and marker from the scale.
    void refreshFromScale();

    // "TONIC", "PERIOD" or the step number, with "*" when the step differs from the saved scale.
    static std::string stepLabelText(int step, int size, bool edited);
    // The sounding disc: ceil(6 x content scale) pixels across, left in the
    // STEP cell of a row whose rectangle (table coordinates) is given.
    static int soundingDiscPixels(float contentScale);
    static VSTGUI::CRect soundingDiscRect(const VSTGUI::CRect& row, float rowHeight);
    // The disc made by the last OpenGL draw (null before one showed it), its size, and that draw's scale.
    const CDIB* soundingDisc() const { return disc; }
    int soundingDiscSize() const { return discPixels; }
    float lastContentScale() const { return contentScale; }

private:
    // Puts tuning value texts in place of the plain ones, then tags and values them.
    void tuneCells();
    // The STEP label in the row's selection colour.
    void colourStepLabel();
    TuningTable* tuningTable;
    int step = -1;
    CDIB* disc = nullptr;
    int discPixels = 0;
    float contentScale = 1.0f;
};

} // namespace zirade
