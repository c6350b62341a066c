// The editor's tag dispatch: every control, menu and tag-only message reports
// here. One frame per call (worker hold, retargeting of open gestures, state
// marked changed, the tag ranges in order, forwarding, release), the step
// cells, graph markers and linked macro values. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tuning-source/editor/dispatch/DispatchCall.h"

namespace VSTGUI {
class CControl;
}

namespace zirade {

class PlugEd;
class EditGestures;
class WorkerHold;
class ScalePageControls;
class DisplayControls;
class GeneratorControls;
class FileControls;
class MacroPageControls;

class TagDispatch {
public:
    TagDispatch(PlugEd& editor, EditGestures& gestures);
    ~TagDispatch();

    void valueChanged(VSTGUI::CControl* control);

    // What the ranges table says of a tag.
    enum class Range { RatioCell, FrequencyCell, IntervalCell, LogCell, Macro, MacroPage, ExportFormat, GeneratorMenu,
                       GeneratorCell, MenuStepper, ScalePage, PageControls, EditedStepsMenu, None };
    static Range rangeOf(int tag);

    // A graph marker drag in progress: its grid spacing, and whether Alt is held.
    // What it snaps to and whether without Alt are the view settings'
    // snapSource (0 harmonics, 1 grid, 2 reference scale) and alwaysSnap.
    struct MarkerDrag {
        bool dragging = false;
        double grid = 1.0;
        bool alt = false;
    };
    // The line graph's or the circle graph's marker drag, Alt from the frame.
    MarkerDrag graphMarkerDrag() const;
    // Asked for each ratio-cell change instead of the graphs when set (tests).
    std::function<MarkerDrag()> markerDrag;
    // Called between a ratio cell's first and last direct write (tests stretch
    // the dispatch with it).
    std::function<void()> directWriteProbe;
    // The scale page's controls (scale list, scale information, table and keyboard maps).
    ScalePageControls& scalePage() { return *scalePage_; }

    // The parts of the GUI-tag cases.
    DisplayControls& display() { return *display_; }
    GeneratorControls& generator() { return *generator_; }
    FileControls& files() { return *files_; }

private:
    // One call's state: its tag and value, and the echoes sent once the
    // engine's mutex is released.
    using Call = DispatchCall;
    // Pass: not this row's tag after all; the next rows are tried.
    enum class Outcome { End, Forward, Pass };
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
    Outcome scalePageControl(Call& call);
    Outcome partControls(Call& call);
    void forward(VSTGUI::CControl* control, Call& call);
    void sendEchoes(Call& call);
    bool stepSelected(int step) const;
    // The table's selection by its step id (cell step + 1, 0 the tonic) for
    // every cell step, read from the table once per call.
    std::vector<char> selectedTableSteps() const;
    void clearPendingClick();

    PlugEd& ed_;
    EditGestures& gestures_;
    std::unique_ptr<ScalePageControls> scalePage_;
    std::unique_ptr<DisplayControls> display_;
    std::unique_ptr<GeneratorControls> generator_;
    std::unique_ptr<FileControls> files_;
    std::unique_ptr<MacroPageControls> macroPage_;
};

} // namespace zirade
