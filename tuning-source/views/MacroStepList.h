// The selected macro's step list or discrete list (one class for both).
// Skeleton: a plain row table that logs the editor's calls and keeps its
// view state under the name the editor gives. UI thread (or idle work under
// the view lock).
#pragma once

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Plug;
class PlugEd;

class MacroStepList : public nTable, public LoggedView {
public:
    MacroStepList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                  PlugEd* editor, const TTFont* font, Plug* plug);

    const char* viewClassName() const override { return "MacroStepList"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    void setCurrentRow(int row) override;
    void redraw();
    void setCellValue(int row, long tag, float value) override;
    void setCellDefaultValue(int row, long tag, float value) override;

    // name: "MacroStepList" or "MacroDiscreteList"; {"scroll"}.
    void saveViewState(JsonNode* tree, const char* name) const;
    void loadViewState(const JsonNode* tree, const char* name);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    Plug* getPlug() const { return plug; }

private:
    PlugEd* owner;
    Plug* plug;
    float pendingScroll = -1.0f;
};

} // namespace zirade
