/*
 * Builds what the circular scale view shows: step markers on the rim, reference markers, harmonic
 * marks, ruler ticks and the flags for lit ones. Mode setters store a value and most ask for a
 * rebuild; rebuildMarkers() then takes the pending flags, refreshes the scale snapshot if needed,
 * and fills the lists in an order where each part uses the one before. It tries the list mutexes
 * instead of waiting, and a failed try raises a pending flag again so that the work is repeated
 * later. The snapshot methods copy the lists under the same mutexes.
 */
#include "tuning-source/views/CircleGraph.h"

#include <algorithm>
#include <cmath>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

// The harmonics list is kept as a plain pointer and not freed by the destructor, so it must
// outlive the graph.
CircleGraph::CircleGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                         EngineFace* p, const LabelWidths* widths, std::vector<Harmonic>* list)
    : TuningLine(size, listener, tag, font, p, widths, "CircleGraph"), harmonics(list) {
    // The line's constructor made its own prototype before this class existed.
    makeMarkerPrototype();
    // rebuildReferenceMarkers() casts what add() returns to CircleStepMarker without a check, so
    // the prototype must be of that type.
    referenceMarkers.prototype = std::make_unique<CircleStepMarker>();
}

void CircleGraph::snapshotScale() {
    TuningLine::snapshotScale();
    const int n = stepCount;
    // Entry 0 is the tonic and entry n the period, with 1/1 wherever no value is read. The scale's
    // own index is one lower, so step s comes from s - 1.
    stepNums.assign(size_t(n + 1), 1.0);
    stepDens.assign(size_t(n + 1), 1.0);
    if (ScaleRef scale = engine ? engine->scaleReads().getActiveScale() : ScaleRef()) {
        for (int s = 1; s < n && s <= 2047; ++s) {
            stepNums[size_t(s)] = scale->stepNum(s - 1);
            stepDens[size_t(s)] = scale->stepDen(s - 1);
        }
        // Without steps, entry n would be the tonic's and must stay 1/1.
        if (n >= 1) {
            stepNums[size_t(n)] = scale->periodNum();
            stepDens[size_t(n)] = scale->periodDen();
        }
    }
    // Cleared before the early returns, so a missing reference scale leaves no old markers to
    // rebuild.
    refCount = 0;
    refUnits.clear();
    refNums.clear();
    refDens.clear();
    if (!engine || engine->scaleReads().getRefScaleIndex() < 0) return;
    ScaleRef ref = engine->scaleReads().getRefScale();
    if (!ref) return;
    // Logarithms scale a ratio so that periodRatio maps to unitsPerPeriod: 3/2 with ratio 2 and
    // 1200 units gives 701.96. Ratios of zero or less count as 0.
    auto units = [&](double r) { return r > 0 ? std::log(r) * unitsPerPeriod / std::log(periodRatio) : 0.0; };
    const int m = std::min(ref->getSize(), 2048);
    refCount = m;
    refUnits.push_back(0.0);
    refNums.push_back(1.0);
    refDens.push_back(1.0);
    // The tonic, m - 1 steps and the period make m + 1 entries, so a 12-step reference fills
    // indices 0 to 12, and refCount is the period's index.
    for (int s = 1; s < m; ++s) {
        refUnits.push_back(units(ref->stepValue(s - 1)));
        refNums.push_back(ref->stepNum(s - 1));
        refDens.push_back(ref->stepDen(s - 1));
    }
    refUnits.push_back(units(ref->periodValue()));
    refNums.push_back(ref->periodNum());
    refDens.push_back(ref->periodDen());
    // In reference mode the range takes in the reference scale too.
    if (innerMode == 2 && m >= 1) {
        // A reference period of 1902 widens a range of 0 to 1200 to 1902. The span must be
        // recomputed afterwards, because positions are scaled by it.
        for (double u : refUnits) {
            viewStart = std::min(viewStart, u);
            viewEnd = std::max(viewEnd, u);
        }
        viewSpan = viewEnd - viewStart;
    }
}

float CircleGraph::measuredWidth(const std::string& text) const {
    float w = 0;
    measureText(font, widgets::smallFontSize, text.c_str(), &w, nullptr);
    return w;
}

