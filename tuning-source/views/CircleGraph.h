// The circle graph: the active scale's steps around a circle, with an inner
// ring of harmonics, interval-measure units or the reference scale.
// Mouse on the UI thread; drawing on the UI or render thread under the view
// lock. Step and harmonic markers each have a mutex: rebuilds only try them,
// the mouse handlers take them. Pending work is flagged by compare-and-swap.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Widgets/Capabilities.h"

#include "tuning-source/views/CircleStepMarker.h"
#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/LabelSlots.h"
#include "tuning-source/views/SoftwareFrameCache.h"
#include "tuning-source/views/TuningLine.h"

struct JsonNode;

namespace zirade {

class GraphTooltip;

class CircleGraph : public TuningLine, public nCanMouseoverTooltip {
public:
    CircleGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                EngineFace* engine, const LabelWidths* labelWidths, std::vector<Harmonic>* harmonics);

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

    ~CircleGraph() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;

    // Harmonic marks round the circle, rebuilt from the editor's records.
    struct HarmonicMark {
        float position = 0;
        float brightness = 1;
        int record = 0;
    };
    std::vector<HarmonicMark> harmonicMarksSnapshot();
    // Copies of the reference scale's markers under their lock.
    std::vector<CircleStepMarker> referenceMarkersSnapshot();
    int getHoveredReferenceStep() const { return hoveredReferenceStep; }
    // Units between ruler ticks of the range shown: a grid drag snaps to them. Any thread.
    double gridUnits() const { return gridUnitCount.load(std::memory_order_relaxed); }
    // Hover tracking without a drag (pointer in the graph's parent's coordinates).
    void updateHover(const VSTGUI::CPoint& where);
    int getHoveredStep() const { return hoveredStep; }
    int getHoveredHarmonic() const { return hoveredHarmonic; }
    bool isPointerInside() const { return pointerInside; }
    bool isPointerOnName() const { return pointerOnName; }
    // The reference name as the caption shows it; "NONE" without a reference.
    const std::string& getReferenceName() const { return referenceName; }
    bool isNameTruncated() const { return nameTruncated; }
    // The mouse-over tooltip only while the shortened name is under the pointer.
    bool tooltipAllowed() const { return nameTruncated && pointerOnName; }
    bool wantsTooltip() override { return tooltipAllowed(); }
    int getTooltipTag() override { return int(getTag()); }
    // Label-cache slots held for the step labels (grows with the labels drawn).
    size_t stepSlotCount() const { return stepSlots.size(); }
    // The caption words' boxes (view coordinates), empty until drawn with a font.
    VSTGUI::CRect harmonicsWordBox() const { return harmonicsBox; }
    VSTGUI::CRect unitsWordBox() const { return unitsBox; }
    VSTGUI::CRect nameWordBox() const { return nameBox; }
    // The editor's value display: units (true) or ratios; typed values go to that cell.
    void setValuesAsUnits(bool on) { valuesAsUnits = on; }
    // The cell tag and box of the last value entry opened at a label (-1: none).
    int getValueEntryTag() const { return valueEntryTag; }
    VSTGUI::CRect getValueEntryBox() const { return valueEntryBox; }
    // Centre of the circle in the view's own coordinates.
    circle::Point centre() const;

protected:
    void makeMarkerPrototype() override;
    // Step markers round the circle: points, label texts and which labels show.
    void rebuildMarkers() override;
    void rebuildHarmonics();
    // The line's snapshot plus step ratios and the reference scale.
    void snapshotScale() override;
    void drawMarkerTick(VSTGUI::CDrawContext* context, const StepMarker& marker, int r, int g, int b,
                        float rowOffset) override;
    void drawStepMarker(VSTGUI::CDrawContext* context, const StepMarker& marker, CDIB* bitmap, const char* label,
                        uint32_t colour, bool highlighted, float labelWidth, float rowOffset) override;
    void drawAdjustmentSpan(VSTGUI::CDrawContext* context, const StepMarker& marker, uint32_t colour,
                            bool highlighted) override;
    bool beginValueEntry(int index) override;

private:
    // The value text typed at a label, added to the graph's parent at first use.
    void attachValueText();
    void drawBackground(VSTGUI::CDrawContext* context);
    // What a software frame shows, folded into one word; false while the markers are busy.
    bool drawKey(VSTGUI::CDrawContext* context, uint64_t& key);
    void drawCaption(VSTGUI::CDrawContext* context);
    void drawUnitsRuler(VSTGUI::CDrawContext* context);
    void drawHarmonics(VSTGUI::CDrawContext* context);
    void drawStepTriangles(VSTGUI::CDrawContext* context);
    void drawReferenceScale(VSTGUI::CDrawContext* context);
    // An adjustment span's sector of the span disc, from an angle by a sweep (radians).
    void drawSpanSector(VSTGUI::CDrawContext* context, float from, float sweep, uint32_t colour, bool highlighted);
    void drawReferenceMarker(VSTGUI::CDrawContext* context, const StepMarker& marker, int r, int g, int b);
    // Reference markers round the circle with their labels (markers' lock taken by the caller).
    void rebuildReferenceMarkers();
    // The ruler's ticks and which ticks and reference markers a step sits on (both locks held).
    void litMarks(bool withReference);
    float measuredWidth(const std::string& text) const;
    std::string stepLabel(int step, double units, const std::vector<double>& labelledTicks) const;
    void updateReferenceName(float space);
    // The step whose dot holds p (view coordinates), under the markers' lock; -1 for none.
    int stepDotAt(circle::Point p, bool skipEnds);
    void tellEditor(long tag, float value);
    void pressStep(VSTGUI::CPoint& where, const long& buttons);
    void postRimInsertion(float distance, float position);
    void toggleHarmonicsAt(circle::Point p);
    VSTGUI::CMouseEventResult dragByAngle(VSTGUI::CPoint& where, const long& buttons);
    // Units of one full turn round the circle for the range shown.
    double rangeSpan() const;

