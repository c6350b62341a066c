// Overlays shown while their value is not 0: the darkening overlay (closes its
// page when clicked, if clickable) and the passive "BYPASSED" overlay.
// UI thread and the drawing thread, under the view lock.
#pragma once

#include <string>

#include "platform/gui/CControl.h"

class CDIB;
#include "Libraries/TrueType/FontCache.h"

class nDarken : public VSTGUI::CControl {
public:
    nDarken(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int alpha, int grey,
            bool clickable);
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint& where, const long& buttons = -1) override;
    void setValue(float v) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nDarken(*this); }

protected:
    int alpha, grey;
    bool clickable;
};

class nBypassOverlay : public nDarken {
public:
    nBypassOverlay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                   uint32_t colour, const char* text);
    ~nBypassOverlay() override;
    nBypassOverlay(const nBypassOverlay&) = delete;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint&, const long& = -1) override { return false; }
    VSTGUI::CView* newCopy() const override { return nullptr; }

private:
    const TTFont* font;
    uint32_t colour;
    std::string text;
    CDIB* slot = nullptr;
};
