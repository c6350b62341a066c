// Views that draw fixed lines: a block of backslash-separated lines, a
// horizontal separator and a vertical marker. UI thread under the view lock.
#pragma once

#include <string>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControl.h"

// Lines 25 pixels apart; transparent and blind to the mouse.
class nTextDisplay : public VSTGUI::CControl {
public:
    nTextDisplay(const VSTGUI::CRect& size, long tag, const char* text, const TTFont* font, float textSize,
                 bool centred, bool verticalCentre, uint32_t colour);
    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override;
    const char* getText() const { return text.c_str(); }

    static constexpr float kLineHeight = 25;
    static constexpr size_t kLineBytes = 256;

private:
    std::string text;
    const TTFont* font;
    float textSize;
    bool centred, verticalCentre;
    uint32_t colour;
};

class nSeparator : public VSTGUI::CControl {
public:
    nSeparator(const VSTGUI::CRect& size, uint32_t rgb);
    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nSeparator(*this); }

private:
    uint32_t lineColour; // 0xRRGGBB
};

// A one-pixel line down the view, at the middle of the first device pixel.
class nVerticalMarker : public VSTGUI::CControl {
public:
    nVerticalMarker(const VSTGUI::CRect& size, long tag, VSTGUI::CColor colour);
    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nVerticalMarker(*this); }

private:
    VSTGUI::CColor lineColour;
};
