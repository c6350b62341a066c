/*
 * Shows the active scale, its adjustments, harmonics or a units ruler, and a reference scale on
 * one axis that can be zoomed and scrolled. Mouse, wheel and stored state only post a new window
 * and raise flags. rebuildMarkers then takes a new snapshot if needed, settles zoom and scroll,
 * and refills three marker pools, each behind its own mutex. The drawing of triangles, harmonics
 * and the reference row skips its part when a pool is busy, so it never waits for a rebuild. The
 * base class handles the active step row.
 */
#include "tuning-source/views/LineGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/FeatheredLine.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/ViewState.h"
#include "tuning-source/views/WheelAxis.h"

using namespace VSTGUI;

namespace zirade {

namespace {

VSTGUI::CColor graphColour(int r, int g, int b) { return CColor{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }
// Packs an opaque colour as alpha, red, green, blue from the top byte down: (22, 46, 64) becomes
// 0xFF162E40. Text drawing takes this form, while lines and fills take a CColor.
constexpr uint32_t graphArgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

} // namespace

// The harmonics list is held by pointer, so it must stay alive while the view uses it. Null is
// allowed and leaves the harmonics row without lines.
LineGraph::LineGraph(const CRect& size, CControlListener* listener, long tag, const TTFont* font, EngineFace* p,
                     const LabelWidths* widths, std::vector<Harmonic>* list)
    : TuningLine(size, listener, tag, font, p, widths, "LineGraph"), harmonics(list) {}

bool LineGraph::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "LineGraph") == 0) || TuningLine::isTypeOf(type);
}

// ---- settings ----

void LineGraph::setHarmonicsFollowAdjustments(bool on) {
    log.record("setHarmonicsFollowAdjustments", on);
    harmonicsFollowAdjustments = on;
    // On these flags tryLock raises the request, and unlock lowers it and tells whether it was
    // raised. Raising one twice before the next rebuild still costs a single rebuild.
    harmonicsPending.tryLock();
    setDirty(true);
}

void LineGraph::setMiddleLineMode(int mode) {
    log.record("setMiddleLineMode", mode);
    middleLineMode = mode;
    setDirty(true);
}

void LineGraph::setShowUnitsRuler(bool on) {
    log.record("setShowUnitsRuler", on);
    showUnitsRuler = on;
    setDirty(true);
}

void LineGraph::setMarkedSteps(const std::vector<int>& steps) {
    log.record("setMarkedSteps", double(steps.size()));
    // Only steps 0 to 2047 get a flag for the quick test while drawing. The list below keeps what
    // was passed, including values outside that range.
    markedSteps.reset();
    for (int s : steps)
        if (s >= 0 && s < 2048) markedSteps.set(size_t(s));
    markedStepList = steps;
    setDirty(true);
}

void LineGraph::setHarmonicsPending() {
    log.record("setHarmonicsPending");
    harmonicsPending.tryLock();
    setDirty(true);
}

void LineGraph::postScroll(float s) {
    // The value is stored before its flag is raised, and rebuildMarkers lowers the flag before it
    // loads the value. The other order could let a rebuild use up the request with the old scroll.
    pendingScroll.exchange(s);
    scrollPending.tryLock();
    requestMarkers();
}

void LineGraph::postZoom(double z) {
    pendingZoom.exchange(z);
    zoomPending.tryLock();
    requestMarkers();
}

void LineGraph::resetZoom() {
    log.record("resetZoom");
    // The wheel's own zoom counter goes back as well; otherwise the next wheel step would continue
    // from the zoom that was just left.
    wheelZoom = lastAppliedZoom = 1;
    postZoom(1);
    postScroll(0);
}

// ---- the window ----

double LineGraph::pixelsPerUnit() const {
    // A width of 600 at zoom 2 over a span of 1200 units gives 1 pixel per unit. An empty span
    // gives 0 instead of a division by zero.
    return combinedSpan != 0 ? size.getWidth() * zoom / combinedSpan : 0.0;
}

// The whole axis is zoom times the view's width, so zoom - 1 widths are out of sight and scroll
// says what share of them lies to the left. Width 600, zoom 3 and scroll 0.5 give 600 pixels.
double LineGraph::windowOffset() const { return scroll * (zoom - 1) * size.getWidth(); }

// Keeps the same units in view when the axis range changes. From start 0, span 1200, zoom 2 and
// scroll 0.5 the window shows 300 to 900. If the span grows to 2400, zoom becomes 2400 / 600 = 4,
// the hidden room is 1800 and scroll is 300 / 1800, so the left edge is still 300. An empty range
// before or after falls back to the whole axis.
LineGraph::Window LineGraph::keepWindow(double a0, double s0, Window old, double a, double span, double greatest) {
    Window w = old;
    if (s0 == 0 || span == 0) return Window{1, 0};
    w.zoom = std::min(std::max(1.0, span / (s0 / old.zoom)), greatest);
    const double room = (1 - 1 / w.zoom) * span;
    if (room <= 0) return Window{w.zoom, 0};
    w.scroll = std::min(std::max(0.0, ((1 - 1 / old.zoom) * s0 * old.scroll + a0 - a) / room), 1.0);
    // Rounding must not leave the scroll just short of the end, because keepsInside and the label
    // functions compare it with exactly 1.
    if (w.scroll > 0.9999) w.scroll = 1;
    return w;
}

