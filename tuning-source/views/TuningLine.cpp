/*
 * Draws the active scale as markers along a horizontal axis and lets the pointer select, drag,
 * insert and remove steps. Refresh requests just raise pending flags; the next draw turns them
 * into a snapshot in interval units, then into a pool of markers sorted by position, which it
 * paints. Mouse handlers hit test that same pool under its mutex, while drawing gives up the frame
 * if the mutex is taken. A drag reports a new control value to the listener under a temporary tag,
 * whereas insertions and removals are posted as edit log entries.
 */
#include "tuning-source/views/TuningLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/FeatheredLine.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// Dot colours: red in the lowest byte, opaque.
constexpr uint32_t rgbWord(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }
// Text colours: 0xAARRGGBB.
constexpr uint32_t argbWord(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

constexpr uint32_t kStepText = argbWord(139, 175, 198);
constexpr uint32_t kMutedText = argbWord(128, 128, 128);
constexpr uint32_t kPeriodText = argbWord(190, 143, 87);

} // namespace

TuningLine::TuningLine(const CRect& size, CControlListener* listener, long tag, const TTFont* font, EngineFace* p,
                       const LabelWidths* widths, const char* name)
    : SkeletonBox(size, listener, tag, font, name), engine(p), labelWidths(widths), savedTag(tag) {
    if (engine)
        if (ScaleRef scale = engine->scaleReads().getActiveScale()) stepCount = scale->getSize();
    makeMarkerPrototype();
    // The first drawing pass takes the scale.
    markersPending.tryLock();
    snapshotPending.tryLock();
}

// The tonic is fixed at 0 and the period's interval is held separately, so n steps need n - 1
// intervals but n adjustments: five steps need 4 and 5. rebuildMarkers indexes both vectors by
// stepCount and would run past them if this did not hold.
bool TuningLine::snapshotConsistent() const {
    return int(stepIntervals.size()) == std::max(0, stepCount - 1) && int(stepAdjustments.size()) == std::max(0, stepCount);
}

TuningLine::~TuningLine() { freeDots(); }

// Resetting dotPixels along with the pointers makes makeDotBitmaps render a new set at the next
// draw.
void TuningLine::freeDots() {
    for (CDIB*& d : dots)
        if (d) {
            d->forget();
            d = nullptr;
        }
    dotPixels = 0;
}

bool TuningLine::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "TuningLine") == 0) || SkeletonBox::isTypeOf(type);
}

void TuningLine::makeMarkerPrototype() { markers.prototype = std::make_unique<StepMarker>(); }

void TuningLine::refresh(bool full) {
    log.record("refresh", full);
    // The pending locks serve as flags. tryLock raises one, and does no harm if it is already up;
    // unlock in rebuildMarkers takes it down and tells whether it was up. Without full, the
    // markers are laid out again from the snapshot already held.
    if (full) snapshotPending.tryLock();
    requestMarkers();
}

void TuningLine::requestMarkers() {
    markersPending.tryLock();
    setDirty(true);
}

void TuningLine::setEditable(bool on) {
    log.record("setEditable", on);
    editable = on;
}

void TuningLine::setShowMacroAdjustments(bool on) {
    log.record("setShowMacroAdjustments", on);
    showAdjustments = on;
    markersPending.tryLock();
    // The snapshot has to be retaken too, because it holds zero adjustments while they are hidden
    // and its view range widens to fit them when shown.
    snapshotPending.tryLock();
    setDirty(true);
}

void TuningLine::setFineByDefault(bool on) {
    log.record("setFineByDefault", on);
    fineByDefault = on;
}

void TuningLine::setAttachedView(CView* view) {
    log.record("setAttachedView", view != nullptr);
    attachedView = view;
}

void TuningLine::placeAttachedView() { log.record("placeAttachedView"); }

// Ends a drag without a real release by sending the last pointer position through onMouseUp, so
// edit, tag and capture are closed in the usual way. With no drag and no pressed step above the
// tonic it does nothing.
void TuningLine::releaseDrag() {
    log.record("releaseDrag");
    if (!dragging && pressedStep <= 0) return;
    CPoint p = lastPointer;
    if (CView* parent = getParentView()) {
        // The parent's coordinates, as a release from the frame would come.
        onMouseUp(p, lastButtons);
        parent->setDirty(true);
    } else {
        onMouseUp(p, lastButtons);
    }
}

// ---- scale snapshot and markers ----

double TuningLine::adjustmentUnits(int step) const {
    if (!engine) return 0.0;
    const double factor = engine->readouts().getPairTableProduct(step);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // factors, none of which has a usable logarithm.
    if (!(factor > 0.0)) return 0.0;
    // A factor of 1.5 with 1200 units to a 2/1 period gives about 702 units.
    return std::log(factor) * unitsPerPeriod / std::log(periodRatio);
}

