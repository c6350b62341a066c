// The tuning table's step selection as the tuning lines and the line graph
// use it: the table found at each call (it may be rebuilt); the table reports
// its own changes, and after a selection cleared from a graph the highlighted
// steps and the graph tooltip follow.
// GUI thread.
#pragma once

#include "tuning-source/views/StepSelection.h"

namespace zirade {

class PlugEd;

class GraphSelection : public StepSelection {
public:
    explicit GraphSelection(PlugEd& editor) : ed_(editor) {}
    bool isStepSelected(int step) const override;
    void selectStep(int step) override;
    void setStepSelected(int step, bool selected) override;
    void scrollToStep(int step) override;
    void clearSelection() override;

private:
    PlugEd& ed_;
};

} // namespace zirade
