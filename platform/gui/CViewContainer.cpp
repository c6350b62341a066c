/*
 * Keeps an ordered list of child views and passes drawing, mouse, wheel, key and drag calls down
 * to them, turning points from the parent's coordinates into its own on the way. Drawing runs from
 * the front of the list to the back, while hit tests run from the back, so what is painted last is
 * hit first. A press or a drag remembers its child in mouseDownView or dragView, and later events
 * of that gesture rely on it; removing the child clears both. Around most calls into a child's
 * handlers stands a remember/forget pair, since a handler may remove the very view it runs in.
 */
#include "platform/gui/CViewContainer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& s, CFrame* parent, CBitmap* background) : CView(s) {
    pParentFrame = parent;
    if (background) setBackground(background);
}

CViewContainer::~CViewContainer() { removeAll(true); }

// Checks in debug builds only, and only once attached to a frame: a tree still being built needs
// no view lock.
void CViewContainer::assertLocked() const {
#ifndef NDEBUG
    if (pParentFrame && attachedFlag) assert(pParentFrame->viewLock().heldByCurrentThread());
#endif
}

// Takes over the caller's reference: nothing is remembered here, and removeView gives the
// reference back with forget. Parent and frame are set before attached(), so the child can use
// both from there. A null view is refused.
bool CViewContainer::addView(CView* view) {
    if (!view) return false;
    assertLocked();
    children.push_back(view);
    view->setParentView(this);
    view->setFrame(pParentFrame);
    if (attachedFlag) view->attached(this);
    if (attachedFlag) view->invalid();
    // A view may come with marks made before it was in this tree.
    noteDirtyMark();
    return true;
}

bool CViewContainer::addView(CView* view, const CRect& area, bool enabled) {
    if (!addView(view)) return false;
    view->setMouseableArea(area);
    view->setMouseEnabled(enabled);
    return true;
}

// Takes a child out and undoes addView in reverse; an unknown view gives false and changes
// nothing. With withForget false the caller keeps the reference.
bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    assertLocked();
    // A view that holds the mouse gets its mouse-up before it goes.
    if (pParentFrame) {
        pParentFrame->releaseMouseFrom(view);
        // Delivering the mouse-up runs handlers that may change the child list, which invalidates
        // the iterator or drops the view altogether, so it is looked up again.
        it = std::find(children.begin(), children.end(), view);
        if (it == children.end()) return false;
    }
    // Must come while the view still has its parent and frame, so that the area it leaves gets
    // repainted.
    if (attachedFlag) view->invalid();
    children.erase(it);
    if (mouseDownView == view) mouseDownView = nullptr;
    if (dragView == view) dragView = nullptr;
    if (view->isAttached()) view->removed(this);
    view->setParentView(nullptr);
    view->setFrame(nullptr);
    // Last, because the view may be deleted by it.
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    while (!children.empty()) removeView(children.back(), withForget);
    mouseDownView = nullptr;
    return true;
}

bool CViewContainer::isChild(CView* view) const {
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(long index) const {
    return index >= 0 && index < long(children.size()) ? children[size_t(index)] : nullptr;
}

// Tests from the last child backwards and ignores whether the mouse is enabled. With deep, a
// nested container in which nothing is hit is itself the answer. The cast rests on the
// kMsgCheckIfViewContainer reply, which notify() below gives.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CPoint local(where.h - size.left, where.v - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getViewSize().pointInside(local)) continue;
        if (deep && v->notify(nullptr, kMsgCheckIfViewContainer) == kMessageNotified) {
            if (CView* inner = static_cast<CViewContainer*>(v)->getViewAt(local, true)) return inner;
        }
        return v;
    }
    return nullptr;
}

// A container is replaced by its contents and never listed itself; a hidden one leaves out its
// whole subtree. Views with the mouse disabled are skipped too.
void CViewContainer::collectFocusViews(std::vector<CView*>& out) const {
    for (CView* v : children) {
        if (!v->isVisible()) continue;
        if (v->notify(nullptr, kMsgCheckIfViewContainer) == kMessageNotified)
            static_cast<CViewContainer*>(v)->collectFocusViews(out);
        else if (v->wantsFocus() && v->getMouseEnabled())
            out.push_back(v);
    }
}

