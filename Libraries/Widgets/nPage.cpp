/*
 * Pages that show themselves when the control value equals their page number, with variants for a
 * resizing child, a section that can be disabled and a draggable panel. Drawing runs in a fixed
 * order: drawRect clips and calls the virtual drawBackgroundRect, then drawChildren lets the
 * container draw the children. Variants therefore replace only the background or add a layer after
 * the page. Mouse events go to the children through the container, and the variants filter them
 * before that or act on what the children leave.
 */
#include "Libraries/Widgets/nPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

nPage::nPage(const CRect& size, CFrame* frame, long tag, int pageNumber, CBitmap* background, CColor colour)
    : CGViewContainer(size, frame, background, pageNumber != 0), pageNumber(pageNumber) {
    iControl::tag = int(tag);
    iControl::value = 0;
    iControl::viewSize = size;
    // A colour that packs to 0 means no fill. The view counts as transparent only if there is no
    // bitmap either.
    transparentPage = colour.packed() == 0;
    if (!transparentPage) setBackgroundColor(colour);
    setTransparency(transparentPage && !background);
}

void nPage::setValue(float v) {
    value = v;
    bool show = v == float(pageNumber);
    // show == hidden means the visibility is wrong, so setHidden runs only on a real change: page
    // 2 getting 2.0 while hidden is shown, and getting it again does nothing more.
    if (show == hidden) setHidden(!show);
    setDirty(true);
}

void nPage::setPageNumber(int n) {
    pageNumber = n;
    // Applies the stored value again, so the page shows or hides at once under its new number.
    setValue(value);
}

void nPage::setViewSize(const CRect& r, bool invalidate) {
    CGViewContainer::setViewSize(r, invalidate);
    // iControl keeps its own copy of the rectangle, which has to follow the container's.
    viewSize = r;
}

void nPage::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
    // A bitmap takes precedence over the colour, and a transparent page without one draws nothing.
    if (pBackground) {
        pBackground->draw(context, size);
    } else if (!transparentPage) {
        (void)updateRect;
        context->setFillColor(backgroundColor);
        context->drawRect(size, kDrawFilled);
    }
}

void nPage::drawChildren(CDrawContext* context, const CRect& updateRect) {
    // The container's own pass draws the children; its background is ours to draw.
    bool t = transparencyEnabled;
    // With transparency on, the container pass leaves out its own background, which would
    // otherwise cover the one just drawn.
    transparencyEnabled = true;
    CGViewContainer::drawRect(context, updateRect);
    transparencyEnabled = t;
}

void nPage::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (hidden) return;
    CRect oldClip = context->getClipRect();
    CRect clip = updateRect;
    // The background is limited to what the update, the page and the caller's clip share. The
    // caller's clip is back in place before the children draw.
    clip.bound(size).bound(oldClip);
    context->setClipRect(clip);
    drawBackgroundRect(context, clip);
    context->setClipRect(oldClip);
    drawChildren(context, updateRect);
}

bool nPage::opaqueArea(CRect& area) const {
    // Only a visible page with a fully opaque colour and no bitmap claims its area, since a bitmap
    // may have see-through pixels.
    if (hidden || transparentPage || pBackground || backgroundColor.alpha != 255) return false;
    area = size;
    return true;
}

bool nPage::isTypeOf(const char* type) const {
    return std::strcmp(type, "nPage") == 0 || CGViewContainer::isTypeOf(type);
}

// nPageR

void nPageR::setViewSize(const CRect& r, bool invalidate) {
    nPage::setViewSize(r, invalidate);
    // The first child keeps its top left corner and takes the page's size: a child at (10, 5) in a
    // 300 by 200 page becomes (10, 5, 310, 205).
    if (CView* first = getView(0)) {
        CRect c = first->getViewSize();
        first->setViewSize(CRect(c.left, c.top, c.left + r.width(), c.top + r.height()), invalidate);
    }
}

void nPageR::setMouseableArea(const CRect& r) {
    nPage::setMouseableArea(r);
    if (CView* first = getView(0)) {
        // The corner comes from the child's view rectangle, not from its previous mouseable area.
        CRect c = first->getViewSize();
        first->setMouseableArea(CRect(c.left, c.top, c.left + r.width(), c.top + r.height()));
    }
}

// nSection

nSection::nSection(const CRect& size, CFrame* frame, long tag, uint32_t rgb)
    : nPage(size, frame, tag, 0),
      colour{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255} {}

// Fills with the section's own colour and skips the bitmap and transparency cases of nPage.
void nSection::drawBackgroundRect(CDrawContext* context, const CRect&) {
    context->setFillColor(colour);
    context->drawRect(size, kDrawFilled);
}