// Label mode 1 shows the interval, 2 a difference and any other the step number. The inner mode
// chooses what the difference is taken against: ruler, reference scale or harmonics. The interval
// passed in is the one without adjustment.
std::string CircleGraph::stepLabel(int s, double v, const std::vector<double>& labelledTicks) const {
    using namespace circle;
    const double num = size_t(s) < stepNums.size() ? stepNums[size_t(s)] : 1.0;
    const double den = size_t(s) < stepDens.size() ? stepDens[size_t(s)] : 1.0;
    if (scaleLabels == 1) return stepIntervalText(valuesAsUnits, v, num, den);
    if (scaleLabels != 2) return stepNumberText(s, stepCount);
    if (innerMode == 1) return rulerDifferenceText(v, labelledTicks);
    std::vector<Against> against;
    if (innerMode == 2) {
        for (size_t i = 0; i < refUnits.size(); ++i) against.push_back({refUnits[i], refNums[i], refDens[i]});
        std::stable_sort(against.begin(), against.end(),
                         [](const Against& a, const Against& b) { return a.units < b.units; });
        return differenceText(valuesAsUnits, true, s, v, num, den, against);
    }
    if (harmonics)
        for (const Harmonic& h : *harmonics) {
            const double r = h.den != 0 ? h.num / h.den : 0.0;
            against.push_back({r > 0 ? std::log(r) * unitsPerPeriod / std::log(periodRatio) : 0.0, h.num, h.den});
        }
    return differenceText(valuesAsUnits, false, s, v, num, den, against);
}

