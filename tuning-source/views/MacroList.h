// The macro list: one row per global or scale macro, by combined index.
// Skeleton: a plain row table that logs the editor's calls and keeps its
// selected row and view state. UI thread (or idle work under the view lock).
#pragma once

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Plug;
class PlugEd;

class MacroList : public nTable, public LoggedView {
public:
    MacroList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
              PlugEd* editor, const TTFont* font, Plug* plug);

    const char* viewClassName() const override { return "MacroList"; }
    bool isTypeOf(const char* type) const override;
    // Focus never moves inside the list.
    bool advanceNextFocusView(VSTGUI::CView*, bool = false) override { return true; }

    int setRowCount(int n) override;
    void selectRow(int row);
    void selectRowsAndScroll(int row);
    // The row lit as the MIDI-learn target; -1 none.
    void highlightRow(int row);
    int getHighlightedRow() const { return highlighted; }
    int getSelectedRow() const { return selected; }
    float getViewScroll() const;

    // "MacroList" {"scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);

    PlugEd* getPlugEd() const { return owner; }
    Plug* getPlug() const { return plug; }

private:
    PlugEd* owner;
    Plug* plug;
    int selected = -1;
    int highlighted = -1;
    float pendingScroll = -1.0f;
};

} // namespace zirade
