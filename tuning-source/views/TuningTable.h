// The tuning table: one row per shown step of the active scale (ratio,
// interval, key and frequency cells) in the scale's display order, with its
// selection rules, reset clicks, row drag, step menu and Tab walk. Changes
// leave it only as edit-log entries. UI thread (or idle work and drawing
// under the view lock); its section is taken before a scale's lock, never after.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"

#include "Libraries/Widgets/nLazyTable.h"
#include "tuning-source/views/StepMenu.h"
#include "tuning-source/views/TableNotices.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;
class CDIB;
namespace VSTGUI {
class CDropSource;
}

namespace zirade {

class EngineFace;
class PlugEd;

class TuningTable : public nLazyTable, public LoggedView {
public:
    TuningTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                PlugEd* editor, EngineFace* engine, const TTFont* font);

    const char* viewClassName() const override { return "TuningTable"; }
    bool isTypeOf(const char* type) const override;

    // Rows show the active scale's display order (steps 0 .. n-1 without a engine).
    int setRowCount(int n) override;
    // Takes the display order anew; with keep-state the selected steps stay
    // selected in whichever rows show them afterwards.
    void rebuildRows(bool rebuildCells) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    // A press on a row that no value text took, moved more than 3 pixels, drags the selected steps out.
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    // The arrow keys and select-all; a key the table took tells the editor.
    long onKeyDown(VstKeyCode& key) override;
    // The step menu: filled just before a right click opens it; its choices
    // (and the macro assignment menus') come back to menuValueChanged.
    void prepareRowMenu() override;
    nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row) override;
    void buildContextMenu();
    void valueChanged(VSTGUI::CControl* control) override;
    void menuValueChanged(VSTGUI::CControl* control);
    // Keeps the macro assignment menu's choices for the selected steps as a
    // menu opened now would offer them (a drop of steps names one of them).
    void keepMacroAssignmentChoices();
    const StepMenu& getStepMenu() const { return stepMenu; }
    StepMenu& menuChoices() { return stepMenu; }
    // Tab walks the value cells column by column.
    bool advanceNextFocusView(VSTGUI::CView* oldFocus, bool reverse = false) override;
    void refresh(bool keepScroll);
    // Selects exactly the rows showing the step; -1 clears the selection.
    void selectStep(int step);
    void selectStepWithAnchor(int step);
    void clearSelection();
    void setStepSelected(int step, bool selected);
    bool isStepSelected(int step) const;
    // isStepSelected for steps 0 .. count - 1 at once, the rows read once.
    std::vector<char> stepSelection(int count) const;
    // Selected steps, the most recent last.
    std::vector<int> selectionList() const { return selectedSteps; }
    const std::vector<int>& rowToStep() const { return rowSteps; }
    std::vector<int> rowsOfStep(int step) const;
    // The first row showing the step, -1 when none.
    int rowOfStep(int step) const;
    // Steps of the selected rows, in row order, each once.
    std::vector<int> selectedRowSteps() const;
    // Sets the ratio value (0..1) of the step's row.
    void setRatioCellValue(int index, float value);
    float ratioCellValue(int index) const;
    // Re-shows every cell; false while the table's critical section is taken.
    bool refreshRowValues();
    void refreshDependentCells(int row);
    void reselectAfterRebuild();
    // The step is selected after the next rebuild (kept state), scrollStep brought into view.
    void reselectAfterRebuild(int step, int scrollStep);
    int getScrollToStep() const { return scrollToStep; }

    // The "tuningtable" drag: the item (nothing without a selected step in
    // the scale) and the drag image's text.
    void fillDragSource(VSTGUI::CDropSource* source);
    std::string dragImageText() const;
    // The drag image: the text rendered in one line (the caller forgets it); null without a selected step.
    CDIB* makeDragImage(float contentScale = 1.0f) const;

    // A reset click on the value cell with the tag: the entry that returns
    // the step (or the tonic's frequency) to the saved definition, none when
    // it is as saved.
    EDLEntryPtr resetEntryForCell(long tag) const;

    // Where entries go; the processing object's edit log unless replaced.
    using EntryPost = std::function<bool(EDLEntryPtr)>;
    void setEntryPost(EntryPost post) { entryPost = std::move(post); }
    bool postEntry(EDLEntryPtr entry);
    // The selected rows when the last plain click finished.
    const std::vector<int>& getSelectionSnapshot() const { return selectionSnapshot; }
    // Set by the table's mouse handling; while set the editor does not re-sort the scale.
    bool isEditHeld() const { return editHold.load(); }
    void setEditHold(bool on) { editHold.store(on); }

    // "TuningTable" {"selection", "scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    float getViewScroll() const;

    // Who hears of selection changes and answers which steps sound; none
    // (nothing told, nothing sounding) unless set. Not owned.
    void setNotices(TableNotices* n) { notices = n; }
    // The step's rows show the sounding disc (drawing, under the view lock).
    bool isStepSounding(int step) const { return notices && step >= 0 && notices->isStepSounding(step); }

    PlugEd* getPlugEd() const { return owner; }
    EngineFace* getEngine() const { return engine; }

private:
    PlugEd* owner;
    EngineFace* engine;
    std::vector<int> rowSteps;
    // The first row of each step 0.. in rowSteps (-1 when none): the graphs ask per step and frame.
    std::vector<int> firstRowOfStep;
    void indexRowSteps();
    std::vector<int> selectedSteps;
    std::vector<float> ratioValues;
    std::vector<int> reselectSteps;
    std::vector<int> selectionSnapshot;
    int scrollToStep = -1;
    VSTGUI::CPoint pressPoint;
    int pressRow = -1;
    bool cellTookClick = false;
    StepMenu stepMenu;
    EntryPost entryPost;
    // The active scale's size, 0 without a engine.
    int scaleSize() const;
    // Every selection change: the steps views re-evaluate and the graph tooltip follows.
    void selectionChanged();
    // After a mouse event: tells of a change against the rows selected at the press.
    void tellSelectionSincePress(bool flip);
    std::vector<int> selectedRowList() const;
    std::vector<int> pressSelection;
    TableNotices* notices = nullptr;
    std::atomic<bool> editHold{false};
    float pendingScroll = -1.0f;
};

} // namespace zirade
