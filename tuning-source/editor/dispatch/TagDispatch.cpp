// The tag dispatch frame and the step-cell and macro handlers.
#include "tuning-source/editor/dispatch/TagDispatch.h"

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/DispatchMath.h"
#include "tuning-source/editor/dispatch/DisplayControls.h"
#include "tuning-source/editor/dispatch/FileControls.h"
#include "tuning-source/editor/dispatch/GeneratorControls.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/MacroPageControls.h"
#include "tuning-source/editor/dispatch/ScalePageControls.h"
#include "tuning-source/editor/dispatch/SnapSources.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/TuningTable.h"

#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zirade {

namespace {

// Takes a control's new value, finds the handler for its tag and applies the change while the
// engine's worker is held. valueChanged decides whether to run at once, queue or wait; dispatch
// then tries the range rows in order, and the handler writes the active scale or collects echoes.
// Echoes go to the engine's parameters after the handler has returned, and a change no handler
// ends is forwarded to the framework. Drag moves queued while the worker was busy must be applied
// before a newer call, or an older position would overwrite a newer one.
constexpr int kCellSteps = 2048;
constexpr int kDispatchMacroRows = 146;

// Tags whose framework handling opens a dialog or loads a preset: the worker
// must run meanwhile.
bool releasesBeforeForward(int tag) {
    return tag == guiTag("kGUIPresetMenu") || tag == guiTag("kDefaultPresetFolderMenu") ||
           tag == guiTag("kGUISave") || tag == guiTag("kGUILoad");
}

// Slider position of a ratio, with 20 octaves either side of the middle: 1 gives 0.5, 2 gives
// (1/20 + 1) / 2 = 0.525 and 2^20 gives 1. A ratio of 2^-20 gives 0, which intervalCell tests for
// before it divides. The ratio must be above zero for the logarithm to be finite.
double controlValueOf(double ratio) { return (std::log2(ratio) / 20.0 + 1.0) / 2.0; }

} // namespace

// Tried in this order; the frequency cells share the ratio cells' handler.
const TagDispatch::RangeRow TagDispatch::kRanges[] = {
    {tags::kTonicRatio + 1, tags::kTonicRatio + kCellSteps, Range::RatioCell, &TagDispatch::ratioCell},
    {tags::kTonicFreq + 1, tags::kTonicFreq + kCellSteps, Range::FrequencyCell, &TagDispatch::ratioCell},
    {tags::kTonicInterval + 1, tags::kTonicInterval + kCellSteps, Range::IntervalCell, &TagDispatch::intervalCell},
    {tags::kTonicLog + 1, tags::kTonicLog + kCellSteps, Range::LogCell, &TagDispatch::logCell},
    {8, 299, Range::Macro, &TagDispatch::macroParameter},
    {628, 646, Range::MacroPage, &TagDispatch::macroPage},
    {651, 715, Range::MacroPage, &TagDispatch::macroPage},
    {2, 3, Range::ScalePage, &TagDispatch::scalePageControl},
    {501, 627, Range::ScalePage, &TagDispatch::scalePageControl},
    {801, 801, Range::ScalePage, &TagDispatch::scalePageControl},
    {820, 820, Range::ScalePage, &TagDispatch::scalePageControl},
    {tags::kTonicFreq, tags::kTonicFreq, Range::ScalePage, &TagDispatch::scalePageControl},
    {tags::kExportTableFormat, tags::kExportTableFormat + 99, Range::ExportFormat, &TagDispatch::partControls},
    {1000000, 1999999, Range::GeneratorMenu, &TagDispatch::partControls},
    {100000, 999999, Range::GeneratorCell, &TagDispatch::partControls},
    {2000000, INT_MAX, Range::MenuStepper, &TagDispatch::partControls},
    {723, 821, Range::PageControls, &TagDispatch::partControls},
    {90005, 90012, Range::EditedStepsMenu, &TagDispatch::partControls},
};

TagDispatch::TagDispatch(PlugEd& editor, EditGestures& gestures)
    : ed_(editor), gestures_(gestures), scalePage_(std::make_unique<ScalePageControls>(editor)),
      display_(std::make_unique<DisplayControls>(editor)), generator_(std::make_unique<GeneratorControls>(editor)),
      files_(std::make_unique<FileControls>(editor)),
      macroPage_(std::make_unique<MacroPageControls>(editor, gestures)) {}