// Needs a current scale snapshot and the referenceMarkers mutex held by the caller, as
// rebuildMarkers() does.
void CircleGraph::rebuildReferenceMarkers() {
    using namespace circle;
    referenceMarkers.clear();
    if (refCount <= 0) return;
    const bool periodZero = circumferenceIsPeriod && periodInterval == 0.0;
    const Point c = centre();
    for (int s = 0; s <= refCount; ++s) {
        auto& m = static_cast<CircleStepMarker&>(referenceMarkers.add());
        m.step = s;
        const double u = refUnits[size_t(s)];
        // With the period as circumference, reference steps wrap into the active scale's period:
        // 1902 in a period of 1200 lands at 702. A zero period puts all of them at the top.
        if (periodZero) m.position = 0;
        else if (circumferenceIsPeriod) m.position = s == 0 ? 0.0f : float(reduceIntoPeriod(u, periodInterval) * pixelsPerUnit(periodInterval));
        else m.position = stepPosition(u, periodInterval, viewStart, viewSpan, false);
        m.label = refLabels == 1 ? refIntervalText(valuesAsUnits, u, refNums[size_t(s)], refDens[size_t(s)])
                                 : stepNumberText(s, refCount);
    }
    // Wrapping can break the step order, and refLabelsShown() compares list neighbours, so the
    // markers must be in circle order first.
    std::stable_sort(referenceMarkers.items.begin(), referenceMarkers.items.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
    const float height = labelWidths ? labelWidths->tallest : 0.0f;
    std::vector<LabelBox> boxes;
    for (auto& item : referenceMarkers.items) {
        auto& m = static_cast<CircleStepMarker&>(*item);
        const float a = angleOf(m.position);
        m.handle = pointAt(c, kRadius, a);
        m.labelPoint = pointAt(c, kInnerLabel, a);
        m.labelPoint.y -= 1;
        // Without a font the width comes from the table, where entry 2048 serves the period and
        // higher step numbers count as 0 wide.
        const float w = font && !m.label.empty()
                            ? measuredWidth(m.label)
                            : m.step == refCount ? (labelWidths ? labelWidths->width[2048] : 0.0f)
                                                 : (labelWidths && m.step <= 2047 ? labelWidths->width[m.step] : 0.0f);
        boxes.push_back({m.labelPoint.x, m.labelPoint.y, w, height});
    }
    const std::vector<bool> shown = refLabelsShown(boxes);
    for (size_t i = 0; i < shown.size(); ++i) referenceMarkers.items[i]->labelShown = shown[i];
}

// Lights a mark when the nearest step's ratio is within 1e-6 of its own. It runs after the step
// markers are sorted, since nearestByAngle() stops early on sorted positions.
void CircleGraph::litMarks(bool withReference) {
    using namespace circle;
    // Ratio of a step, and the step marker nearest an angle (markers sorted).
    std::vector<float> positions;
    positions.reserve(markers.items.size());
    for (auto& m : markers.items) positions.push_back(m->position);
    auto nearestRatio = [&](float angle) {
        const int i = nearestByAngle(angle, positions, false, circumferenceIsPeriod);
        // No positive ratio comes near -1, so a mark without a matching step stays unlit.
        if (i < 0) return -1.0;
        const int s = markers.items[size_t(i)]->step;
        return size_t(s) < stepNums.size() ? stepNums[size_t(s)] / stepDens[size_t(s)] : -1.0;
    };
    ticks = rulerTicks(circumferenceIsPeriod ? 0.0 : viewStart, rangeSpan());
    tickLit.assign(ticks.size(), 0);
    // A tick at 100 units of 1200 with ratio 2 stands for 2^(1/12), about 1.05946, and is lit only
    // if the nearest step has that ratio.
    for (size_t k = 0; k < ticks.size(); ++k)
        if (ticks[k].labelled)
            tickLit[k] = std::fabs(nearestRatio(ticks[k].angle) - std::pow(periodRatio, ticks[k].units / unitsPerPeriod)) < 1e-6;
    // When the reference was skipped its mutex is not held, so its markers must not be read here;
    // the earlier flags stay.
    if (!withReference) return;
    referenceLit.assign(size_t(referenceMarkers.size()), 0);
    for (int k = 0; k < referenceMarkers.size(); ++k) {
        const int s = referenceMarkers.items[size_t(k)]->step;
        if (size_t(s) >= refNums.size()) continue;
        referenceLit[size_t(k)] =
            std::fabs(nearestRatio(angleOf(referenceMarkers.items[size_t(k)]->position)) - refNums[size_t(s)] / refDens[size_t(s)]) < 1e-6;
    }
}

// Returns copies, so the caller can read them while a rebuild replaces the list. Unlike the
// rebuild, this waits for the mutex.
std::vector<CircleStepMarker> CircleGraph::referenceMarkersSnapshot() {
    std::lock_guard<std::mutex> hold(referenceMarkers.mutex);
    std::vector<CircleStepMarker> out;
    for (const auto& item : referenceMarkers.items) out.push_back(static_cast<const CircleStepMarker&>(*item));
    return out;
}

CircleGraph::~CircleGraph() {
    if (disc) disc->forget();
    for (CDIB* d : spanDiscs)
        if (d) d->forget();
}

void CircleGraph::makeMarkerPrototype() { markers.prototype = std::make_unique<CircleStepMarker>(); }

double CircleGraph::rangeSpan() const { return circumferenceIsPeriod ? std::fabs(periodInterval) : viewSpan; }

circle::Point CircleGraph::centre() const { return {float(size.getWidth() / 2), float(size.getHeight() / 2)}; }

void CircleGraph::rebuildHarmonics() {
    // If a reader holds the mutex, the old marks stay and the pending flag brings the work back.
    std::unique_lock<std::mutex> hold(harmonicMutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        harmonicsPending.tryLock();
        return;
    }
    harmonicMarks.clear();
    if (!harmonics) return;
    int lowest = 99, highest = 0;
    for (const Harmonic& h : *harmonics) {
        // Harmonic numbers are index + 1. Starting at 99 also caps the lowest, in step with
        // harmonicBrightness().
        lowest = std::min(lowest, h.index + 1);
        highest = std::max(highest, h.index + 1);
    }
    for (int i = 0; i < int(harmonics->size()); ++i) {
        const Harmonic& h = (*harmonics)[size_t(i)];
        const double r = h.den != 0 ? h.num / h.den : 0.0;
        double u = r > 0 ? std::log(r) * unitsPerPeriod / std::log(periodRatio) : 0.0;
        if (showAdjustments && h.step > 0) u += adjustmentUnits(h.step);
        HarmonicMark m;
        m.position = circumferenceIsPeriod && periodInterval == 0.0
                         ? 0.0f
                         : circle::stepPosition(u, periodInterval, viewStart, viewSpan, circumferenceIsPeriod);
        m.position = std::min(m.position, circle::kCircumference);
        m.brightness = circle::harmonicBrightness(h.index + 1, lowest, highest);
        // An index into the harmonics list, valid for the list as it was at this rebuild.
        m.record = i;
        harmonicMarks.push_back(m);
    }
}

std::vector<CircleGraph::HarmonicMark> CircleGraph::harmonicMarksSnapshot() {
    std::lock_guard<std::mutex> hold(harmonicMutex);
    return harmonicMarks;
}

// With markers pending everything is rebuilt. With only harmonics pending, their marks suffice,
// unless step labels show the difference to them; then the step markers are redone too and the
// reference is left alone. With neither, nothing happens.
void CircleGraph::rebuildMarkers() {
    bool referenceSkipped = false;
    if (!markersPending.unlock()) {
        // Difference labels against the harmonics follow them.
        if (!harmonicsPending.unlock()) return;
        if (!(scaleLabels == 2 && innerMode == 0)) {
            rebuildHarmonics();
            return;
        }
        referenceSkipped = true;
    }
    // Cleared before rebuildHarmonics(), which may raise it again when its mutex is busy; clearing
    // it later would lose that retry.
    harmonicsPending.unlock();
    if (snapshotPending.unlock() || !snapshotConsistent()) snapshotScale();
    // Read after the snapshot, because rangeSpan() depends on the period and range taken there.
    gridUnitCount.store(circle::rulerUnit(rangeSpan()), std::memory_order_relaxed);
    rebuildHarmonics();
    const bool withReference = !referenceSkipped;
    // Both mutexes are taken before either list changes and are held to the end, so a failed try
    // leaves step and reference markers as they were.
    std::unique_lock<std::mutex> refHold(referenceMarkers.mutex, std::defer_lock);
    if (withReference && !refHold.try_lock()) {
        markersPending.tryLock();
        return;
    }
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        // This raises the full flag even when only harmonics were pending, so the next attempt
        // redoes the reference as well.
        markersPending.tryLock();
        return;
    }
    using namespace circle;
    if (withReference) rebuildReferenceMarkers();
    std::vector<double> labelledTicks;
    if (scaleLabels == 2 && innerMode == 1)
        for (const Tick& t : rulerTicks(circumferenceIsPeriod ? 0.0 : viewStart, rangeSpan()))
            if (t.labelled) labelledTicks.push_back(t.units);
    const bool periodZero = circumferenceIsPeriod && periodInterval == 0.0;
    auto place = [&](double units) {
        return periodZero ? 0.0f : stepPosition(units, periodInterval, viewStart, viewSpan, circumferenceIsPeriod);
    };
    markers.clear();
    // A scale of 12 steps gives markers 0 to 12, tonic and period included; a scale without steps
    // gives none, not even the tonic.
    for (int s = 0; s <= stepCount && stepCount >= 1; ++s) {
        auto& m = static_cast<CircleStepMarker&>(markers.add());
        m.step = s;
        const double v = s == 0 ? 0.0 : s == stepCount ? periodInterval : stepIntervals[size_t(s - 1)];
        const double adj = s == 0 ? 0.0 : stepAdjustments[size_t(s - 1)];
        // place() would reduce the period to 0 and sort it beside the tonic; the full
        // circumference keeps it at the end.
        if (circumferenceIsPeriod && s == stepCount) {
            // The period closes the circle at the tonic's angle.
            m.position = periodZero ? 0.0f : kCircumference;
            m.adjustedPosition = showAdjustments && !periodZero ? place(v + adj) : 0.0f;
        } else if (circumferenceIsPeriod) {
            // The adjustment is added after the interval is wrapped: 1190 plus 20 in a period of
            // 1200 gives 950.3, just past the full 942.5.
            m.position = place(v);
            // Not capped: an adjusted angle past a full turn wraps when drawn.
            m.adjustedPosition = showAdjustments && !periodZero
                                     ? float((reduceIntoPeriod(v, periodInterval) + adj) * pixelsPerUnit(periodInterval))
                                     : 0.0f;
        } else {
            m.position = s == 0 ? place(0.0) : place(v);
            m.adjustedPosition = showAdjustments ? place(v + adj) : 0.0f;
        }
        m.label = stepLabel(s, v, labelledTicks);
    }
    // From here on the list index is no longer the step number, so later code has to read m.step.
    std::stable_sort(markers.items.begin(), markers.items.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
    const Point centre{float(size.getWidth() / 2), float(size.getHeight() / 2)};
    const float height = labelWidths ? labelWidths->tallest : 0.0f;
    std::vector<LabelBox> boxes;
    int selected = -1;
    // A pressed step outranks a hovered one; its label wins over the period's in the clash rules.
    const int selectedStep = pressedStep >= 0 ? pressedStep : hoveredStep;
    for (auto& item : markers.items) {
        auto& m = static_cast<CircleStepMarker&>(*item);
        const float a = angleOf(m.position);
        m.handle = pointAt(centre, kRadius, a);
        // The text's own width when a font measures it; else the widths by step number.
        const float w = font && !m.label.empty() ? measuredWidth(m.label) : labelWidth(m);
        m.labelPoint = labelCentre(centre, a, w);
        if (m.step == selectedStep) selected = int(boxes.size());
        boxes.push_back({m.labelPoint.x, m.labelPoint.y, w, height});
    }
    // The clash rules read the tonic first and the period last.
    std::vector<int> order(markers.items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Two stable passes move the tonic to the front and the period to the back, keeping the rest
    // in circle order. A descending scale sorted as steps 2, 1, 0 with period 2 becomes 0, 2, 1
    // and then 0, 1, 2.
    std::stable_partition(order.begin(), order.end(), [&](int i) { return markers.items[size_t(i)]->step == 0; });
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return markers.items[size_t(i)]->step != stepCount; });
    std::vector<LabelBox> ordered;
    int orderedSelected = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        ordered.push_back(boxes[size_t(order[k])]);
        // selected indexes the sorted list, but stepLabelsShown() reads the reordered one, so it
        // has to be translated; -1 matches no entry and stays -1.
        if (order[k] == selected) orderedSelected = int(k);
    }
    const std::vector<bool> shown = stepLabelsShown(ordered, orderedSelected);
    // The results go back through the same order, since shown follows the reordered boxes and not
    // the marker list.
    for (size_t k = 0; k < order.size(); ++k) markers.items[size_t(order[k])]->labelShown = shown[k];
    litMarks(withReference);
}

