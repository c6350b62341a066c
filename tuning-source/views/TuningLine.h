// The tuning line (and the generator's tuning line): the active scale's steps
// as markers along one axis in interval units, with labels where they fit,
// macro-adjusted positions, selection, drag, insert and remove. Base of the
// line and circle graphs.
// Mouse handling on the UI thread; drawing on the UI or render thread under
// the view lock. The marker pool has its own mutex: the rebuild only tries it,
// the mouse handlers take it. Pending work is flagged by compare-and-swap
// from any thread and taken by the drawing pass.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/EDLEntry.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "tuning-source/views/FeatheredLine.h"
#include "tuning-source/views/LabelSlots.h"
#include "tuning-source/views/LabelWidths.h"
#include "tuning-source/views/SkeletonBox.h"
#include "tuning-source/views/StepSelection.h"

class CDIB;

namespace zirade {

class EngineFace;

// Owned markers, guarded by their own mutex; markers are made by cloning the prototype.
template <class M>
struct MarkerPool {
    std::vector<std::unique_ptr<M>> items;
    std::mutex mutex;
    std::unique_ptr<M> prototype = std::make_unique<M>();

    int size() const { return int(items.size()); }
    // The prototype for an index outside the pool.
    M& at(int i) const { return i >= 0 && i < size() ? *items[size_t(i)] : *prototype; }
    M& add() {
        items.push_back(std::unique_ptr<M>(static_cast<M*>(prototype->clone().release())));
        return *items.back();
    }
    void clear() { items.clear(); }
};

class TuningLine : public SkeletonBox, public nControlMouse {
public:
    struct StepMarker {
        virtual ~StepMarker() = default;
        virtual std::unique_ptr<StepMarker> clone() const { return std::make_unique<StepMarker>(*this); }
        float position = 0;    // pixels from the view's left edge
        int step = 0;          // 0 tonic, n period
        bool labelShown = false;
        float adjustedPosition = 0; // 0 when adjustments are not shown
    };

    // GUI library mouse bits the line reads.
    enum : long { kLeft = 2, kRight = 8, kAlternateKey = 64, kContextKey = 128, kDoubleClick = 1024 };

    TuningLine(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font, EngineFace* engine,
               const LabelWidths* labelWidths, const char* className = "TuningLine");
    ~TuningLine() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CFrame* pointerFrame() const override { return getFrame(); }

    // Markers pending; with full the scale snapshot too. Any thread.
    virtual void refresh(bool full);
    // Markers pending, without the editor's call log.
    void requestMarkers();
    void setEditable(bool on);
    bool isEditable() const { return editable; }
    virtual void setShowMacroAdjustments(bool on);
    bool getShowMacroAdjustments() const { return showAdjustments; }
    void setFineByDefault(bool on);
    bool getFineByDefault() const { return fineByDefault; }
    // The view placed against the line (its value text), re-placed with the line.
    void setAttachedView(VSTGUI::CView* view);
    bool hasAttachedView() const { return attachedView != nullptr; }
    void placeAttachedView();
    // True while a step marker is dragged.
    bool isDragging() const { return dragging; }
    // Ends a running drag as if the button had been released.
    void releaseDrag();
    // The tuning table's selection; null: clicks select nothing.
    void setSelection(StepSelection* s) { selection = s; }
    StepSelection* getSelection() const { return selection; }
    // Where the line's entries go; the processing object's edit log unless set.
    void setEntrySink(std::function<void(EDLEntryPtr)> sink) { entrySink = std::move(sink); }
    // The value of the last drag step before it became the control's float value.
    double getDragValue() const { return dragValue; }

    EngineFace* getEngine() const { return engine; }
    const LabelWidths* getLabelWidths() const { return labelWidths; }

    // ---- geometry (pure parts, public for the graphs and tests) ----
    // Sorts the markers by position and decides which labels show.
    static void layOutLabels(std::vector<StepMarker*>& markers, float axisLength, float axisOffset, float dotSize,
                             const std::function<float(const StepMarker&)>& labelWidth);
    // Index of the marker nearest x (markers sorted by position), -1 for none.
    static int nearestMarker(float x, const std::vector<StepMarker*>& markers, float width, bool skipPeriod,
                             int periodStep);
    // The step of the marker at index when x hits its label or dot, else -1.
    int markerAtPoint(int index, float x, const std::vector<StepMarker*>& markers, bool keepInside) const;
    int adjustedStepAtPoint(float x);
    // Normalised ratio after moving a normalised start ratio by units.
    static double movedNormalized(double start, double units, double unitsPerPeriod, double periodRatio);

    // The scale as last taken.
    int getStepCount() const { return stepCount; }
    double getViewStart() const { return viewStart; }
    double getViewSpan() const { return viewSpan; }
    const std::vector<double>& getStepIntervals() const { return stepIntervals; }
    const std::vector<double>& getStepAdjustments() const { return stepAdjustments; }
    // Copies of the markers under the pool's lock (for tests and checks).
    std::vector<StepMarker> markersSnapshot();
    // The markers' pool: rebuilt at the start of each draw when flagged.
    void rebuildNow() { rebuildMarkers(); }
    int getPressedStep() const { return pressedStep; }
    const std::vector<int>& getMarkedMarkers() const { return markedMarkers; }