// Widens the window just enough to reach v and holds the opposite edge still. With start 0, span
// 1200, zoom 4 and scroll 0 the window shows 0 to 300; v = 400 makes the zoom 1200 / 400 = 3,
// showing 0 to 400. The limits on zoom are applied afterwards.
LineGraph::Window LineGraph::keepVisible(double a, double span, Window w, double v, double greatest) {
    if (span == 0) return w;
    const double left = a + (1 - 1 / w.zoom) * span * w.scroll;
    const double right = left + span / w.zoom;
    if (v < left) {
        w.zoom = span / (span / w.zoom + left - v);
    } else if (v >= right) {
        w.zoom = span / (v - left);
        // From here on v means the left edge of the new window. In the branch above it already is,
        // since the window was stretched down to v.
        v = left;
    } else {
        return w;
    }
    w.zoom = std::min(std::max(1.0, w.zoom), greatest);
    const double room = (1 - 1 / w.zoom) * span;
    w.scroll = room > 0 ? std::min(std::max(0.0, (v - a) / room), 1.0) : 0.0;
    if (w.scroll > 0.9999) w.scroll = 1;
    return w;
}

double LineGraph::wheelZoomAfter(double z, double distance, double greatest) {
    // The distance is subtracted, so a positive one zooms out. The result stays between 1 and the
    // greatest zoom, which rebuildMarkers keeps at 1 or more.
    return std::min(std::max(1.0, z - distance), greatest);
}

// Ends of the zoom bar's thumb, within margins of 4 pixels and drawn 4 pixels shorter at each end.
// Width 608 at zoom 4 gives a bar of 600 and a share of 0.25: scroll 0 yields 8 to 150, scroll 1
// yields 458 to 600. The share never falls below 0.05, so the thumb stays visible at high zoom.
std::pair<double, double> LineGraph::thumbSpan(double width, double z, double s) {
    const double t = std::min(std::max(0.05, 1 / z), 1.0);
    const double bar = std::trunc(width - 8);
    const double e = bar * s * (1 - t) + 4;
    return {e + 4, e + bar * t - 4};
}

void LineGraph::gridFor(double g, double& stepPixels, int& units) {
    units = 1;
    stepPixels = g;
    if (g <= 0) return;
    // Goes up in tens until lines are at least 5 pixels apart: 0.2 pixels per unit becomes 2, then
    // 20, with a line every 100 units. The limit keeps units from overflowing an int.
    while (stepPixels < 5 && units < 1000000000) {
        stepPixels *= 10;
        units *= 10;
    }
}

// ---- snapshot and markers ----

void LineGraph::snapshotScale() {
    TuningLine::snapshotScale();
    // These three keep the range from the base snapshot, before the reference scale widens it
    // below.
    previousStart = viewStart;
    previousEnd = viewEnd;
    previousSpan = viewSpan;
    double lo = viewStart, hi = viewEnd;
    referenceStepCount = 0;
    referenceIntervals.clear();
    referencePeriodInterval = 0;
    if (engine && engine->scaleReads().getRefScaleIndex() >= 0)
        if (ScaleRef ref = engine->scaleReads().getRefScale()) {
            // Converts a ratio to units on a logarithmic axis where periodRatio lands on
            // unitsPerPeriod. With 1200 units to a period of 2, the ratio 1.5 gives about 702.
            // Ratios of zero or less have no logarithm and count as 0.
            auto units = [&](double r) { return r > 0 ? std::log(r) * unitsPerPeriod / std::log(periodRatio) : 0.0; };
            const int m = ref->getSize();
            referenceStepCount = m;
            for (int s = 1; s < m; ++s) {
                const int index = s - 1;
                const double u = index > 2047 ? 0.0 : units(ref->stepValue(index));
                referenceIntervals.push_back(u);
                lo = std::min(lo, u);
                hi = std::max(hi, u);
            }
            referencePeriodInterval = units(ref->periodValue());
            // The tonic at 0 and the period are not among the steps above, so they are added to
            // the range here; otherwise they could fall outside the axis.
            lo = std::min({lo, 0.0, referencePeriodInterval});
            hi = std::max({hi, 0.0, referencePeriodInterval});
        }
    // Both sets of fields take the widened range, so the active and the reference scale are placed
    // on the same axis.
    combinedStart = viewStart = lo;
    combinedEnd = viewEnd = hi;
    combinedSpan = viewSpan = hi - lo;
}

double LineGraph::stepInterval(int step) const {
    // Step 0 is the tonic and stepCount is the period; neither is in stepIntervals. The steps
    // between are stored one place lower, so step 7 reads entry 6.
    if (step <= 0) return 0.0;
    if (step >= stepCount) return periodInterval;
    return stepIntervals[size_t(step - 1)];
}