// Defined here because the header only forward-declares the parts, and destroying a unique_ptr
// needs the complete type.
TagDispatch::~TagDispatch() = default;

TagDispatch::MarkerDrag TagDispatch::graphMarkerDrag() const {
    MarkerDrag drag;
    const ChildViews& views = ed_.childViews();
    // The line graph is asked first and wins if both graphs report a drag.
    if (views.lineGraph && views.lineGraph->isDragging()) {
        drag.dragging = true;
        drag.grid = views.lineGraph->gridUnits();
    } else if (views.circleGraph && views.circleGraph->isDragging()) {
        drag.dragging = true;
        drag.grid = views.circleGraph->gridUnits();
    }
    VSTGUI::CFrame* frame = const_cast<PlugEd&>(ed_).getFrame();
    // Without an open frame there are no modifier keys to read, and Alt counts as up.
    drag.alt = frame && (frame->getModifierKeys() & VSTGUI::kAlt);
    return drag;
}

TagDispatch::Range TagDispatch::rangeOf(int tag) {
    // The first matching row wins, as in dispatch. Rows overlap: 801 also lies in the 723 to 821
    // row, but its own ScalePage row stands earlier, so reordering the table changes who answers.
    for (const RangeRow& row : kRanges)
        if (tag >= row.first && tag <= row.last) return row.range;
    return Range::None;
}

bool TagDispatch::inMarkerDrag(int tag, MarkerDrag& drag) const {
    // Marker drags arrive as ratio-cell tags, so other tags are answered without asking the
    // graphs. While queued moves are applied the answer is no, which keeps a nested call from
    // being queued behind the moves now being replayed.
    if (tag <= tags::kTonicRatio || tag > tags::kTonicRatio + kCellSteps || applying_) return false;
    drag = markerDrag ? markerDrag() : graphMarkerDrag();
    return drag.dragging;
}

void TagDispatch::valueChanged(VSTGUI::CControl* control) {
    if (!control) return;
    EngineFace& engine = ed_.engine();
    // Tag and value are copied out first because a queued move keeps these two and the drag, not
    // the control.
    const int tag = int(control->getTag());
    const double x = control->getValue();
    if (MarkerDrag drag; inMarkerDrag(tag, drag)) {
        // The worker's recomputation of a long scale takes milliseconds:
        // a move made meanwhile waits in the queue, not on the worker.
        WorkerHold free(engine.edits(), ed_.conversionMutex(), WorkerHold::IfFree{});
        if (!free.busy()) {
            applyQueued(free);
            dispatch(tag, x, control, free);
            return;
        }
        // The drag is stored with the move: by the time it is applied, the marker may have been
        // let go or Alt pressed.
        if (moves_.push(DragMove{tag, x, drag})) {
            ++counts_.queued;
            return;
        }
        ++counts_.waitedFull;
    }
    // Reached by calls outside a marker drag and by moves that found the queue full. The hold
    // tried above has gone out of scope by now, and this one waits for the worker.
    WorkerHold hold(engine.edits(), ed_.conversionMutex());
    applyQueued(hold);
    dispatch(tag, x, control, hold);
}

void TagDispatch::applyQueuedMoves(bool wait) {
    // Nothing queued means no hold is taken, so an idle tick costs almost nothing.
    if (moves_.empty() || applying_) return;
    EngineFace& engine = ed_.engine();
    if (wait) {
        WorkerHold hold(engine.edits(), ed_.conversionMutex());
        applyQueued(hold);
        return;
    }
    WorkerHold hold(engine.edits(), ed_.conversionMutex(), WorkerHold::IfFree{});
    if (!hold.busy()) applyQueued(hold);
}

bool TagDispatch::beginMarkerGesture(int tag) {
    if (MarkerDrag drag; !inMarkerDrag(tag, drag)) return false;
    DragMove begin;
    begin.tag = tag;
    // The beginning travels in the same queue as the moves, so beginEdit runs before the first
    // move that belongs to the gesture.
    begin.beginsGesture = true;
    WorkerHold free(ed_.engine().edits(), ed_.conversionMutex(), WorkerHold::IfFree{});
    if (!free.busy()) {
        applyQueued(free);
        gestures_.beginEdit(tag);
        return true;
    }
    if (moves_.push(begin)) return true;
    // A full queue: its moves and the beginning wait for the worker.
    WorkerHold hold(ed_.engine().edits(), ed_.conversionMutex());
    applyQueued(hold);
    gestures_.beginEdit(tag);
    return true;
}

