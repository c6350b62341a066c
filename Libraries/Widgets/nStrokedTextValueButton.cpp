/*
 * Draws a text button on a cached box bitmap. A resize only records the rectangle and marks the
 * button dirty; the next draw drops the bitmap, hands the size to the base class and builds a new
 * box. Until then getViewSize already answers with the new rectangle, while size keeps the old
 * one.
 */
#include "Libraries/Widgets/nStrokedTextValueButton.h"

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"

using namespace VSTGUI;

nStrokedTextValueButton::nStrokedTextValueButton(const CRect& size, CControlListener* l, long t, const char* off,
                                                 const char* on, const TTFont* f, int fs, CColor fillColour,
                                                 CColor strokeColour, int voff, int corners, bool toggle, bool dual,
                                                 int align, int xOff, int highlight)
    : CTextValueButton(size, l, t, off, on, f, false, xOff, align, 0x8bafc6, dual, toggle, 0xcccccc),
      highlightMode(highlight), stroke(strokeColour), fill(fillColour), cornerFlags(corners),
      verticalOffset(voff), pendingSize(size), fontSize(fs) {}

// The box bitmap is not shared: a copy starts without one and builds its own when drawn, while a
// recorded size comes along.
nStrokedTextValueButton::nStrokedTextValueButton(const nStrokedTextValueButton& o)
    : CTextValueButton(o), highlightMode(o.highlightMode), stroke(o.stroke), fill(o.fill),
      cornerFlags(o.cornerFlags), verticalOffset(o.verticalOffset), sizePending(o.sizePending),
      pendingSize(o.pendingSize), fontSize(o.fontSize) {}

nStrokedTextValueButton::~nStrokedTextValueButton() = default;

uint32_t nStrokedTextValueButton::shownColour() const { return value == 0 ? onColour : offColour; }

void nStrokedTextValueButton::setViewSize(const CRect& rect, bool) {
    pendingSize = rect;
    sizePending = true;
    setDirty(true);
}

CRect& nStrokedTextValueButton::getViewSize(CRect& rect) const { return rect = pendingSize; }

// A waiting size has to count as a hit: size is still the old rectangle, and unless draw is
// reached the new one is not applied.
bool nStrokedTextValueButton::checkUpdate(const CRect& updateRect) const {
    return sizePending || CTextValueButton::checkUpdate(updateRect);
}

void nStrokedTextValueButton::draw(CDrawContext* ctx) {
    if (sizePending) {
        sizePending = false;
        background.reset();
        // Named by class because this class's own override would merely record the size again.
        CTextValueButton::setViewSize(pendingSize);
        setDirty(true);
    }
    if (!(size.getWidth() > 0) || !(size.getHeight() > 0)) {
        setDirty(false);
        return;
    }
    if (madeForOtherScale(background.get(), ctx)) background.reset();
    if (!background)
        background.reset(makeRoundedRectBitmap(ctx, float(size.getWidth()), float(size.getHeight()), 0, fill.packed(),
                                               stroke.packed(), cornerFlags));
    CRect r = size;
    r.left += xOffset;
    r.right += xOffset;
    if (background) background->draw(ctx, r);
    CRect textRect = r;
    // Stretches the text rectangle alone; the box has already been drawn.
    textRect.bottom += verticalOffset;
    ::drawText(ctx, textRect, font, shownText(), float(fontSize), alignment, true, shownColour(),
               value != 0 ? &onSlot : &offSlot);
    setDirty(false);
}
