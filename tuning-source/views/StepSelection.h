// What the tuning line and the graphs ask of the tuning table's step
// selection (the selection they show and change is the table's). The editor
// answers it; tests give their own. UI thread.
#pragma once

namespace zirade {

class StepSelection {
public:
    virtual ~StepSelection() = default;
    virtual bool isStepSelected(int step) const = 0;
    // Exactly this step selected.
    virtual void selectStep(int step) = 0;
    virtual void setStepSelected(int step, bool selected) = 0;
    // Scrolls the table to the step's row.
    virtual void scrollToStep(int step) = 0;
    // Clears the selection, then the highlighted steps and the graph tooltip follow it.
    virtual void clearSelection() = 0;
};

} // namespace zirade