// Reads the active scale into the vectors and the view range that rebuildMarkers works from. Step
// s keeps its interval and its adjustment at index s - 1.
void TuningLine::snapshotScale() {
    ScaleRef scale = engine ? engine->scaleReads().getActiveScale() : ScaleRef();
    if (engine)
        if (auto conv = engine->scaleReads().getLIMConvert()) {
            unitsPerPeriod = conv->unitsPerPeriod;
            // The logarithm of this ratio is a divisor further on, so a ratio of 1 or less, whose
            // logarithm is zero, negative or undefined, is replaced by 2.
            periodRatio = conv->periodRatio > 1.0 ? conv->periodRatio : 2.0;
        }
    auto units = [&](double r) { return r > 0.0 ? std::log(r) * unitsPerPeriod / std::log(periodRatio) : 0.0; };
    if (!scale) {
        // The vectors are emptied together with the count; otherwise snapshotConsistent would fail
        // and ask for another snapshot at each rebuild.
        stepCount = 0;
        stepIntervals.clear();
        stepAdjustments.clear();
        periodInterval = 0;
        viewStart = viewEnd = viewSpan = 0;
        return;
    }
    const int n = scale->getSize();
    stepCount = n;
    stepIntervals.assign(size_t(std::max(0, n - 1)), 0.0);
    for (int s = 1; s < n; ++s) {
        const int index = s - 1;
        stepIntervals[size_t(index)] = index > 2047 ? 0.0 : units(scale->stepValue(index));
    }
    periodInterval = units(scale->periodValue());
    stepAdjustments.assign(size_t(std::max(0, n)), 0.0);
    if (showAdjustments)
        for (int s = 1; s <= n; ++s) stepAdjustments[size_t(s - 1)] = adjustmentUnits(s);
    // The view covers at least the stretch from 0 to the period and widens for steps beyond it.
    // With a period of 1200 and steps at -50 and 1250 it runs from -50 to 1250, a span of 1300.
    double lo = std::min(0.0, periodInterval), hi = std::max(0.0, periodInterval);
    if (showAdjustments && n >= 1) {
        lo = std::min(lo, periodInterval + stepAdjustments[size_t(n - 1)]);
        hi = std::max(hi, periodInterval + stepAdjustments[size_t(n - 1)]);
    }
    for (int s = 1; s < n; ++s) {
        const double v = stepIntervals[size_t(s - 1)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (showAdjustments) {
            lo = std::min(lo, v + stepAdjustments[size_t(s - 1)]);
            hi = std::max(hi, v + stepAdjustments[size_t(s - 1)]);
        }
    }
    viewStart = lo;
    viewEnd = hi;
    viewSpan = hi - lo;
}

// The period is labelled with a letter instead of its number, so its width has a slot of its own,
// 2048, after those of steps 0 to 2047. In an empty scale step 0 equals stepCount, and the second
// test keeps it the tonic.
float TuningLine::labelWidth(const StepMarker& m) const {
    if (!labelWidths) return 0.0f;
    if (m.step == stepCount && m.step != 0) return labelWidths->width[2048];
    if (m.step < 0 || m.step > 2047) return 0.0f;
    return labelWidths->width[m.step];
}

// The pointers lead into the pool and are good only while its mutex is held, since the next
// rebuild clears the pool.
std::vector<TuningLine::StepMarker*> TuningLine::poolView() {
    std::vector<StepMarker*> out;
    out.reserve(markers.items.size());
    for (auto& m : markers.items) out.push_back(m.get());
    return out;
}

void TuningLine::rebuildMarkers() {
    if (!markersPending.unlock()) return;
    // The flag is tested first so that it is taken down even when the vectors are inconsistent as
    // well.
    if (snapshotPending.unlock() || !snapshotConsistent()) snapshotScale();
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        // Someone else holds the pool. The old markers stay and the flag goes up again, so a later
        // draw retries without having to retake the snapshot.
        markersPending.tryLock();
        return;
    }
    const float width = float(size.getWidth());
    // Pixels per interval unit. A 600 pixel view of 0 to 1200 gives 0.5, so 702 units land at 351.
    // With a zero span all markers fall at the left edge instead of dividing by zero.
    const double k = viewSpan != 0.0 ? width / viewSpan : 0.0;
    auto at = [&](double units) { return float(std::min((units - viewStart) * k, double(width))); };
    markers.clear();
    StepMarker& tonic = markers.add();
    tonic.step = 0;
    // The tonic is interval 0, which is not the left edge when a step lies below it: at 0.5 pixels
    // per unit and a view starting at -50 it stands at 25.
    tonic.position = float(std::min(-k * viewStart, double(width)));
    for (int s = 1; s < stepCount; ++s) {
        StepMarker& m = markers.add();
        m.step = s;
        const double v = stepIntervals[size_t(s - 1)];
        m.position = at(v);
        m.adjustedPosition = showAdjustments ? at(v + stepAdjustments[size_t(s - 1)]) : 0.0f;
    }
    if (stepCount >= 1) {
        StepMarker& period = markers.add();
        period.step = stepCount;
        period.position = at(periodInterval);
        period.adjustedPosition =
            showAdjustments ? at(periodInterval + stepAdjustments[size_t(stepCount - 1)]) : 0.0f;
    }
    std::vector<StepMarker*> view = poolView();
    // Sorts the view, not the pool. This sort and the one below are both stable and compare
    // position alone, so markers at equal positions keep the same order in each.
    layOutLabels(view, width, 0.0f, dotSize, [this](const StepMarker& m) { return labelWidth(m); });
    // The pool follows the laid-out order, so marker indices run left to right.
    std::stable_sort(markers.items.begin(), markers.items.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
}

// Decides which markers have room for their label; the others are drawn as dots. It first places
// each label as if it stood alone, then compares neighbours from left to right.
void TuningLine::layOutLabels(std::vector<StepMarker*>& list, float axisLength, float axisOffset, float dot,
                              const std::function<float(const StepMarker&)>& widthOf) {
    std::stable_sort(list.begin(), list.end(), [](const StepMarker* a, const StepMarker* b) {
        return a->position < b->position;
    });
    const int count = int(list.size());
    if (count == 0) return;
    const float left = 1.0f - axisOffset, right = axisLength - axisOffset;
    std::vector<float> start(static_cast<size_t>(count)), end(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float w = widthOf(*list[size_t(i)]);
        float s = std::max(left, list[size_t(i)]->position - w / 2 + 1);
        const float excess = s + w - right;
        // A label past the right end is pushed back, and any but the first by one pixel more. On
        // an axis of 100, a 20 wide label at position 98 would start at 89 and end at 109, so it
        // moves to 79, or to 80 if it is the first.
        if (excess > 0) s -= i == 0 ? excess : excess + 1;
        start[size_t(i)] = s;
        end[size_t(i)] = s + w;
    }
    const float firstDotStart = std::max(left, list[0]->position - dot / 2 + 1);
    const float firstDotEnd = firstDotStart + dot;
    bool overlapped = false;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        const bool nextOverlaps = !last && start[size_t(i + 1)] <= end[size_t(i)];
        // An overlap costs both neighbours their label: this one for reaching the next, and the
        // next through the overlapped flag carried over.
        list[size_t(i)]->labelShown = !nextOverlaps && !overlapped;
        if (last) break;
        // A hidden label at the left edge will be drawn as a dot, so the next label has to clear
        // just that dot. With the dot covering 1 to 8, a label starting at 9 is clear of it and
        // one starting at 8 is not.
        if (start[size_t(i)] == left && !list[size_t(i)]->labelShown)
            overlapped = start[size_t(i + 1)] <= firstDotEnd;
        else
            overlapped = nextOverlaps;
    }
}

