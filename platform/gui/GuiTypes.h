// Geometry, colour and event constants of the GUI layer. Plain values; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VSTGUI {

using CCoord = float;

// Defaulted equality compares the floats exactly, with no tolerance, and a NaN coordinate makes a
// point unequal even to itself. The same holds for CRect.
struct CPoint {
    CCoord h = 0, v = 0;
    CPoint() = default;
    CPoint(CCoord h, CCoord v) : h(h), v(v) {}
    CPoint& offset(CCoord dx, CCoord dv) { h += dx; v += dv; return *this; }
    bool operator==(const CPoint&) const = default;
};

// Edges are stored rather than a size, and nothing here forces right past left or bottom past top.
// Inverted rectangles can exist, and isEmpty counts them as empty.
struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // The second point is a size, not the opposite corner: origin (10, 20) with size (30, 40)
    // gives right 40 and bottom 60.
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.h), top(origin.v), right(origin.h + size.h), bottom(origin.v + size.v) {}

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CPoint getTopLeft() const { return {left, top}; }
    CRect& offset(CCoord dx, CCoord dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    // Each side moves, so the width shrinks by twice dx. Negative amounts grow the rectangle, and
    // too large an inset inverts it.
    CRect& inset(CCoord dx, CCoord dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }
    CRect& setWidth(CCoord w) { right = left + w; return *this; }
    CRect& setHeight(CCoord h) { bottom = top + h; return *this; }
    // Comparisons with NaN are false, so a rectangle with NaN edges can pass as not empty;
    // isFinite is the separate check for that.
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Each edge a finite number (a failed computation upstream gives none).
    bool isFinite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    }
    // Half-open: the right and bottom edges are outside.
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    // The comparisons are strict, so rectangles that only share an edge do not overlap, in keeping
    // with pointInside.
    bool rectOverlap(const CRect& r) const { return r.left < right && r.right > left && r.top < bottom && r.bottom > top; }
    // Intersects in place. Left and top must be settled first, because right and bottom are then
    // held at or beyond them: 0..10 bound to 20..30 becomes 20..20, empty rather than inverted.
    CRect& bound(const CRect& r) {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    // Empty operands are skipped, so a default rectangle can start an accumulation without pulling
    // the union towards (0, 0).
    CRect& unite(const CRect& r) {
        if (r.isEmpty()) return *this;
        if (isEmpty()) return *this = r;
        left = std::min(left, r.left); top = std::min(top, r.top);
        right = std::max(right, r.right); bottom = std::max(bottom, r.bottom);
        return *this;
    }
    bool operator==(const CRect&) const = default;
};

// Red in the lowest byte of the packed form, then green, blue, alpha.
struct CColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const CColor&) const = default;
    // Alpha is widened to unsigned before its shift because 255 << 24 does not fit a signed int.
    // Opaque red packs to 0xFF0000FF.
    uint32_t packed() const { return red | green << 8 | blue << 16 | uint32_t(alpha) << 24; }
    static CColor fromPacked(uint32_t c) {
        return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    }
};

inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};

// Buttons and modifiers of a mouse event.
enum CButton : long {
    // Single bits, so buttons and modifiers combine in one value and are tested with &: a left
    // press with Shift is 2 + 16 = 18.
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kDoubleClick = 1 << 10,
};

// A press that starts a drag answers kMouseEventHandled; one that is complete at once answers with
// the last value.
enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CDrawStyle { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };

enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY = 1 };

// Virtual key codes carried in VstKeyCode::virt.
enum VstVirtualKey : unsigned char {
    VKEY_BACK = 1, VKEY_TAB = 2, VKEY_CLEAR = 3, VKEY_RETURN = 4, VKEY_PAUSE = 5,
    VKEY_ESCAPE = 6, VKEY_SPACE = 7, VKEY_NEXT = 8, VKEY_END = 9, VKEY_HOME = 10,
    VKEY_LEFT = 11, VKEY_UP = 12, VKEY_RIGHT = 13, VKEY_DOWN = 14, VKEY_PAGEUP = 15,
    VKEY_PAGEDOWN = 16, VKEY_ENTER = 19, VKEY_DELETE = 22,
};

} // namespace VSTGUI
