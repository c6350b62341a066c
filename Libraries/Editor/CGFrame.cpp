/*
 * Passes input on from the frame, giving the callback first say on clicks and recording the
 * pointer position before mouse handling. It also keeps the zoom and the content scale as one
 * product in the base class's pixel scale, from which the content scale is worked out again when
 * needed.
 */
#include "Libraries/Editor/CGFrame.h"

#include <cmath>
#include <cstring>

using namespace VSTGUI;

CGFrame::CGFrame(const CRect& size, void* systemWindow, void* editor, int platformViewFlag,
                 iVSTFrameCallbackInterface* callback, std::unique_ptr<FrameBackend> backend)
    : CFrame(size, systemWindow, editor, std::move(backend)), callback(callback), platformViewFlag(platformViewFlag) {}

void CGFrame::setFreeZoom(float zoom) {
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
    // Must be read before freeZoom changes, because getContentScale divides by it. At pixel scale
    // 3 and zoom 1.5 it is 2, so a new zoom of 2 gives 4.
    const float scale = getContentScale();
    freeZoom = zoom;
    setPixelScale(scale * zoom);
}

void CGFrame::setContentScale(float scale) {
    // A bad content scale falls back to 1, whereas setFreeZoom ignores a bad zoom.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    setPixelScale(scale * freeZoom);
}

CMessageResult CGFrame::notify(CBaseObject* sender, const char* message) {
    (void)sender;
    if (message == kMsgLooseFocus && callback) {
        callback->message(3, 0);
    }
    return message == kMsgCheckIfViewContainer ? kMessageNotified : kMessageUnknown;
}

CMouseEventResult CGFrame::onMouseDown(CPoint& where, const long& buttons) {
    mouseLocation = where;
    if (callback) {
        int tag = -1;
        callback->getTagAtPoint(int(where.h), int(where.v), tag);
        // A tag still at -1 means no tagged control was hit; a non-zero answer from the callback
        // ends the click here.
        if (tag != -1 && callback->message(0, tag) != 0) {
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    return CFrame::onMouseDown(where, buttons);
}

CMouseEventResult CGFrame::onMouseUp(CPoint& where, const long& buttons) {
    mouseLocation = where;
    return CFrame::onMouseUp(where, buttons);
}

CMouseEventResult CGFrame::onMouseMoved(CPoint& where, const long& buttons) {
    mouseLocation = where;
    return CFrame::onMouseMoved(where, buttons);
}

bool CGFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    if (CView* modal = getModalView()) {
        return modal->onWheel(where, axis, distance, buttons);
    }
    // Direct children only, topmost first.
    const auto& kids = getChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        CView* v = *it;
        if (v->isVisible() && v->getViewSize().pointInside(where)) {
            // The first hit settles it: views beneath are not asked, even when this one returns
            // false.
            return v->onWheel(where, axis, distance, buttons);
        }
    }
    return false;
}

bool CGFrame::isTypeOf(const char* type) const {
    return std::strcmp(type, "CGFrame") == 0 || CFrame::isTypeOf(type);
}
