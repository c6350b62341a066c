// The framework's slider: a relative drag with the pointer hidden and put
// back where it was pressed, a ten-times finer drag with fineModifier,
// marker snapping with altModifier, reset with resetModifier, a double click
// that jumps to the clicked position, an optional centre detent, and a wheel
// that steps or walks the markers. UI thread under the view lock; setValue
// from parameter updates only stores values that draw reads.
#pragma once

#include <vector>

#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "platform/gui/StockControls.h"

class nFader : public VSTGUI::CSlider, public CHighlightControl, public nControlMouse, public nCanMIDILearn {
public:
    static constexpr long kStyleHorizontal = 9; // origin left
    static constexpr long kStyleVertical = 66;  // origin bottom
    static constexpr float kZoomFactor = 10;

    nFader(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* markers,
           VSTGUI::CBitmap* handle, long style, bool centreDetent);
    ~nFader() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setValue(float value) override;
    VSTGUI::CFrame* pointerFrame() const override { return getFrame(); }
    // True when the pointer left the frame: it went back and the drag re-anchored.
    virtual bool keepPointerInFrame(const VSTGUI::CPoint& where);

    bool isVertical() const { return (style & 2) != 0; }
    float travel() const;
    // The pixels a drag takes for the whole range (longer with the centre detent).
    float dragTravel() const;
    // The drag position that gives the value (the detent's inverse); anchors
    // use it so that a press never moves the value.
    float rawFor(float v) const;
    const std::vector<float>& getMarkers() const { return markers; }
    float getDisplayedValue() const { return displayedValue; }
    // The raw drag position through the centre detent.
    static float detent(float f);

    bool snap = true;
    // Drag length of a full sweep in view lengths (a longer throw is finer).
    float travelFactor = 1.0f;
    // The handle drawn in MIDI-learn state (a reference is taken); none draws no handle then.
    void setLearnHandle(VSTGUI::CBitmap* bitmap);
    VSTGUI::CBitmap* learnHandle = nullptr;

protected:
    void drawHighlightLayer(VSTGUI::CDrawContext* context);
    int gestureState(long buttons) const;
    float displayedValue = 0;
    float anchorValue = 0, anchorX = 0, anchorY = 0;
    int lastState = 0;
    bool dragging = false;
    bool centreDetent;
    std::vector<float> markers;
    VSTGUI::CPoint pressPoint;
    VSTGUI::CBitmap* handle;
};

class nFaderH : public nFader {
public:
    nFaderH(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* handle)
        : nFader(size, listener, tag, nullptr, handle, kStyleHorizontal, true) {}
};