// Needs the list sorted by position, because the search stops as soon as the distance grows. For x
// 40 and markers at 10, 35 and 60 the distances are 30, 5 and 20, so it stops at the third and
// answers index 1. On equal distances the earlier marker stays. An empty list gives -1, and if no
// marker is nearer than width the last index is returned.
int TuningLine::nearestMarker(float x, const std::vector<StepMarker*>& list, float width, bool skipPeriod,
                              int periodStep) {
    if (list.empty()) return -1;
    int answer = int(list.size()) - 1;
    float best = width;
    for (int i = 0; i < int(list.size()); ++i) {
        const StepMarker& m = *list[size_t(i)];
        if (m.position < 0) continue;
        if (skipPeriod && m.step == periodStep) continue;
        const float d = std::fabs(x - m.position);
        if (d < best) {
            best = d;
            answer = i;
        } else if (d > best) {
            break;
        }
    }
    return std::max(answer, 0);
}

// Keeps one pixel free at both ends: in a 600 wide view a 20 wide label starting at 590 moves to
// 579. The right end is fitted last, so a label wider than the view starts left of 1.
float TuningLine::keepLabelInside(float start, float width) const {
    start = std::max(1.0f, start);
    const float excess = start + width - (float(size.getWidth()) - 1);
    if (excess > 0) start -= excess;
    return start;
}

// Like keepLabelInside, but may touch the right end, so the same 20 wide item moves to 580.
float TuningLine::keepLabelOnAxis(float start, float width) const {
    start = std::max(1.0f, start);
    const float excess = start + width - float(size.getWidth());
    if (excess > 0) start -= excess;
    return start;
}

