/*
 * Turns scroll requests into moved children during the drawing pass. Thumb drags, the wheel, a
 * resize and the scroll-to calls end in setScrollX or setScrollY, which only store a target
 * fraction, raise a flag and wake the frame. drawRect then serves the requests, decides the bars,
 * draws the children and lays the thumbs on top, in that order. A bar that appears or goes raises
 * its flag again, so the last target is worked out anew in the next pass. scrollX and scrollY hold
 * what was applied, pendingX and pendingY what was last asked for.
 */
#include "Libraries/Widgets/nScrollBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
float clamp01(float f) { return f < 0 ? 0 : f > 1 ? 1 : f; }
} // namespace

nScrollBox::nScrollBox(const CRect& size, CFrame* frame, long tag, CControlListener* contentListener, bool horizontal,
                       bool vertical)
    : nPage(size, frame, tag, 0), hEnabled(horizontal), vEnabled(vertical), contentListener(contentListener) {
    setTransparency(true);
}

nScrollBox::~nScrollBox() {
    followers.clear();
    pendingXFlag.unlock();
    pendingYFlag.unlock();
}

bool nScrollBox::isTypeOf(const char* type) const {
    return std::strcmp(type, "nScrollBox") == 0 || nPage::isTypeOf(type);
}

bool nScrollBox::hasOwnMark() const { return nPage::hasOwnMark() || isScrollPending(); }

bool nScrollBox::attached(CView* parent) {
    bool r = nPage::attached(parent);
    handoverFrame.store(pParentFrame, std::memory_order_release);
    return r;
}

bool nScrollBox::removed(CView* parent) {
    // Cleared before the base class detaches the view, so a later request finds no frame to wake
    // and just stays pending.
    handoverFrame.store(nullptr, std::memory_order_release);
    return nPage::removed(parent);
}

