#include "tuning-source/views/CircleGraph.h"

#include <algorithm>
#include <cmath>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

CircleGraph::CircleGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                         Plug* p, const LabelWidths* widths, std::vector<Harmonic>* list)
    : TuningLine(size, listener, tag, font, p, widths, "CircleGraph"), harmonics(list) {
    // The line's constructor made its own prototype before this class existed.
    makeMarkerPrototype();
}

CircleGraph::~CircleGraph() {
    if (disc) disc->forget();
}

void CircleGraph::makeMarkerPrototype() { markers.prototype = std::make_unique<CircleStepMarker>(); }

double CircleGraph::rangeSpan() const { return circumferenceIsPeriod ? std::fabs(periodInterval) : viewSpan; }

circle::Point CircleGraph::centre() const { return {float(size.getWidth() / 2), float(size.getHeight() / 2)}; }

void CircleGraph::rebuildHarmonics() {
    std::unique_lock<std::mutex> hold(harmonicMutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        harmonicsPending.tryLock();
        return;
    }
    harmonicMarks.clear();
    if (!harmonics) return;
    int lowest = 99, highest = 0;
    for (const Harmonic& h : *harmonics) {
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
        m.record = i;
        harmonicMarks.push_back(m);
    }
}

std::vector<CircleGraph::HarmonicMark> CircleGraph::harmonicMarksSnapshot() {
    std::lock_guard<std::mutex> hold(harmonicMutex);
    return harmonicMarks;
}

void CircleGraph::rebuildMarkers() {
    if (!markersPending.unlock()) {
        // Difference labels against the harmonics follow them.
        if (!harmonicsPending.unlock()) return;
        if (!(scaleLabels == 2 && innerMode == 0)) {
            rebuildHarmonics();
            return;
        }
    }
    harmonicsPending.unlock();
    if (snapshotPending.unlock() || !snapshotConsistent()) snapshotScale();
    gridUnitCount.store(circle::rulerUnit(rangeSpan()), std::memory_order_relaxed);
    rebuildHarmonics();
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        markersPending.tryLock();
        return;
    }
    using namespace circle;
    const bool periodZero = circumferenceIsPeriod && periodInterval == 0.0;
    auto place = [&](double units) {
        return periodZero ? 0.0f : stepPosition(units, periodInterval, viewStart, viewSpan, circumferenceIsPeriod);
    };
    markers.clear();
    for (int s = 0; s <= stepCount && stepCount >= 1; ++s) {
        auto& m = static_cast<CircleStepMarker&>(markers.add());
        m.step = s;
        const double v = s == 0 ? 0.0 : s == stepCount ? periodInterval : stepIntervals[size_t(s - 1)];
        const double adj = s == 0 ? 0.0 : stepAdjustments[size_t(s - 1)];
        if (circumferenceIsPeriod && s == stepCount) {
            // The period closes the circle at the tonic's angle.
            m.position = periodZero ? 0.0f : kCircumference;
            m.adjustedPosition = showAdjustments && !periodZero ? place(v + adj) : 0.0f;
        } else if (circumferenceIsPeriod) {
            m.position = place(v);
            // Not capped: an adjusted angle past a full turn wraps when drawn.
            m.adjustedPosition = showAdjustments && !periodZero
                                     ? float((reduceIntoPeriod(v, periodInterval) + adj) * pixelsPerUnit(periodInterval))
                                     : 0.0f;
        } else {
            m.position = s == 0 ? place(0.0) : place(v);
            m.adjustedPosition = showAdjustments ? place(v + adj) : 0.0f;
        }
        m.label = scaleLabels == 1 ? stepIntervalText(true, v, 0, 0) : stepNumberText(s, stepCount);
    }
    std::stable_sort(markers.items.begin(), markers.items.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
    const Point centre{float(size.getWidth() / 2), float(size.getHeight() / 2)};
    const float height = labelWidths ? labelWidths->tallest : 0.0f;
    std::vector<LabelBox> boxes;
    int selected = -1;
    const int selectedStep = pressedStep >= 0 ? pressedStep : hoveredStep;
    for (auto& item : markers.items) {
        auto& m = static_cast<CircleStepMarker&>(*item);
        const float a = angleOf(m.position);
        m.handle = pointAt(centre, kRadius, a);
        const float w = labelWidth(m);
        m.labelPoint = labelCentre(centre, a, w);
        if (m.step == selectedStep) selected = int(boxes.size());
        boxes.push_back({m.labelPoint.x, m.labelPoint.y, w, height});
    }
    // The clash rules read the tonic first and the period last.
    std::vector<int> order(markers.items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_partition(order.begin(), order.end(), [&](int i) { return markers.items[size_t(i)]->step == 0; });
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return markers.items[size_t(i)]->step != stepCount; });
    std::vector<LabelBox> ordered;
    int orderedSelected = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        ordered.push_back(boxes[size_t(order[k])]);
        if (order[k] == selected) orderedSelected = int(k);
    }
    const std::vector<bool> shown = stepLabelsShown(ordered, orderedSelected);
    for (size_t k = 0; k < order.size(); ++k) markers.items[size_t(order[k])]->labelShown = shown[k];
}

std::vector<CircleStepMarker> CircleGraph::circleMarkersSnapshot() {
    std::lock_guard<std::mutex> hold(markers.mutex);
    std::vector<CircleStepMarker> out;
    for (const auto& item : markers.items) out.push_back(static_cast<const CircleStepMarker&>(*item));
    return out;
}

void CircleGraph::setLabelModes(int scale, int ref) {
    log.record("setLabelModes", scale, ref);
    scaleLabels = scale;
    refLabels = ref;
    requestMarkers();
}

void CircleGraph::setInnerCircleMode(int mode) {
    log.record("setInnerCircleMode", mode);
    innerMode = mode;
    if (mode < 2) innerCircleOn = mode != 0;
    requestMarkers();
}

void CircleGraph::setCircumferenceIsPeriod(bool on) {
    log.record("setCircumferenceIsPeriod", on);
    circumferenceIsPeriod = on;
    requestMarkers();
}

void CircleGraph::setFineByDefault(bool on) {
    log.record("setFineByDefault", on);
    fineByDefault = on;
}

void CircleGraph::setHarmonicsPending() {
    log.record("setHarmonicsPending");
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
