// A prime table (the macro page's snap primes or the setup page's): one row
// per prime with its exponent range. Skeleton: a lazy row table that logs the
// editor's calls and keeps its view state under the name the editor gives.
// UI thread (or idle work under the view lock).
#pragma once

#include "Libraries/Widgets/nLazyTable.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Plug;
class PlugEd;

class PrimeTable : public nLazyTable, public LoggedView {
public:
    PrimeTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
               PlugEd* editor, const TTFont* font, float rowHeight, Plug* plug);

    const char* viewClassName() const override { return "PrimeTable"; }
    bool isTypeOf(const char* type) const override;
    // Focus never moves between rows on its own.
    bool advanceNextFocusView(VSTGUI::CView*, bool = false) override { return true; }

    int setRowCount(int n) override;
    // Sets the row count and rebuilds the rows.
    void resetRows(int n);
    void refreshCell(int row, long tag);
    void refreshAllRows();

    // name: "MacroPrimeTable" or "SetupPrimeTable"; {"scroll"}.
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
