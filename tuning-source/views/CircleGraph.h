// The circle graph: the active scale's steps around a circle, with an inner
// ring of harmonics, interval-measure units or the reference scale.
// Skeleton: a framed box that logs the editor's calls and keeps its settings
// and view state. UI thread (or idle work under the view lock).
#pragma once

#include <vector>

#include "tuning-source/views/CircleStepMarker.h"
#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/TuningLine.h"

struct JsonNode;

namespace zirade {

class GraphTooltip;

class CircleGraph : public TuningLine {
public:
    CircleGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                Plug* plug, const LabelWidths* labelWidths, std::vector<Harmonic>* harmonics);

    void setTooltip(GraphTooltip* t) { tooltip = t; }
    GraphTooltip* getTooltip() const { return tooltip; }

    // Label modes of the scale's and the reference scale's markers.
    void setLabelModes(int scaleLabels, int refLabels);
    int getScaleLabelMode() const { return scaleLabels; }
    int getRefLabelMode() const { return refLabels; }
    // 0 harmonics, 1 interval measure, 2 reference scale; below 2 the inner
    // circle is off for 0 and on otherwise.
    void setInnerCircleMode(int mode);
    int getInnerCircleMode() const { return innerMode; }
    bool isInnerCircleOn() const { return innerCircleOn; }
    void setCircumferenceIsPeriod(bool on);
    bool isCircumferenceIsPeriod() const { return circumferenceIsPeriod; }
    void setFineByDefault(bool on);
    bool getFineByDefault() const { return fineByDefault; }
    void setHarmonicsPending();

    // "CircleGraph" {"circumferenceIsPeriod"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    std::vector<Harmonic>* getHarmonics() const { return harmonics; }
    // Copies of the step markers under their lock (for tests and checks).
    std::vector<CircleStepMarker> circleMarkersSnapshot();

    // Still the framed box: the line's drawing and mouse handling do not apply to a circle.
    void draw(VSTGUI::CDrawContext* context) override { SkeletonBox::draw(context); }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const long&) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const long&) override { return VSTGUI::kMouseEventNotHandled; }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const long&) override {
        return VSTGUI::kMouseEventNotHandled;
    }

protected:
    void makeMarkerPrototype() override;
    // Step markers round the circle: points, label texts and which labels show.
    void rebuildMarkers() override;

private:
    std::vector<Harmonic>* harmonics;
    GraphTooltip* tooltip = nullptr;
    int scaleLabels = 0;
    int refLabels = 0;
    int innerMode = 0;
    bool innerCircleOn = false;
    bool circumferenceIsPeriod = true;
    bool fineByDefault = false;
};

} // namespace zirade