void nSection::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (hidden) return;
    nPage::drawRect(context, updateRect);
    // Drawn after the page so that the dimming covers the children too: black at 153 of 255, or 60
    // %, starting 24 pixels down so that the top strip stays clear.
    if (disabled) {
        CRect oldClip = context->getClipRect();
        CRect clip = updateRect;
        clip.bound(size).bound(oldClip);
        context->setClipRect(clip);
        context->setFillColor(CColor{0, 0, 0, 153});
        context->drawRect(CRect(size.left, size.top + 24, size.right, size.bottom), kDrawFilled);
        context->setClipRect(oldClip);
    }
}

CMouseEventResult nSection::onMouseDown(CPoint& where, const long& buttons) {
    // Points for which dead returns true are turned away before a child can see them; hitTest and
    // the wheel use the same test.
    if (hidden || dead(where)) return kMouseEventNotHandled;
    return nPage::onMouseDown(where, buttons);
}

CMouseEventResult nSection::onMouseUp(CPoint& where, const long& buttons) {
    if (hidden || dead(where)) return kMouseEventNotHandled;
    return nPage::onMouseUp(where, buttons);
}

CMouseEventResult nSection::onMouseMoved(CPoint& where, const long& buttons) {
    if (hidden || dead(where)) return kMouseEventNotHandled;
    return nPage::onMouseMoved(where, buttons);
}

bool nSection::hitTest(const CPoint& where, const long& buttons) {
    return !dead(where) && nPage::hitTest(where, buttons);
}

bool nSection::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return !dead(where) && nPage::onWheel(where, axis, distance, buttons);
}

bool nSection::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // A wheel call without an axis counts as vertical and goes through the same filter.
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

void nSection::setDisabled(bool d) {
    disabled = d;
    setDirty(true);
}

// nDraggablePageTiled

nDraggablePageTiled::nDraggablePageTiled(const CRect& size, CFrame* frame, long tag, int pageNumber,
                                         CBitmap* background)
    : nPage(size, frame, tag, pageNumber, background) {}

CMouseEventResult nDraggablePageTiled::onMouseDown(CPoint& where, const long& buttons) {
    if (hidden) return kMouseEventNotHandled;
    CMouseEventResult r = nPage::onMouseDown(where, buttons);
    // Children get the press first; a drag starts only when none of them took it.
    if (r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents) return r;
    dragging = true;
    last = where;
    return kMouseEventHandled;
}

CMouseEventResult nDraggablePageTiled::onMouseMoved(CPoint& where, const long& buttons) {
    if (!dragging) return nPage::onMouseMoved(where, buttons);
    // Moves by whole pixels, and last advances only by what was used, so fractions carry over:
    // from 10, a move to 10.6 gives 0 and then 11.2 gives 1.
    CCoord dx = std::trunc(where.h - last.h), dy = std::trunc(where.v - last.v);
    last.h += dx;
    last.v += dy;
    CRect r = size;
    r.offset(dx, dy);
    if (pParentFrame) {
        CRect f = pParentFrame->getViewSize();
        // At least 100 pixels stay inside on either side; the top never leaves the frame.
        if (r.left > f.width() - 100) r.offset(f.width() - 100 - r.left, 0);
        if (r.right < 100) r.offset(100 - r.right, 0);
        if (r.top > f.height() - 100) r.offset(0, f.height() - 100 - r.top);
        // Comes last so that it wins in a low frame: at a frame height of 80 the limit before it
        // would put the top at -20, and this brings it back to 0.
        if (r.top < 0) r.offset(0, -r.top);
    }
    setViewSize(r, true);
    // The mouseable area has to move along, or clicks would still be taken at the old place.
    setMouseableArea(r);
    if (pParentFrame) pParentFrame->invalid();
    return kMouseEventHandled;
}

CMouseEventResult nDraggablePageTiled::onMouseUp(CPoint& where, const long& buttons) {
    if (!dragging) return nPage::onMouseUp(where, buttons);
    dragging = false;
    return kMouseEventHandled;
}

void nDraggablePageTiled::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
    if (!pBackground) {
        nPage::drawBackgroundRect(context, updateRect);
        return;
    }
    CCoord w = pBackground->getWidth(), bh = pBackground->getHeight();
    // A bitmap under 100 pixels high has no middle rows: its halves make the ends.
    CCoord cap = std::min<CCoord>(50, std::floor(bh / 2));
    CCoord middle = bh - 2 * cap;
    CRect top(size.left, size.top, size.left + w, size.top + std::min(cap, size.height()));
    pBackground->draw(context, top, CPoint(0, 0));
    CCoord y = top.bottom, end = size.bottom - cap;
    // Without middle rows each step would be 0 high and the loop would never end.
    if (middle > 0) {
        while (y < end) {
            // The last strip is cut to what is left above the bottom end.
            CCoord h = std::min(middle, end - y);
            pBackground->draw(context, CRect(size.left, y, size.left + w, y + h), CPoint(0, cap));
            y += h;
        }
    }
    if (end > top.bottom) pBackground->draw(context, CRect(size.left, end, size.left + w, size.bottom), CPoint(0, bh - cap));
}
