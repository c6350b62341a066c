// A three-state selector (0, 1, 2) shown as one of three icon glyphs; a left
// click steps forward, a right or Apple click back, wrapping. UI thread.
#pragma once

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControl.h"

class nSCListenSelector : public VSTGUI::CControl {
public:
    static constexpr uint32_t kColour = 0x5785A6;

    nSCListenSelector(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font);
    nSCListenSelector(const nSCListenSelector& other) = default;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nSCListenSelector(*this); }

    // The UTF-8 glyph of the current value (U+0145..U+0147).
    const char* glyph() const;

private:
    const TTFont* font;
};