// The right and bottom margins are added when the content is measured, so set them first; a size
// already cached keeps the old ones.
void nScrollBox::setMargins(float left, float top, float right, float bottom) {
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

// The value goes in before the flag is raised, so the pass that takes the flag finds this target
// or a newer one. Targets outside 0 to 1 are allowed; applying them limits the move.
void nScrollBox::setScrollX(float f) {
    pendingX.exchange(f);
    pendingXFlag.tryLock();
    noteDirtyMark();
    if (CFrame* fr = handoverFrame.load(std::memory_order_acquire)) fr->requestPass();
}

void nScrollBox::setScrollY(float f) {
    pendingY.exchange(f);
    pendingYFlag.tryLock();
    noteDirtyMark();
    if (CFrame* fr = handoverFrame.load(std::memory_order_acquire)) fr->requestPass();
}

bool nScrollBox::isDirectChild(CView* view) const {
    return view && std::find(children.begin(), children.end(), view) != children.end();
}

bool nScrollBox::followsHorizontalScroll(CView*) const { return true; }

// Zero stands for not yet measured; another value is reused until something sets it back to zero.
// Only children that accept a hit at their own top left corner count towards the width.
void nScrollBox::computeContentWidth() {
    if (contentWidth != 0) return;
    float w = 0;
    for (CView* v : children) {
        CRect r = v->getViewSize();
        if (v->hitTest(r.getTopLeft())) w = std::max(w, float(r.right));
    }
    contentWidth = w + marginRight;
}

void nScrollBox::computeContentHeight() {
    if (contentHeight != 0) return;
    float h = 0;
    for (CView* v : children) {
        CRect r = v->getViewSize();
        if (v->hitTest(r.getTopLeft())) h = std::max(h, float(r.bottom));
    }
    contentHeight = h + marginBottom;
}

// Size and mouse area have to shift together, or clicks would land where the child used to be.
void nScrollBox::moveView(CView* v, float dx, float dy) {
    CRect r = v->getViewSize();
    CRect m;
    v->getMouseableArea(m);
    r.offset(dx, dy);
    m.offset(dx, dy);
    v->setViewSize(r, true);
    v->setMouseableArea(m);
}

// Takes the flag before reading the target, so a request arriving after the read raises it again
// for the next pass. With no bar shown nothing moves, but pendingX keeps the target for when the
// bar appears.
void nScrollBox::applyPendingHorizontalScroll(CDrawContext*) {
    if (!pendingXFlag.unlock()) return;
    float target = pendingX.load();
    computeContentWidth();
    if (!hBarShown || children.empty()) return;
    float w = float(size.width());
    float range = contentWidth - w + vBar() - marginLeft;
    // Moving towards the end is a negative distance. With content 500, box 200 and no vertical bar
    // or margins the range is 300, and going from 0 to 0.5 shifts the children by -150.
    float d = range * (scrollX - target);
    // The ends are exact: a resize since the last move changed the range.
    if (target <= 0) d = marginLeft - float(children.front()->getViewSize().left);
    // These limits stop the content's edges from coming inside the box. They look at just the
    // first and last child, so the children have to be in order along the axis. In the case above
    // a target of 2 asks for -600, and the last right edge of 500 cuts that to -300.
    if (d < 0) {
        CRect last = children.back()->getViewSize();
        if (last.right + d + marginRight < w - vBar()) d = (w - vBar() - marginRight) - float(last.right);
    } else if (d > 0) {
        CRect first = children.front()->getViewSize();
        if (first.left + d > marginLeft) d -= float(first.left) + d - marginLeft;
    }
    // Whole pixels only; a move that rounds to nothing leaves both the children and scrollX as
    // they were, so the two stay in step.
    d = std::round(d);
    if (d == 0) return;
    for (CView* v : children)
        if (followsHorizontalScroll(v)) moveView(v, d, 0);
    for (CView* v : followers) moveView(v, d, 0);
    scrollX = clamp01(target);
    invalid();
    setDirty(true);
}

void nScrollBox::applyPendingVerticalScroll(CDrawContext*) {
    if (!pendingYFlag.unlock()) return;
    lastVerticalMove = 0;
    float target = pendingY.load();
    computeContentHeight();
    if (!vBarShown || children.empty()) return;
    float h = float(size.height());
    float range = contentHeight - h + hBar() - marginTop;
    float d = range * (scrollY - target);
    // The ends are exact: a resize since the last move changed the range.
    if (target <= 0) d = marginTop - float(children.front()->getViewSize().top);
    if (d < 0) {
        CRect last = children.back()->getViewSize();
        if (last.bottom + d + marginBottom < h - hBar()) d = (h - hBar() - marginBottom) - float(last.bottom);
    } else if (d > 0) {
        CRect first = children.front()->getViewSize();
        if (first.top + d > marginTop) d -= float(first.top) + d - marginTop;
    }
    d = std::round(d);
    if (d == 0) return;
    lastVerticalMove = d;
    for (CView* v : children) moveView(v, 0, d);
    scrollY = clamp01(target);
    invalid();
    setDirty(true);
}

void nScrollBox::decideScrollBars() {
    computeContentWidth();
    computeContentHeight();
    const bool wasH = hBarShown, wasV = vBarShown;
    // Each bar narrows the other's room. The horizontal decision takes the
    // vertical bar of the last pass; when the vertical decision then changes,
    // deciding once more settles both now rather than at the next pass (each
    // bar only grows with the other, so a second round is the last).
    for (int round = 0; round < 2; ++round) {
        // Example with both directions enabled: content 195 by 300 in a 200 by 200 box without
        // bars. Round one shows just the vertical bar; that leaves 187 of width, so round two adds
        // the horizontal one.
        hBarShown = hEnabled && contentWidth > float(size.width()) - vBar();
        const bool v = vEnabled && contentHeight > float(size.height()) - hBar();
        const bool settled = v == vBarShown;
        vBarShown = v;
        if (settled) break;
    }
    // The last request is applied again against the new range.
    if (hBarShown != wasH) pendingXFlag.tryLock();
    if (vBarShown != wasV) pendingYFlag.tryLock();
    if (hBarShown != wasH || vBarShown != wasV) noteDirtyMark();
}

void nScrollBox::scrollBarsDecided() {}

void nScrollBox::drawScrollBars(CDrawContext* context) {
    if (hBarShown) drawHorizontalBar(context);
    if (vBarShown) drawVerticalBar(context);
}

// The thumb's share of the track is the visible part of the content, at least minimumThumb. With
// height 208, no horizontal bar and content 800, the track is 200, the share 0.26 and the thumb
// 52; at scrollY 1 it starts 152 below the box's top, before 4 pixels are trimmed off each end.
void nScrollBox::drawVerticalBar(CDrawContext* context) {
    float L = std::trunc(float(size.height()) - 8);
    float t = std::min(1.f, std::max(minimumThumb, (float(size.height()) - hBar()) / contentHeight));
    float y0 = float(size.top) + 4 + L * scrollY * (1 - t);
    context->setFillColor(CColor{22, 46, 64, 255});
    context->drawRect(CRect(size.right - 13 + 4, y0 + 4, size.right - 4, y0 + L * t - 4), kDrawFilled);
}

// Unlike the vertical track, this one gives up the other bar's thickness, since the corner belongs
// to the vertical strip.
void nScrollBox::drawHorizontalBar(CDrawContext* context) {
    float L = std::trunc(float(size.width()) - 8 - vBar());
    float t = std::min(1.f, std::max(minimumThumb, (float(size.width()) - vBar()) / contentWidth));
    float x0 = float(size.left) + 4 + L * scrollX * (1 - t);
    context->setFillColor(CColor{22, 46, 64, 255});
    context->drawRect(CRect(x0 + 4, size.bottom - 13 + 4, x0 + L * t - 4, size.bottom - 4), kDrawFilled);
}

void nScrollBox::drawRect(CDrawContext* context, const CRect& updateRect) {
    applyPendingHorizontalScroll(context);
    applyPendingVerticalScroll(context);
    // The children are drawn knowing which bars this pass shows (rows leave
    // the bars' strips free), so a first pass draws what later passes draw.
    decideScrollBars();
    scrollBarsDecided();
    // Tested only now, so a hidden box still serves its scroll requests when drawn.
    if (hidden) return;
    nPage::drawRect(context, updateRect);
    CRect oldClip = context->getClipRect();
    CRect clip = size;
    clip.bound(oldClip);
    context->setClipRect(clip);
    drawScrollBars(context);
    context->setClipRect(oldClip);
}

bool nScrollBox::inHorizontalStrip(const CPoint& p) const {
    return hBarShown && p.v >= size.bottom - barThickness && p.v < size.bottom && p.h >= size.left &&
           p.h < size.right - vBar();
}

bool nScrollBox::inVerticalStrip(const CPoint& p) const {
    return vBarShown && p.h >= size.right - barThickness && p.h < size.right && p.v >= size.top && p.v < size.bottom;
}

CMouseEventResult nScrollBox::onMouseDown(CPoint& where, const long& buttons) {
    if (hidden) return kMouseEventNotHandled;
    if (inHorizontalStrip(where)) {
        if (hEnabled && contentWidth > float(size.width()) - vBar()) hDrag = true;
    } else if (inVerticalStrip(where)) {
        if (vEnabled && contentHeight > float(size.height()) - hBar()) vDrag = true;
    }
    if (hDrag || vDrag) return onMouseMoved(where, buttons);
    return nPage::onMouseDown(where, buttons);
}

CMouseEventResult nScrollBox::onMouseMoved(CPoint& where, const long& buttons) {
    if (hDrag || vDrag) {
        // The thumb follows the pointer itself. A bar no longer than its end
        // gaps has no travel: it asks for the start.
        if (hDrag) {
            // With width 208 and no vertical bar, a pointer 104 from the left gives (104 - 4) /
            // 200 = 0.5.
            float len = float(size.width()) - vBar() - 8;
            setScrollX(len > 0 ? float(where.h - size.left - 4) / len : 0.f);
        }
        if (vDrag) {
            float len = float(size.height()) - 8;
            setScrollY(len > 0 ? float(where.v - size.top - 4) / len : 0.f);
        }
        return kMouseEventHandled;
    }
    // A child holding the press is let go when the page answers a move with anything but handled.
    // The comparison leaves alone a holder that changed during the call.
    CView* holder = mouseDownView;
    CMouseEventResult r = nPage::onMouseMoved(where, buttons);
    if (holder && r != kMouseEventHandled && mouseDownView == holder) mouseDownView = nullptr;
    return r;
}

CMouseEventResult nScrollBox::onMouseUp(CPoint& where, const long& buttons) {
    hDrag = vDrag = false;
    return nPage::onMouseUp(where, buttons);
}

bool nScrollBox::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    if (!hEnabled && !vEnabled) {
        wheelForwarding = true;
        bool r = nPage::onWheel(where, axis, distance, buttons);
        wheelForwarding = false;
        return r;
    }
    if (CFrame* f = getFrame()) {
        CView* focus = f->getFocusView();
        bool ours = isDirectChild(focus);
        for (CView* c : children) {
            if (ours || !focus) break;
            if (c->notify(nullptr, kMsgCheckIfViewContainer) == kMessageNotified)
                ours = static_cast<CViewContainer*>(c)->isChild(focus);
        }
        if (ours) f->setFocusView(nullptr);
    }
    // A distance of 1 changes the fraction by 0.1, or 0.001 with the modifier; positive distances
    // go towards the start, so 0.5 becomes 0.4.
    float step = (buttons & widgets::fineModifier) ? 0.001f : 0.1f;
    if (axis == kMouseWheelAxisX) {
        setScrollX(scrollX - distance * step);
        return true;
    }
    if (axis == kMouseWheelAxisY) {
        setScrollY(scrollY - distance * step);
        return true;
    }
    return false;
}

