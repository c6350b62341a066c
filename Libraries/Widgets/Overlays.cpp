/*
 * Covers an area with one blended grey while the control's value is not 0. setValue keeps
 * visibility in step with the value, and draw tests the value again before painting. The bypass
 * overlay reuses that fill, adds a label, and refuses hits so that it takes no clicks.
 */
#include "Libraries/Widgets/Overlays.h"

#include <cstring>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

// Starts hidden; a non-zero setValue shows it. A passive overlay also gets an empty mouseable
// area, besides the test in hitTest.
nDarken::nDarken(const CRect& size, CControlListener* listener, long tag, int alpha, int grey, bool clickable)
    : CControl(size, listener, tag), alpha(alpha), grey(grey), clickable(clickable) {
    setTransparency(true);
    setVisible(false);
    if (!clickable) setMouseableArea(CRect());
}

void nDarken::setValue(float v) {
    CControl::setValue(v);
    setVisible(v != 0);
    setDirty(true);
}

void nDarken::draw(CDrawContext* context) {
    if (value != 0) {
        context->setFillColor(CColor{uint8_t(grey), uint8_t(grey), uint8_t(grey), uint8_t(alpha)});
        fillRectBlended(context, size);
    }
    setDirty(false);
}

bool nDarken::hitTest(const CPoint& where, const long&) {
    return clickable && value != 0 && size.pointInside(where);
}

CMouseEventResult nDarken::onMouseDown(CPoint&, const long&) {
    // The value is cleared before the listener is called, so the listener already reads 0 and can
    // take that as the request to close.
    value = 0;
    setVisible(false);
    if (listener) listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool nDarken::isTypeOf(const char* type) const {
    return std::strcmp(type, "nDarken") == 0 || CControl::isTypeOf(type);
}

// Passes 128 for both alpha and grey, a mid grey at about half cover. A null text becomes an empty
// string.
nBypassOverlay::nBypassOverlay(const CRect& size, CControlListener* listener, long tag, const TTFont* font,
                               uint32_t colour, const char* text)
    : nDarken(size, listener, tag, 128, 128, false), font(font), colour(colour), text(text ? text : "") {}

nBypassOverlay::~nBypassOverlay() { StaticTextLabelCache::instance().release(slot); }

void nBypassOverlay::draw(CDrawContext* context) {
    if (value != 0) {
        nDarken::draw(context);
        drawText(context, size, font, text.c_str(), 48, 1, true, colour, &slot);
    }
    setDirty(false);
}

CMouseEventResult nBypassOverlay::onMouseDown(CPoint&, const long&) { return kMouseEventNotHandled; }
