// The table part of a scale generator's controls: one row per table entry
// of the generator's table layout, its cells the generator's parameters.
// (In its own namespace: the model's generator interface has the same name.)
// UI thread (or idle work under the view lock).
#pragma once

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ViewCallLog.h"

namespace zirade {

class PlugEd;
class ScaleCreators;

namespace views {

class ScaleCreatorTable : public nTable, public LoggedView {
public:
    ScaleCreatorTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                      VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font, int rows,
                      ScaleCreators* creators, int generator);

    const char* viewClassName() const override { return "ScaleCreatorTable"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    // Rows of generator cells.
    nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row) override;
    // The layout's column settings word, kept for the rows.
    void setColumnSettings(int settings) { columnSettings = settings; }
    int getColumnSettings() const { return columnSettings; }

    ScaleCreators* getCreators() const { return creators; }
    int getGenerator() const { return generator; }
    PlugEd* getPlugEd() const { return owner; }

private:
    PlugEd* owner;
    ScaleCreators* creators;
    int generator;
    int columnSettings = 0;
};

} // namespace views
} // namespace zirade
