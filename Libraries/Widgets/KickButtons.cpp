/*
 * Handles presses on push buttons and on one toggle, and draws the push buttons. A press goes
 * through pressAt(), which keeps the earlier value and begins an edit; moves go through trackAt();
 * the release reports to the listener, sets the value back to 0 and ends the edit. The text
 * variants replace the drawing and hold slots that their destructors release. The framed variant
 * also puts off size changes until the next draw and can run a whole press under a second tag.
 */
#include "Libraries/Widgets/KickButtons.h"

#include <algorithm>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"

using namespace VSTGUI;

nKickButton::nKickButton(const CRect& size, CControlListener* l, long t, CCoord h, CBitmap* bitmap)
    : CKickButton(size, l, t, h, bitmap) {
    value = 0;
}

int nKickButton::imageIndex() const {
    // Inactive outranks pressed, whatever the value is.
    int want = !active ? 2 : (value != 0 ? 1 : 0);
    if (!pBackground || heightOfOneImage <= 0) return want;
    // Never past the bitmap: a strip with fewer images shows its last one.
    const double imageHeight = double(heightOfOneImage);
    // Pixels divided by the scale give the unit of heightOfOneImage: 120 pixels at scale 2 are 60
    // units, or 3 images of 20. With only 2 images, index 2 becomes 1.
    const int images = int(double(pBackground->getHeight()) / double(pBackground->getScale()) / imageHeight);
    // The inner max keeps the upper bound from falling to -1 when the bitmap is lower than one
    // image, as std::clamp needs its bounds in order.
    return std::clamp(want, 0, std::max(images - 1, 0));
}

void nKickButton::draw(CDrawContext* ctx) {
    setDirty(false);
    if (!pBackground) return;
    // Without an image height the view's own height serves as the step from one image to the next.
    const CCoord h = heightOfOneImage > 0 ? heightOfOneImage : size.getHeight();
    CPoint src(offset.h, offset.v + CCoord(imageIndex()) * h);
    const double bw = double(pBackground->getWidth()) / double(pBackground->getScale());
    const double bh = double(pBackground->getHeight()) / double(pBackground->getScale());
    CRect dest = size;
    // The target is cut to what the bitmap still holds right of and below the source point. With a
    // bitmap 60 high and src.v = 40, 20 rows remain, so a view 25 high is drawn only in its upper
    // 20.
    if (dest.left + (bw - src.h) < dest.right) dest.right = CCoord(dest.left + (bw - src.h));
    if (dest.top + (bh - src.v) < dest.bottom) dest.bottom = CCoord(dest.top + (bh - src.v));
    if (dest.right <= dest.left || dest.bottom <= dest.top) return;
    pBackground->draw(ctx, dest, src);
}

void nKickButton::pressAt(const CPoint& where) {
    // Must be taken before trackAt() changes the value. The edit also begins first, so that the
    // change falls inside it; onMouseUp() ends it.
    entryValue = value;
    held = true;
    beginEdit();
    trackAt(where);
}

void nKickButton::trackAt(const CPoint& where) {
    // Inside, the button shows the opposite of its value before the press; outside, it shows that
    // value again. Starting from 0, sliding off gives 0 and sliding back gives 1, so a press can
    // be cancelled by leaving the button.
    const float v = size.pointInside(where) ? (entryValue != 0 ? 0.0f : 1.0f) : entryValue;
    if (v != value) {
        value = v;
        setDirty(true);
    }
}

CMouseEventResult nKickButton::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    pressAt(where);
    return kMouseEventHandled;
}

CMouseEventResult nKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (held && (buttons & kLButton)) trackAt(where);
    return kMouseEventHandled;
}