// Takes a list index and returns a step number, or -1 for a miss. The area tested is the label or
// dot as drawStepMarker places it when keepInside is set; otherwise it is not shifted at the ends.
// Half the width is cut to whole pixels, so a label 15 wide is hit up to 7 pixels from its centre.
int TuningLine::markerAtPoint(int index, float x, const std::vector<StepMarker*>& list, bool keepInside) const {
    if (list.empty() || index < 0 || index >= int(list.size())) return -1;
    const StepMarker& m = *list[size_t(index)];
    float start, w;
    if (m.labelShown) {
        w = labelWidth(m);
        start = m.position - w / 2;
        if (keepInside) start = keepLabelInside(start, w);
    } else {
        w = dotSize;
        start = m.position - w / 2;
        if (keepInside) start = keepLabelOnAxis(start, w);
    }
    const float centre = start + w / 2;
    return std::fabs(x - centre) <= std::trunc(w / 2) ? m.step : -1;
}

bool TuningLine::anyMacros() const {
    if (!engine) return false;
    if (engine->readouts().lockGlobalMacros()->count() > 0) return true;
    ScaleRef scale = engine->scaleReads().getActiveScale();
    return scale && scale->macros.count() > 0;
}

int TuningLine::adjustedStepAtPoint(float x) {
    if (!anyMacros()) return -1;
    std::lock_guard<std::mutex> hold(markers.mutex);
    if (markers.items.empty()) return -1;
    const float width = float(size.getWidth());
    const StepMarker* best = nullptr;
    float bestDistance = 0;
    for (auto& m : markers.items) {
        // Markers whose adjusted position equals their own have no adjustment dot to hit, and
        // those outside the view are passed over.
        if (m->adjustedPosition < 0 || m->adjustedPosition > width || m->adjustedPosition == m->position) continue;
        const float d = std::fabs(m->adjustedPosition - x);
        if (!best || d < bestDistance) {
            best = m.get();
            bestDistance = d;
        }
    }
    if (!best) return -1;
    // The adjustment dot is one pixel smaller than a step's: with a dotSize of 7, h is 3 and the
    // hit range covers start to start + 6.
    const float h = std::trunc((dotSize - 1) / 2);
    const float start = keepLabelOnAxis(best->adjustedPosition - h, dotSize - 1);
    return x >= start && x <= start + 2 * h ? best->step : -1;
}

// Returns copies, so the caller can keep them after the lock is gone and the pool has been
// rebuilt.
std::vector<TuningLine::StepMarker> TuningLine::markersSnapshot() {
    std::lock_guard<std::mutex> hold(markers.mutex);
    std::vector<StepMarker> out;
    for (auto& m : markers.items) out.push_back(*m);
    return out;
}

bool TuningLine::isGeneratorDriven() const {
    if (!engine) return false;
    ScaleRef scale = engine->scaleReads().getActiveScale();
    return scale && scale->hasScaleCache();
}

// ---- mouse ----

double TuningLine::intervalAtX(float x) const {
    // The reverse of the mapping in rebuildMarkers: x 351 in a 600 wide view of 0 to 1200 gives
    // 702. A view without width gives its start.
    const double width = size.getWidth();
    return width > 0 ? viewStart + x * viewSpan / width : viewStart;
}

double TuningLine::dragAxisLength() const { return size.getWidth(); }

double TuningLine::movedNormalized(double start, double units, double upp, double period) {
    // The start ratio times the moved interval, as a normalised ratio.
    const double log2Start = (2 * start - 1) * 20;
    const double log2Moved = units / upp * std::log2(period);
    return ((log2Start + log2Moved) / 20 + 1) / 2;
}

// A sink, when set, takes the entries in place of the engine's edit queue.
void TuningLine::post(EDLEntryPtr entry) {
    if (entrySink) entrySink(std::move(entry));
    else if (engine) engine->edits().pushEntry(std::move(entry));
}

