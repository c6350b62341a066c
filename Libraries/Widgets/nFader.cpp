/*
 * Moves a slider by relative drags. A press stores an anchor that puts the current value under the
 * pointer, moves measure from that anchor, and the release closes the edit the press began.
 * Gestures write their result to value and displayedValue alike, because draw() copies
 * displayedValue back into value before painting. With the centre detent a drag runs over a raw
 * range of 0 to 1.2, which detent() folds into 0 to 1 with a hold at 0.5.
 */
#include "Libraries/Widgets/nFader.h"

#include <cmath>
#include <cstdlib>

#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
// "0, 0.5 x" gives 0 and 0.5. A null or empty text gives no markers, which turns marker snapping
// off.
std::vector<float> parseMarkers(const char* text) {
    std::vector<float> out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        while (*p == ',' || *p == ' ') ++p;
        if (!*p) break;
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) break; // not a number: the rest is ignored
        out.push_back(v);
        p = end;
    }
    return out;
}

// The first of the markers nearest to v closer than 1.0, or -1.
int nearestMarker(const std::vector<float>& m, float v) {
    int best = -1;
    float dist = 1.0f;
    for (size_t i = 0; i < m.size(); ++i) {
        const float d = std::fabs(m[i] - v);
        if (d < dist) {
            dist = d;
            best = int(i);
        }
    }
    return best;
}
} // namespace

nFader::nFader(const CRect& size, CControlListener* l, long t, const char* markerText, CBitmap* h, long st,
               bool detentOn)
    : CSlider(size, l, t, CPoint(0, 0), long((st & 2) ? size.getHeight() : size.getWidth()), h, nullptr, CPoint(0, 0),
              st),
      centreDetent(detentOn), markers(parseMarkers(markerText)), handle(h) {
    vertical = (st & 2) != 0; // CSlider holds the handle's reference
}

nFader::~nFader() {
    // A fader destroyed in the middle of a drag must not leave the pointer hidden.
    if (captured) capture(true, true);
    // draw() may have left learnHandle in pHandle; the base would then release that bitmap, and
    // the next line would release it again.
    pHandle = handle; // CSlider lets go of the reference it took
    if (learnHandle) learnHandle->forget();
}

// The result is a divisor, so a size of 0 gives 1 instead, and a travelFactor of 0 or below counts
// as 1.
float nFader::travel() const {
    const double t = isVertical() ? size.getHeight() : size.getWidth();
    if (!(t > 0)) return 1.0f;
    return float(t) * (travelFactor > 0 ? travelFactor : 1.0f);
}

// The raw range is 1.2 long with the detent, so the scale shrinks to match: 120 units of travel
// give 100 here, and dragging all 120 reaches raw 1.2, the value 1.
float nFader::dragTravel() const { return centreDetent ? travel() / 1.2f : travel(); }

float nFader::rawFor(float v) const {
    // The inverse of the detent, the middle of the hold for 0.5, so that
    // the value under the pointer at an anchor is the value itself.
    if (!centreDetent || v < 0.5f) return v;
    return v == 0.5f ? 0.6f : v + 0.2f;
}

// Raw 0.5 to 0.7 holds at 0.5 and 0.2 is taken off above that: raw 0.95 gives 0.75, for which
// rawFor() gives 0.95 again.
float nFader::detent(float f) {
    if (f < 0.5f) return f;
    if (f <= 0.7f) return 0.5f;
    return f - 0.2f;
}

// The sum only serves to be compared with lastState: a difference tells onMouseMoved() that a
// button or modifier changed during the drag.
int nFader::gestureState(long buttons) const {
    int s = 0;
    if (buttons & kLButton) s |= int(kLButton);
    if (buttons & widgets::fineModifier) s += 16;
    if (buttons & widgets::altModifier) s += 64;
    if (buttons & (kRButton | kApple)) s += 130;
    return s;
}

// displayedValue has to follow, or the next draw() would put the old value back.
void nFader::setValue(float v) {
    CSlider::setValue(v);
    displayedValue = v;
}

CMouseEventResult nFader::onMouseDown(CPoint& where, const long& buttons) {
    if (buttons & kDoubleClick) {
        if (captured) capture(true, true);
        // A double click jumps to the pointer's place, measured from the bottom or the left edge:
        // 25 units above the bottom of a fader 100 high gives 0.25. It is an edit complete in
        // itself.
        const float f = isVertical() ? float((size.bottom - where.v) / size.getHeight())
                                     : float((where.h - size.left) / size.getWidth());
        value = f;
        bounceValue();
        displayedValue = value;
        beginEdit();
        if (listener) listener->valueChanged(this);
        endEdit();
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((buttons & kLButton) && (buttons & widgets::resetModifier)) {
        if (captured) capture(true, true);
        // kControl is passed whatever key resetModifier names, so both modifier layouts make the
        // same request.
        checkDefaultValue(kControl | kLButton);
        displayedValue = value;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & (kLButton | kRButton | kApple))) return kMouseEventNotHandled;
    pressPoint = where;
    anchorValue = value;
    lastState = gestureState(buttons);
    dragging = true;
    capture(false, true);
    // anchorX is the place where the raw value would be 0. Pressing at 130 with value 0.5 and a
    // dragTravel of 100 gives 80, so moving to 140 gives 0.6.
    anchorX = float(where.h) - rawFor(value) * dragTravel();
    anchorY = float(where.v);
    beginEdit();
    if (buttons & widgets::fineModifier) return kMouseEventHandled;
    // A left press runs through the move code at once, so an alt press can snap to a marker before
    // the pointer moves.
    return onMouseMoved(where, buttons);
}

