/*
 * Switches pages with a press that counts on release: down and move only set the value, to the
 * page number inside the button and back to the one saved at the press outside it, and up reports
 * whichever value stands. The logo variant adds a bitmap and leaves the mouse handling as it is.
 */
#include "Libraries/Widgets/nPageSelect.h"

#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

void nPageSelect::draw(CDrawContext*) {
    setDirty(false); // the old value catches up
}

CMouseEventResult nPageSelect::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    before = value;
    if (size.pointInside(where)) value = float(page);
    return kMouseEventHandled;
}

CMouseEventResult nPageSelect::onMouseMoved(CPoint& where, const long& buttons) {
    if (buttons & kLButton) value = size.pointInside(where) ? float(page) : before;
    return kMouseEventHandled;
}

CMouseEventResult nPageSelect::onMouseUp(CPoint&, const long&) {
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

bool nPageSelect::isTypeOf(const char* type) const {
    return std::strcmp(type, "nPageSelect") == 0 || CControl::isTypeOf(type);
}

void nLogo::draw(CDrawContext* context) {
    // With no doubled bitmap the normal one is tried at other scales too.
    CBitmap* b = (context->getPixelScale() != 1 || !normal || !normal->isLoaded()) && doubled ? doubled : normal;
    if (b && b->isLoaded()) b->draw(context, size);
    nPageSelect::draw(context);
}
