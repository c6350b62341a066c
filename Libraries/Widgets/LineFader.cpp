/*
 * Draws a fader as two layers: a bitmap of unlit segments over the whole view, then the part of a
 * lit bitmap that the value covers. The setters only store state and mark the view dirty. draw
 * first takes over a waiting size, then compares device size, segment colour and bipolar mode with
 * the last build and calls rebuildSegments if one differs. Disabled, MIDI learn and linked reach
 * the bitmaps through segmentColour alone.
 */
#include "Libraries/Widgets/LineFader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {
// Opaque 0xRRGGBB into the rectangle [x0, x1) x [y0, y1), cut to the bitmap.
void fillPixels(CDIB& bm, int x0, int y0, int x1, int y1, uint32_t rgb) {
    // Cutting first lets callers pass lines that run past the edge; a rectangle wholly outside
    // ends up empty and the loops write nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, bm.getWidth());
    y1 = std::min(y1, bm.getHeight());
    // Bytes go blue, green, red, alpha: 0x4a210c is stored as 0c 21 4a ff.
    const uint8_t px[4] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255};
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bm.getPixels() + size_t(y) * size_t(bm.getStride());
        for (int x = x0; x < x1; ++x) std::copy(px, px + 4, row + size_t(x) * 4);
    }
    bm.dirty = true;
}
} // namespace

// markerText goes to the base class only; drawnMarkers starts empty until setMarkers is called.
LineFader::LineFader(const CRect& size, CControlListener* l, long t, const char* markerText, long st, uint32_t line)
    : nFader(size, l, t, markerText, nullptr, st, false), pendingSize(size), lineColour(line) {}

// Defined here because the header only forward-declares CDIB, and unique_ptr needs the full type
// to delete it.
LineFader::~LineFader() = default;

// While a size waits, the base class would still test the old rectangle, so every update area
// counts as a hit and the draw that applies the size is not skipped.
bool LineFader::checkUpdate(const CRect& updateRect) const {
    return sizePending || nFader::checkUpdate(updateRect);
}

CMouseEventResult LineFader::onMouseDown(CPoint& where, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return nFader::onMouseDown(where, buttons);
}

bool LineFader::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (disabled) return false;
    return nFader::onWheel(where, distance, buttons);
}

// Only notes the size: size and the bitmaps stay as they are until the next draw, and a later call
// before then replaces this one.
void LineFader::setViewSize(const CRect& rect, bool) {
    pendingSize = rect;
    sizePending = true;
    setDirty(true);
}

CRect& LineFader::getViewSize(CRect& rect) const { return rect = pendingSize; }

bool LineFader::applyPendingSize() {
    if (!sizePending) return false;
    sizePending = false;
    // The qualified call matters: the override above would only store the size as pending again.
    nFader::setViewSize(pendingSize);
    litBitmap.reset();
    unlitBitmap.reset();
    // The travel is the full length of the view: minPos 10 and a width of 200 give maxPos 210.
    maxPos = minPos + long(isVertical() ? size.getHeight() : size.getWidth());
    setDirty(true);
    return true;
}

void LineFader::setDisabled(bool on) {
    disabled = on;
    setDirty(true);
}
void LineFader::setMIDILearn(bool on) {
    midiLearn = on;
    setDirty(true);
}
void LineFader::setLinked(bool on) {
    linked = on;
    setDirty(true);
}

// Reads fractions of the travel, so "0.25, 0.5" appends two markers. Null or empty text appends
// none.
void LineFader::setMarkers(const char* text) {
    const char* p = text;
    while (p && *p) {
        while (*p == ',' || *p == ' ') ++p;
        if (!*p) break;
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        // strtof leaves end at p when it finds no number; stopping here avoids an endless loop and
        // keeps the values already read.
        if (end == p) break;
        drawnMarkers.push_back(v);
        p = end;
    }
    setDirty(true);
}

SLineFader::SLineFader(const CRect& size, CControlListener* l, long t, const char* markerText, uint32_t background,
                       long st, bool bip, uint32_t line)
    : LineFader(size, l, t, markerText, st, line), backgroundColour(background), bipolar(bip) {}

// The order sets the priority: disabled wins over MIDI learn, which wins over linked.
uint32_t SLineFader::segmentColour() const {
    if (disabled) return 0x808080;
    if (midiLearn) return 0x609648;
    if (linked) return 0x858132;
    return lineColour & 0xFFFFFF;
}