bool nScrollBox::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!hEnabled && !vEnabled && hidden) return false;
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

void nScrollBox::setViewSize(const CRect& r, bool invalidate) {
    // A target of 0 puts the first child at its margin directly, so it holds whatever range the
    // new size gives.
    setScrollX(0);
    setScrollY(0);
    nPage::setViewSize(r, invalidate);
}

CView* nScrollBox::getViewAt(const CPoint& where, bool deep) const {
    // The strips win over children lying beneath them, so a press there reaches the box and can
    // start a drag.
    if (inHorizontalStrip(where) || inVerticalStrip(where)) return const_cast<nScrollBox*>(this);
    return nPage::getViewAt(where, deep);
}

// Both positions carry the same scroll, so their difference holds at any offset: a view 150 below
// the first child with a range of 300 asks for 0.5. The direct child test also ensures that
// children.front() exists.
void nScrollBox::scrollToViewVertically(CView* view) {
    if (!isDirectChild(view)) return;
    computeContentHeight();
    float range = contentHeight - float(size.height()) + hBar() - marginTop;
    float top = float(view->getViewSize().top - children.front()->getViewSize().top);
    setScrollY(range > 0 ? clamp01(top / range) : 0.f);
}

void nScrollBox::scrollToViewHorizontally(CView* view) {
    if (!isDirectChild(view)) return;
    computeContentWidth();
    float range = contentWidth - float(size.width()) + vBar() - marginLeft;
    float left = float(view->getViewSize().left - children.front()->getViewSize().left);
    setScrollX(range > 0 ? clamp01(left / range) : 0.f);
}