void TagDispatch::applyQueued(WorkerHold& hold) {
    if (applying_) return;
    applying_ = true;
    DragMove move;
    while (moves_.pop(move)) {
        if (move.beginsGesture) {
            gestures_.beginEdit(move.tag);
            continue;
        }
        // ratioCell reads the drag from here instead of asking the graphs. It points at the local
        // move, so it has to be cleared before this method returns.
        queuedDrag_ = &move.drag;
        dispatch(move.tag, move.value, nullptr, hold);
    }
    queuedDrag_ = nullptr;
    applying_ = false;
}

void TagDispatch::dispatch(int tag, double x, VSTGUI::CControl* control, WorkerHold& hold) {
    EngineFace& engine = ed_.engine();
    std::vector<std::pair<int, double>> echoes;
    Call call{tag, x, control, hold, echoes};
    gestures_.retargetIfNeeded();
    engine.edits().setStateChanged(true);
    // A tag outside the table keeps this value and goes to the framework.
    Outcome outcome = Outcome::Forward;
    for (const RangeRow& row : kRanges) {
        if (call.tag < row.first || call.tag > row.last) continue;
        outcome = (this->*row.handler)(call);
        // Pass alone lets later rows try the tag; Forward ends the search just as End does.
        if (outcome != Outcome::Pass) break;
    }
    if (outcome == Outcome::Pass) outcome = Outcome::Forward;
    // Echoes leave before forwarding, because forward may release the hold and the framework may
    // then open a dialog.
    sendEchoes(call);
    // A queued move has no control; its handler never forwards.
    if (outcome == Outcome::Forward && control) forward(control, call);
}

TagDispatch::Outcome TagDispatch::forwarded(Call&) { return Outcome::Forward; }

TagDispatch::Outcome TagDispatch::macroPage(Call& call) {
    return macroPage_->handle(call) ? Outcome::End : Outcome::Forward;
}

TagDispatch::Outcome TagDispatch::scalePageControl(Call& call) {
    call.forward = false;
    return scalePage_->handle(call) ? Outcome::End : Outcome::Forward;
}

// The parts each answer for their own tags and pass on the others.
TagDispatch::Outcome TagDispatch::partControls(Call& call) {
    // Display, generator and file controls are asked in turn, and the first answer other than Pass
    // is final. If the three of them pass, dispatch goes on to later rows and in the end forwards
    // the change.
    PartOutcome answer = display_->handle(call.tag, call.x, call.hold);
    if (answer == PartOutcome::Pass) answer = generator_->handle(call.tag, call.x, call.hold);
    if (answer == PartOutcome::Pass) answer = files_->handle(call.control, call.tag, call.x, call.hold);
    if (answer == PartOutcome::Pass) return Outcome::Pass;
    return answer == PartOutcome::End ? Outcome::End : Outcome::Forward;
}

void TagDispatch::forward(VSTGUI::CControl* control, Call& call) {
    // For other tags the hold stays in place during the framework's handling.
    if (releasesBeforeForward(call.tag)) call.hold.release();
    ed_.frameworkValueChanged(control);
}

void TagDispatch::sendEchoes(Call& call) {
    for (const auto& [tag, value] : call.echoes) ed_.engine().params().setParameterAutomated(tag, float(value));
    call.echoes.clear();
}

bool TagDispatch::stepSelected(int step) const {
    TuningTable* table = ed_.tuningTable();
    // The table numbers its rows' steps from the tonic (step id = index + 1).
    return table && table->isStepSelected(step + 1);
}

std::vector<char> TagDispatch::selectedTableSteps() const {
    TuningTable* table = ed_.tuningTable();
    // Without a table the zeros mean that no row is linked.
    return table ? table->stepSelection(kCellSteps + 1) : std::vector<char>(kCellSteps + 1, 0);
}

void TagDispatch::clearPendingClick() {
    if (TuningTable* table = ed_.tuningTable()) table->clearPendingClick();
}

