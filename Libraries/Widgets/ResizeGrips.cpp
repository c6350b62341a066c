/*
 * Draws two drag grips and turns pointer movement into relative steps for a listener. A press
 * records the floored pointer position; a move with a button held stores the difference from that
 * position in value, makes the new position the next base and reports the step. The one-axis grip
 * ignores presses while disabled. The two-axis grip sends both axes through the same value field,
 * one after the other, and tells them apart by its tag.
 */
#include "Libraries/Widgets/ResizeGrips.h"

#include <cmath>
#include <cstring>

#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

void drawGrip(CDrawContext* context, const CRect& r) {
    context->setLineWidth(1);
    context->setFrameColor(CColor{127, 127, 127, 255});
    // Four parallel diagonals run from the bottom edge to the right edge, from corner to corner at
    // o = 0 and closing in on the lower right corner at 9.
    for (int o = 0; o <= 9; o += 3) context->drawLine(CPoint(r.left + o, r.bottom), CPoint(r.right, r.top + o));
}

void setCursorOf(CView* view, CCursorType type) {
    if (CFrame* f = view->getFrame()) f->setCursor(type);
}

} // namespace

void nResizeBox::draw(CDrawContext* context) {
    if (!disabled) drawGrip(context, size);
    setDirty(false);
}

CMouseEventResult nResizeBox::onMouseDown(CPoint& where, const long&) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Floor keeps pixels evenly sized across zero, where a plain cast would turn both -0.5 and 0.5
    // into 0.
    lastX = int(std::floor(where.h));
    return kMouseEventHandled;
}

CMouseEventResult nResizeBox::onMouseMoved(CPoint& where, const long& buttons) {
    if (buttons & (kLButton | kMButton | kRButton)) {
        int x = int(std::floor(where.h));
        // With a press at 100.7, moves to 103.2 and then 101.0 report 3 and -2.
        value = float(x - lastX);
        lastX = x;
        if (listener) listener->valueChanged(this);
    }
    return kMouseEventHandled;
}

CMouseEventResult nResizeBox::onMouseEntered(CPoint&, const long&) {
    setCursorOf(this, kCursorHSize);
    return kMouseEventHandled;
}

CMouseEventResult nResizeBox::onMouseExited(CPoint&, const long&) {
    setCursorOf(this, kCursorDefault);
    return kMouseEventHandled;
}

bool nResizeBox::isTypeOf(const char* type) const {
    return std::strcmp(type, "nResizeBox") == 0 || CControl::isTypeOf(type);
}

void nResizeBoxXY::draw(CDrawContext* context) {
    drawGrip(context, size);
    setDirty(false);
}

CMouseEventResult nResizeBoxXY::onMouseDown(CPoint& where, const long&) {
    lastX = int(std::floor(where.h));
    lastY = int(std::floor(where.v));
    return kMouseEventHandled;
}

CMouseEventResult nResizeBoxXY::onMouseMoved(CPoint& where, const long& buttons) {
    if (buttons & (kLButton | kMButton | kRButton)) {
        int x = int(std::floor(where.h)), y = int(std::floor(where.v));
        value = float(x - lastX);
        lastX = x;
        if (listener) listener->valueChanged(this);
        // The listener must read value during the call, because the y step overwrites the x step.
        // The tag goes back to kTagX afterwards so that the next move starts with x again.
        setTag(nResizeBox::kTagY);
        value = float(y - lastY);
        lastY = y;
        if (listener) listener->valueChanged(this);
        setTag(nResizeBox::kTagX);
    }
    return kMouseEventHandled;
}

CMouseEventResult nResizeBoxXY::onMouseEntered(CPoint&, const long&) {
    setCursorOf(this, kCursorSizeAll);
    return kMouseEventHandled;
}

CMouseEventResult nResizeBoxXY::onMouseExited(CPoint&, const long&) {
    setCursorOf(this, kCursorDefault);
    return kMouseEventHandled;
}

bool nResizeBoxXY::isTypeOf(const char* type) const {
    return std::strcmp(type, "nResizeBoxXY") == 0 || CControl::isTypeOf(type);
}