void SLineFader::rebuildSegments(int W, int H, float scale) {
    ++rebuilds;
    if (!litBitmap || litBitmap->getWidth() != W || litBitmap->getHeight() != H) {
        litBitmap = std::make_unique<CDIB>(W, H);
        unlitBitmap = std::make_unique<CDIB>(W, H);
    }
    litBitmap->bitmapScale = unlitBitmap->bitmapScale = scale;
    const uint32_t colour = segmentColour();
    litBitmap->fill(0);
    // A background of 0 means none, not black; other values are made opaque and their top byte is
    // dropped.
    if (backgroundColour == 0) unlitBitmap->fill(0);
    else {
        const uint32_t b = backgroundColour;
        unlitBitmap->fill(0xFF000000u | (b & 0xFF) | (b & 0xFF00) | (b & 0xFF0000));
    }
    // Lines and gaps are equally thick in whole device pixels, so a scale of 1.5 gives lines of 2
    // and a pitch of 4. draw must use the same rounding.
    const int t = std::max(1, int(std::lround(scale)));
    const int pitch = 2 * t;
    const bool vert = isVertical();
    const int length = vert ? H : W;
    bool centreDone = false;
    for (int pos = 0; pos < length; pos += pitch) {
        bool marker = false;
        for (float m : drawnMarkers) {
            // Along the travel: from the left, or from the bottom for vertical faders.
            const float at = vert ? float(H) - m * float(H) : m * float(W);
            // The half-open range gives a marker to one segment only: with a height of 100 and a
            // pitch of 2, 0.25 lies at 75 and falls to the segment at 74.
            if (at >= float(pos) && at < float(pos + pitch)) marker = true;
        }
        auto line = [&](CDIB& bm, int from, int thickness, uint32_t c) {
            if (vert) fillPixels(bm, 0, from, W, from + thickness, c);
            else fillPixels(bm, from, 0, from + thickness, H, c);
        };
        if (marker) {
            line(*litBitmap, pos, 3, markerColour);
            line(*unlitBitmap, pos, 3, markerColour);
            continue;
        }
        line(*litBitmap, pos, t, colour);
        // The centre mark goes to the first segment at or past the middle that is not a marker:
        // for length 100 and pitch 2 that is 50, or 52 if a marker sits at 50.
        const bool centre = bipolar && !centreDone && pos >= length / 2;
        if (centre) centreDone = true;
        line(*unlitBitmap, pos, t, centre ? colour : 0x4a4a4a);
    }
    builtColour = colour;
    builtBipolar = bipolar;
    builtWidth = W;
    builtHeight = H;
}

void SLineFader::draw(CDrawContext* ctx) {
    applyPendingSize();
    value = displayedValue;
    setDirty(false);
    // Cleared before the early returns, so it stays empty when nothing is lit.
    litRect = CRect();
    if (!(size.getWidth() > 0) || !(size.getHeight() > 0)) return;
    const float scale = pixelScaleOf(ctx);
    const int W = int(std::lround(size.getWidth() * scale)), H = int(std::lround(size.getHeight() * scale));
    if (W <= 0 || H <= 0 || W > 16384 || H > 16384) return;
    if (!litBitmap || !unlitBitmap || W != builtWidth || H != builtHeight || segmentColour() != builtColour ||
        bipolar != builtBipolar)
        rebuildSegments(W, H, scale);
    unlitBitmap->draw(ctx, size);
    const float v = std::clamp(displayedValue, 0.0f, 1.0f);
    const float d = std::clamp(getDefaultValue(), 0.0f, 1.0f);
    // The segment pitch of rebuildSegments in view units: at a scale of 1.5 it is 4 / 1.5, about
    // 2.67.
    const double pitch = 2.0 * std::max(1.0, std::round(double(scale))) / double(scale); // in view units
    CRect lit;
    if (!isVertical()) {
        const double x = size.left + v * size.getWidth();
        if (!bipolar) lit = CRect(size.left, size.top, x, size.bottom);
        else if (v != d) {
            const double c = size.left + d * size.getWidth();
            double left = std::min(c, x), right = std::max(c, x);
            // Moves the left edge to the nearest segment start so the bar begins with a whole
            // line: at a pitch of 2, an edge 40.6 units in moves to 40.
            left = size.left + std::round((left - size.left) / pitch) * pitch;
            lit = CRect(left, size.top, right, size.bottom);
        }
    } else {
        const double y = size.bottom - v * size.getHeight();
        if (!bipolar) lit = CRect(size.left, y, size.right, size.bottom);
        else if (v != d) {
            const double c = size.bottom - d * size.getHeight();
            lit = CRect(size.left, std::min(c, y), size.right, std::max(c, y));
        }
        // Here the top is the edge that gets snapped, in both modes, since segments are counted
        // from the top.
        if (lit.getHeight() > 0) lit.top = size.top + std::round((lit.top - size.top) / pitch) * pitch;
    }
    if (lit.getWidth() > 0 && lit.getHeight() > 0) {
        litRect = lit;
        // The source offset equals the offset within the view, so lit lines land exactly on the
        // unlit ones.
        litBitmap->draw(ctx, lit, CPoint(lit.left - size.left, lit.top - size.top));
    }
    drawHighlightLayer(ctx);
}