    std::vector<Harmonic>* harmonics;
    GraphTooltip* tooltip = nullptr;
    AtomicFlag harmonicsPending;
    std::mutex harmonicMutex;
    std::vector<HarmonicMark> harmonicMarks;
    std::atomic<double> gridUnitCount{1};
    // Ratios of steps 0..n, and the reference scale's steps 0..m (m: its period).
    std::vector<double> stepNums, stepDens;
    std::vector<double> refUnits, refNums, refDens;
    int refCount = 0;
    MarkerPool<StepMarker> referenceMarkers;
    // Kept with the markers (their lock), so a frame reads them without allocating:
    // ruler ticks with whether a step sits on each, and lit reference markers by pool index.
    std::vector<circle::Tick> ticks;
    std::vector<uint8_t> tickLit;
    std::vector<uint8_t> referenceLit;
    // Cached label bitmaps: steps and reference steps by step number, ruler
    // and harmonic numbers by their order, and the caption's texts.
    LabelSlots stepSlots, referenceSlots, numberSlots, captionSlots;
    int hoveredReferenceStep = -1;
    SoftwareFrameCache frameCache;
    CDIB* disc = nullptr;
    int discPixels = 0;
    // Span discs, normal and highlighted, with their size and colour.
    CDIB* spanDiscs[2] = {};
    int spanDiscPixels[2] = {};
    uint32_t spanDiscColours[2] = {};
    VSTGUI::CRect harmonicsBox, unitsBox, nameBox;
    std::string unitsShown;
    float captionWidths[4] = {};
    std::string referenceName = "NONE";
    int shownReference = -1;
    float nameSpace = -1;
    bool nameTruncated = false;
    bool pointerOnName = false;
    bool pointerInside = false;
    int hoveredHarmonic = -1;
    circle::AngleDrag angleDrag;
    long circleState = 0;
    double unitsPerTurn = 0;
    int valueEntryTag = -1;
    VSTGUI::CRect valueEntryBox;
    std::atomic<bool> valuesAsUnits{true};
    int scaleLabels = 0;
    int refLabels = 0;
    int innerMode = 0;
    bool innerCircleOn = false;
    bool circumferenceIsPeriod = true;
    bool fineByDefault = false;
};

} // namespace zirade
