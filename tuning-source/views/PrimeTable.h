// A prime table (the macro page's snap primes or the setup page's): one row
// per prime of the shared table with its enable flag and exponent range. The
// rows show a copy of the processing object's ranges that the UI thread
// takes when the editor refreshes the table (after edits of the ranges, a
// reset, or another macro), so drawing never reads a vector the worker may
// replace. UI thread; rows are filled in the drawing pass under the table lock.
#pragma once

#include <vector>

#include "Libraries/Widgets/nLazyTable.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class EngineFace;
class PlugEd;

class PrimeTable : public nLazyTable, public LoggedView {
public:
    // One row per prime: row 0 shows 2, the last 9973.
    static constexpr int kRows = kPrimeRowCount;

    PrimeTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
               PlugEd* editor, const TTFont* font, float rowHeight, EngineFace* engine);

    const char* viewClassName() const override { return "PrimeTable"; }
    bool isTypeOf(const char* type) const override;
    // Tab moves between rows by the lazy table's rule; the target row becomes
    // the focus row and the only selected one.
    bool advanceNextFocusView(VSTGUI::CView* oldFocus, bool reverse = false) override;

    // The value is the shown macro's combined index; it never hides the table.
    void setValue(float v) override;
    int setRowCount(int n) override;
    // Sets the row count and rebuilds the rows.
    void resetRows(int n);
    void refreshCell(int row, long tag);
    void refreshAllRows();

    // The prime a row shows (0 beyond the table).
    static int primeOfRow(int row);
    // An exponent as a cell value: clamped to -2048..2048, (e + 2048) / 4097.
    static float exponentValue(int exponent);
    // Takes a new copy of the ranges the rows show (UI thread, or the drawing
    // pass): the engine hands it out under its own locks, at once.
    void refreshRanges();
    // For tests and tools: the copy the rows show.
    void setRanges(std::vector<PrimeExponentRange> ranges);

    // The row last clicked or moved to with Tab (-1 none); the editor edits its cells.
    int getFocusRow() const { return focusRow_; }
    const std::vector<int>& getSavedSelection() const { return savedSelection_; }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void rebuildRows(bool rebuildCells) override;
    void applyPendingVerticalScroll(VSTGUI::CDrawContext* context) override;

    // name: "MacroPrimeTable" or "SetupPrimeTable"; {"scroll"}.
    void saveViewState(JsonNode* tree, const char* name) const;
    void loadViewState(const JsonNode* tree, const char* name);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    EngineFace* getEngine() const { return engine; }

private:
    // Sets the cells of every row view from the copy; the caller holds the table lock.
    void fillRows();

    PlugEd* owner;
    EngineFace* engine;
    std::vector<PrimeExponentRange> ranges_;
    bool haveRanges_ = false;
    int focusRow_ = -1;
    std::vector<int> savedSelection_;
    float pendingScroll = -1.0f;
};

} // namespace zirade
