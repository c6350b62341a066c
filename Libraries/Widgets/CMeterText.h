// A short numeric readout in the pixel font, drawn on OpenGL only. Held by a
// left press: while held it ignores new values. UI thread.
#pragma once

#include <memory>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "platform/gui/CControl.h"

class CMeterText : public VSTGUI::CControl {
public:
    CMeterText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, CDIB* fontStrip);
    CMeterText(const CMeterText& other) = default;
    ~CMeterText() override;

    void draw(VSTGUI::CDrawContext* ctx) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CMeterText(*this); }
    // Shows the value with one decimal ("%.1f"), cut to 15 characters.
    void setValue(float val) override;

    const char* getText() const { return text; }
    bool isHeld() const { return held; }

private:
    std::shared_ptr<DIBPixelFont> font;
    std::shared_ptr<CDIB> canvas;
    bool held = false;
    char text[16] = {};
};