// Moves the focus one step through the flattened list and wraps at both ends. False means there is
// no frame or nothing that takes focus.
bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse) {
    if (!pParentFrame) return false;
    std::vector<CView*> views;
    collectFocusViews(views);
    if (views.empty()) return false;
    auto it = std::find(views.begin(), views.end(), oldFocus);
    long n = long(views.size()), i;
    // An old focus outside this tree, or null, starts at the first view, or at the last in
    // reverse. Going back adds n - 1 rather than subtracting 1, which keeps the remainder from
    // turning negative: with three views, index 0 in reverse gives (0 + 2) % 3 = 2.
    if (it == views.end()) i = reverse ? n - 1 : 0;
    else i = ((it - views.begin()) + (reverse ? n - 1 : 1)) % n;
    pParentFrame->setFocusView(views[size_t(i)]);
    return true;
}

// The colour shows only while there is no background bitmap and transparency is off, see drawRect.
void CViewContainer::setBackgroundColor(const CColor& color) {
    backgroundColor = color;
    drawBackgroundColor = true;
    setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

namespace {

// The parts of r outside hole, at most four, into out; returns their count.
// A fixed array: every pass of every container takes this path.
size_t around(const CRect& r, const CRect& hole, CRect (&out)[4]) {
    size_t n = 0;
    if (hole.top > r.top) out[n++] = CRect(r.left, r.top, r.right, hole.top);
    if (hole.bottom < r.bottom) out[n++] = CRect(r.left, hole.bottom, r.right, r.bottom);
    const double top = std::max(r.top, hole.top), bottom = std::min(r.bottom, hole.bottom);
    if (hole.left > r.left) out[n++] = CRect(r.left, top, hole.left, bottom);
    if (hole.right < r.right) out[n++] = CRect(hole.right, top, r.right, bottom);
    return n;
}

// Clears the marks of a view and what it holds wherever cover (the view's
// parent coordinates) hides them: never drawn there, they would call for a
// pass at every idle.
void clearMarksUnder(CView* v, const CRect& cover) {
    const CRect r = v->getViewSize();
    // A view that is partly covered keeps its own mark, yet its children are still visited, as
    // some may lie wholly under the cover.
    const bool whole = cover.left <= r.left && cover.top <= r.top && cover.right >= r.right && cover.bottom >= r.bottom;
    auto* c = dynamic_cast<CViewContainer*>(v);
    if (whole) v->setDirty(false);
    if (!c) return;
    CRect inner = cover;
    // Into the view's own coordinates: cover (10, 10, 50, 50) over a view at (10, 10) becomes (0,
    // 0, 40, 40) for its children.
    inner.offset(-r.left, -r.top);
    for (CView* child : c->getChildren())
        if (child->isVisible()) clearMarksUnder(child, inner);
}

} // namespace

// Paints the background and the children within updateRect, which is in parent coordinates like
// size. The context's clip and offset are put back at the end, so a parent can go on with its next
// child.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect oldClip = context->getClipRect();
    CRect clip = updateRect;
    clip.bound(size).bound(oldClip);
    CRect local = clip;
    local.offset(-size.left, -size.top);
    // In software the last child that paints part of the clip opaquely hides
    // the background and the children before it there: they are drawn only
    // around it.
    size_t cover = 0;
    CRect hidden;
    if (context->getDevicePixels())
        for (size_t i = children.size(); i-- > 0;) {
            CRect o;
            if (!children[i]->isVisible() || !children[i]->opaqueArea(o)) continue;
            o.bound(local);
            if (o.isEmpty()) continue;
            cover = i;
            hidden = o;
            break;
        }
    CRect below[4] = {local};
    // With a child hiding the whole clip this is 0, and the background loop below does not run at
    // all.
    const size_t parts = hidden.isEmpty() ? 1 : around(local, hidden, below);
    CPoint oldOffset = context->getOffset();
    const CPoint inside(oldOffset.h + size.left, oldOffset.v + size.top);
    // Draws children from up to, but not including, to. The clip is set anew for each, and the
    // rectangle passed on is cut to the child's own box.
    auto drawChildren = [&](const CRect& area, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            CView* v = children[i];
            if (!v->isVisible() || !v->checkUpdate(area)) continue;
            context->setClipRect(area);
            CRect r = area;
            r.bound(v->getViewSize());
            v->drawRect(context, r);
            v->setDirty(false);
        }
    };
    for (size_t p = 0; p < parts; ++p) {
        const CRect& part = below[p];
        CRect outer = part;
        outer.offset(size.left, size.top);
        context->setOffset(oldOffset);
        context->setClipRect(outer);
        // The bitmap wins over the colour. Both are laid out over the full size and cut by the
        // clip, so the parts around a hidden area join without a seam.
        if (!transparencyEnabled) {
            if (pBackground) pBackground->draw(context, size);
            else if (drawBackgroundColor) {
                context->setFillColor(backgroundColor);
                context->drawRect(size, kDrawFilled);
            }
        }
        // Children draw in this container's own coordinates.
        context->setOffset(inside);
        drawChildren(part, 0, hidden.isEmpty() ? children.size() : cover);
    }
    if (!hidden.isEmpty()) {
        context->setOffset(inside);
        // The covering child and those above it are drawn over the full clip, not in parts.
        drawChildren(local, cover, children.size());
        for (size_t i = 0; i < cover; ++i)
            if (children[i]->isVisible()) clearMarksUnder(children[i], hidden);
    }
    context->setOffset(oldOffset);
    context->setClipRect(oldClip);
    setDirty(false);
}

