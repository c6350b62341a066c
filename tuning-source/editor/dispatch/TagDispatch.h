// The editor's tag dispatch: every control, menu and tag-only message reports
// here. One frame per call (worker hold, retargeting of open gestures, state
// marked changed, the tag ranges in order, forwarding, release), the step
// cells, graph markers and linked macro values. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VSTGUI {
class CControl;
}

namespace zirade {

class PlugEd;
class EditGestures;
class WorkerHold;
class MacroPageControls;

class TagDispatch {
public:
    TagDispatch(PlugEd& editor, EditGestures& gestures);
    ~TagDispatch();

    void valueChanged(VSTGUI::CControl* control);

    // What the ranges table says of a tag.
    enum class Range { RatioCell, FrequencyCell, IntervalCell, LogCell, Macro, MacroPage, ExportFormat,
                       GeneratorMenu, GeneratorCell, MenuStepper, None };
    static Range rangeOf(int tag);

    // What a dragged graph marker snaps to: 0 harmonics, 1 grid, 2 reference scale.
    int snapSource = 0;
    bool alwaysSnap = false;
    // A graph marker drag in progress: its grid spacing, and whether Alt is held.
    struct MarkerDrag {
        bool dragging = false;
        double grid = 1.0;
        bool alt = false;
    };
    // Asked for each ratio-cell change; without one no marker is being dragged.
    std::function<MarkerDrag()> markerDrag;
    // Called between a ratio cell's first and last direct write (tests stretch
    // the dispatch with it).
    std::function<void()> directWriteProbe;

private:
    // One call's state: its tag and value, and the echoes sent once the
    // engine's mutex is released.
    struct Call {
        int tag;
        double x;
        WorkerHold& hold;
        std::vector<std::pair<int, double>> echoes;
        VSTGUI::CControl* control = nullptr;
    };
    enum class Outcome { End, Forward };
    using Handler = Outcome (TagDispatch::*)(Call&);
    struct RangeRow {
        int first, last;
        Range range;
        Handler handler;
    };
    static const RangeRow kRanges[];

    Outcome ratioCell(Call& call);
    Outcome intervalCell(Call& call);
    Outcome logCell(Call& call);
    Outcome macroParameter(Call& call);
    Outcome macroPage(Call& call);
    Outcome forwarded(Call& call);
    void forward(VSTGUI::CControl* control, Call& call);
    void sendEchoes(Call& call);
    bool stepSelected(int step) const;
    void clearPendingClick();

    PlugEd& ed_;
    EditGestures& gestures_;
    std::unique_ptr<MacroPageControls> macroPage_;
};

} // namespace zirade
