/*
 * Draws three passive decorations that have no listener: a text block, a horizontal rule and a
 * vertical rule. The text block keeps its whole text as one string and splits it at backslashes on
 * each draw, while the rules draw a single line from their stored colour.
 */
#include "Libraries/Widgets/TextBlocks.h"

#include <cstring>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

nTextDisplay::nTextDisplay(const CRect& size, long t, const char* txt, const TTFont* f, float sz, bool c, bool vc,
                           uint32_t col)
    : CControl(size, nullptr, t), text(txt ? txt : ""), font(f), textSize(sz), centred(c), verticalCentre(vc),
      colour(col) {
    setTransparency(true);
    setMouseEnabled(false);
    setMouseableArea(CRect());
}

// Goes through the main constructor, which sets transparency and the empty mouse area again for
// the copy.
CView* nTextDisplay::newCopy() const {
    return new nTextDisplay(size, tag, text.c_str(), font, textSize, centred, verticalCentre, colour);
}

bool nTextDisplay::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nTextDisplay") == 0) || CControl::isTypeOf(type);
}

void nTextDisplay::draw(CDrawContext* ctx) {
    setDirty(false);
    char line[kLineBytes];
    size_t start = 0;
    int i = 0;
    // A backslash at the very end adds no line.
    while (start < text.size()) {
        size_t end = text.find('\\', start);
        if (end == std::string::npos) end = text.size();
        // Each line is cut to the 256-byte buffer, terminator included.
        copyTextCut(line, sizeof line, text.substr(start, end - start).c_str());
        CRect r(size.left, size.top + kLineHeight * float(i), size.right, size.top + kLineHeight * float(i + 1));
        // An empty line draws nothing but still takes its 25 units, so two backslashes in a row
        // leave a gap.
        if (*line) drawText(ctx, r, font, line, textSize, centred ? 1 : 0, verticalCentre, colour);
        ++i;
        start = end + 1;
    }
}

nSeparator::nSeparator(const CRect& size, uint32_t rgb) : CControl(size, nullptr, -1), lineColour(rgb) {}

bool nSeparator::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nSeparator") == 0) || CControl::isTypeOf(type);
}

void nSeparator::draw(CDrawContext* ctx) {
    setDirty(false);
    // The shifts and casts keep one byte each: 0x8BAFC6 gives 139, 175, 198. Bits above the red
    // byte are dropped and the line is opaque.
    ctx->setFrameColor(CColor{uint8_t(lineColour >> 16), uint8_t(lineColour >> 8), uint8_t(lineColour), 255});
    ctx->drawLine(CPoint(size.left, size.top + 1), CPoint(size.right, size.top + 1));
}

nVerticalMarker::nVerticalMarker(const CRect& size, long t, CColor c) : CControl(size, nullptr, t), lineColour(c) {}

bool nVerticalMarker::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nVerticalMarker") == 0) || CControl::isTypeOf(type);
}

void nVerticalMarker::draw(CDrawContext* ctx) {
    setDirty(false);
    // At scale 1 the line stays at the left edge; at scale 2 it moves right by 0.5.
    const float x = size.left + (pixelScaleOf(ctx) - 1) / 2;
    ctx->setFrameColor(lineColour);
    ctx->drawLine(CPoint(x, size.top), CPoint(x, size.bottom));
}
