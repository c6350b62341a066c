// The macro list: one row per macro of the global list or of the active
// scale's list (the editor's page flag decides). Adds, copies, pastes,
// deletes, retypes and bypasses macros, opens their MIDI-control menus and
// takes steps dropped from the tuning table; every change is an entry posted
// through its port, never a write to a macro. UI thread; drawing takes the
// table lock, menu choices only try it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/MacroEntryPort.h"
#include "tuning-source/views/TuningTableDrag.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Macro;
class MacroMidiMenu;
class EngineFace;
class PlugEd;

class MacroList : public nTable, public LoggedView {
public:
    enum MenuTag : long { kInsertMenu = 92000, kCopyOfMenu = 92001, kListMenu = 92002, kTypeMenu = 92006 };

    MacroList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
              PlugEd* editor, const TTFont* font, EngineFace* engine);
    ~MacroList() override;

    const char* viewClassName() const override { return "MacroList"; }
    bool isTypeOf(const char* type) const override;
    // Focus never moves inside the list.
    bool advanceNextFocusView(VSTGUI::CView*, bool = false) override { return true; }

    // The value is the current macro's combined index; unlike a page's value
    // it never hides the list.
    void setValue(float v) override;

    int setRowCount(int n) override;
    // Select the rows the table has at once, and again after the next
    // rebuild, which these ask for: rows asked for before they exist are
    // selected once they do. full rebuilds at once (the caller holds the view
    // lock) instead of in the next pass.
    void selectRow(int row, bool full = false);
    // scroll: the position the rebuild restores, -1 keeps the current one.
    void selectRowsAndScroll(std::vector<int> rows, float scroll);
    bool isSelectionPending() const { return selectionPending; }
    // The row lit as the MIDI-learn target; -1 none.
    void highlightRow(int row);
    int getHighlightedRow() const { return highlighted; }
    void setCellValue(int row, long tag, float value) override;
    // The row's cell of a column tag takes its text or value again.
    void refreshCell(int row, long tag);
    float getViewScroll() const;

    // "MacroList" {"scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);

    PlugEd* getPlugEd() const { return owner; }
    EngineFace* getEngine() const { return engine; }

    // Where entries and messages go; a test may put its own in.
    MacroEntryPort& port() { return *port_; }
    void setEntryPort(std::unique_ptr<MacroEntryPort> port);

    // The scale argument of the shown list: -1 global, else the active scale's index.
    int shownScale() const;
    // Fills a menu with the type names (see macroTypeOfName).
    void buildTypeMenu(VSTGUI::COptionMenu* menu, bool withBypassed);
    // Fills the MIDI-control menu for the menu target.
    void buildMidiControlMenu(int scale);

    // What a click on a row's cells starts (row: list index); the menus pop up at where.
    void openTypeMenu(int row, const VSTGUI::CPoint& where);
    void openMidiMenu(int row, const VSTGUI::CPoint& where);
    void toggleBypass(int row);
    // Selects the macro: the list's value and a tag message to the editor.
    void makeCurrent(int row);

    VSTGUI::COptionMenu* typeMenu() const { return typeMenu_; }
    VSTGUI::COptionMenu* listMenu() const { return listMenu_; }
    VSTGUI::COptionMenu* midiMenu() const;
    int menuTarget() const { return menuTarget_; }
    const Macro* clipboard() const { return clipboard_.get(); }

    void valueChanged(VSTGUI::CControl* control) override;
    void prepareRowMenu() override;
    void prepareInsertMenu() override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // Rows as the table places them, the VALUE cell tagged with the row's macro parameter.
    nTableRow* placeRow(const VSTGUI::CRect& rect, int row, long tag, bool rebuildCells) override;
    nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row) override;
    // The table's rebuild, then the pending scroll and selection.
    void rebuildRows(bool rebuildCells) override;
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

private:
    struct MacroFacts {
        int type = -1;     // effective type, -1 bypassed
        int ownType = -1;  // the type kept while bypassed
        bool bypassed = false;
        int32_t midiControl = 0, midiCC = 0;
    };
    // Reads one macro of the shown list under its list's mutex; false when there is none.
    bool readMacro(int scale, int row, MacroFacts& facts, int* polarity = nullptr) const;
    std::unique_ptr<Macro> copyMacro(int scale, int row) const;
    int macroCount(int scale) const;
    int parameterOf(int row) const;
    void chooseType(int row, int type);
    void chooseMidi(long tag, long index);
    void post(EDLEntryPtr entry) { port_->push(std::move(entry)); }
    void popup(VSTGUI::COptionMenu* menu, const VSTGUI::CPoint& where);
    // The learn mark on the row's value cell while its macro is the learn target; under the table lock.
    void markLearnRow(nTableRow* row);
    // Exactly the pending rows the table has become the selection, in row
    // order. Under the table lock.
    void selectPendingRows();
    // The texts' colours: the learn target's, the current row's, else the
    // column colour (selectedLit: selected rows too take the current row's).
    // Under the table lock.
    void recolourRows(bool selectedLit);
    // Inside the drawing pass, before the rows draw: a raised recolour flag is taken here.
    void scrollBarsDecided() override;

    PlugEd* owner;
    EngineFace* engine;
    std::unique_ptr<MacroEntryPort> port_;
    VSTGUI::COptionMenu* insertMenu_;
    VSTGUI::COptionMenu* listMenu_;
    VSTGUI::COptionMenu* typeMenu_;
    std::unique_ptr<MacroMidiMenu> midiMenu_;
    std::vector<int> insertTypes_, typeMenuTypes_;
    std::unique_ptr<Macro> clipboard_;
    TuningTableDragState drag_;
    int highlighted = -1;
    int menuTarget_ = -1;
    int menuScale_ = -1;
    int pressedRow_ = -1;
    float pendingScroll = -1.0f;
    // Guarded by the table lock.
    std::vector<int> pendingRows;
    bool selectionPending = false;
    AtomicFlag recolour;
};

} // namespace zirade
