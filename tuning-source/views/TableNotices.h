// What the tuning table tells the editor and asks of it: the tuning-view
// refresh commands and the graph tooltip update on every selection change,
// whether selected steps show their harmonics, and which steps sound now (the
// rows' disc). The editor answers it; tests record. queueCommand and
// updateGraphTooltip from any thread (a rebuild may run on the render thread),
// the rest from the UI thread or a drawing pass under the view lock.
#pragma once

namespace zirade {

class TableNotices {
public:
    virtual ~TableNotices() = default;
    virtual void queueCommand(int harmonic, int step, int kind) = 0;
    // The graph tooltip shows the last clicked row again (a message to the editor).
    virtual void updateGraphTooltip() = 0;
    virtual bool showSelectedHarmonics() const = 0;
    // A key mapped to the step, after transposition, is held; never the period.
    virtual bool isStepSounding(int step) const = 0;
};

} // namespace zirade