void TuningLine::postInsert(float x) {
    if (!engine) return;
    int u = 0;
    {
        std::lock_guard<std::mutex> hold(markers.mutex);
        if (!markers.items.empty()) {
            // The new step takes the number of the first marker at or right of x, or one past the
            // last marker when there is none. A click between steps 1 and 2 gives u 2, hence slot
            // 1, and selects step 2; a click left of the tonic is clamped to slot 0.
            u = markers.items.back()->step + 1;
            for (auto& m : markers.items)
                if (m->position >= x) {
                    u = m->step;
                    break;
                }
        }
    }
    const int index = std::min(std::max(u - 1, 0), stepCount);
    // Turns the interval under the pointer back into a ratio: 702 of 1200 units in a 2/1 period is
    // about 1.5.
    const double ratio = std::pow(periodRatio, intervalAtX(x) / unitsPerPeriod);
    auto entry = makeTuningTableEDLEntry(TuningTableEDLEntry::kInsertSingleLine, engine->scaleReads().getActiveScaleIndex(), 0, -1);
    entry->ratios.push_back({index, ratio, 1.0});
    entry->selection.push_back(index + 1);
    // Has to be queued ahead of the insertion, as in postRemoval.
    post(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    post(std::move(entry));
}

void TuningLine::postRemoval() {
    // Called with the pool's lock held. The priority adjusters run on the
    // worker (kind 36 ahead of the removal), never here under the pool's lock.
    if (!engine || !selection) return;
    auto entry = makeTuningTableEDLEntry(TuningTableEDLEntry::kRemove, engine->scaleReads().getActiveScaleIndex(), 0, -1);
    // Tonic and period are left out even when selected, so a removal cannot take the ends of the
    // scale.
    for (auto& m : markers.items)
        if (m->step > 0 && m->step < stepCount && selection->isStepSelected(m->step))
            entry->ratios.push_back({m->step - 1, 1.0, 1.0});
    if (entry->ratios.empty()) return;
    post(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    post(std::move(entry));
}

// Applies a press to the selection. The fine key extends a range, the reset key toggles one step,
// and a plain press selects a step alone. The caller holds the pool's lock, because view points
// into it.
void TuningLine::pressSelection(const std::vector<StepMarker*>& view, int index, bool fine, bool reset,
                                bool alternateKey) {
    if (!selection) return;
    // Read before the selection changes, since the toggle and the scrolling at the end depend on
    // the state before the press.
    const bool sel = selection->isStepSelected(pressedStep);
    if (fine && !markedMarkers.empty()) {
        // The range starts from the marker marked last and counts list positions, not step
        // numbers: with 2 marked and 5 pressed, the markers at 2 to 5 are selected.
        const int from = markedMarkers.back();
        for (int i = std::min(from, index); i <= std::max(from, index); ++i)
            if (i >= 0 && i < int(view.size())) selection->setStepSelected(view[size_t(i)]->step, true);
        markedMarkers.push_back(index);
    } else if (reset && !alternateKey) {
        selection->setStepSelected(pressedStep, !sel);
        if (sel) markedMarkers.erase(std::remove(markedMarkers.begin(), markedMarkers.end(), index),
                                     markedMarkers.end());
        else markedMarkers.push_back(index);
    } else if ((!reset && !fine) || (reset && alternateKey && !sel)) {
        if (!sel) {
            selection->selectStep(pressedStep);
            markedMarkers.assign(1, index);
        } else {
            int selected = 0;
            for (StepMarker* m : view)
                if (selection->isStepSelected(m->step)) ++selected;
            // Pressing one of several selected steps keeps the group for now. onMouseUp reduces it
            // to this step, unless dragTo has moved in between and cancelled that.
            if (selected >= 2) deferredSelectStep = pressedStep;
        }
    }
    if (!sel) selection->scrollToStep(pressedStep);
}

// Sorts out the press in a fixed order: generated scale, double click, miss, right click, value
// entry, tonic, and last the start of a drag. The results that decline move and up events are
// returned where no drag follows.
CMouseEventResult TuningLine::onMouseDown(CPoint& where, const long& buttons) {
    const float x = float(where.h - size.left);
    const bool rightClick = (buttons & kRight) || ((buttons & kLeft) && (buttons & kContextKey));
    const bool doubleClick = (buttons & kDoubleClick) != 0;
    lastPointer = where;
    lastButtons = buttons;
    // Steps of a generated scale can be selected but not inserted, removed or dragged, so
    // pressedStep is left at -1 for the later handlers.
    if (isGeneratorDriven()) {
        if (!doubleClick && !rightClick) {
            int step = -1, index = -1;
            {
                std::lock_guard<std::mutex> hold(markers.mutex);
                const std::vector<StepMarker*> view = poolView();
                index = nearestMarker(x, view, float(size.getWidth()), false, stepCount);
                step = markerAtPoint(index, x, view, true);
            }
            if (selection) {
                if (step < 0) {
                    selection->clearSelection();
                } else {
                    if (!selection->isStepSelected(step)) {
                        selection->selectStep(step);
                        markedMarkers.assign(1, index);
                    }
                    selection->scrollToStep(step);
                }
            }
        }
        pressedStep = -1;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (doubleClick) {
        postInsert(x);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const auto [fine, reset, alternateKey, state] = pressKeys(buttons);
    // Held until the removal below is done, as view points into the pool and postRemoval walks it.
    std::unique_lock<std::mutex> hold(markers.mutex);
    const std::vector<StepMarker*> view = poolView();
    const int index = nearestMarker(x, view, float(size.getWidth()), false, stepCount);
    pressedStep = markerAtPoint(index, x, view, true);
    if (pressedStep < 0) {
        hold.unlock();
        if (selection) selection->clearSelection();
        markedMarkers.clear();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    pressSelection(view, index, fine, reset, alternateKey);
    if (rightClick) {
        // pressSelection has run already, so the removal works on the selection as this press left
        // it.
        postRemoval();
        pressedStep = -1;
        // No release will follow, so a single selection put off by pressSelection is dropped here.
        deferredSelectStep = -1;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // From here on view must not be used; index and pressedStep are plain numbers and remain
    // usable.
    hold.unlock();
    if (alternateKey && reset && beginValueEntry(index)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The tonic can be selected but not dragged: it has no slot, and startDrag would read slot -1.
    if (pressedStep == 0) return kMouseEventHandled;
    startDrag(where, buttons, state);
    return onMouseMoved(where, buttons);
}

// The state packs the left button with 16 for the fine modifier and 64 for the alt one. dragTo
// compares only the 16.
TuningLine::PressKeys TuningLine::pressKeys(long buttons) {
    const bool fine = (buttons & widgets::fineModifier) != 0;
    return {fine, (buttons & widgets::resetModifier) != 0, (buttons & kAlternateKey) != 0,
            (buttons & kLeft) | (fine ? 16 : 0) | ((buttons & widgets::altModifier) ? 64 : 0)};
}

void TuningLine::startDrag(CPoint& where, const long&, long state) {
    // Stands for 1/1 on the normalised range and is used when there is no scale to ask.
    double start = 0.5;
    if (engine)
        if (ScaleRef scale = engine->scaleReads().getActiveScale()) start = scale->stepNormalized(pressedStep - 1);
    value = float(start);
    dragStartValue = dragValue = start;
    anchorX = float(where.h - size.left);
    pressX = anchorX;
    dragState = state;
    savedTag = getTag();
    // During the drag the listener sees a tag naming the dragged step; onMouseUp puts the
    // control's own tag back.
    setTag(tags::kTonicRatio + pressedStep);
    // beginEdit waits for the first real movement in dragTo, so a plain click opens no edit.
    editNotBegun = true;
    dragging = true;
    // Frozen for the whole drag. The range may change as the step moves, and a changing span would
    // alter how far a pixel counts.
    spanAtDragStart = viewSpan;
    capture(false, true);
}

// Makes the current value the new start at x, so the distance covered so far is kept and later
// movement counts from here.
void TuningLine::restartDrag(float x) {
    anchorX = x;
    dragStartValue = dragValue;
}

bool TuningLine::pointerLeftFrame(const CPoint& where) {
    CFrame* frame = getFrame();
    if (!enabled || !frame) return false;
    // A copy, because localToFrame converts in place and the caller still needs its own point.
    CPoint p = where;
    localToFrame(p);
    if (frameRectInViewUnits(*frame).pointInside(p)) return false;
    // Back where the drag began: the drag goes on from there without a jump.
    restorePointer();
    restartDrag(pressX);
    return true;
}

CMouseEventResult TuningLine::onMouseMoved(CPoint& where, const long& buttons) {
    lastPointer = where;
    lastButtons = buttons;
    if (!(buttons & kLeft) || pressedStep <= 0) {
        // A hover move redraws nothing; the end of a drag does.
        if (dragging) setDirty(true);
        dragging = false;
        return kMouseEventHandled;
    }
    const long state = (buttons & kLeft) | ((buttons & widgets::fineModifier) ? 16 : 0);
    return dragTo(where, buttons, state);
}

CMouseEventResult TuningLine::dragTo(CPoint& where, const long& buttons, long state) {
    const float x = float(where.h - size.left);
    // Pressing or releasing the fine modifier during a drag starts afresh from here; otherwise the
    // distance already covered would be rescaled and the step would jump.
    if ((state & 16) != (dragState & 16)) restartDrag(x);
    dragState = state;
    if (pointerLeftFrame(where)) return kMouseEventHandled;
    const double axis = dragAxisLength();
    // Pixels to interval units: 30 pixels on a 600 wide axis with a span of 1200 are 60 units, or
    // 6 after the fine reduction below.
    const double e = axis > 0 ? (x - anchorX) * spanAtDragStart / axis : 0.0;
    if (e == 0.0) return kMouseEventHandled;
    if (editNotBegun) {
        beginEdit();
        editNotBegun = false;
    }
    deferredSelectStep = -1;
    const bool fine = (buttons & widgets::fineModifier) != 0;
    // The modifier reverses the default: with fineByDefault off it slows the drag to a tenth, and
    // with it on it brings back full speed.
    const double applied = fine == fineByDefault ? e : e * 0.1;
    // Computed from the start of the drag and not from the previous move, so rounding does not
    // build up. dragValue keeps the double that the float value would lose, ready for restartDrag.
    dragValue = std::clamp(movedNormalized(dragStartValue, applied, unitsPerPeriod, periodRatio), double(vmin),
                           double(vmax));
    value = float(dragValue);
    bounceValue();
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult TuningLine::onMouseUp(CPoint&, const long&) {
    if (pressedStep > 0) {
        dragging = false;
        // Pairs with the beginEdit in dragTo, and comes before the tag is restored so that the
        // edit closes under the tag it was opened with.
        if (!editNotBegun) endEdit();
        editNotBegun = false;
        setTag(savedTag);
        capture(true, true);
        setDirty(true);
    }
    pressedStep = -1;
    if (deferredSelectStep >= 0) {
        if (selection) selection->selectStep(deferredSelectStep);
        std::lock_guard<std::mutex> hold(markers.mutex);
        markedMarkers.clear();
        // The index is looked up again by step number, because the pool may have been rebuilt and
        // reordered since the press.
        for (int i = 0; i < markers.size(); ++i)
            if (markers.items[size_t(i)]->step == deferredSelectStep) markedMarkers.assign(1, i);
        deferredSelectStep = -1;
    }
    return kMouseEventHandled;
}

// ---- drawing ----

void TuningLine::makeDotBitmaps(CDrawContext* context) {
    float scale = 1.0f, lineWidth = 1.0f;
    if (auto* gl = dynamic_cast<CGLContext*>(context)) {
        scale = gl->drawScale;
        lineWidth = float(gl->getLineWidth());
    }
    // Rendered at the context's own resolution: a dot of 7 at scale 1.5 needs 10.5 and gets 11
    // pixels. While that number stays the same, the bitmaps are kept.
    const int pixels = int(std::ceil(dotSize * scale));
    if (dots[kNormalDot] && dots[kHighlightedDot] && dotPixels == pixels) return;
    freeDots();
    (void)lineWidth;
    const float d = float(pixels), a = float(pixels - 1);
    dots[kNormalDot] = renderDiscDIB(context, d, d, d / 2, rgbWord(139, 175, 198));
    dots[kHighlightedDot] = renderDiscDIB(context, d, d, d / 2, rgbWord(204, 204, 204));
    dots[kMutedDot] = renderDiscDIB(context, d, d, d / 2, rgbWord(128, 128, 128));
    dots[kPeriodDot] = renderDiscDIB(context, d, d, d / 2, rgbWord(190, 143, 87));
    dots[kAdjustmentDot] = renderDiscDIB(context, a, a, a / 2, rgbWord(72, 72, 72));
    dots[kHighlightedAdjustmentDot] = renderDiscDIB(context, a, a, a / 2, rgbWord(170, 170, 170));
    dotPixels = pixels;
}

void TuningLine::drawMarkerTick(CDrawContext* context, const StepMarker& m, int r, int g, int b, float) {
    if (!dynamic_cast<CGLContext*>(context)) return;
    const float x = float(size.left + context->getOffset().h) + m.position;
    const float top = float(size.top + context->getOffset().v);
    const float h = float(size.getHeight());
    // A shown label splits the tick in two so that the line does not cross the text. In a view 40
    // high with labels 12 tall the parts run from 1 to 14 and from 26 to 39.
    if (m.labelShown && labelWidths) {
        const float lh = labelWidths->tallest;
        tickBatch.add(context, x, top + 1, x, top + (h - lh) / 2, 1.0f, r, g, b, 1.0f);
        tickBatch.add(context, x, top + (h + lh) / 2, x, top + h - 1, 1.0f, r, g, b, 1.0f);
    } else {
        tickBatch.add(context, x, top + 1, x, top + h - 1, 1.0f, r, g, b, 1.0f);
    }
}

void TuningLine::drawStepMarker(CDrawContext* context, const StepMarker& m, CDIB* bitmap, const char* label,
                                uint32_t colour, bool highlighted, float w, float) {
    const float midY = float(size.top + size.getHeight() / 2);
    if (m.labelShown) {
        // Fitted as in markerAtPoint, so the place that answers a press is where the label is
        // seen.
        const float start = keepLabelInside(std::max(m.position - w / 2, 1.0f), w);
        const CRect r(size.left + start, midY - 10 + textOffset, size.left + start + w, midY + 10 + textOffset);
        if (font)
            drawText(context, r, font, label, widgets::smallFontSize, 1, true,
                     highlighted ? argbWord(204, 204, 204) : colour, labelSlot(context, m.step, highlighted, false));
        return;
    }
    CDIB* dot = highlighted ? dots[kHighlightedDot] : bitmap;
    if (!dot) return;
    const float start = keepLabelOnAxis(m.position - dotSize / 2, dotSize);
    const CRect r(size.left + start, midY - dotSize / 2, size.left + start + dotSize, midY + dotSize / 2);
    drawDot(context, dot, r);
}

CDIB** TuningLine::labelSlot(CDrawContext* context, int step, bool highlighted, bool reference) {
    if (dynamic_cast<CGLContext*>(context) || step < 0) return nullptr;
    // Each style has its own set of slots, so a step's highlighted label does not share one with
    // its normal label.
    LabelSlots& slots = reference ? referenceLabels : highlighted ? highlightedLabels : stepLabels;
    return slots.at(size_t(step));
}

void TuningLine::drawDot(CDrawContext* context, CDIB* dot, const CRect& rect) {
    // Queued dots do not appear until flushQueuedBitmaps at the end of draw, while the other path
    // paints at once.
    if (auto* gl = dynamic_cast<CGLContext*>(context); gl && openGLEnabled && drawBitmapHook)
        gl->queueBitmap(dot, rect);
    else
        dot->draw(context, rect);
}

void TuningLine::drawAdjustmentSpan(CDrawContext* context, const StepMarker& m, uint32_t colour, bool highlighted) {
    const float width = float(size.getWidth());
    const float midY = float(size.top + size.getHeight() / 2);
    float to = m.position;
    if (m.labelShown) {
        const float w = labelWidth(m);
        // The line starts at the label's edge on the side of the adjustment, not under the text:
        // for a 20 wide label at 100 and an adjusted position of 150 it runs from 110 to 150.
        to = m.position + (m.adjustedPosition > m.position ? w / 2 : -w / 2);
    }
    const float a = std::clamp(m.adjustedPosition, 1.0f, width - 1), b = std::clamp(to, 1.0f, width - 1);
    context->setFrameColor(CColor{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
    context->drawLine(CPoint(size.left + a, midY), CPoint(size.left + b, midY));
    CDIB* dot = dots[highlighted ? kHighlightedAdjustmentDot : kAdjustmentDot];
    if (!dot) return;
    const float d = dotSize - 1;
    const float start = keepLabelInside(std::max(1.0f, m.adjustedPosition - d / 2), d);
    drawDot(context, dot, CRect(size.left + start, midY - d / 2, size.left + start + d, midY + d / 2));
}

// The result is indexed like the pool and is overwritten by the next call, so it is to be used
// while the same lock is held.
const std::vector<bool>& TuningLine::soundingMarkers() {
    // Kept between frames: the drawing pass allocates only when the pool grows.
    std::vector<bool>& out = soundingScratch;
    out.assign(markers.items.size(), false);
    if (!engine) return out;
    // The transposition is taken once per frame, not once per marker.
    const int transpose = engine->scaleReads().sumTransposeOffsets();
    for (size_t i = 0; i < markers.items.size(); ++i)
        out[i] = engine->scaleReads().isStepSounding(markers.items[i]->step, transpose, stepCount);
    return out;
}

void TuningLine::draw(CDrawContext* context) {
    // Cleared before drawing, so a request for another draw made in the meantime is not wiped out
    // at the end.
    setDirty(false);
    if (!context || size.getWidth() <= 0 || size.getHeight() <= 0) return;
    makeDotBitmaps(context);
    // Has to run before the lock below is taken, because it tries for the same mutex itself.
    rebuildMarkers();
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        markersPending.tryLock();
        return;
    }
    const bool generated = isGeneratorDriven();
    auto selected = [&](int step) { return selection && selection->isStepSelected(step); };
    // Sounding steps' ticks go last, over their neighbours'.
    const std::vector<bool>& sounding = soundingMarkers();
    for (size_t i = 0; i < markers.items.size(); ++i)
        if (!sounding[i]) drawMarkerTick(context, *markers.items[i], 22, 46, 64, 0);
    for (size_t i = 0; i < markers.items.size(); ++i)
        if (sounding[i]) drawMarkerTick(context, *markers.items[i], 139, 175, 198, 0);
    tickBatch.draw(context);
    if (showAdjustments) {
        for (auto& m : markers.items)
            if (m->step != 0 && m->adjustedPosition != m->position)
                drawAdjustmentSpan(context, *m, argbWord(72, 72, 72), false);
        // A second pass, so that selected steps' spans lie over their neighbours'.
        for (auto& m : markers.items)
            if (m->step != 0 && m->adjustedPosition != m->position && selected(m->step))
                drawAdjustmentSpan(context, *m, argbWord(170, 170, 170), true);
    }
    char text[16];
    CDIB* stepDot = generated ? dots[kMutedDot] : dots[kNormalDot];
    const uint32_t stepColour = generated ? kMutedText : kStepText;
    // The first pass draws the inner steps in their normal look, and the second draws the selected
    // ones again, highlighted, on top.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& m : markers.items) {
            if (m->step == 0 || m->step == stepCount) continue;
            const bool sel = selected(m->step);
            if (pass == 1 && !sel) continue;
            std::snprintf(text, sizeof text, "%d", m->step);
            drawStepMarker(context, *m, stepDot, text, stepColour, pass == 1, labelWidth(*m), 0);
        }
    for (auto& m : markers.items) {
        // Tested before the period, so in an empty scale, where stepCount is 0 as well, the single
        // marker is drawn as the tonic.
        if (m->step == 0)
            drawStepMarker(context, *m, dots[kMutedDot], "T", kMutedText, selected(0), labelWidth(*m), 0);
        else if (m->step == stepCount)
            drawStepMarker(context, *m, dots[kPeriodDot], "P", generated ? kMutedText : kPeriodText,
                           selected(m->step), labelWidth(*m), 0);
    }
    if (auto* gl = dynamic_cast<CGLContext*>(context)) gl->flushQueuedBitmaps();
}

} // namespace zirade
