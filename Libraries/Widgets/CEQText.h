// The preset name field: a pixel-font text with drag, wheel, reset and text
// entry, drawn into its own canvas. In numeric mode it shows a number and a
// unit, shortening the unit when the view is narrow. UI thread, under the
// frame's view lock.
#pragma once

#include <memory>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "platform/gui/CTextEdit.h"

class CEQText : public VSTGUI::CTextEdit, public CHighlightControl, public nControlMouse {
public:
    static constexpr long kGUIPresetName = 519;

    CEQText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, CDIB* glyphStrip, float step);
    CEQText(const CEQText& other);
    ~CEQText() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    void setValue(float value) override;
    VSTGUI::CView* newCopy() const override { return new CEQText(*this); }
    VSTGUI::CFrame* pointerFrame() const override { return getFrame(); }
    virtual bool keepPointerInFrame(const VSTGUI::CPoint& where);
    void setNumSteps(int n);

    // What the canvas shows, after the numeric split and shortening.
    struct Shown {
        std::string number, unit;
        bool pair;
    };
    Shown layoutText() const;
    const CDIB* getCanvas() const { return canvas.get(); }

    bool numericMode = true;
    uint32_t textColour = 0xFFFFFF;
    bool displayToggle = false;
    bool notifyOnCommit = false;
    bool stripNumbering = false;
    bool fitToWidth = false;

protected:
    std::unique_ptr<DIBPixelFont> pixelFont;
    std::unique_ptr<CDIB> canvas;
    int pixelWidth, pixelHeight;
    float step;
    int numSteps = 0;
    float stepThreshold = 0;
    float lastDragY = 0, dragAccumulator = 0, wheelAccumulator = 0;
    VSTGUI::CPoint mouseDownPoint, dragStartPoint;
    bool dragOpen = false, entryGesture = false, commitPending = false;
    std::string textAtOpen;
};
