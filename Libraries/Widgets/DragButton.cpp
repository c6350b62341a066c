/*
 * Turns a press into either a click or a drag. onMouseDown() notes where the press began,
 * onMouseMoved() starts the drag once the pointer has gone far enough, and onMouseUp() reports a
 * click if no drag came first. The listener tells them apart by the value it sees: -1 for a drag,
 * 0 for a click.
 */
#include "Libraries/Widgets/DragButton.h"

#include <cmath>
#include <memory>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/Text.h"

using namespace VSTGUI;

namespace {
// Not owned: whoever sets a driver must set null before deleting it.
DragDriver* dragDriver = nullptr;
}
void setDragDriver(DragDriver* d) { dragDriver = d; }
DragDriver* getDragDriver() { return dragDriver; }

nDragButton::nDragButton(const CRect& size, CControlListener* l, long t, const TTFont* f, const char* txt,
                         CColor strokeColour, CColor fillColour, int voff, float fs, iDropDataSource* source)
    : nStrokedTTKickButton(size, l, t, f, txt, 0x8bafc6, strokeColour, fillColour, voff, -1, fs, false),
      dropData(source) {}

CDIB* nDragButton::makeDragImage() const {
    return renderTextBitmap(font, text.c_str(), fontSize * contentScale, 0xFF8BAFC6, 0, 0, 0);
}

CMouseEventResult nDragButton::onMouseDown(CPoint& where, const long& buttons) {
    pressPoint = where;
    return nStrokedTTKickButton::onMouseDown(where, buttons);
}

CMouseEventResult nDragButton::onMouseMoved(CPoint& where, const long& buttons) {
    nStrokedTTKickButton::onMouseMoved(where, buttons);
    if (!held || value == 0 || !dropData) return kMouseEventHandled;
    // Either axis is enough, and exactly 3 pixels is not: from 10, 13 does nothing and 14 starts
    // the drag.
    if (!(std::fabs(where.h - pressPoint.h) > 3 || std::fabs(where.v - pressPoint.v) > 3)) return kMouseEventHandled;
    remember(); // the listener may remove the button
    std::unique_ptr<CDIB> image(makeDragImage());
    CPoint origin(size.left, size.top);
    localToFrame(origin);
    CPoint offset(-origin.h, -origin.v - (image ? CCoord(image->getHeight()) : 0));
    DragItems items;
    dropData->fillDropSource(items);
    // Cleared before the drag runs, so a later move or release is not taken as part of this press.
    held = false;
    if (items.count() > 0) {
        if (dragDriver) dragDriver->doDrag(items, offset, image.get());
        else doDrag(&items, offset); // the drag image is not shown
        value = -1; // the listener learns that a drag was done
        if (listener) listener->valueChanged(this);
    }
    value = 0;
    setDirty(true);
    // onMouseUp() returns early now that held is false, so the edit has to end here.
    endEdit();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult nDragButton::onMouseUp(CPoint& where, const long& buttons) {
    if (!held) return kMouseEventHandled;
    held = false;
    pressPoint = CPoint();
    const bool inside = size.pointInside(where);
    remember();
    // Set before the listener is called; a release outside resets the button without telling it.
    value = 0;
    if (inside && listener) listener->valueChanged(this);
    setDirty(true);
    endEdit();
    (void)buttons;
    forget();
    return kMouseEventHandled;
}
