// The line graph: the tuning line stretched into rows (macro adjustments,
// active scale, harmonics or a units ruler, reference scale) with zoom and
// scroll, and the graph tooltip fed from what lies under the pointer.
// Mouse and wheel on the UI thread; drawing on the UI or render thread under
// the view lock. Scroll and zoom travel as pending values written by atomic
// exchange before their flags are set; only the drawing pass applies them.
// Each marker pool (steps, reference, harmonics) has its own mutex.
#pragma once

#include <atomic>
#include <bitset>
#include <functional>
#include <vector>

#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/TuningLine.h"

struct JsonNode;

namespace zirade {

class GraphTooltip;

class LineGraph : public TuningLine {
public:
    struct HarmonicMarker {
        virtual ~HarmonicMarker() = default;
        virtual std::unique_ptr<HarmonicMarker> clone() const { return std::make_unique<HarmonicMarker>(*this); }
        float position = 0;
        double brightness = 1;
        int record = 0;
    };

    // The visible window: zoom z shows 1/z of the range, scroll s places it.
    struct Window {
        double zoom = 1;
        double scroll = 0;
    };

    // Rows from the view's top.
    static constexpr float kTopMargin = 16, kActiveTop = 41, kHarmonicsTop = 66, kReferenceTop = 91,
                           kReferenceBottom = 116, kZoomBarTop = 122, kBottom = 135, kRowHeight = 25,
                           kZoomBarHeight = 13;
    static constexpr double kMinimumVisibleUnits = 10;

    LineGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font, EngineFace* engine,
              const LabelWidths* labelWidths, std::vector<Harmonic>* harmonics);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool isTypeOf(const char* type) const override;

    // The tooltip the graph feeds; null until the layout links one.
    void setTooltip(GraphTooltip* t) { tooltip = t; }
    GraphTooltip* getTooltip() const { return tooltip; }
    // True while the editor's mouseover help runs: the hover leaves the tooltip alone.
    void setHoverHelpPending(std::function<bool()> pending) { hoverHelpPending = std::move(pending); }

    void setHarmonicsFollowAdjustments(bool on);
    bool getHarmonicsFollowAdjustments() const { return harmonicsFollowAdjustments; }
    // Middle line: 0 interval-measure scale, 1 harmonics.
    void setMiddleLineMode(int mode);
    int getMiddleLineMode() const { return middleLineMode; }
    void setShowUnitsRuler(bool on);
    bool getShowUnitsRuler() const { return showUnitsRuler; }
    void setMarkedSteps(const std::vector<int>& steps);
    const std::vector<int>& getMarkedSteps() const { return markedStepList; }
    bool isStepMarked(int step) const { return step >= 0 && step < 2048 && markedSteps.test(size_t(step)); }
    void setHarmonicsPending();
    void resetZoom();
    // Units between ruler lines (1, 10, 100, ...); the editor snaps grid drags to them.
    int gridUnits() const { return gridUnitCount; }
    double gridStepPixels() const { return gridStep; }

    // "LineGraph" {"scroll", "zoom"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    // True once after a view state with a "LineGraph" window was loaded: the
    // first reset the editor asks for then keeps that window (the scale it
    // belongs to arrives with the same load).
    bool takeRestoredWindow() { return restoredWindow.exchange(false); }
    float getScroll() const { return scroll; }
    float getZoom() const { return float(zoom); }
    double getGreatestZoom() const { return greatestZoom; }
    double getWheelZoom() const { return wheelZoom; }
    std::vector<Harmonic>* getHarmonics() const { return harmonics; }
    int getHoveredReferenceStep() const { return hoveredReferenceStep; }
    bool areHarmonicsHighlighted() const { return harmonicsHighlighted; }
    std::vector<HarmonicMarker> harmonicMarkersSnapshot();
    std::vector<StepMarker> referenceMarkersSnapshot();

