// Steps dragged from the tuning table: JSON text items that this processing
// object wrote, each with a "tuningtable" array of step numbers. A drag whose
// only step is 0 (the tonic) is refused. UI thread.
#pragma once

#include <vector>

namespace VSTGUI {
class CDragContainer;
}

namespace zirade {

class MacroEntryPort;

struct TuningTableDrag {
    bool accepted = false;
    // The "tuningtable" arrays of the accepted items, in item order.
    std::vector<std::vector<int>> arrays;
    bool hasSteps() const;
};

TuningTableDrag readTuningTableDrag(VSTGUI::CDragContainer* drag, const MacroEntryPort& port);

// The drag highlight of a macro view: the accepted drag kind (-1 none) and
// the editor's highlight tag, on while a drag it accepts is over the view.
class TuningTableDragState {
public:
    explicit TuningTableDragState(long highlightTag) : highlightTag_(highlightTag) {}
    long enter(VSTGUI::CDragContainer* drag, MacroEntryPort& port);
    void leave(MacroEntryPort& port);
    long move() const;
    // The accepted steps of a drop; the highlight ends with it.
    TuningTableDrag drop(VSTGUI::CDragContainer* drag, MacroEntryPort& port);
    bool isAccepted() const { return kind_ >= 0; }

private:
    long highlightTag_;
    long kind_ = -1;
};

} // namespace zirade