void LineGraph::rebuildMarkers() {
    // Without a marker request only the harmonics may need work, and they can be rebuilt against
    // the window as it stands.
    if (!markersPending.unlock()) {
        if (harmonicsPending.unlock()) rebuildHarmonics();
        return;
    }
    // A full rebuild ends with the harmonics, so a separate request for them is already covered
    // and is dropped.
    harmonicsPending.unlock();
    // The old range and window have to be read before snapshotScale overwrites the range, because
    // keepWindow needs both sides.
    const double s0 = combinedSpan, a0 = combinedStart;
    const Window old{zoom, scroll};
    bool changed = false;
    if (snapshotPending.unlock() || !snapshotConsistent()) {
        snapshotScale();
        // At the greatest zoom the window still spans kMinimumVisibleUnits. An axis shorter than
        // that cannot be zoomed at all.
        greatestZoom = std::max(1.0, combinedSpan / kMinimumVisibleUnits);
        changed = combinedSpan != s0 || combinedStart != a0;
    }
    // The window stays within what the wheel and the bar reach, whatever a
    // stored state held (no number included).
    if (scrollPending.unlock()) {
        const float s = pendingScroll.load();
        scroll = s > 0 ? std::min(s, 1.0f) : 0.0f;
        // A posted scroll or zoom is a choice of its own, so the old window is no longer carried
        // over to the new range.
        changed = false;
    }
    if (zoomPending.unlock()) {
        const double z = pendingZoom.load();
        zoom = z > 1 ? std::min(z, greatestZoom) : 1.0;
        changed = false;
    }
    if (zoom != 1 && changed) {
        const Window w = keepWindow(a0, s0, old, combinedStart, combinedSpan, greatestZoom);
        zoom = w.zoom;
        scroll = float(w.scroll);
    }
    // During a drag the window follows the step so it cannot leave the view. The tonic is step 0
    // and is left out.
    if (pressedStep > 0 && dragging) {
        const Window w = keepVisible(combinedStart, combinedSpan, Window{zoom, scroll}, stepInterval(pressedStep),
                                     greatestZoom);
        zoom = w.zoom;
        scroll = float(w.scroll);
    }
    const double width = size.getWidth();
    const double g = pixelsPerUnit(), o = windowOffset();
    const double a = combinedStart;
    auto at = [&](double u) { return float((u - a) * g - o); };
    {
        std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
        // A reader holds the pool, so the request is raised again and a later call tries anew
        // instead of waiting here. The other pools are still filled this time.
        if (!hold.owns_lock()) {
            markersPending.tryLock();
        } else {
            markers.clear();
            StepMarker& tonic = markers.add();
            tonic.step = 0;
            tonic.position = float(-g * a - o);
            // The loop includes stepCount, so the last marker added is the period. With
            // adjustments shown, stepAdjustments must therefore hold an entry for the period too.
            for (int s = 1; s <= stepCount; ++s) {
                StepMarker& m = markers.add();
                m.step = s;
                const double u = stepInterval(s);
                m.position = at(u);
                m.adjustedPosition = showAdjustments ? at(u + stepAdjustments[size_t(s - 1)]) : 0.0f;
            }
            std::vector<StepMarker*> view = poolView();
            layOutLabels(view, float(width * zoom), float(o), dotSize,
                         [this](const StepMarker& m) { return labelWidth(m); });
            // Sorting comes after the label layout and moves only the pointers in the pool, not
            // the markers. Markers that share a position keep their earlier order.
            std::stable_sort(markers.items.begin(), markers.items.end(),
                             [](const auto& x, const auto& y) { return x->position < y->position; });
        }
    }
    {
        std::unique_lock<std::mutex> hold(referenceMarkers.mutex, std::try_to_lock);
        if (!hold.owns_lock()) {
            markersPending.tryLock();
        } else {
            referenceMarkers.clear();
            // Without a reference scale the pool stays empty, which also removes the markers of
            // one shown before.
            if (referenceStepCount > 0) {
                StepMarker& tonic = referenceMarkers.add();
                tonic.step = 0;
                tonic.position = at(0);
                for (int s = 1; s < referenceStepCount; ++s) {
                    StepMarker& m = referenceMarkers.add();
                    m.step = s;
                    m.position = at(referenceIntervals[size_t(s - 1)]);
                }
                StepMarker& period = referenceMarkers.add();
                period.step = referenceStepCount;
                period.position = at(referencePeriodInterval);
                std::vector<StepMarker*> view;
                for (auto& m : referenceMarkers.items) view.push_back(m.get());
                const int m = referenceStepCount;
                layOutLabels(view, float(width * zoom), float(o), dotSize, [this, m](const StepMarker& k) {
                    if (!labelWidths) return 0.0f;
                    // The period takes the width stored for "P" at 2048, and other steps use their
                    // number as the index, with 0 for "T". Numbers past 2047 have no stored width
                    // and count as 0.
                    return k.step == m ? labelWidths->width[2048] : k.step <= 2047 ? labelWidths->width[k.step] : 0.0f;
                });
                std::stable_sort(referenceMarkers.items.begin(), referenceMarkers.items.end(),
                                 [](const auto& x, const auto& y) { return x->position < y->position; });
            }
        }
    }
    // Runs after zoom and scroll are settled, since the harmonic positions are computed from both.
    // The ruler's grid below depends on the new zoom in the same way.
    rebuildHarmonics();
    gridFor(g, gridStep, gridUnitCount);
    if (tooltip && engine)
        if (auto conv = engine->scaleReads().getLIMConvert()) {
            const std::string label = (conv->unitNameUpper.empty() ? conv->unitName : conv->unitNameUpper) + "  :";
            tooltip->setUnitsLabel(label.c_str());
        }
}

