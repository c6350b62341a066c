// The scale list: one row per scale of the engine's list, with the active
// scale selected. Skeleton: a plain row table that logs the editor's calls
// and keeps its view state. UI thread (or idle work under the view lock).
#pragma once

#include <vector>

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Plug;
class PlugEd;

// In its own namespace: the engine's scale list has the same name.
namespace views {

class ScaleList : public nTable, public LoggedView {
public:
    ScaleList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
              PlugEd* editor, const TTFont* font, Plug* plug);

    const char* viewClassName() const override { return "ScaleList"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    // Selects the row alone, as the active scale.
    void selectRow(int row);
    void addRowToSelection(int row);
    void selectOnly(int row) override;
    void scrollToRow(int row) override;
    // Installs a selection: exactly these rows.
    void selectRows(const std::vector<int>& rows);
    void refreshCell(int row, long tag);
    void setCellText(int row, long tag, const char* text) override;
    // Runs on every idle tick, so it is counted rather than logged.
    void refreshModifiedMarks();
    int modifiedMarkRefreshes() const { return markRefreshes; }

    // "ScaleList" {"scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    Plug* getPlug() const { return plug; }

private:
    PlugEd* owner;
    Plug* plug;
    float pendingScroll = -1.0f;
    int markRefreshes = 0;
};

} // namespace views
} // namespace zirade
