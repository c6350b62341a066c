/*
 * Implements the default behaviour of a view: its background, its place in the parent chain, and
 * handlers that decline input. A view's rectangle is in its parent's coordinates, so redraw
 * requests and point conversions walk up the parents, adding or subtracting each one's origin, and
 * stop at the frame. attached gives the view its parent and frame, and removed takes the frame
 * away again; in between, invalidRect can reach the frame.
 */
#include "platform/gui/CView.h"

#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

// The mouse area starts equal to the view's rectangle but is kept apart: setViewSize does not
// change it, and hitTest looks at it alone.
CView::CView(const CRect& s) : size(s), mouseableArea(s) {}

// The copy takes the look and settings but no parent, frame or attachment, and starts without a
// dirty mark. It shares the bitmap and so needs its own reference, which the destructor gives
// back.
CView::CView(const CView& o)
    : CBaseObject(o), size(o.size), mouseableArea(o.mouseableArea), pBackground(o.pBackground),
      autosizeFlags(o.autosizeFlags), mouseEnabled(o.mouseEnabled), transparencyEnabled(o.transparencyEnabled),
      wantsFocusFlag(o.wantsFocusFlag), visible(o.visible) {
    if (pBackground) pBackground->remember();
}

CView::~CView() {
    if (pBackground) pBackground->forget();
}

void CView::draw(CDrawContext* context) {
    if (pBackground) pBackground->draw(context, size);
    setDirty(false);
}

void CView::invalidRect(const CRect& rect) {
    if (!pParentFrame || !attachedFlag) return;
    // Only what every container above shows: containers clip their children,
    // so a view scrolled or placed outside one is never drawn and keeps its
    // dirty mark. Its area in the frame belongs to other views, which would
    // be drawn again on every pass.
    CRect r = rect;
    // For a container at (100, 50, 120, 200), the rectangle (10, 10, 30, 30) moves to (110, 60,
    // 130, 80) and is clipped to (110, 60, 120, 80), now in the coordinates of the container's own
    // parent.
    for (const CView* p = pParentView; p && p != (const CView*)pParentFrame; p = p->getParentView()) {
        const CRect& box = p->getViewSize();
        r.offset(box.left, box.top);
        r.bound(box);
        if (r.isEmpty()) return;
    }
    pParentFrame->invalidFrameRect(r);
}

void CView::setVisible(bool state) {
    if (visible == state) return;
    // The frame lets go of the mouse while the view still counts as visible.
    if (!state && pParentFrame) pParentFrame->releaseMouseFrom(this);
    visible = state;
    // A view shown again may carry marks the dirty search skipped while hidden.
    noteDirtyMark();
    if (pParentFrame) invalidRect(size);
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const long&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const long&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const long&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const long&) { return kMouseEventNotImplemented; }

bool CView::hitTest(const CPoint& where, const long&) { return mouseableArea.pointInside(where); }

bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const long&) { return false; }
bool CView::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // The form without an axis counts as vertical, so a subclass that overrides the axis form
    // receives both.
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

long CView::onKeyDown(VstKeyCode&) { return -1; }
long CView::onKeyUp(VstKeyCode&) { return -1; }

void CView::setViewSize(const CRect& rect, bool invalidate) {
    // The old area is requested before the size changes and the new one after it, so the place the
    // view leaves is repainted too.
    if (invalidate) invalidRect(size);
    // A view moved into its container's box makes the container's dirtiness count.
    if (!(rect == size)) noteDirtyMark();
    size = rect;
    if (invalidate) invalidRect(size);
}

CRect CView::getVisibleSize() const {
    CRect r = size;
    if (pParentView) {
        CRect parent = pParentView->getVisibleSize();
        CRect ps = pParentView->getViewSize();
        // Brings the parent's visible part into this view's coordinates. A parent at (100, 0, 200,
        // 100) visible up to x 150 gives (0, 0, 50, 100), so a view at (40, 10, 80, 30) shows (40,
        // 10, 50, 30).
        parent.offset(-ps.left, -ps.top);
        r.bound(parent);
    }
    return r;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    for (const CView* p = pParentView; p && p != (const CView*)pParentFrame; p = p->getParentView())
        point.offset(-p->getViewSize().left, -p->getViewSize().top);
    return point;
}

CPoint& CView::localToFrame(CPoint& point) const {
    for (const CView* p = pParentView; p && p != (const CView*)pParentFrame; p = p->getParentView())
        point.offset(p->getViewSize().left, p->getViewSize().top);
    return point;
}

void CView::setBackground(CBitmap* background) {
    // Taking the new reference first keeps the bitmap alive when the same one is set again. Null
    // just drops the old one.
    if (background) background->remember();
    if (pBackground) pBackground->forget();
    pBackground = background;
    setDirty(true);
}

bool CView::removed(CView*) {
    // The frame is told while the pointer to it is still held; after this, invalidRect does
    // nothing.
    if (pParentFrame) pParentFrame->onViewRemoved(this);
    attachedFlag = false;
    pParentFrame = nullptr;
    return true;
}

bool CView::attached(CView* parent) {
    pParentView = parent;
    // The frame comes from the parent, so the parent must already have its own. A null parent
    // leaves the frame pointer as it was.
    if (parent) pParentFrame = parent->getFrame();
    attachedFlag = true;
    return true;
}

void* CView::getEditor() const { return pParentFrame ? pParentFrame->getEditor() : nullptr; }

bool CView::isTypeOf(const char* type) const { return type && std::strcmp(type, "CView") == 0; }

long CView::doDrag(CDropSource* source, const CPoint& offset, CBitmap* dragBitmap) {
    // Without items or a frame to run it, no drag starts and the answer is the same as for a drag
    // that dropped nothing.
    if (!source || source->count() == 0 || !pParentFrame) return kDropNone;
    return pParentFrame->runDrag(this, *source, offset, dragBitmap);
}

} // namespace VSTGUI