    // Pixels per unit and the window's offset in pixels.
    double pixelsPerUnit() const;
    double windowOffset() const;

    // ---- the window's rules (pure) ----
    // After a change of range while zoomed: as many units visible, the same left edge.
    static Window keepWindow(double oldStart, double oldSpan, Window old, double start, double span, double greatest);
    // During a drag: the window grows to take in interval v, its far edge kept.
    static Window keepVisible(double start, double span, Window w, double v, double greatest);
    static double wheelZoomAfter(double zoom, double distance, double greatest);
    // The zoom bar's thumb from its start to its end, in x from the view's left.
    static std::pair<double, double> thumbSpan(double width, double zoom, double scroll);
    // Ruler spacing: pixels between lines and units per line for g pixels per unit.
    static void gridFor(double g, double& stepPixels, int& units);

    void updateHover(const VSTGUI::CPoint& where, bool force);
    int harmonicAtPoint(float x);

protected:
    void rebuildMarkers() override;
    void snapshotScale() override;
    void drawStepMarker(VSTGUI::CDrawContext* context, const StepMarker& marker, CDIB* bitmap, const char* label,
                        uint32_t colour, bool highlighted, float labelWidth, float rowOffset) override;
    void drawMarkerTick(VSTGUI::CDrawContext* context, const StepMarker& marker, int r, int g, int b,
                        float rowOffset) override;
    void drawAdjustmentSpan(VSTGUI::CDrawContext* context, const StepMarker& marker, uint32_t colour,
                            bool highlighted) override;
    float keepLabelInside(float start, float width) const override;
    float keepLabelOnAxis(float start, float width) const override;
    double intervalAtX(float x) const override;
    double dragAxisLength() const override;

    virtual void rebuildHarmonics();
    virtual void drawReferenceScale(VSTGUI::CDrawContext* context);
    virtual void drawBackground(VSTGUI::CDrawContext* context);
    virtual void drawStepTriangles(VSTGUI::CDrawContext* context);
    void drawStepTriangle(VSTGUI::CDrawContext* context, const StepMarker& marker);
    virtual void drawHarmonics(VSTGUI::CDrawContext* context);
    virtual void drawUnitsRuler(VSTGUI::CDrawContext* context);
    virtual void drawZoomBar(VSTGUI::CDrawContext* context);
    virtual void updateHarmonicHover(const VSTGUI::CPoint& where);

    void postScroll(float s);
    void postZoom(double z);
    double stepInterval(int step) const;
    // Whether a label or dot stays inside the view at this zoom and scroll.
    bool keepsInside(float start, float width) const;

    std::vector<Harmonic>* harmonics;
    GraphTooltip* tooltip = nullptr;
    std::function<bool()> hoverHelpPending;

    double zoom = 1, wheelZoom = 1, lastAppliedZoom = 1, greatestZoom = 1;
    double gridStep = 0;
    int gridUnitCount = 1;
    double previousStart = 0, previousEnd = 0, previousSpan = 0;
    double combinedStart = 0, combinedEnd = 0, combinedSpan = 0;
    float scroll = 0;
    std::atomic<float> pendingScroll{0};
    std::atomic<double> pendingZoom{1};
    AtomicFlag scrollPending, zoomPending, harmonicsPending;
    std::atomic<bool> restoredWindow{false};
    bool zoomBarDrag = false;
    bool zoomEngaged = false;
    float pressY = 0;
    bool harmonicsFollowAdjustments = false;
    bool showUnitsRuler = false;
    bool harmonicsHighlighted = false;
    int middleLineMode = 0;

    MarkerPool<HarmonicMarker> harmonicMarkers;
    MarkerPool<StepMarker> referenceMarkers;
    int referenceStepCount = 0;
    int hoveredReferenceStep = -1;
    std::vector<double> referenceIntervals;
    double referencePeriodInterval = 0;
    std::bitset<2048> markedSteps;
    std::vector<int> markedStepList;
};

} // namespace zirade