// Static and free of side effects until the listener is asked; a plain left press, a view that is
// no CControl or one without a listener gives false, and the normal onMouseDown follows.
bool CViewContainer::modifierClickTaken(CView* view, long buttons) {
    if (!(buttons & (kRButton | kShift | kControl | kAlt | kApple))) return false;
    auto* control = dynamic_cast<CControl*>(view);
    if (!control || !control->getListener()) return false;
    return control->getListener()->controlModifierClicked(control, buttons) != 0;
}

// Offers the press to the children under it, topmost first, until one handles it; other results
// let it fall through to the view below. For a container at (100, 50), a press at (130, 70) is
// tested at (30, 20).
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons) {
    CPoint local(where.h - size.left, where.v - size.top);
    mouseDownView = nullptr;
    // Copy: a handler may change the child list.
    std::vector<CView*> order(children.rbegin(), children.rend());
    for (CView* v : order) {
        // isChild comes first because it just compares pointers: an earlier handler may have
        // removed and deleted v, and then nothing may be called on it.
        if (!isChild(v) || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons)) continue;
        v->remember();
        CMouseEventResult r;
        if (modifierClickTaken(v, buttons)) r = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        else {
            // A fresh copy, as the handler takes the point by reference and could change it for
            // the next child.
            CPoint p = local;
            r = v->onMouseDown(p, buttons);
        }
        bool stillHere = isChild(v);
        v->forget();
        if (r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
            // Only a plain "handled" starts a capture, and only for a view still in the list;
            // otherwise mouseDownView would point to a view that may be gone.
            if (r == kMouseEventHandled && stillHere) mouseDownView = v;
            return r;
        }
    }
    return kMouseEventNotHandled;
}

// Goes to the child that took the press, wherever the pointer is now. The capture is cleared
// before the call, so a handler that re-enters finds none.
CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons) {
    CView* v = mouseDownView;
    mouseDownView = nullptr;
    if (!v) return kMouseEventNotHandled;
    CPoint local(where.h - size.left, where.v - size.top);
    v->remember();
    CMouseEventResult r = v->onMouseUp(local, buttons);
    v->forget();
    return r;
}

// Moves reach a child only during a capture; without one they are not handled here.
CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons) {
    CView* v = mouseDownView;
    if (!v) return kMouseEventNotHandled;
    CPoint local(where.h - size.left, where.v - size.top);
    v->remember();
    CMouseEventResult r = v->onMouseMoved(local, buttons);
    v->forget();
    return r;
}

