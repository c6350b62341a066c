// The editor's tag dispatch: every control, menu and tag-only message reports
// here. One frame per call (worker hold, retargeting of open gestures, state
// marked changed, the tag ranges in order, forwarding, release), the step
// cells, graph markers and linked macro values. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tuning-source/editor/dispatch/DispatchCall.h"
#include "tuning-source/editor/dispatch/DragMoveQueue.h"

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

    // A graph marker's drag move never waits for a running edit-log batch:
    // when the worker is busy the move is queued and applied, as the call it
    // would have been, by the next call that holds the worker (queued moves
    // first, in order) or by applyQueuedMoves.
    void valueChanged(VSTGUI::CControl* control);
    // Applies the queued drag moves: wait true takes the hold however long
    // that takes (a gesture's edges), false only if it waits for nothing (an
    // idle tick). UI thread.
    void applyQueuedMoves(bool wait);
    bool hasQueuedMoves() const { return !moves_.empty(); }
    // The beginning of a step's gesture made during a graph marker drag (its
    // first move) never waits for a running batch either: it is applied now
    // under a free hold, or queued ahead of the moves. False when the tag's
    // gesture is not such a drag's and the caller begins it itself. The
    // gesture's end still applies what is queued first, waiting if it must.
    bool beginMarkerGesture(int tag);
    // Moves queued so far, and moves that found the queue full and waited.
    struct MoveCounts {
        std::uint64_t queued = 0, waitedFull = 0;
    };
    MoveCounts moveCounts() const { return counts_; }

    // What the ranges table says of a tag.
    enum class Range { RatioCell, FrequencyCell, IntervalCell, LogCell, Macro, MacroPage, ExportFormat, GeneratorMenu,
                       GeneratorCell, MenuStepper, ScalePage, PageControls, EditedStepsMenu, None };
    static Range rangeOf(int tag);

    // A graph marker drag in progress: its grid spacing, and whether Alt is held.
    // What it snaps to and whether without Alt are the view settings'
    // snapSource (0 harmonics, 1 grid, 2 reference scale) and alwaysSnap.
    using MarkerDrag = zirade::MarkerDrag;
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

    // One call's frame under the given hold.
    void dispatch(int tag, double x, VSTGUI::CControl* control, WorkerHold& hold);
    // Whether a step's call comes from a graph marker drag (not while queued
    // calls are applied), and that drag.
    bool inMarkerDrag(int tag, MarkerDrag& drag) const;
    // The queued moves, oldest first, under a hold this call owns or is inside.
    void applyQueued(WorkerHold& hold);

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
    DragMoveQueue moves_;
    MoveCounts counts_;
    // Set while queued moves are applied: a nested call neither queues nor
    // applies them again.
    bool applying_ = false;
    // The drag a queued move was made in, while it is applied.
    const MarkerDrag* queuedDrag_ = nullptr;
};

} // namespace zirade