TagDispatch::Outcome TagDispatch::ratioCell(Call& call) {
    // Both cell ranges lead here, so the step index comes from whichever block the tag lies in.
    // This needs the frequency tags to be numbered above the ratio tags.
    const int i = call.tag >= tags::kTonicFreq + 1 ? call.tag - (tags::kTonicFreq + 1) : call.tag - (tags::kTonicRatio + 1);
    clearPendingClick();
    EngineFace& engine = ed_.engine();
    const double v = sliderValueToWideRatio(call.x);
    Fraction chosen{v, 1.0};

    // A replayed move uses the drag it was made in, then the test hook is asked if set, then the
    // graphs.
    const MarkerDrag drag = queuedDrag_ ? *queuedDrag_ : markerDrag ? markerDrag() : graphMarkerDrag();
    const ViewSettings& view = ed_.viewSettings();
    const int snapSource = view.snapSource.load();
    // Alt inverts the setting: with alwaysSnap on, holding Alt moves freely; with it off, holding
    // Alt snaps.
    const bool snapping = drag.dragging && view.alwaysSnap.load() != drag.alt;

    // Linked rows, looked up once: a drag moves often over a long scale.
    const std::vector<char> selected = selectedTableSteps();

    // Engine reads and direct writes stay between worker batches.
    engine.edits().writeNow([&] {
        ScaleRef scale = engine.scaleReads().getActiveScale();
        auto units = scale->getLIMConvert();
        if (snapping) {
            // Harmonic snapping needs the table. Without one no other branch applies, and the
            // unsnapped ratio is written.
            if (snapSource == 0 && ed_.tuningTable()) {
                auto snapped = snapToHarmonics(
                    ed_.harmonics(), v, call.tag - tags::kTonicRatio,
                    [&](int row) { return row >= 0 && row <= kCellSteps && selected[std::size_t(row)]; }, *units);
                // No harmonic was found: the step stays where it is, and nothing is echoed or
                // recalculated.
                if (!snapped) return;
                chosen = *snapped;
            } else if (snapSource == 1) {
                chosen = snapToGrid(v, drag.grid, *units);
            } else if (snapSource == 2) {
                // With no reference scale chosen there is nothing to snap to, and the move is
                // dropped in the same way.
                if (engine.scaleReads().getRefScaleIndex() == -1) return;
                ScaleRef ref = engine.scaleReads().getRefScale();
                chosen = snapToReference(v, *ref.lock(), *units);
            }
        }

        auto s = scale.lock();
        // The old ratio has to be read before the write, since the linked rows move by the
        // difference between the two.
        const double oldNum = s->stepNum(i), oldDen = s->stepDen(i);
        s->setStepRatio(i, chosen.num, chosen.den, false);
        if (directWriteProbe) directWriteProbe();
        // Moving a step from 5/4 to 4/3 gives 1/12, so a linked 3/2 goes to 19/12. Linked rows
        // keep their distance in ratio value, not in cents.
        const Fraction diff = ratioDifference(chosen.num, chosen.den, oldNum, oldDen);
        for (int j = 0; j < kCellSteps; ++j) {
            if (j == i || !selected[std::size_t(j + 1)]) continue;
            // The same additive difference moves every linked row; the scale
            // clamps a row moved below its range.
            const Fraction moved = addDifference(s->stepNum(j), s->stepDen(j), diff);
            s->setStepRatio(j, moved.num, moved.den, false);
            call.echoes.emplace_back(tags::kTonicRatio + 1 + j, s->stepNormalized(j));
        }
        // Echoes go to the ratio tag even when a frequency cell was moved, as both cells show the
        // same step.
        call.echoes.emplace_back(tags::kTonicRatio + 1 + i, s->stepNormalized(i));
        // Once, after the edited and the linked rows are written.
        s->recalculate();
    });
    return Outcome::End;
}

