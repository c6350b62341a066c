/*
 * Draws the stock bitmap controls and turns mouse input into new values for them. Drawing maps the
 * value to a strip frame, a handle position or a lit height, then clears the dirty flag. Button
 * presses and wheel steps complete their edit in one call, while the kick button, knob and slider
 * open an edit on the press and close it on the release. The knob and slider guard their moves and
 * releases with a flag set by the press. The global knob mode is shared by the knobs and read when
 * a drag begins.
 */
#include "platform/gui/StockControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace VSTGUI {

namespace {
long knobMode = kCircularMode;
// A null type matches nothing instead of reaching strcmp.
bool named(const char* type, const char* name) { return type && std::strcmp(type, name) == 0; }
// Maps the value to 0..1 for drawing: 5 in the range -10..10 gives 0.75. The negated test also
// catches a NaN range, so the division only sees a positive one.
float normalised(const CControl& c) {
    float range = c.getMax() - c.getMin();
    if (!(range > 0)) return 0;
    return std::clamp((c.getValue() - c.getMin()) / range, 0.0f, 1.0f);
}
// Pairs with forgetIf: a constructor that stores a bitmap pointer of its own takes a reference
// here, and the destructor gives it back. Either pointer may be null.
void rememberIf(CBitmap* b) {
    if (b) b->remember();
}
void forgetIf(CBitmap* b) {
    if (b) b->forget();
}
} // namespace

void setGlobalKnobMode(long mode) { knobMode = mode; }
long getGlobalKnobMode() { return knobMode; }

// v is expected in 0..1. A frame height or count that is not positive means "work it out": the
// height falls back to the control's, and the count comes from the strip.
void drawStripFrame(CDrawContext* ctx, CBitmap* strip, const CRect& size, float v, long frames, CCoord h,
                    const CPoint& offset) {
    if (!strip) return;
    if (h <= 0) h = size.height();
    // Dividing by the scale turns bitmap pixels into view units first: a strip 640 pixels high at
    // scale 2 with frames of 32 holds 10 frames.
    if (frames <= 0) frames = h > 0 ? long(strip->getHeight() / strip->getScale() / h) : 1;
    // Rounds to the nearest frame: 0.5 over 10 frames gives long(4.5 + 0.5) = 5. The clamp keeps
    // an out-of-range v on the strip, and a single frame needs no choice.
    long frame = frames > 1 ? std::clamp(long(v * float(frames - 1) + 0.5f), 0L, frames - 1) : 0;
    strip->draw(ctx, size, CPoint(offset.h, offset.v + CCoord(frame) * h));
}

COnOffButton::COnOffButton(const CRect& size, CControlListener* l, long tag, CBitmap* background, long st)
    : CControl(size, l, tag, background), style(st) {}