bool nFader::keepPointerInFrame(const CPoint& where) {
    if (!enabled || !pParentFrame) return false;
    CPoint p = where;
    localToFrame(p);
    if (pParentFrame->getViewSize().pointInside(p)) return false;
    // The pointer goes back to where it was saved, and the anchors are set to the press point with
    // the current value, so the drag continues from there without a jump.
    restorePointer();
    anchorValue = value;
    anchorY = float(pressPoint.v);
    anchorX = float(pressPoint.h) - std::trunc(rawFor(value) * dragTravel());
    return true;
}

CMouseEventResult nFader::onMouseMoved(CPoint& where, const long& buttons) {
    if (!dragging) return kMouseEventHandled;
    if (!(buttons & kLButton)) {
        // A right-button press changes nothing; the release ends the gesture.
        setDirty(true);
        return kMouseEventHandled;
    }
    if (keepPointerInFrame(where)) return kMouseEventHandled;
    const int state = gestureState(buttons);
    const bool fine = (buttons & widgets::fineModifier) != 0;
    // Anchoring again at the current value keeps it from jumping when the fine or alt key is
    // pressed or let go in mid-drag.
    if (state != lastState) {
        anchorY = float(where.v);
        anchorX = float(where.h) - rawFor(value) * dragTravel();
        anchorValue = value;
        lastState = state;
    } else if (!fine)
        anchorValue = value;
    // Moving right and moving up both raise the value, whichever way the fader lies.
    float f = ((float(where.h) - anchorX) - (float(where.v) - anchorY)) / dragTravel();
    if (centreDetent) f = detent(f);
    if ((buttons & widgets::altModifier) && snap && !markers.empty()) {
        const int m = nearestMarker(markers, f);
        // With no marker closer than 1.0 the value goes to 0.
        f = m >= 0 ? markers[size_t(m)] : 0.0f;
    }
    // Fine drags shrink the distance from the value at which the fine state began: if kZoomFactor
    // were 10, an offset of 0.2 would become 0.02.
    if (fine) f = anchorValue + (f - anchorValue) / kZoomFactor;
    value = f;
    bounceValue();
    displayedValue = value;
    if (isDirty() && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult nFader::onMouseUp(CPoint&, const long&) {
    // A release without a press must not end an edit that was never begun.
    if (!dragging) return kMouseEventHandled;
    dragging = false;
    lastState = 0;
    setDirty(true);
    capture(true, true);
    endEdit();
    return kMouseEventHandled;
}

bool nFader::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool nFader::onWheel(const CPoint&, const float& distance, const long& buttons) {
    if (!getMouseEnabled()) return false;
    if ((buttons & kAlt) && !markers.empty()) {
        // Steps to the next marker in the wheel's direction, for markers in ascending order. With
        // 0, 0.25, 0.5 and 1 and a value of 0.3, the nearest is 0.25: a turn up goes on to 0.5, a
        // turn down stops at 0.25 itself. The first and last markers hold.
        int m = nearestMarker(markers, value);
        if (m < 0) m = 0;
        const int last = int(markers.size()) - 1;
        if (distance > 0) {
            if (!(markers[size_t(m)] > value) && m < last) ++m;
        } else if (distance < 0) {
            if (!(markers[size_t(m)] < value) && m > 0) --m;
        }
        if (distance != 0) value = markers[size_t(m)];
    } else
        value += distance * wheelInc * ((buttons & kShift) ? 0.1f : 1.0f);
    bounceValue();
    displayedValue = value;
    if (isDirty()) {
        beginEditDeferred();
        if (listener) listener->valueChanged(this);
        endEditDeferred();
    }
    return true;
}

void nFader::drawHighlightLayer(CDrawContext* ctx) {
    if (highlightOn) {
        ctx->setFrameColor(highlightColour);
        ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
    }
    // Drawn after the highlight and over it, as two nested outlines that make a border two units
    // thick.
    if (frameOn) {
        ctx->setFrameColor(frameColour);
        ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
        ctx->drawRect(CRect(size.left + 1, size.top + 1, size.right - 2, size.bottom - 2));
    }
}

void nFader::draw(CDrawContext* ctx) {
    value = displayedValue;
    CBitmap* want = midiLearn ? learnHandle : handle;
    pHandle = want; // references are held by handle and learnHandle
    CSlider::draw(ctx);
    drawHighlightLayer(ctx);
    setDirty(false);
}

void nFader::setLearnHandle(CBitmap* bitmap) {
    // The new bitmap is taken before the old one is let go, so setting the same bitmap again
    // cannot free it in between. Null just drops the old one.
    if (bitmap) bitmap->remember();
    if (learnHandle) learnHandle->forget();
    learnHandle = bitmap;
}
