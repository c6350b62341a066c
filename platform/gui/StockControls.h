// The stock bitmap controls a layout can name. Each draws its bitmap when it
// has one (multi-image strips show the frame for the value); the buttons react
// to presses. Knob and slider drags belong to the widget library. UI thread.
#pragma once

#include "platform/gui/CControl.h"

namespace VSTGUI {

// One image of a vertical strip: frames of heightOfOneImage, picked by value.
void drawStripFrame(CDrawContext* context, CBitmap* strip, const CRect& size, float normalised, long frames,
                    CCoord heightOfOneImage, const CPoint& offset = CPoint());

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    long style;
};

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                const CPoint& offset = CPoint());
    CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    CCoord heightOfOneImage;
    CPoint offset;
};

// Knob modes of the library: circular, relative circular, linear.
enum { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };
void setGlobalKnobMode(long mode);
long getGlobalKnobMode();

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint());
    ~CKnob() override;
    void draw(CDrawContext* context) override;
    // The drag of the global knob mode: circular (the value follows the
    // pointer's angle on the 7-to-5 o'clock arc), relative circular (the
    // angle moved), linear (200 pixels right or up span the range; Shift
    // is ten times finer). A Control-click resets to the default.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    CBitmap* pHandle;
    CPoint offset;
    float zoomFactor = 10;

private:
    float angleValue(const CPoint& where) const;
    bool dragging = false;
    long dragMode = kCircularMode;
    CPoint lastPoint;
    float startValue = 0, lastAngleValue = 0;
};

// Strip-image controls sharing one shape: (size, listener, tag, [subPixmaps,
// heightOfOneImage,] background, offset).
class CStripControl : public CControl {
public:
    CStripControl(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
                  CBitmap* background, const CPoint& offset, const char* typeName);
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    long subPixmaps;
    CCoord heightOfOneImage;
    CPoint offset;
    const char* typeName;
};

#define SORVANE_STRIP_CONTROL(Name)                                                                             \
    class Name : public CStripControl {                                                                         \
    public:                                                                                                     \
        Name(const CRect& size, CControlListener* l, long tag, CBitmap* background, const CPoint& offset = CPoint()) \
            : CStripControl(size, l, tag, 0, 0, background, offset, #Name) {}                                   \
        Name(const CRect& size, CControlListener* l, long tag, long subPixmaps, CCoord heightOfOneImage,        \
             CBitmap* background, const CPoint& offset = CPoint())                                              \
            : CStripControl(size, l, tag, subPixmaps, heightOfOneImage, background, offset, #Name) {}           \
    };
SORVANE_STRIP_CONTROL(CAnimKnob)
SORVANE_STRIP_CONTROL(CMovieBitmap)
SORVANE_STRIP_CONTROL(CAutoAnimation)
#undef SORVANE_STRIP_CONTROL

class CSwitchBase : public CStripControl {
public:
    using CStripControl::CStripControl;
};
class CVerticalSwitch : public CSwitchBase {
public:
    CVerticalSwitch(const CRect& size, CControlListener* l, long tag, CBitmap* background, const CPoint& offset = CPoint())
        : CSwitchBase(size, l, tag, 0, 0, background, offset, "CVerticalSwitch") {}
    CVerticalSwitch(const CRect& size, CControlListener* l, long tag, long subPixmaps, CCoord heightOfOneImage,
                    long iMaxPositions, CBitmap* background, const CPoint& offset = CPoint())
        : CSwitchBase(size, l, tag, subPixmaps, heightOfOneImage, background, offset, "CVerticalSwitch"),
          maxPositions(iMaxPositions) {}
    long maxPositions = 0;
};
class CHorizontalSwitch : public CSwitchBase {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* l, long tag, CBitmap* background,
                      const CPoint& offset = CPoint())
        : CSwitchBase(size, l, tag, 0, 0, background, offset, "CHorizontalSwitch") {}
    CHorizontalSwitch(const CRect& size, CControlListener* l, long tag, long subPixmaps, CCoord heightOfOneImage,
                      long iMaxPositions, CBitmap* background, const CPoint& offset = CPoint())
        : CSwitchBase(size, l, tag, subPixmaps, heightOfOneImage, background, offset, "CHorizontalSwitch"),
          maxPositions(iMaxPositions) {}
    long maxPositions = 0;
};
class CRockerSwitch : public CStripControl {
public:
    CRockerSwitch(const CRect& size, CControlListener* l, long tag, CBitmap* background, const CPoint& offset = CPoint(),
                  long style = 0)
        : CStripControl(size, l, tag, 3, 0, background, offset, "CRockerSwitch"), style(style) {}
    CRockerSwitch(const CRect& size, CControlListener* l, long tag, CCoord heightOfOneImage, CBitmap* background,
                  const CPoint& offset = CPoint(), long style = 0)
        : CStripControl(size, l, tag, 3, heightOfOneImage, background, offset, "CRockerSwitch"), style(style) {}
    long style;
};
class CMovieButton : public CStripControl {
public:
    CMovieButton(const CRect& size, CControlListener* l, long tag, CBitmap* background, const CPoint& offset = CPoint())
        : CStripControl(size, l, tag, 2, 0, background, offset, "CMovieButton") {}
    CMovieButton(const CRect& size, CControlListener* l, long tag, CCoord heightOfOneImage, CBitmap* background,
                 const CPoint& offset = CPoint())
        : CStripControl(size, l, tag, 2, heightOfOneImage, background, offset, "CMovieButton") {}
    // A left press toggles between minimum and maximum.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
};

class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos, CBitmap* handle,
            CBitmap* background, const CPoint& offset = CPoint(), long style = 0);
    CSlider(const CRect& size, CControlListener* listener, long tag, const CPoint& offsetHandle, long rangeHandle,
            CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(), long style = 0);
    ~CSlider() override;
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    // The stock drag: Control-click resets; a press on the handle drags it
    // from where it was taken, a press beside it brings the handle's centre
    // to the pointer; Shift moves zoomFactor times finer (pressed or let go
    // mid-drag, it re-anchors, so the value never jumps).
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CBitmap* pHandle;
    CPoint offset, offsetHandle;
    long minPos, maxPos, style;
    bool vertical;
    float zoomFactor = 10;

private:
    // Pointer position along the travel, from minPos.
    CCoord along(const CPoint& where) const;
    CCoord handleLength() const;
    CCoord grip = 0;              // pointer offset into the handle
    CCoord fineStart = 0;         // pointer position where the fine drag began
    float fineValue = 0;          // value where the fine drag began
    bool sliding = false, fine = false;
};
class CVerticalSlider : public CSlider {
public:
    using CSlider::CSlider;
};
class CHorizontalSlider : public CSlider {
public:
    using CSlider::CSlider;
};

class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background, const CRect& toDisplay,
                  const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CRect toDisplay;
    CPoint offset;
};

class CVuMeter : public CControl {
public:
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, long nbLed, long style = 0);
    ~CVuMeter() override;
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CBitmap *onBitmap, *offBitmap;
    long nbLed, style;
};

} // namespace VSTGUI
