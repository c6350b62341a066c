// The editor's answer to the tuning table: refresh commands into the editor's
// queue, the graph tooltip update as a message of the editor's queue, the
// "showSelectedHarmonics" setting, and the held steps of the scale side.
// Threading as TableNotices.
#pragma once

#include "tuning-source/views/TableNotices.h"

namespace zirade {

class PlugEd;

class TuningTableNotices : public TableNotices {
public:
    explicit TuningTableNotices(PlugEd& editor) : ed_(editor) {}
    void queueCommand(int harmonic, int step, int kind) override;
    void updateGraphTooltip() override;
    bool showSelectedHarmonics() const override;
    bool isStepSounding(int step) const override;

private:
    PlugEd& ed_;
};

} // namespace zirade
