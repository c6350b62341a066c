/*
 * Draws a rounded rectangle from a cached bitmap and then the child views, clipped inside it. A
 * resize or a colour change only stores the new value and raises one shared flag; the next
 * drawRect frees the old bitmap, applies the size and makes a new bitmap. Until that pass,
 * getViewSize already returns the new size while drawing state still holds the old one.
 */
#include "Libraries/Widgets/roundEdgedFrame.h"

#include <cstring>

#include "Libraries/Drawing/Shapes.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

roundEdgedFrame::roundEdgedFrame(const CRect& size, CFrame* frame, long tag, CColor stroke, CColor fill, int flags,
                                 int radius)
    : CGViewContainer(size, frame), stroke(stroke), fill(fill), flags(flags), radius(radius), deferredSize(size) {
    iControl::tag = int(tag);
    setTransparency(true);
}

roundEdgedFrame::~roundEdgedFrame() { delete bitmap; }

void roundEdgedFrame::setViewSize(const CRect& r, bool) {
    deferredSize = r;
    sizePending = true;
    setDirty(true);
}

// Borrows the size flag to have the bitmap dropped; the size applied along with it is the current
// one unless a resize is waiting too.
void roundEdgedFrame::setColour(CColor s) {
    stroke = s;
    sizePending = true;
    setDirty(true);
}

void roundEdgedFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect update = updateRect;
    if (sizePending) {
        sizePending = false;
        delete bitmap;
        bitmap = nullptr;
        // The base setter is named outright, since this class's own override would only defer the
        // size again.
        CGViewContainer::setViewSize(deferredSize, true);
        viewSize = deferredSize;
        setMouseableArea(deferredSize);
        // The caller's update rectangle was cut to the old size.
        update = size;
    }
    // Tested after the pending size is applied, so a hidden frame still takes it; the clip is not
    // yet changed, so nothing needs restoring.
    if (hidden || size.width() <= 0 || size.height() <= 0) return;
    if (madeForOtherScale(bitmap, context)) {
        delete bitmap;
        bitmap = nullptr;
    }
    if (!bitmap)
        bitmap = makeRoundedRectBitmap(context, float(size.width()), float(size.height()), float(radius),
                                       fill.packed(), stroke.packed(), flags);
    CRect oldClip = context->getClipRect();
    CRect clip = update;
    clip.bound(size).bound(oldClip);
    context->setClipRect(clip);
    if (bitmap) bitmap->draw(context, size);
    // Children stay inside the outline.
    CRect inner = size;
    // A frame of 100 by 50 at the origin clips its children to 1, 1, 99, 49.
    inner.inset(1, 1);
    clip.bound(inner);
    context->setClipRect(clip);
    bool t = transparencyEnabled;
    transparencyEnabled = true;
    CGViewContainer::drawRect(context, clip);
    transparencyEnabled = t;
    context->setClipRect(oldClip);
}

bool roundEdgedFrame::isTypeOf(const char* type) const {
    return std::strcmp(type, "roundEdgedFrame") == 0 || CGViewContainer::isTypeOf(type);
}