void LineGraph::rebuildHarmonics() {
    std::unique_lock<std::mutex> hold(harmonicMarkers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        harmonicsPending.tryLock();
        return;
    }
    harmonicMarkers.clear();
    if (!harmonics) return;
    int lowest = 99, highest = 0;
    for (const Harmonic& h : *harmonics) {
        lowest = std::min(lowest, h.index);
        highest = std::max(highest, h.index);
    }
    const int d = highest - lowest;
    const double g = pixelsPerUnit(), o = windowOffset();
    for (int i = 0; i < int(harmonics->size()); ++i) {
        const Harmonic& h = (*harmonics)[size_t(i)];
        // A zero denominator or a ratio that is not positive puts the harmonic at 0 units, on the
        // tonic, instead of producing an invalid position.
        double u = h.den != 0 && h.num / h.den > 0 ? std::log(h.num / h.den) * unitsPerPeriod / std::log(periodRatio)
                                                   : 0.0;
        if (harmonicsFollowAdjustments) u += adjustmentUnits(h.step);
        HarmonicMarker& m = harmonicMarkers.add();
        // Lower indexes are brighter. For indexes 1 to 5 the spread is 4, so 1 gets 1.0, 3 gets
        // 0.6 and 5 gets 0.2. When all indexes are equal, full brightness avoids dividing by zero.
        m.brightness = d == 0 ? 1.0 : 0.2 + 0.8 * double(highest - h.index) / d;
        m.position = float((u - combinedStart) * g - o);
        // The marker remembers a place in the list, not an address, so drawHarmonics can test it
        // against the current size.
        m.record = i;
    }
}

std::vector<LineGraph::HarmonicMarker> LineGraph::harmonicMarkersSnapshot() {
    // Waits for the pool and copies it, so the caller can read the result without holding the
    // mutex.
    std::lock_guard<std::mutex> hold(harmonicMarkers.mutex);
    std::vector<HarmonicMarker> out;
    for (auto& m : harmonicMarkers.items) out.push_back(*m);
    return out;
}

std::vector<TuningLine::StepMarker> LineGraph::referenceMarkersSnapshot() {
    std::lock_guard<std::mutex> hold(referenceMarkers.mutex);
    std::vector<StepMarker> out;
    for (auto& m : referenceMarkers.items) out.push_back(*m);
    return out;
}

int LineGraph::harmonicAtPoint(float x) {
    std::unique_lock<std::mutex> hold(harmonicMarkers.mutex, std::try_to_lock);
    if (!hold.owns_lock() || harmonicMarkers.items.empty()) return -1;
    const float width = float(size.getWidth());
    // Starting from the last marker keeps the pointer valid even if no marker is in view. The
    // closest one still has to be within 2 pixels: with markers at 100 and 103, x = 102 picks the
    // second and x = 106 picks none.
    const HarmonicMarker* best = harmonicMarkers.items.back().get();
    float bestDistance = width;
    for (auto& m : harmonicMarkers.items) {
        if (m->position < 0 || m->position > width) continue;
        const float d = std::fabs(m->position - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = m.get();
        }
    }
    return std::fabs(x - best->position) <= 2 ? best->record : -1;
}

double LineGraph::intervalAtX(float x) const {
    const double axis = size.getWidth() * zoom;
    // The inverse of the placement in rebuildMarkers. With width 600, zoom 2, scroll 0.5, start 0
    // and span 1200 the offset is 300, so x = 100 reads as 400 units.
    return axis > 0 ? combinedStart + (x + windowOffset()) * combinedSpan / axis : combinedStart;
}

double LineGraph::dragAxisLength() const { return size.getWidth() * zoom; }

// ---- hover and mouse ----

void LineGraph::updateHover(const CPoint& where, bool force) {
    if ((hoverHelpPending && hoverHelpPending()) || !tooltip) return;
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    auto noHarmonic = [&] {
        // The tooltip is told to drop a harmonic only if it shows one, unless the caller forces
        // the update.
        if (tooltip->getHoveredHarmonic() != -1 || force) tooltip->showHarmonic(-1, force);
    };
    if (y < kTopMargin || y > kZoomBarTop) {
        tooltip->showReferenceStep(-1, force);
        noHarmonic();
        tooltip->showStep(-1, force);
    } else if (y < kActiveTop) {
        tooltip->showReferenceStep(-1, force);
        noHarmonic();
        tooltip->showStep(adjustedStepAtPoint(x), force);
    } else if (y < kHarmonicsTop) {
        tooltip->showReferenceStep(-1, force);
        noHarmonic();
        int step = -1;
        {
            // This lock waits, unlike the ones in drawing. The block ends it before the tooltip is
            // called, so the pool is not held during that call.
            std::lock_guard<std::mutex> hold(markers.mutex);
            const std::vector<StepMarker*> view = poolView();
            step = markerAtPoint(nearestMarker(x, view, float(size.getWidth()), false, stepCount), x, view, true);
        }
        hoveredStep = step;
        tooltip->showStep(step, force);
    } else if (y < kReferenceTop) {
        tooltip->showReferenceStep(-1, force);
        tooltip->showStep(-1, force);
        if (showUnitsRuler) {
            harmonicsHighlighted = false;
        } else {
            tooltip->showHarmonic(harmonicAtPoint(x), force);
            harmonicsHighlighted = true;
        }
        // Leaves early because the line at the end would clear the highlight that was just set for
        // this row.
        return;
    } else {
        noHarmonic();
        tooltip->showStep(-1, force);
        int step = -1;
        {
            std::lock_guard<std::mutex> hold(referenceMarkers.mutex);
            std::vector<StepMarker*> view;
            for (auto& m : referenceMarkers.items) view.push_back(m.get());
            step = markerAtPoint(nearestMarker(x, view, float(size.getWidth()), false, referenceStepCount), x, view,
                                 true);
        }
        hoveredReferenceStep = step;
        tooltip->showReferenceStep(step, force);
    }
    harmonicsHighlighted = false;
}

void LineGraph::updateHarmonicHover(const CPoint& where) {
    const float y = float(where.v - size.top);
    // Looks at the height only: anywhere in the harmonics row counts, provided the row shows
    // harmonics and not the ruler.
    harmonicsHighlighted = !showUnitsRuler && y >= kHarmonicsTop && y < kReferenceTop;
}