// The release position isn't looked at: the last trackAt() has already settled the value. A
// release without a press returns early, because there is no edit to end.
CMouseEventResult nKickButton::onMouseUp(CPoint&, const long&) {
    if (!held) return kMouseEventHandled;
    held = false;
    remember(); // the listener may remove the button
    // Renamed while held (a recycled table row): the press was on another
    // row's button, so nothing is reported; the gesture still ends.
    const bool report = getGestureTag() == tag;
    if (report && value != 0 && listener) listener->valueChanged(this);
    value = 0;
    if (report && listener) listener->valueChanged(this);
    setDirty(true);
    endEdit();
    // Balances remember(). The button may be gone after this, so no member may be touched below.
    forget();
    return kMouseEventHandled;
}

nTTKickButton::nTTKickButton(const CRect& size, CControlListener* l, long t, const TTFont* f, const char* txt,
                             float fs, uint32_t activeCol, uint32_t inactiveCol, int align)
    : nKickButton(size, l, t, 0, nullptr), text(txt ? txt : ""), font(f), fontSize(fs), activeColour(activeCol),
      inactiveColour(inactiveCol), alignment(align) {}

nTTKickButton::~nTTKickButton() { StaticTextLabelCache::instance().releaseSlot(slot); }

void nTTKickButton::draw(CDrawContext* ctx) {
    CRect r = size;
    if (value != 0 && active) r.offset(0, 1);
    ::drawText(ctx, r, font, text.c_str(), fontSize, alignment, true, shownColour(), &slot);
    setDirty(false);
}

nStrokedTTKickButton::nStrokedTTKickButton(const CRect& size, CControlListener* l, long t, const TTFont* f,
                                           const char* txt, uint32_t textColour, CColor strokeColour,
                                           CColor fillColour, int voff, long rcTag, float fs, bool onPress)
    : nTTKickButton(size, l, t, f, txt, fs, textColour, 0x26282b, 1), stroke(strokeColour), fill(fillColour),
      verticalOffset(voff), reportOnPress(onPress), pendingSize(size), rightClickTag(rcTag), ownTag(t) {}

nStrokedTTKickButton::~nStrokedTTKickButton() = default;

uint32_t nStrokedTTKickButton::shownColour() const {
    // The order of the tests sets the priority: MIDI learn shows even on an inactive button, and
    // pressed comes before the normal colour.
    if (midiLearn) return 0x489660;
    if (active && value != 0) return 0x8bafc6;
    return active ? activeColour : 0x26282b;
}

