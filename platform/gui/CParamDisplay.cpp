/*
 * Draws a value or a fixed text inside a control's rectangle. Both draw methods end in drawText,
 * which lays down the bitmap or the colours and then the text, and afterwards they clear the dirty
 * mark. limitText bounds a text by bytes, and CTextLabel passes its text through it before keeping
 * it.
 */
#include "platform/gui/CParamDisplay.h"

#include <cstdio>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace VSTGUI {

std::string limitText(const char* text, size_t maxBytes) {
    if (!text) return {};
    // Looking one byte past the limit tells a text that just fits from one that must be cut. With
    // 254 ASCII bytes and a two-byte character, n is 256, the cut starts at 255 and steps back to
    // 254, dropping the whole character.
    size_t n = strnlen(text, maxBytes + 1);
    if (n <= maxBytes) return std::string(text, n);
    n = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text, n);
}

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long st)
    : CControl(size, nullptr, -1, background), style(st) {
    setTransparency(false);
}

void CParamDisplay::drawText(CDrawContext* ctx, const char* text) {
    if (style & kNoDrawStyle) return;
    if (pBackground) pBackground->draw(ctx, size, backOffset);
    else if (!getTransparency()) {
        ctx->setFillColor(backColor);
        ctx->drawRect(size, kDrawFilled);
        // Any one of these styles suppresses the plain frame; a background bitmap replaces both
        // fill and frame.
        if (!(style & (k3DIn | k3DOut | kNoFrame))) {
            ctx->setFrameColor(frameColor);
            ctx->drawRect(size, kDrawStroked);
        }
    }
    if (!(style & kNoTextStyle) && text) {
        ctx->setFontSize(fontSize);
        CRect r = size;
        r.inset(2, 0);
        if (style & kShadowText) {
            CRect s = r;
            s.offset(1, 1);
            ctx->setFontColor(kBlackCColor);
            ctx->drawString(text, s, horiTxtAlign);
        }
        ctx->setFontColor(fontColor);
        ctx->drawString(text, r, horiTxtAlign);
    }
}

void CParamDisplay::draw(CDrawContext* ctx) {
    char text[256];
    if (stringConvert) {
        // A converter that writes nothing then shows an empty text instead of uninitialised bytes.
        text[0] = 0;
        stringConvert(value, text);
        text[255] = 0;
    } else {
        std::snprintf(text, sizeof text, "%2.2f", double(value));
    }
    drawText(ctx, text);
    setDirty(false);
}

bool CParamDisplay::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CParamDisplay") == 0) || CControl::isTypeOf(type);
}

CTextLabel::CTextLabel(const CRect& size, const char* txt, CBitmap* background, long st)
    : CParamDisplay(size, background, st), text(limitText(txt)) {}

void CTextLabel::setText(const char* txt) {
    std::string t = limitText(txt);
    // Compared after limiting, so a difference beyond the limit causes no redraw.
    if (t == text) return;
    text = std::move(t);
    setDirty(true);
}

void CTextLabel::draw(CDrawContext* ctx) {
    drawText(ctx, text.c_str());
    setDirty(false);
}

bool CTextLabel::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTextLabel") == 0) || CParamDisplay::isTypeOf(type);
}

} // namespace VSTGUI