// The topmost enabled child under the point decides: its answer is returned even when false, and
// views below are not asked. Returning straight after the call also means the iterator is not used
// once a handler has changed the list.
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const long& buttons) {
    CPoint local(where.h - size.left, where.v - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons)) continue;
        v->remember();
        bool taken = v->onWheel(local, axis, distance, buttons);
        v->forget();
        return taken;
    }
    return false;
}

// Asks in list order, bottom child first, unlike the mouse. -1 means not handled; another value
// ends the search. The copied list and isChild guard against handlers that remove views.
long CViewContainer::onKeyDown(VstKeyCode& key) {
    std::vector<CView*> order(children);
    for (CView* v : order) {
        if (!isChild(v) || !v->isVisible()) continue;
        v->remember();
        long r = v->onKeyDown(key);
        v->forget();
        if (r != -1) return r;
    }
    return -1;
}

long CViewContainer::onKeyUp(VstKeyCode& key) {
    std::vector<CView*> order(children);
    for (CView* v : order) {
        if (!isChild(v) || !v->isVisible()) continue;
        v->remember();
        long r = v->onKeyUp(key);
        v->forget();
        if (r != -1) return r;
    }
    return -1;
}

// Also serves as the change of target during a drag: the old child gets its leave before the new
// one is looked up.
long CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
    const CPoint local(where.h - size.left, where.v - size.top);
    if (dragView) {
        CView* old = dragView;
        dragView = nullptr;
        old->onDragLeave(drag, local);
    }
    CView* v = getViewAt(where);
    if (!v) return kDropNone;
    dragView = v;
    v->remember();
    const long effect = v->onDragEnter(drag, local);
    v->forget();
    return effect;
}

long CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
    const CPoint local(where.h - size.left, where.v - size.top);
    CView* v = getViewAt(where);
    // Covers leaving to empty space too: v is null then, and onDragEnter sends the leave and
    // returns kDropNone.
    if (v != dragView) return onDragEnter(drag, where);
    if (!v) return kDropNone;
    v->remember();
    const long effect = v->onDragMove(drag, local);
    v->forget();
    return effect;
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
    CView* v = dragView;
    dragView = nullptr;
    if (!v) return;
    const CPoint local(where.h - size.left, where.v - size.top);
    v->remember();
    v->onDragLeave(drag, local);
    v->forget();
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    const CPoint local(where.h - size.left, where.v - size.top);
    // A drop where the last move was not seen is entered first, so the view
    // knows the drag it is taking.
    if (getViewAt(where) != dragView) onDragEnter(drag, where);
    CView* v = dragView;
    if (!v) return false;
    v->remember();
    const bool taken = v->onDrop(drag, local);
    // If the drop handler had the view removed, removeView has cleared dragView and the leave is
    // skipped.
    if (dragView == v) {
        dragView = nullptr;
        v->onDragLeave(drag, local);
    }
    v->forget();
    return taken;
}

// Detaches the children but keeps them in the list, so a later attached() brings the same tree
// back. Gesture state does not survive.
bool CViewContainer::removed(CView* parent) {
    for (CView* v : children)
        if (v->isAttached()) v->removed(this);
    mouseDownView = nullptr;
    dragView = nullptr;
    return CView::removed(parent);
}

bool CViewContainer::attached(CView* parent) {
    CView::attached(parent);
    for (CView* v : children) {
        // Children added before this container had its frame get it here, ahead of their own
        // attached().
        v->setFrame(pParentFrame);
        v->attached(this);
    }
    return true;
}

bool CViewContainer::isDirty() const {
    if (hasOwnMark()) return true;
    // A child outside this container (a scrolled-away row) is clipped away
    // and never drawn: its mark would have the container drawn every pass.
    const CRect inside(0, 0, size.getWidth(), size.getHeight());
    for (CView* v : children)
        if (v->isVisible() && v->getViewSize().rectOverlap(inside) && v->isDirty()) return true;
    return false;
}

CMessageResult CViewContainer::notify(CBaseObject* sender, const char* message) {
    // Compares addresses, not text: the sender has to pass the constant itself.
    if (message == kMsgCheckIfViewContainer) return kMessageNotified;
    return CView::notify(sender, message);
}

bool CViewContainer::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CViewContainer") == 0) || CView::isTypeOf(type);
}

} // namespace VSTGUI
