// Stock display controls: a value shown as text (CParamDisplay) and a fixed
// text (CTextLabel), drawn with back colour, frame and text, or their bitmap.
// UI thread under the view lock.
#pragma once

#include <string>

#include "platform/gui/CControl.h"

namespace VSTGUI {

enum CParamDisplayStyle : long {
    kShadowText = 1 << 0,
    k3DIn = 1 << 1,
    k3DOut = 1 << 2,
    kPopupStyle = 1 << 3,
    kCheckStyle = 1 << 4,
    kNoTextStyle = 1 << 5,
    kNoDrawStyle = 1 << 6,
    kNoFrame = 1 << 7,
};

class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;

    void setStyle(long val) { style = val; setDirty(true); }
    long getStyle() const { return style; }
    void setFontSize(float s) { fontSize = s; }
    void setFontColor(const CColor& c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c) { backColor = c; }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign a) { horiTxtAlign = a; }
    // Converts the value to the shown text (at most 255 bytes).
    void setStringConvert(void (*convert)(float value, char* text)) { stringConvert = convert; }

protected:
    // Back colour, frame and the text, or the background bitmap.
    void drawText(CDrawContext* context, const char* text);
    long style;
    float fontSize = 12;
    CColor fontColor = kWhiteCColor, backColor = kBlackCColor, frameColor = kBlackCColor;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    void (*stringConvert)(float, char*) = nullptr;
};

class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, long style = 0);
    void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;

protected:
    std::string text;
};

// Keeps at most 255 bytes, never splitting a UTF-8 sequence.
std::string limitText(const char* text, size_t maxBytes = 255);

} // namespace VSTGUI