CMouseEventResult LineGraph::onMouseDown(CPoint& where, const long& buttons) {
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    zoomEngaged = false;
    lastPointer = where;
    lastButtons = buttons;
    if (y >= kActiveTop && y < kHarmonicsTop) {
        const CMouseEventResult r = TuningLine::onMouseDown(where, buttons);
        return r;
    }
    if (y >= kHarmonicsTop && y < kReferenceTop) {
        if (!engine) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        const int scaleIndex = engine->scaleReads().getActiveScaleIndex();
        // Left button with the reset modifier posts an entry for step -1 wherever in the row it
        // lands. Other presses count only in the top 5 pixels, where the step triangles begin.
        if ((buttons & kLeft) && (buttons & widgets::resetModifier)) {
            post(std::make_unique<HarmonicStepEDLEntry>(scaleIndex, -1, 0));
        } else if (y < kHarmonicsTop + 5) {
            int step = -1;
            {
                std::lock_guard<std::mutex> hold(markers.mutex);
                const std::vector<StepMarker*> view = poolView();
                step = markerAtPoint(nearestMarker(x, view, float(size.getWidth()), true, stepCount), x, view, false);
            }
            // The period has a marker but no harmonics switch of its own, so only steps below
            // stepCount are accepted. The entry carries the opposite of the state the scale
            // reports now.
            if (step >= 0 && step < stepCount) {
                bool shown = false;
                if (ScaleRef scale = engine->scaleReads().getActiveScale()) shown = scale->isHarmonicDisplayed(step);
                post(std::make_unique<HarmonicStepEDLEntry>(scaleIndex, step, shown ? 0 : 1));
            }
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (y >= kZoomBarTop && y < kBottom) {
        if (buttons & kAlternateKey) {
            resetZoom();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        pressY = y;
        zoomBarDrag = true;
        // The press is treated as a first move, so the view scrolls to the pressed place at once.
        // Zooming waits until the pointer has moved further up or down.
        return onMouseMoved(where, buttons);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult LineGraph::onMouseMoved(CPoint& where, const long& buttons) {
    lastPointer = where;
    lastButtons = buttons;
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    if (zoomBarDrag) {
        const float dy = y - pressY;
        if (zoomEngaged) {
            pressY = y;
            // Ten pixels change the zoom by 1, and moving down zooms out because y grows
            // downwards.
            const double dz = dy * 0.1;
            if (dz != 0) {
                wheelZoom = wheelZoomAfter(wheelZoom, dz, greatestZoom);
                // Small changes add up in wheelZoom and are posted only once they differ from the
                // last posted zoom by more than 0.01, which saves rebuilds.
                if (std::fabs(wheelZoom - lastAppliedZoom) > 0.01) {
                    lastAppliedZoom = wheelZoom;
                    postZoom(wheelZoom);
                }
            }
        } else if (std::fabs(dy) > kZoomBarHeight) {
            // The bar's own height serves as a dead zone, so a sideways drag does not zoom by
            // accident. Measuring restarts here, which keeps the zoom from jumping by the distance
            // already covered.
            zoomEngaged = true;
            pressY = y;
        }
        const double bar = size.getWidth() - 8;
        // The same margins as in thumbSpan: at width 608, x = 304 gives 300 / 600 = 0.5. Positions
        // beyond the ends are limited when rebuildMarkers applies them.
        if (bar > 0) postScroll(float((x - 4) / bar));
        return kMouseEventHandled;
    }
    if (dragging) {
        // A move without the left button means the release was not seen here, so the drag ends and
        // hovering resumes.
        if (!(buttons & kLeft) || pressedStep <= 0) {
            dragging = false;
            setDirty(true);
            updateHover(where, false);
            return kMouseEventHandled;
        }
        const long state = (buttons & kLeft) | ((buttons & widgets::fineModifier) ? 16 : 0) |
                           ((buttons & widgets::altModifier) ? 64 : 0);
        // The new anchor goes with the value just read, so the distance dragged before the Alt
        // change is not counted again. Only the 64 bit is taken over here; the other bits of
        // dragState stay as they were.
        if ((state & 64) != (dragState & 64)) {
            // The snapped value may differ from the dragged one: start again from the scale.
            if (engine)
                if (ScaleRef scale = engine->scaleReads().getActiveScale()) dragStartValue = dragValue = scale->stepNormalized(pressedStep - 1);
            anchorX = x;
            dragState = (dragState & ~64L) | (state & 64);
        }
        return dragTo(where, buttons, state);
    }
    updateHover(where, false);
    return kMouseEventHandled;
}

CMouseEventResult LineGraph::onMouseUp(CPoint& where, const long& buttons) {
    // The press on the zoom bar was never passed to the base class, so its release is not passed
    // on either.
    if (zoomBarDrag) {
        zoomBarDrag = false;
        zoomEngaged = false;
        return kMouseEventHandled;
    }
    return TuningLine::onMouseUp(where, buttons);
}

CMouseEventResult LineGraph::onMouseExited(CPoint& where, const long&) {
    if (tooltip) {
        tooltip->showReferenceStep(-1);
        tooltip->showHarmonic(-1);
        tooltip->showStep(-1);
    }
    updateHarmonicHover(where);
    hoveredStep = -1;
    hoveredReferenceStep = -1;
    return kMouseEventHandled;
}

bool LineGraph::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    const float y = float(where.v - size.top);
    // The wheel is reported as handled even outside the rows, where it has no effect.
    if (y < kTopMargin || y > kBottom) return true;
    if ((buttons & widgets::fineModifier) && axis == kMouseWheelAxisY) {
        wheelZoom = wheelZoomAfter(wheelZoom, distance, greatestZoom);
        if (std::fabs(wheelZoom - lastAppliedZoom) <= 0.01) return true;
        lastAppliedZoom = wheelZoom;
        postZoom(wheelZoom);
    } else {
        // One unit of distance moves the window by a tenth of the hidden range. Results below 0 or
        // above 1 are limited in rebuildMarkers.
        postScroll(scroll - 0.1f * distance);
    }
    return true;
}

bool LineGraph::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return onWheel(where, wheelAxisFor(buttons), distance, buttons);
}

// ---- view state ----

void LineGraph::saveViewState(JsonNode* tree) const {
    // A window not yet applied is saved as it will be.
    const double s = scrollPending.isSet() ? pendingScroll.load() : scroll;
    // The pending flags are only looked at, not lowered, so saving does not use up a request.
    const double z = zoomPending.isSet() ? pendingZoom.load() : zoom;
    viewstate::write(tree, "LineGraph", {{"scroll", s}, {"zoom", z}});
}

void LineGraph::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    wheelZoom = lastAppliedZoom = 1;
    restoredWindow.store(viewstate::has(tree, "LineGraph"));
    // A state without an entry for this view returns to the whole axis, instead of keeping the
    // window of the state before.
    if (!viewstate::has(tree, "LineGraph")) {
        pendingScroll.exchange(0);
        scrollPending.tryLock();
        pendingZoom.exchange(1);
        zoomPending.tryLock();
    } else {
        double s = viewstate::number(tree, "LineGraph", "scroll", 0.0);
        s = s > 0 ? std::min(s, 1.0) : 0.0;
        if (s != scroll) {
            pendingScroll.exchange(float(s));
            scrollPending.tryLock();
        }
        const double z = viewstate::number(tree, "LineGraph", "zoom", -1.0);
        // The default of -1 marks a missing zoom and leads to 1, as does any stored value below 1.
        // A value above the greatest zoom is accepted here, since the limit is known only once the
        // scale has been measured.
        if (z >= 1.0) {
            wheelZoom = lastAppliedZoom = z;
            pendingZoom.exchange(z);
        } else {
            pendingZoom.exchange(1);
        }
        zoomPending.tryLock();
    }
    requestMarkers();
}

// ---- drawing ----

bool LineGraph::keepsInside(float start, float width) const {
    const float w = float(size.getWidth());
    // Tells whether a label or dot may be pushed inward at an edge. That holds at zoom 1, in the
    // left half when scrolled to the start, and at the right edge when scrolled to the end.
    // Elsewhere marks may slide out of view, because pushing them in would show them at a wrong
    // place.
    return zoom == 1 || (scroll == 0 && start < width / 2) || (scroll == 1 && start > w - width);
}

float LineGraph::keepLabelInside(float start, float width) const {
    // In the middle of the axis a label may be cut by the edge. At either end the base class rule
    // applies again.
    if (zoom != 1 && scroll > 0 && scroll < 1) return start;
    return TuningLine::keepLabelInside(start, width);
}

float LineGraph::keepLabelOnAxis(float start, float width) const {
    if (zoom != 1 && scroll > 0 && scroll < 1) return start;
    return TuningLine::keepLabelOnAxis(start, width);
}

void LineGraph::drawMarkerTick(CDrawContext* context, const StepMarker& m, int r, int g, int b, float rowOffset) {
    if (!dynamic_cast<CGLContext*>(context)) return;
    const float w = float(size.getWidth());
    if (m.position < 0 || m.position > w) return;
    const float x = float(size.left + context->getOffset().h) + m.position;
    const float top = float(size.top + context->getOffset().v) + kActiveTop + rowOffset;
    // The tick is split to leave room for the label. In a row 30 high with text 10 high, the
    // pieces cover 0 to 10 and 20 to 30.
    if (m.labelShown && labelWidths) {
        const float lh = labelWidths->tallest;
        tickBatch.add(context, x, top, x, top + (kRowHeight - lh) / 2, 1.0f, r, g, b, 1.0f);
        tickBatch.add(context, x, top + (kRowHeight + lh) / 2, x, top + kRowHeight, 1.0f, r, g, b, 1.0f);
    } else {
        tickBatch.add(context, x, top, x, top + kRowHeight, 1.0f, r, g, b, 1.0f);
    }
}

void LineGraph::drawStepMarker(CDrawContext* context, const StepMarker& m, CDIB* bitmap, const char* label,
                               uint32_t colour, bool highlighted, float w, float rowOffset) {
    const float width = float(size.getWidth());
    const float midY = float(size.top) + kActiveTop + rowOffset + kRowHeight / 2;
    if (m.labelShown) {
        float start = m.position - w / 2;
        // With width 600 and a label 10 wide, a marker at 0 would start at -5 and is moved to 1,
        // while one at 600 is moved from 595 to 589. Labels that are not kept inside are skipped
        // once fully out of view.
        if (keepsInside(start, w)) start = std::min(std::max(start, 1.0f), width - 1 - w);
        else if (start + w < 0 || start > width) return;
        const CRect r(size.left + start, midY - 10 + textOffset, size.left + start + w, midY + 10 + textOffset);
        // The reference row is the one drawn lower down.
        if (font)
            drawText(context, r, font, label, widgets::smallFontSize, 1, true,
                     highlighted ? graphArgb(204, 204, 204) : colour,
                     labelSlot(context, m.step, highlighted, rowOffset != 0));
        return;
    }
    // Markers without room for a label are drawn as a dot, and the highlighted dot replaces the
    // one passed in.
    CDIB* dot = highlighted ? dots[kHighlightedDot] : bitmap;
    if (!dot) return;
    float start = m.position - dotSize / 2;
    if (keepsInside(start, dotSize)) start = std::min(std::max(start, 1.0f), width - dotSize);
    else if (m.position < -dotSize / 2 || m.position > width + dotSize / 2) return;
    drawDot(context, dot, CRect(size.left + start, midY - dotSize / 2, size.left + start + dotSize, midY + dotSize / 2));
}

void LineGraph::drawAdjustmentSpan(CDrawContext* context, const StepMarker& m, uint32_t colour, bool highlighted) {
    const float width = float(size.getWidth());
    float f = m.adjustedPosition, p = m.position;
    // When zoomed, a span with both ends beyond the same edge has no visible part. With ends on
    // opposite sides it still crosses the view and is drawn.
    if (zoom != 1 && ((f < 0 && p < 0) || (f > width && p > width))) return;
    const float lo = zoom == 1 ? 1.0f : 0.0f, hi = zoom == 1 ? width - 1 : width;
    f = std::clamp(f, lo, hi);
    p = std::clamp(p, lo, hi);
    const float rowMid = float(size.top) + 28.5f, rowBottom = float(size.top) + kActiveTop;
    context->setFrameColor(graphColour(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)));
    context->drawLine(CPoint(size.left + f, rowMid), CPoint(size.left + p, rowMid));
    context->drawLine(CPoint(size.left + p, rowMid), CPoint(size.left + p, rowBottom));
    CDIB* dot = dots[highlighted ? kHighlightedAdjustmentDot : kAdjustmentDot];
    const float d = dotSize - 1;
    // The dot is tested with the position before clamping, so a value outside the view gets a line
    // running to the edge but no false dot there.
    if (!dot || m.adjustedPosition < -d / 2 || m.adjustedPosition > width + d / 2) return;
    float start = m.adjustedPosition - d / 2;
    if (keepsInside(start, d)) start = std::min(std::max(start, 1.0f), width - d);
    drawDot(context, dot, CRect(size.left + start, rowMid - d / 2, size.left + start + d, rowMid + d / 2));
}

void LineGraph::drawZoomBar(CDrawContext* context) {
    const auto [from, to] = thumbSpan(size.getWidth(), zoom, scroll);
    context->setFillColor(graphColour(22, 46, 64));
    context->drawRect(CRect(size.left + from, size.top + 126, size.left + to, size.top + 131), kDrawFilled);
}

void LineGraph::drawBackground(CDrawContext* context) {
    context->setFrameColor(graphColour(22, 46, 64));
    const double l = size.left, r = size.right - 1, t = size.top;
    for (float y : {kActiveTop, kHarmonicsTop, kReferenceTop, kReferenceBottom})
        context->drawLine(CPoint(l, t + y), CPoint(r, t + y));
    // Side lines close off the step row and the reference row only; the harmonics row between them
    // stays open.
    for (double x : {l, r}) {
        context->drawLine(CPoint(x, t + kActiveTop), CPoint(x, t + kHarmonicsTop));
        context->drawLine(CPoint(x, t + kReferenceTop), CPoint(x, t + kReferenceBottom));
    }
}

void LineGraph::drawStepTriangle(CDrawContext* context, const StepMarker& m) {
    // Half the side and the height of an equilateral triangle with its flat side on the row's top
    // line: half is about 4.33 for a height of 7.5.
    const double half = 2.5 * std::sqrt(3.0), height = 7.5;
    const double x = size.left + m.position, top = size.top + kHarmonicsTop;
    const double l = size.left, r = size.right;
    if (x + half < l || x - half > r) return;
    // The part inside the view's horizontal extent.
    CPoint points[5];
    int count = 0;
    auto edgeY = [&](double px) { return top + height * (1 - std::fabs(px - x) / half); };
    const double a = std::max(l, x - half), b = std::min(r, x + half);
    points[count++] = CPoint(a, top);
    points[count++] = CPoint(b, top);
    // Points go round the shape in order, and a cut side adds a corner where the edge meets the
    // slope, so five is the most needed. With the tip 2 pixels right of the left edge, the cut
    // there reaches 7.5 * (1 - 2 / 4.33), about 4 pixels down.
    if (b < x + half) points[count++] = CPoint(b, edgeY(b));
    if (x >= a && x <= b) points[count++] = CPoint(x, top + height);
    if (a > x - half) points[count++] = CPoint(a, edgeY(a));
    context->drawPolygon(points, count, kDrawFilled);
}

void LineGraph::drawStepTriangles(CDrawContext* context) {
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    // The unmarked steps appear only while the pointer is in the harmonics row. The period is left
    // out because a press on it changes nothing.
    if (harmonicsHighlighted) {
        context->setFillColor(graphColour(22, 46, 64));
        for (auto& m : markers.items)
            if (m->step != stepCount && !isStepMarked(m->step)) drawStepTriangle(context, *m);
    }
    context->setFillColor(graphColour(139, 175, 198));
    for (auto& m : markers.items)
        if (isStepMarked(m->step)) drawStepTriangle(context, *m);
}

void LineGraph::drawHarmonics(CDrawContext* context) {
    if (!dynamic_cast<CGLContext*>(context) || !harmonics) return;
    std::unique_lock<std::mutex> hold(harmonicMarkers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    const float w = float(size.getWidth());
    for (auto& m : harmonicMarkers.items) {
        // The list may have become shorter since the markers were built, so each record is checked
        // before it is used.
        if (m->position < 0 || m->position > w || m->record >= int(harmonics->size())) continue;
        const bool sub = (*harmonics)[size_t(m->record)].kind == 1;
        const float x = float(size.left) + m->position;
        glDrawLine(context, x, float(size.top) + kHarmonicsTop, x, float(size.top) + kReferenceTop, float(m->brightness),
                   sub ? 198 : 76, sub ? 51 : 160, sub ? 46 : 223, 1.0f);
    }
}

void LineGraph::drawUnitsRuler(CDrawContext* context) {
    if (!dynamic_cast<CGLContext*>(context) || combinedSpan == 0 || gridStep <= 0) return;
    const double g = pixelsPerUnit();
    const double left = combinedStart + (1 - 1 / zoom) * combinedSpan * scroll;
    // The first grid line at or after the left edge: from 123 with a line every 10 units it is
    // 130, placed 7 units in.
    double m = std::ceil(left / gridUnitCount) * gridUnitCount;
    double x = (m - left) * g;
    const double w = size.getWidth();
    const float top = float(size.top) + kHarmonicsTop, bottom = float(size.top) + kReferenceTop;
    const float ox = float(context->getOffset().h), oy = float(context->getOffset().v);
    char text[32];
    // The counter limits the work even if the step is tiny compared with the width.
    for (int guard = 0; x < w && guard < 100000; ++guard) {
        const float px = float(size.left + x);
        const long long value = std::llround(m);
        // Every tenth grid line is bright and numbered. The product is computed as long long,
        // because ten times the largest grid unit does not fit an int.
        if (value % (10LL * gridUnitCount) != 0) {
            tickBatch.add(context, px + ox, top + oy, px + ox, bottom + oy, 1.0f, 128, 128, 128, 0.3f);
        } else {
            std::snprintf(text, sizeof text, "%lld", value);
            float tw = 0;
            int th = 0;
            if (font) measureText(font, widgets::smallFontSize, text, &tw, &th);
            const float start = std::clamp(float(x) - tw / 2, 0.0f, float(w) - tw);
            const float mid = (top + bottom) / 2;
            tickBatch.draw(context); // the lines so far go under the number, as drawn one by one
            if (font)
                drawText(context, CRect(size.left + start, mid - 10 + textOffset, size.left + start + tw, mid + 10 + textOffset),
                         font, text, widgets::smallFontSize, 1, true, graphArgb(128, 128, 128));
            const float gap = float(th) / 2 + 1;
            // The bright tick is drawn in two parts that stop 1 pixel short of the number's
            // measured height.
            tickBatch.add(context, px + ox, top + oy, px + ox, mid - gap + oy, 1.0f, 204, 204, 204, 1.0f);
            tickBatch.add(context, px + ox, mid + gap + oy, px + ox, bottom + oy, 1.0f, 204, 204, 204, 1.0f);
        }
        x += gridStep;
        m += gridUnitCount;
    }
    tickBatch.draw(context);
}

void LineGraph::drawReferenceScale(CDrawContext* context) {
    std::unique_lock<std::mutex> hold(referenceMarkers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    // The reference row reuses the drawing of the step row, moved down by the distance between the
    // two rows.
    const float offset = kReferenceTop - kActiveTop;
    for (auto& m : referenceMarkers.items) drawMarkerTick(context, *m, 22, 46, 64, offset);
    // The ticks are drawn out first so that dots and labels lie over them.
    tickBatch.draw(context);
    const uint32_t grey = graphArgb(128, 128, 128);
    char text[16];
    auto widthOf = [&](const StepMarker& m) {
        if (!labelWidths) return 0.0f;
        return m.step == referenceStepCount ? labelWidths->width[2048]
                                            : m.step <= 2047 ? labelWidths->width[m.step] : 0.0f;
    };
    for (auto& m : referenceMarkers.items)
        if (m->step != 0 && m->step != referenceStepCount) {
            std::snprintf(text, sizeof text, "%d", m->step);
            drawStepMarker(context, *m, dots[kMutedDot], text, grey, false, widthOf(*m), offset);
        }
    // The tonic and the period come after the numbered steps, so they stay on top where markers
    // overlap.
    for (auto& m : referenceMarkers.items)
        if (m->step == 0) drawStepMarker(context, *m, dots[kMutedDot], "T", grey, false, widthOf(*m), offset);
        else if (m->step == referenceStepCount)
            drawStepMarker(context, *m, dots[kMutedDot], "P", grey, false, widthOf(*m), offset);
    // Bitmaps still waiting in the GL context are sent now, ahead of what TuningLine::draw adds.
    if (auto* gl = dynamic_cast<CGLContext*>(context)) gl->flushQueuedBitmaps();
}

void LineGraph::draw(CDrawContext* context) {
    if (!context || size.getWidth() <= 0 || size.getHeight() <= 0) {
        setDirty(false);
        return;
    }
    // The rows below take their dots from these bitmaps, so they have to exist first.
    makeDotBitmaps(context);
    drawZoomBar(context);
    drawBackground(context);
    if (showUnitsRuler) {
        drawUnitsRuler(context);
    } else {
        drawHarmonics(context);
        drawStepTriangles(context);
    }
    if (engine && engine->scaleReads().getRefScaleIndex() >= 0) drawReferenceScale(context);
    // The base class draws last, over the zoom bar, the row lines and the reference scale.
    TuningLine::draw(context);
}

} // namespace zirade
