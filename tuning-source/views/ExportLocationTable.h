// The table of the "ExportLocations" preference: a path cell (80000 + row)
// and a format cell (80100 + row) per location. Skeleton: a plain row table
// that logs the editor's calls. UI thread (or idle work under the view lock).
#pragma once

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ViewCallLog.h"

namespace zirade {

class PlugEd;

class ExportLocationTable : public nTable, public LoggedView {
public:
    static constexpr long kPathTagBase = 80000;
    static constexpr long kFormatTagBase = 80100;

    ExportLocationTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                        VSTGUI::CControlListener* listener, PlugEd* editor, const TTFont* font);

    const char* viewClassName() const override { return "ExportLocationTable"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    void rebuildRows(bool rebuildCells) override;

    PlugEd* getPlugEd() const { return owner; }

private:
    PlugEd* owner;
};

} // namespace zirade