void COnOffButton::draw(CDrawContext* ctx) {
    // The raw value is compared with 0.5, and exactly 0.5 still shows the first, off frame.
    drawStripFrame(ctx, pBackground, size, value > 0.5f ? 1.0f : 0.0f, 2, size.height());
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Holds a reference across the listener call, which may drop the control; endEdit and invalid
    // still need it afterwards. The matching forget therefore comes last.
    remember();
    beginEdit();
    value = value < 0.5f ? vmax : vmin;
    if (listener) listener->valueChanged(this);
    endEdit();
    invalid();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COnOffButton::isTypeOf(const char* type) const { return named(type, "COnOffButton") || CControl::isTypeOf(type); }

CKickButton::CKickButton(const CRect& size, CControlListener* l, long tag, CBitmap* background, const CPoint& off)
    : CControl(size, l, tag, background), heightOfOneImage(size.height()), offset(off) {}

CKickButton::CKickButton(const CRect& size, CControlListener* l, long tag, CCoord h, CBitmap* background,
                         const CPoint& off)
    : CControl(size, l, tag, background), heightOfOneImage(h), offset(off) {}

void CKickButton::draw(CDrawContext* ctx) {
    drawStripFrame(ctx, pBackground, size, value > 0.5f ? 1.0f : 0.0f, 2, heightOfOneImage, offset);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // This edit stays open until onMouseUp, so the press and release form one gesture.
    beginEdit();
    value = vmax;
    if (listener) listener->valueChanged(this);
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    // Pressed only while the pointer stays on the button; a hover changes nothing.
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Dragging off and back on changes only what is drawn; the listener is not called from here.
    float v = size.pointInside(where) ? vmax : vmin;
    if (v != value) {
        value = v;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long&) {
    bool inside = size.pointInside(where);
    // The reference keeps the control alive through the callback and the calls after it, as in
    // COnOffButton::onMouseDown.
    remember();
    if (value != vmin || inside) {
        value = vmin;
        if (listener) listener->valueChanged(this);
    }
    // Closes the edit begun by the press wherever the pointer was released.
    endEdit();
    invalid();
    forget();
    return kMouseEventHandled;
}

bool CKickButton::isTypeOf(const char* type) const { return named(type, "CKickButton") || CControl::isTypeOf(type); }

CKnob::CKnob(const CRect& size, CControlListener* l, long tag, CBitmap* background, CBitmap* handle,
             const CPoint& off)
    : CControl(size, l, tag, background), pHandle(handle), offset(off) {
    rememberIf(pHandle);
}

CKnob::~CKnob() { forgetIf(pHandle); }

void CKnob::draw(CDrawContext* ctx) {
    if (pBackground) pBackground->draw(ctx, size, offset);
    if (pHandle) {
        // The handle rides on a circle from 7 to 5 o'clock.
        float a = float(M_PI) * (1.25f - 1.5f * normalised(*this));
        CCoord r = std::min(size.width(), size.height()) / 2 - CCoord(pHandle->getWidth()) / 2;
        // Sine is subtracted because screen coordinates grow downwards. At value 0 the angle is
        // 1.25 pi, left of and below the centre; at one half it is 0.5 pi, straight up.
        CCoord cx = size.left + size.width() / 2 + r * std::cos(a), cy = size.top + size.height() / 2 - r * std::sin(a);
        CCoord w = CCoord(pHandle->getWidth()) / pHandle->getScale(), h = CCoord(pHandle->getHeight()) / pHandle->getScale();
        pHandle->draw(ctx, CRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2));
    }
    setDirty(false);
}

// Turns a pointer position into 0..1 by its direction from the knob's centre; the distance does
// not matter. dy is flipped so that up is positive, the reverse of what draw does.
float CKnob::angleValue(const CPoint& where) const {
    const double dx = where.h - (size.left + size.width() / 2), dy = (size.top + size.height() / 2) - where.v;
    // 0 at 7 o'clock (1.25 pi), 1 at 5 o'clock (-0.25 pi), clockwise.
    double a = std::atan2(dy, dx);
    // atan2 jumps from pi to -pi at the left. Moving the lower left quarter up a full turn makes
    // the arc continuous: -0.75 pi becomes 1.25 pi, which is value 0.
    if (a < -0.5 * M_PI) a += 2 * M_PI;
    // Straight left, pi, gives 0.25 / 1.5, about 0.17. The gap at the bottom lies outside the arc,
    // and the clamp sends each part of it to the nearer end.
    return float(std::clamp((1.25 * M_PI - a) / (1.5 * M_PI), 0.0, 1.0));
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Comes before any drag state is set, so a reset to the default leaves no drag or edit open.
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The mode is copied for the whole drag, so setGlobalKnobMode cannot switch the arithmetic
    // halfway.
    dragMode = knobMode;
    dragging = true;
    lastPoint = where;
    startValue = value;
    lastAngleValue = angleValue(where);
    beginEdit();
    // Circular mode is absolute, so the press itself already moves the value to the pointer's
    // angle. The other modes measure movement and have none yet.
    if (dragMode == kCircularMode) return onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const long& buttons) {
    if (!dragging || !(buttons & kLButton)) return kMouseEventHandled;
    const float range = vmax - vmin;
    float v = value;
    if (dragMode == kLinearMode) {
        // Up counts as positive like right, hence the subtraction: 30 right and 10 up is 40 / 200,
        // a fifth of the range, or a fiftieth with Shift at the default zoomFactor.
        float d = float((where.h - lastPoint.h) - (where.v - lastPoint.v)) / 200.0f * range;
        if (buttons & kShift) d /= zoomFactor;
        v += d;
        lastPoint = where;
    } else if (dragMode == kRelativCircularMode) {
        const float a = angleValue(where);
        // Adds only the angle turned since the last event, so the knob continues from its present
        // value instead of jumping to the pointer.
        v += (a - lastAngleValue) * range;
        lastAngleValue = a;
    } else
        v = vmin + angleValue(where) * range;
    value = v;
    // Runs before the dirty test so that the listener reads the value as bounceValue leaves it.
    bounceValue();
    if (isDirty()) {
        if (listener) listener->valueChanged(this);
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const long&) {
    // Without a drag there is no open edit, so endEdit must not run.
    if (!dragging) return kMouseEventHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool CKnob::onWheel(const CPoint&, const float& distance, const long& buttons) {
    if (!getMouseEnabled()) return false;
    // distance is in wheel steps, each worth wheelInc of the range. With wheelInc 0.1 and a range
    // of 10, one step adds 1, or 0.1 with Shift.
    value += distance * wheelInc * ((buttons & kShift) ? 0.1f : 1.0f) * (vmax - vmin);
    bounceValue();
    if (isDirty()) {
        // A wheel step has no release to end it, so the edit is opened and closed through the
        // deferred pair around the callback.
        beginEditDeferred();
        if (listener) listener->valueChanged(this);
        endEditDeferred();
        invalid();
    }
    // The event counts as used even when the value did not change.
    return true;
}

bool CKnob::isTypeOf(const char* type) const { return named(type, "CKnob") || CControl::isTypeOf(type); }

CMouseEventResult CMovieButton::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    remember();
    beginEdit();
    // Compares with the middle of the range, where COnOffButton uses a fixed 0.5: for 0..10 the
    // switch point is 5.
    value = value < 0.5f * (vmin + vmax) ? vmax : vmin;
    if (listener) listener->valueChanged(this);
    endEdit();
    invalid();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Only the name's pointer is kept, so the string must outlive the control; the classes in the
// header pass literals.
CStripControl::CStripControl(const CRect& size, CControlListener* l, long tag, long sub, CCoord h,
                             CBitmap* background, const CPoint& off, const char* name)
    : CControl(size, l, tag, background), subPixmaps(sub), heightOfOneImage(h), offset(off), typeName(name) {}

void CStripControl::draw(CDrawContext* ctx) {
    // A zero subPixmaps or heightOfOneImage, as the short constructors pass, is worked out by
    // drawStripFrame.
    drawStripFrame(ctx, pBackground, size, normalised(*this), subPixmaps, heightOfOneImage, offset);
    setDirty(false);
}

bool CStripControl::isTypeOf(const char* type) const { return named(type, typeName) || CControl::isTypeOf(type); }

// The direction is fixed here from the shape; a square control is horizontal. minPos and maxPos
// are measured from the control's top or left edge.
CSlider::CSlider(const CRect& size, CControlListener* l, long tag, long iMinPos, long iMaxPos, CBitmap* handle,
                 CBitmap* background, const CPoint& off, long st)
    : CControl(size, l, tag, background), pHandle(handle), offset(off), minPos(iMinPos), maxPos(iMaxPos), style(st),
      vertical(size.height() > size.width()) {
    rememberIf(pHandle);
}

// maxPos is computed from minPos, which works because the class declares minPos first; members
// initialise in declaration order.
CSlider::CSlider(const CRect& size, CControlListener* l, long tag, const CPoint& offHandle, long range,
                 CBitmap* handle, CBitmap* background, const CPoint& off, long st)
    : CControl(size, l, tag, background), pHandle(handle), offset(off), offsetHandle(offHandle),
      minPos(long(size.height() > size.width() ? offHandle.v : offHandle.h)), maxPos(minPos + range), style(st),
      vertical(size.height() > size.width()) {
    rememberIf(pHandle);
}

CSlider::~CSlider() { forgetIf(pHandle); }

void CSlider::draw(CDrawContext* ctx) {
    if (pBackground) pBackground->draw(ctx, size, offset);
    if (pHandle) {
        CCoord w = CCoord(pHandle->getWidth()) / pHandle->getScale(), h = CCoord(pHandle->getHeight()) / pHandle->getScale();
        float v = normalised(*this);
        // The handle has to fit between minPos and maxPos, so its own length is taken off: 0..100
        // with a handle of 20 leaves 80.
        CCoord travel = CCoord(maxPos - minPos) - (vertical ? h : w);
        // Vertical sliders have their maximum at the top, so the value is mirrored: 0.25 over a
        // travel of 80 puts the handle at 60. A handle longer than the span stays at minPos.
        CCoord pos = CCoord(minPos) + (vertical ? (1 - v) : v) * std::max<CCoord>(travel, 0);
        // offsetHandle is applied only across the travel; along it, pos decides alone.
        CRect r = vertical ? CRect(size.left + offsetHandle.h, size.top + pos, size.left + offsetHandle.h + w, size.top + pos + h)
                           : CRect(size.left + pos, size.top + offsetHandle.v, size.left + pos + w, size.top + offsetHandle.v + h);
        pHandle->draw(ctx, r);
    }
    setDirty(false);
}

bool CSlider::isTypeOf(const char* type) const { return named(type, "CSlider") || CControl::isTypeOf(type); }

CCoord CSlider::handleLength() const {
    if (!pHandle) return 0;
    return (vertical ? CCoord(pHandle->getHeight()) : CCoord(pHandle->getWidth())) / pHandle->getScale();
}

// Measured from the control's top or left edge. minPos is not subtracted here; callers account for
// it.
CCoord CSlider::along(const CPoint& where) const {
    return vertical ? where.v - size.top : where.h - size.left;
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const CCoord length = handleLength();
    const CCoord travel = std::max<CCoord>(CCoord(maxPos - minPos) - length, 0);
    // Where the handle is now, as the drawing places it.
    const float v = normalised(*this);
    const CCoord handleAt = CCoord(minPos) + (vertical ? (1 - v) : v) * travel;
    const CCoord p = along(where);
    // With a handle of 20 at 60, a press at 65 grips it 5 in, so the handle does not move. A press
    // at 10 misses and takes 10, half the length, which centres the handle there.
    grip = p >= handleAt && p <= handleAt + length ? p - handleAt : length / 2;
    sliding = true;
    fine = (buttons & kShift) != 0;
    fineStart = p;
    fineValue = value;
    beginEdit();
    if (fine) return kMouseEventHandled; // a fine start waits for the pointer to move
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const long& buttons) {
    if (!sliding || !(buttons & kLButton)) return kMouseEventHandled;
    // At least 1, because the drag divides by it, while drawing can work with 0.
    const CCoord travel = std::max<CCoord>(CCoord(maxPos - minPos) - handleLength(), 1);
    const CCoord p = along(where);
    const bool nowFine = (buttons & kShift) != 0;
    if (nowFine != fine) {
        // Re-anchor at the pointer with the value as it is.
        fine = nowFine;
        fineStart = p;
        fineValue = value;
        const float v = normalised(*this);
        // Coarse dragging resumes from where the value now puts the handle, which fine movement
        // has left behind the pointer.
        grip = p - (CCoord(minPos) + (vertical ? (1 - v) : v) * travel);
    }
    if (fine) {
        // Measured from the anchor rather than summed per event: 40 along a travel of 80 is half,
        // and a zoomFactor of 10 makes it 0.05 of the range.
        const float step = float((p - fineStart) / travel) / zoomFactor;
        const float range = vmax - vmin;
        value = fineValue + (vertical ? -step : step) * range;
    } else {
        // The inverse of the placement in draw: pointer 65, grip 5, minPos 0 and travel 80 give
        // 0.75, which a vertical slider mirrors to 0.25.
        float v = float((p - grip - CCoord(minPos)) / travel);
        if (vertical) v = 1 - v;
        value = vmin + v * (vmax - vmin);
    }
    bounceValue();
    if (isDirty() && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const long&) {
    if (!sliding) return kMouseEventHandled;
    sliding = false;
    endEdit();
    return kMouseEventHandled;
}

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* l, long tag, CBitmap* background,
                             const CRect& display, const CPoint& off)
    : CControl(size, l, tag, background), toDisplay(display), offset(off) {}

void CSplashScreen::draw(CDrawContext* ctx) {
    // The picture goes to toDisplay, which may differ from the control's own rectangle, and only
    // while the value is above 0.5.
    if (value > 0.5f && pBackground) pBackground->draw(ctx, toDisplay, offset);
    setDirty(false);
}

bool CSplashScreen::isTypeOf(const char* type) const { return named(type, "CSplashScreen") || CControl::isTypeOf(type); }

// A display only: it has no listener and passes no background to the base, so it holds both
// bitmaps itself.
CVuMeter::CVuMeter(const CRect& size, CBitmap* on, CBitmap* off, long n, long st)
    : CControl(size, nullptr, 0, nullptr), onBitmap(on), offBitmap(off), nbLed(n), style(st) {
    rememberIf(onBitmap);
    rememberIf(offBitmap);
}

CVuMeter::~CVuMeter() {
    forgetIf(onBitmap);
    forgetIf(offBitmap);
}

void CVuMeter::draw(CDrawContext* ctx) {
    if (offBitmap) offBitmap->draw(ctx, size);
    if (onBitmap && nbLed > 0) {
        // The lit part grows from the bottom in whole LEDs.
        CCoord led = size.height() / CCoord(nbLed);
        // Rounds to whole LEDs: 0.5 of 12 gives long(6.5) = 6. On a meter 120 high each LED is 10,
        // so the lit part starts 60 above the bottom.
        long lit = long(normalised(*this) * float(nbLed) + 0.5f);
        CRect r = size;
        r.top = size.bottom - led * CCoord(lit);
        // The bitmap offset moves down as far as the rectangle's top did, so the lit image stays
        // lined up with the unlit one beneath it.
        onBitmap->draw(ctx, r, CPoint(0, r.top - size.top));
    }
    setDirty(false);
}

bool CVuMeter::isTypeOf(const char* type) const { return named(type, "CVuMeter") || CControl::isTypeOf(type); }

} // namespace VSTGUI
