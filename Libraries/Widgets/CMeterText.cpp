/*
 * Formats a value into a fixed buffer when it is set, and draws that buffer centred when asked.
 * The mouse handlers and setValue share the held flag, so a left press freezes the readout at the
 * last value accepted before it.
 */
#include "Libraries/Widgets/CMeterText.h"

#include <cstdio>
#include <cstring>

using namespace VSTGUI;

CMeterText::CMeterText(const CRect& size, CControlListener* l, CDIB* strip) : CControl(size, l, 0) {
    if (strip) font = std::make_shared<DIBPixelFont>(strip);
}

CMeterText::~CMeterText() = default;

bool CMeterText::isTypeOf(const char* type) const {
    return std::strcmp(type, "CMeterText") == 0 || CControl::isTypeOf(type);
}

void CMeterText::setValue(float val) {
    // A value that arrives while held is dropped, not kept for later; the readout moves on with
    // the first one after the release.
    if (held) return;
    CControl::setValue(val);
    std::snprintf(text, sizeof text, "%.1f", double(val));
    setDirty(true);
}

CMouseEventResult CMeterText::onMouseDown(CPoint&, const long& buttons) {
    if (buttons & kLButton) held = true;
    return kMouseEventHandled;
}

CMouseEventResult CMeterText::onMouseUp(CPoint&, const long&) {
    held = false;
    return kMouseEventHandled;
}

CMouseEventResult CMeterText::onMouseMoved(CPoint&, const long&) { return kMouseEventHandled; }

void CMeterText::draw(CDrawContext* ctx) {
    setDirty(false);
    // The readout exists on OpenGL only; the software pass leaves it out.
    if (!openGLEnabled || !font || font->glyphCount == 0) return;
    const int w = int(size.getWidth()), h = int(size.getHeight());
    if (w <= 0 || h <= 0) return;
    // Kept between draws and made anew only when the view's size has changed.
    if (!canvas || canvas->getWidth() != w || canvas->getHeight() != h) canvas = std::make_shared<CDIB>(w, h);
    canvas->fill(0);
    const int x = (w - font->getStringWidth(text)) / 2, y = (h - 7) / 2;
    font->drawString(canvas->getPixels(), canvas->getStride(), h, x, y, text, 0xFFFFFFFF, 1.0f);
    canvas->dirty = true;
    canvas->draw(ctx, size);
}
