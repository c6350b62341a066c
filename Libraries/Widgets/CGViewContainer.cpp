/*
 * Lets one flag decide what reaches the stock container. While hidden is set, the drawing, mouse,
 * wheel, hit-test and focus overrides return at once and the children get nothing; otherwise each
 * passes its call on to CViewContainer unchanged. The flag is set by the constructor and by
 * setHidden, and both set the base class's visibility to match, so the two states must change
 * together.
 */
#include "Libraries/Widgets/CGViewContainer.h"

#include <cstring>

#include "platform/gui/CFrame.h"

using namespace VSTGUI;

CGViewContainer::CGViewContainer(const CRect& size, CFrame* frame, CBitmap* background, bool hidden)
    : CViewContainer(size, frame, background), hidden(hidden) {
    setVisible(!hidden);
}

void CGViewContainer::draw(CDrawContext* context) {
    if (!hidden) {
        CViewContainer::draw(context);
    }
}

void CGViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!hidden) {
        CViewContainer::drawRect(context, updateRect);
    }
}

CMouseEventResult CGViewContainer::onMouseDown(CPoint& where, const long& buttons) {
    return hidden ? kMouseEventNotHandled : CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CGViewContainer::onMouseUp(CPoint& where, const long& buttons) {
    return hidden ? kMouseEventNotHandled : CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CGViewContainer::onMouseMoved(CPoint& where, const long& buttons) {
    return hidden ? kMouseEventNotHandled : CViewContainer::onMouseMoved(where, buttons);
}

bool CGViewContainer::hitTest(const CPoint& where, const long& buttons) {
    return !hidden && CViewContainer::hitTest(where, buttons);
}

bool CGViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                              const long& buttons) {
    return !hidden && CViewContainer::onWheel(where, axis, distance, buttons);
}

// A turn without an axis counts as vertical and goes through the overload above, which holds the
// hidden test.
bool CGViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// False while hidden keeps the focus walk from landing on a child that is not drawn.
bool CGViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse) {
    return !hidden && CViewContainer::advanceNextFocusView(oldFocus, reverse);
}

bool CGViewContainer::isTypeOf(const char* type) const {
    return std::strcmp(type, "CGViewContainer") == 0 || CViewContainer::isTypeOf(type);
}

void CGViewContainer::setHidden(bool h) {
    // The mouse-up of a drag inside must reach it before it stops taking events.
    if (h && pParentFrame) pParentFrame->releaseMouseFrom(this);
    hidden = h;
    setVisible(!h);
    setDirty(true);
}