std::vector<CircleStepMarker> CircleGraph::circleMarkersSnapshot() {
    std::lock_guard<std::mutex> hold(markers.mutex);
    std::vector<CircleStepMarker> out;
    for (const auto& item : markers.items) out.push_back(static_cast<const CircleStepMarker&>(*item));
    return out;
}

void CircleGraph::setLabelModes(int scale, int ref) {
    log.record("setLabelModes", scale, ref);
    // Unchanged modes ask for no rebuild.
    if (scale == scaleLabels && ref == refLabels) return;
    scaleLabels = scale;
    refLabels = ref;
    requestMarkers();
}

void CircleGraph::setInnerCircleMode(int mode) {
    log.record("setInnerCircleMode", mode);
    innerMode = mode;
    // Mode 2 leaves innerCircleOn at its last value.
    if (mode < 2) innerCircleOn = mode != 0;
    requestMarkers();
}

void CircleGraph::setCircumferenceIsPeriod(bool on) {
    log.record("setCircumferenceIsPeriod", on);
    circumferenceIsPeriod = on;
    requestMarkers();
}

// No rebuild is requested, as no marker position or label is computed from this flag.
void CircleGraph::setFineByDefault(bool on) {
    log.record("setFineByDefault", on);
    fineByDefault = on;
}

void CircleGraph::setHarmonicsPending() {
    log.record("setHarmonicsPending");
    // Raising just the harmonics flag lets rebuildMarkers() skip the step markers when their
    // labels do not depend on the harmonics.
    harmonicsPending.tryLock();
    setDirty(true);
}

void CircleGraph::saveViewState(JsonNode* tree) const {
    viewstate::addFlag(viewstate::write(tree, "CircleGraph", {}), "circumferenceIsPeriod", circumferenceIsPeriod);
}

void CircleGraph::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    // Only the JSON value false turns it off: a missing object or key, or any
    // other value, keeps the circumference as the period.
    const JsonNode* object = tree ? jsonGetObjectItem(tree, "CircleGraph") : nullptr;
    const JsonNode* value = object ? jsonGetObjectItem(object, "circumferenceIsPeriod") : nullptr;
    circumferenceIsPeriod = !(value && jsonKind(value) == JsonFalse);
    requestMarkers();
}

} // namespace zirade