CMouseEventResult nStrokedTTKickButton::onMouseDown(CPoint& where, const long& buttons) {
    long b = buttons;
    // The right press goes on as a left one. The tag is changed before pressAt() begins the edit,
    // so the whole gesture runs under the alias tag. With a tag of -1 a right press alone falls
    // through to the refusal below.
    if ((b & kRButton) && rightClickTag != -1) {
        b = (b & ~kRButton) | kLButton;
        setTag(rightClickTag);
    }
    if (!(b & kLButton)) return kMouseEventNotHandled;
    pressAt(where);
    // With this option the 1 is sent at the press, and the release then sends only the 0.
    if (reportOnPress && value != 0 && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult nStrokedTTKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    long b = buttons;
    // Moves need the same right-to-left mapping as the press, or the value wouldn't follow the
    // pointer during a right-button press.
    if ((b & kRButton) && rightClickTag != -1) b |= kLButton;
    if (held && (b & kLButton)) trackAt(where);
    return kMouseEventHandled;
}

CMouseEventResult nStrokedTTKickButton::onMouseUp(CPoint&, const long&) {
    if (!held) return kMouseEventHandled;
    held = false;
    remember();
    if (!reportOnPress && value != 0 && listener) listener->valueChanged(this);
    value = 0;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    endEdit();
    // Restored only after the reports and endEdit(), so that they carry the same tag as
    // beginEdit().
    setTag(ownTag);
    forget();
    return kMouseEventHandled;
}

// The new size is only noted here and takes effect in draw(), so size keeps the old rectangle
// until then.
void nStrokedTTKickButton::setViewSize(const CRect& rect, bool) {
    pendingSize = rect;
    sizePending = true;
    setDirty(true);
}

// Gives back the size last set, even when draw() hasn't applied it yet.
CRect& nStrokedTTKickButton::getViewSize(CRect& rect) const { return rect = pendingSize; }

bool nStrokedTTKickButton::checkUpdate(const CRect& updateRect) const {
    // A pending size must get through to draw() even if the update rectangle misses the old
    // position, as draw() is what applies it.
    return sizePending || nTTKickButton::checkUpdate(updateRect);
}

void nStrokedTTKickButton::draw(CDrawContext* ctx) {
    if (sizePending) {
        sizePending = false;
        // The box was rendered for the old size and has to be made again.
        background.reset();
        nTTKickButton::setViewSize(pendingSize);
        setDirty(true);
    }
    setDirty(false);
    // Written as a negated comparison, so a NaN size leaves here too.
    if (!(size.getWidth() > 0) || !(size.getHeight() > 0)) return;
    if (madeForOtherScale(background.get(), ctx)) background.reset();
    // One unit lower than the view, which leaves room for the pressed shift: a view 20 high has a
    // box of 19, and moved down by 1 it still ends at 20.
    if (!background)
        background.reset(makeRoundedRectBitmap(ctx, float(size.getWidth()), float(size.getHeight()) - 1, 0,
                                               fill.packed(), stroke.packed(), cornerFlags));
    CRect r = size;
    if (value != 0 && active) r.offset(0, 1);
    if (background) background->draw(ctx, r);
    CRect textRect = r;
    textRect.bottom += verticalOffset;
    ::drawText(ctx, textRect, font, text.c_str(), fontSize, 1, true, shownColour(), &slot);
}

nTTLabelledKickButton::nTTLabelledKickButton(const CRect& size, CControlListener* l, long t, const TTFont* f,
                                             const char* txt, float textSize, uint32_t textColour, const char* lab,
                                             float labSize, uint32_t labColour, bool left)
    : nTTKickButton(size, l, t, f, txt, textSize, textColour, 0x808080, 1), label(lab ? lab : ""),
      labelSize(labSize), labelColour(labColour), leftOnly(left) {}

nTTLabelledKickButton::~nTTLabelledKickButton() { StaticTextLabelCache::instance().releaseSlot(labelSlot); }

void nTTLabelledKickButton::draw(CDrawContext* ctx) {
    CRect r = size;
    if (value != 0 && active) r.offset(0, 1);
    if (!text.empty()) ::drawText(ctx, r, font, text.c_str(), fontSize, 0, true, activeColour, &slot);
    // The label is left out while the button is inactive. It has a slot of its own, separate from
    // the text's.
    if (active && !label.empty()) ::drawText(ctx, r, font, label.c_str(), labelSize, 2, true, labelColour, &labelSlot);
    setDirty(false);
}

CMouseEventResult nTTLabelledKickButton::onMouseDown(CPoint& where, const long& buttons) {
    // The click is swallowed: it counts as handled, but held stays false and no edit begins.
    if (!active || (leftOnly && !(buttons & kLButton))) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return nTTKickButton::onMouseDown(where, buttons);
}

// The view's height is passed as the height of one image, so the bitmap's images should be as high
// as the button.
CMovieButton3::CMovieButton3(const CRect& size, CControlListener* l, long t, CBitmap* bitmap)
    : CMovieButton(size, l, t, size.getHeight(), bitmap) {}

CMouseEventResult CMovieButton3::onMouseDown(CPoint& where, const long& buttons) {
    if ((buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple))) {
        if (listener) listener->controlModifierClicked(this, buttons);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The Apple key with neither the left nor the right button isn't taken here.
    if (buttons & kApple) return kMouseEventNotImplemented;
    // Stored before the base handles the press, so a listener called from there can already ask
    // wasAltPressed().
    altPressed = (buttons & kAlt) != 0;
    return CMovieButton::onMouseDown(where, buttons);
}
