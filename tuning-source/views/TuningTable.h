// The tuning table: one row per shown step of the active scale (ratio,
// interval, key and frequency cells). Skeleton: a lazy row table that logs
// the editor's calls and keeps its step selection and view state.
// UI thread (or idle work under the view lock); the edit hold is atomic.
#pragma once

#include <atomic>
#include <vector>

#include "Libraries/Widgets/nLazyTable.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class Plug;
class PlugEd;

class TuningTable : public nLazyTable, public LoggedView {
public:
    TuningTable(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                PlugEd* editor, Plug* plug, const TTFont* font);

    const char* viewClassName() const override { return "TuningTable"; }
    bool isTypeOf(const char* type) const override;

    // Rows show steps 0 .. n-1 in order until the table's own ordering arrives.
    int setRowCount(int n) override;
    void refresh(bool keepScroll);
    // Selects exactly the rows showing the step; -1 clears the selection.
    void selectStep(int step);
    void selectStepWithAnchor(int step);
    void clearSelection();
    void setStepSelected(int step, bool selected);
    bool isStepSelected(int step) const;
    // Selected steps, the most recent last.
    std::vector<int> selectionList() const { return selectedSteps; }
    const std::vector<int>& rowToStep() const { return rowSteps; }
    std::vector<int> rowsOfStep(int step) const;
    // Sets the ratio value (0..1) of the step's row.
    void setRatioCellValue(int index, float value);
    float ratioCellValue(int index) const;
    // Re-shows every cell; false while the table's critical section is taken.
    bool refreshRowValues();
    void refreshDependentCells(int row);
    void reselectAfterRebuild();

    // Set by the table's mouse handling; while set the editor does not re-sort the scale.
    bool isEditHeld() const { return editHold.load(); }
    void setEditHold(bool on) { editHold.store(on); }

    // "TuningTable" {"selection", "scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    Plug* getPlug() const { return plug; }

private:
    PlugEd* owner;
    Plug* plug;
    std::vector<int> rowSteps;
    std::vector<int> selectedSteps;
    std::vector<float> ratioValues;
    std::atomic<bool> editHold{false};
    float pendingScroll = -1.0f;
};

} // namespace zirade
