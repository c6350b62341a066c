// The table of the "ExportLocations" preference: a path cell (80000 + row),
// a format cell (80100 + row) and a remove label per location, at most 100.
// A click on the insert row asks the editor to add a location (774), one in
// the third column to remove the row's (775, row). UI thread (or idle work
// under the view lock).
#pragma once

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ViewCallLog.h"

namespace zirade {

class PlugEd;

class ExportLocationTable : public nTable, public LoggedView {
public:
    static constexpr long kPathTagBase = tags::kExportTableLocation;
    static constexpr long kFormatTagBase = tags::kExportTableFormat;
    static constexpr int kMaxLocations = 100;

    ExportLocationTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                        VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font);

    const char* viewClassName() const override { return "ExportLocationTable"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    // After the rows, each format cell from the preference.
    void rebuildRows(bool rebuildCells) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult openInsertMenu(VSTGUI::CPoint& where) override;

    PlugEd* getPlugEd() const { return owner; }

private:
    void tell(long tag, float value);

    PlugEd* owner;
};

} // namespace zirade