    static constexpr float kDotSize = 6.0f;

protected:
    virtual void makeMarkerPrototype();
    virtual void makeDotBitmaps(VSTGUI::CDrawContext* context);
    virtual void rebuildMarkers();
    virtual void snapshotScale();
    virtual void drawStepMarker(VSTGUI::CDrawContext* context, const StepMarker& marker, CDIB* bitmap,
                                const char* label, uint32_t colour, bool highlighted, float labelWidth, float rowOffset);
    virtual void drawMarkerTick(VSTGUI::CDrawContext* context, const StepMarker& marker, int r, int g, int b,
                                float rowOffset);
    virtual void drawAdjustmentSpan(VSTGUI::CDrawContext* context, const StepMarker& marker, uint32_t colour,
                                    bool highlighted);
    float labelWidth(const StepMarker& marker) const;
    virtual float keepLabelInside(float start, float width) const;
    virtual float keepLabelOnAxis(float start, float width) const;
    virtual bool beginValueEntry(int) { return false; }
    // The interval (units) at x on the view's axis, for a double-click insertion.
    virtual double intervalAtX(float x) const;
    // The drag's pixel span: width (the line graph: width x zoom).
    virtual double dragAxisLength() const;
    // Units of a step's macro adjustment (step 1..n).
    double adjustmentUnits(int step) const;
    std::vector<StepMarker*> poolView();
    bool isGeneratorDriven() const;
    // The step count matches the intervals taken (else a snapshot is due).
    bool snapshotConsistent() const;
    bool anyMacros() const;
    void postInsert(float x);
    void postRemoval();
    void post(EDLEntryPtr entry);
    // The step drag after the press; the graphs add their own modifier bits.
    VSTGUI::CMouseEventResult dragTo(VSTGUI::CPoint& where, const long& buttons, long state);
    void startDrag(VSTGUI::CPoint& where, const long& buttons, long state);
    // A press's modifiers, and the drag state they start (the left button, 16 fine, 64 alt).
    struct PressKeys {
        bool fine, reset, alternateKey;
        long state;
    };
    static PressKeys pressKeys(long buttons);
    // The table's selection after a press on the marker at index (pool lock held).
    void pressSelection(const std::vector<StepMarker*>& view, int index, bool fine, bool reset, bool alternateKey);
    void restartDrag(float x);
    // A pointer outside the frame goes back to where the drag began.
    bool pointerLeftFrame(const VSTGUI::CPoint& where);
    void freeDots();
    // A dot at rect: on OpenGL gathered with the same dot's neighbours into
    // one call (drawn before anything else is, and at the end of draw).
    static void drawDot(VSTGUI::CDrawContext* context, CDIB* dot, const VSTGUI::CRect& rect);
    // The label-cache slot of a step's label in software (kept between frames);
    // none on OpenGL, where labels come from the glyph atlas.
    CDIB** labelSlot(VSTGUI::CDrawContext* context, int step, bool highlighted, bool reference);
    // Per marker (pool order): whether its step sounds. Called with the pool's lock held.
    const std::vector<bool>& soundingMarkers();

    EngineFace* engine;
    const LabelWidths* labelWidths;
    StepSelection* selection = nullptr;
    VSTGUI::CView* attachedView = nullptr;
    bool editable = true;

    float dotSize = kDotSize;
    float textOffset = -1;
    int pressedStep = -1;
    int hoveredStep = -1;
    int deferredSelectStep = -1;
    bool showAdjustments = true;
    bool fineByDefault = false;
    bool dragging = false;
    bool editNotBegun = false;
    long savedTag;
    long dragState = 0;
    float anchorX = 0;
    float pressX = 0;
    double dragStartValue = 0.5;
    double dragValue = 0.5;
    std::function<void(EDLEntryPtr)> entrySink;
    double spanAtDragStart = 0;
    VSTGUI::CPoint lastPointer;
    long lastButtons = 0;
    std::vector<int> markedMarkers;
    std::vector<bool> soundingScratch;
    // The ticks of one pass (drawMarkerTick adds, the pass draws them at once).
    FeatherBatch tickBatch;
    LabelSlots stepLabels, highlightedLabels, referenceLabels;

    AtomicFlag markersPending;
    AtomicFlag snapshotPending;
    MarkerPool<StepMarker> markers;

    // Snapshot of the scale (units).
    std::vector<double> stepIntervals;   // steps 1..n-1
    std::vector<double> stepAdjustments; // steps 1..n
    double periodInterval = 1.0;
    double unitsPerPeriod = 1200.0;
    double periodRatio = 2.0;
    int stepCount = 0;
    double viewStart = 0, viewEnd = 0, viewSpan = 0;

    // Dots: normal, highlighted, muted, period, adjustment, highlighted adjustment.
    enum Dot { kNormalDot, kHighlightedDot, kMutedDot, kPeriodDot, kAdjustmentDot, kHighlightedAdjustmentDot, kDots };
    CDIB* dots[kDots] = {};
    int dotPixels = 0;
};

// ScaleCreatorTuningLine is a TuningLine with adjustments off.
using ScaleCreatorTuningLine = TuningLine;

} // namespace zirade