TagDispatch::Outcome TagDispatch::intervalCell(Call& call) {
    const int i = call.tag - (tags::kTonicInterval + 1);
    clearPendingClick();
    // Only selected rows move, the edited one among them: without it, nothing.
    if (!stepSelected(i)) return Outcome::End;
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        // The step below step 0 is the tonic, whose ratio is 1.
        auto value = [&](int k) { return k < 0 ? 1.0 : s->stepValue(k); };
        const double r0 = value(i), p0 = value(i - 1), i0 = r0 / p0;
        const double n = controlValueOf(r0);
        // The factor is the quotient of the new and old slider positions: for a step at 2 (0.525)
        // moved to 0.55 it is about 1.048. At position 0 the division is impossible; there r0 is
        // 2^-20, so multiplying by 2^20 makes the step take the slider's ratio itself.
        const double factor = n == 0.0 ? sliderValueToWideRatio(call.x) * 1048576.0 : call.x / n;
        // A trial write: reading the step back shows the interval the scale really accepted, and f
        // is how much that interval grew.
        s->setStepRatio(i, r0 * factor, 1.0, false);
        const double f = (value(i) / value(i - 1)) / i0;
        const double i1 = value(i) / value(i - 1);
        // The old ratio is put back so that the intervals collected below are those from before
        // the edit.
        s->setStepRatio(i, r0, 1.0, false);

        const std::vector<char> selected = selectedTableSteps();
        // Intervals are collected before a row is written, because each depends on the step below,
        // which may itself be selected and about to move.
        std::vector<int> rows;
        std::vector<double> intervals;
        for (int j = 0; j < kCellSteps; ++j) {
            if (!selected[std::size_t(j + 1)]) continue;
            rows.push_back(j);
            intervals.push_back(j == i ? i1 : value(j) * f / value(j - 1));
        }
        // Rows run upward, so a step is laid on its already moved neighbour. With steps 1.2 and
        // 1.5 selected and f = 1.1, the intervals 1.2 and 1.25 become 1.32 and 1.375, and the
        // steps 1.32 and 1.815. Unselected steps keep their ratio.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int j = rows[k];
            s->setStepRatio(j, value(j - 1) * intervals[k], 1.0, false);
            call.echoes.emplace_back(tags::kTonicRatio + 1 + j, s->stepNormalized(j));
        }
        s->recalculate();
    });
    return Outcome::End;
}

TagDispatch::Outcome TagDispatch::logCell(Call& call) {
    const int i = call.tag - (tags::kTonicLog + 1);
    clearPendingClick();
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        auto units = s->getLIMConvert();
        const auto& start = gestures_.stepLogSnapshot;
        // Measured from the gesture's start, not from the last move, so repeated moves add no
        // rounding drift. If the step began at 700 units and the slider is now at 720, a linked
        // row that began at 400 goes to 420.
        const float delta = float(units->ratioToUnits(sliderValueToWideRatio(call.x)) - double(start[std::size_t(i)]));
        const std::vector<char> selected = selectedTableSteps();
        for (int j = 0; j < kCellSteps; ++j) {
            if (j == i || !selected[std::size_t(j + 1)]) continue;
            // The limit applies to the result and not to the stored start, so a row stopped at the
            // edge comes back when the drag returns. In cents, 24000 is 20 octaves.
            const double u = std::clamp(double(start[std::size_t(j)]) + double(delta), -24000.0, 24000.0);
            const double r = units->unitsToRatio(u);
            s->setStepRatio(j, r, 1.0, false);
            call.echoes.emplace_back(tags::kTonicRatio + 1 + j, controlValueOf(r));
        }
        // The edited step takes the slider value directly, with no detour through units, and moves
        // whether or not it is selected.
        s->setStepNormalized(i, call.x);
        call.echoes.emplace_back(tags::kTonicRatio + 1 + i, call.x);
        s->recalculate();
    });
    return Outcome::End;
}

TagDispatch::Outcome TagDispatch::macroParameter(Call& call) {
    MacroList* list = ed_.macroList();
    if (list) list->clearPendingClick();
    // Two blocks of macro tags share this handler, and linked rows stay within the block of the
    // edited one. The range 8 to 299 holds 292 tags, twice the 146 rows.
    const int base = call.tag >= kScaleMacro0 ? kScaleMacro0 : kMacro0;
    const int row = call.tag - base;
    const auto& start = gestures_.macroValueSnapshot;
    const double delta = call.x - double(start[std::size_t(row)]);
    for (int i = 0; list && i < kDispatchMacroRows; ++i) {
        if (i == row || !list->isRowSelected(i)) continue;
        // Macros are not written here; their new values travel as echoes. With starts of 0.4 and
        // 0.9 and the first moved to 0.6, the linked one would reach 1.1 and stops at 1. Moved
        // back to 0.45, it returns to 0.95, because the delta counts from the snapshot.
        call.echoes.emplace_back(base + i, std::clamp(double(start[std::size_t(i)]) + delta, 0.0, 1.0));
    }
    call.echoes.emplace_back(call.tag, call.x);
    return Outcome::End;
}

} // namespace zirade
