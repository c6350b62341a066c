/*
 * Rasterises rectangles, lines, polygons and bitmaps into a pixel buffer in software. View
 * coordinates are shifted by the offset, scaled, rounded and cut to the clip in toDevice(), and
 * the loops then write inside the resulting device rectangle. Fill and frame colours arrive
 * straight and are multiplied by their alpha while blending, whereas bitmap pixels are already
 * premultiplied; the byte order is blue, green, red, alpha. Offset, clip, pen, colours and global
 * alpha persist between calls, and setClipRect() converts with the offset of the moment, so the
 * offset has to be set before the clip.
 */
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gui/CBitmap.h"

namespace VSTGUI {

namespace {
// Borrowed and shared by all contexts: whoever installs a renderer must replace it or set null
// before destroying it.
TextRenderer* textRenderer = nullptr;
}
void setTextRenderer(TextRenderer* r) { textRenderer = r; }
TextRenderer* getTextRenderer() { return textRenderer; }

void CDrawContext::drawString(const char* utf8, const CRect& rect, CHoriTxtAlign align) {
    if (textRenderer && utf8 && *utf8) textRenderer->drawString(this, utf8, rect, align, fontSize, fontColor);
}

CCoord CDrawContext::getStringWidth(const char* utf8) {
    return textRenderer && utf8 ? textRenderer->stringWidth(utf8, fontSize) : 0;
}

CDrawContext::CDrawContext(CBitmap& target, float pixelScale)
    : CDrawContext(target.getPixels(), target.getWidth(), target.getHeight(), target.getStride(), pixelScale) {}

// Null pixels force a size of 0, which makes every device rectangle empty. A scale that is zero,
// negative or not a number falls back to 1, because the comparison is false for all three.
CDrawContext::CDrawContext(uint8_t* px, int w, int h, int rowBytes, float pixelScale)
    : pixels(px), width(px ? w : 0), height(px ? h : 0), stride(rowBytes),
      scale(pixelScale > 0 ? pixelScale : 1.0f) {
    // The clip starts as the whole buffer in view units: 200 pixels at scale 2 are 100 units.
    clip = CRect(0, 0, width / scale, height / scale);
}

void CDrawContext::setClipRect(const CRect& r) {
    CRect abs = r;
    // The clip is stored without the offset, so a later setOffset() changes what getClipRect()
    // returns but not the device pixels that may be written.
    abs.offset(offset.h, offset.v);
    abs.bound(CRect(0, 0, width / scale, height / scale));
    clip = abs;
}

CRect CDrawContext::getClipRect() const {
    CRect r = clip;
    r.offset(-offset.h, -offset.v);
    return r;
}

// Edges are rounded, not sizes, so rectangles that share an edge neither overlap nor leave a gap.
// At scale 1.5 the spans 0..1 and 1..2 become the device columns 0..2 and 2..3.
CDrawContext::DeviceRect CDrawContext::toDevice(const CRect& r) const {
    auto dev = [this](CCoord v) { return double(v) * scale; };
    // Far-out coordinates are clamped before they become ints.
    auto cut = [](double v, int lo, int hi) { return int(std::clamp(std::floor(v + 0.5), double(lo), double(hi))); };
    CRect a = r;
    a.offset(offset.h, offset.v);
    // A coordinate that is no number (a failed computation upstream) covers nothing.
    if (!a.isFinite() || !clip.isFinite()) return DeviceRect{0, 0, 0, 0};
    DeviceRect d{cut(dev(a.left), 0, width), cut(dev(a.top), 0, height), cut(dev(a.right), 0, width),
                 cut(dev(a.bottom), 0, height)};
    DeviceRect c{cut(dev(clip.left), 0, width), cut(dev(clip.top), 0, height), cut(dev(clip.right), 0, width),
                 cut(dev(clip.bottom), 0, height)};
    d.l = std::max(d.l, c.l);
    d.t = std::max(d.t, c.t);
    // Right and bottom never fall below left and top, so a rectangle outside the clip or turned
    // inside out comes back empty and not with a negative size.
    d.r = std::max(d.l, std::min(d.r, c.r));
    d.b = std::max(d.t, std::min(d.b, c.b));
    return d;
}

// Tests the buffer's bounds but not the clip; callers have to limit x and y to the clip
// themselves.
void CDrawContext::blendDevicePixel(int x, int y, const CColor& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float a = c.alpha / 255.0f * coverage * globalAlpha;
    if (a <= 0) return;
    unsigned A = unsigned(std::min(a, 1.0f) * 255.0f + 0.5f);
    uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
    // Multiplying by A premultiplies the new colour, and the 127 rounds the division. A channel of
    // 200 at A = 128 over an old 100 gives (25600 + 12700 + 127) / 255 = 150.
    unsigned inv = 255 - A;
    // Straight colour over premultiplied pixels, rounded.
    p[0] = uint8_t((c.blue * A + p[0] * inv + 127) / 255);
    p[1] = uint8_t((c.green * A + p[1] * inv + 127) / 255);
    p[2] = uint8_t((c.red * A + p[2] * inv + 127) / 255);
    p[3] = uint8_t((255 * A + p[3] * inv + 127) / 255);
}

// Expects a rectangle from toDevice(), already inside the buffer, as nothing is checked against
// its bounds here.
void CDrawContext::fillDevice(const DeviceRect& d, const CColor& c) {
    unsigned A = unsigned(c.alpha * globalAlpha + 0.5f);
    if (A == 0) return;
    if (A >= 255) {
        uint8_t px[4] = {c.blue, c.green, c.red, 255};
        uint32_t v;
        std::memcpy(&v, px, 4);
        // The first row is written without a look at the height, so a rectangle with columns but
        // no rows has to leave here.
        if (d.l >= d.r || d.t >= d.b) return;
        // The first row pixel by pixel, the others copied from it.
        uint8_t* first = pixels + size_t(d.t) * stride + size_t(d.l) * 4;
        for (int x = d.l; x < d.r; ++x) std::memcpy(first + size_t(x - d.l) * 4, &v, 4);
        for (int y = d.t + 1; y < d.b; ++y)
            std::memcpy(pixels + size_t(y) * stride + size_t(d.l) * 4, first, size_t(d.r - d.l) * 4);
        return;
    }
    unsigned inv = 255 - A;
    // The colour's share is the same for every pixel and is computed once. The largest sum is 255
    // * 255 + 127 = 65152, far from overflowing.
    unsigned cb = c.blue * A, cg = c.green * A, cr = c.red * A, ca = 255 * A;
    // Filling the tables takes 1024 blends, which pays off from about 64 x 64 pixels on. Both ways
    // use the same formula, so the size of an area does not change its colour.
    if (long(d.r - d.l) * (d.b - d.t) >= 4096) {
        // Large areas: each channel's result depends on its old byte alone, one table each.
        uint8_t lut[4][256];
        const unsigned add[4] = {cb, cg, cr, ca};
        for (unsigned v = 0; v < 256; ++v)
            for (int k = 0; k < 4; ++k) lut[k][v] = uint8_t((add[k] + v * inv + 127) / 255);
        for (int y = d.t; y < d.b; ++y) {
            uint8_t* p = pixels + size_t(y) * stride + size_t(d.l) * 4;
            for (int x = d.l; x < d.r; ++x, p += 4) {
                p[0] = lut[0][p[0]];
                p[1] = lut[1][p[1]];
                p[2] = lut[2][p[2]];
                p[3] = lut[3][p[3]];
            }
        }
        return;
    }
    for (int y = d.t; y < d.b; ++y) {
        uint8_t* p = pixels + size_t(y) * stride + size_t(d.l) * 4;
        for (int x = d.l; x < d.r; ++x, p += 4) {
            p[0] = uint8_t((cb + p[0] * inv + 127) / 255);
            p[1] = uint8_t((cg + p[1] * inv + 127) / 255);
            p[2] = uint8_t((cr + p[2] * inv + 127) / 255);
            p[3] = uint8_t((ca + p[3] * inv + 127) / 255);
        }
    }
}

void CDrawContext::clear() {
    // Goes by rows because the stride may exceed width * 4; the bytes between rows stay untouched.
    // Offset and clip play no part.
    for (int y = 0; y < height; ++y) std::fill_n(pixels + size_t(y) * stride, size_t(width) * 4, uint8_t(0));
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style) {
    // Each edge alone may be finite: the whole rectangle is looked at.
    if (!pixels || !r.isFinite()) return;
    if (style != kDrawStroked) fillDevice(toDevice(r), fillColor);
    if (style != kDrawFilled) {
        // A frame is at least one device pixel wide, so it does not vanish in rounding: at scale 2
        // a width of 0.25 is raised to 0.5.
        CCoord w = std::max<CCoord>(lineWidth, 1.0f / scale);
        // The frame lies inside the rectangle, and the side strips leave out the corners so that a
        // translucent colour is not blended there twice. With a height of 10 and a width of 1 they
        // run from 1 to 9.
        CRect edges[4] = {{r.left, r.top, r.right, r.top + w},
                          {r.left, r.bottom - w, r.right, r.bottom},
                          {r.left, r.top + w, r.left + w, r.bottom - w},
                          {r.right - w, r.top + w, r.right, r.bottom - w}};
        for (auto& e : edges)
            if (!e.isEmpty()) fillDevice(toDevice(e), frameColor);
    }
}

void CDrawContext::lineTo(const CPoint& p) {
    CPoint a = pen;
    // The pen moves even when nothing is drawn, so the next segment starts at the right point.
    pen = p;
    if (!pixels) return;
    // A point that is no number (a failed computation upstream) draws nothing.
    if (!std::isfinite(a.h) || !std::isfinite(a.v) || !std::isfinite(p.h) || !std::isfinite(p.v)) return;
    // Axis-parallel lines cover whole pixels; others step pixel by pixel.
    CCoord w = std::max<CCoord>(lineWidth, 1.0f / scale);
    if (a.v == p.v || a.h == p.h) {
        // The thickness grows downwards or to the right of the line. Two equal points pass both
        // tests below and give a square dot of the line width.
        CRect r(std::min(a.h, p.h), std::min(a.v, p.v), std::max(a.h, p.h), std::max(a.v, p.v));
        if (a.v == p.v) r.bottom = r.top + w;
        if (a.h == p.h) r.right = r.left + w;
        fillDevice(toDevice(r), frameColor);
        return;
    }
    // A rectangle this large is cut down by toDevice() to the current clip in device pixels.
    DeviceRect c = toDevice(CRect(-1e6f, -1e6f, 1e6f, 1e6f));
    double x0 = (a.h + offset.h) * scale, y0 = (a.v + offset.v) * scale;
    double x1 = (p.h + offset.h) * scale, y1 = (p.v + offset.v) * scale;
    // One step per device pixel along the longer axis: from (0,0) to (10,4) there are 10 steps,
    // each moving x by 1 and y by 0.4. The cap bounds the loop for points far outside.
    double steps = std::min(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)), 65536.0);
    int n = int(std::ceil(steps));
    int t = std::max(1, int(w * scale + 0.5f));
    for (int i = 0; i <= n; ++i) {
        double f = n ? double(i) / n : 0;
        double xf = std::floor(x0 + (x1 - x0) * f), yf = std::floor(y0 + (y1 - y0) * f);
        // Compared as doubles, since casting a value beyond the int range would be undefined.
        if (xf < c.l || yf < c.t || xf >= c.r || yf >= c.b) continue;
        for (int k = 0; k < t; ++k)
            for (int j = 0; j < t; ++j) {
                int x = int(xf) + j, y = int(yf) + k;
                if (x < c.r && y < c.b) blendDevicePixel(x, y, frameColor, 1);
            }
    }
}

void CDrawContext::drawPolygon(const CPoint* pts, int count, CDrawStyle style) {
    if (!pixels || count < 2) return;
    if (style != kDrawStroked && count >= 3) {
        DeviceRect c = toDevice(CRect(-1e6f, -1e6f, 1e6f, 1e6f));
        // At most one crossing per edge and row: small shapes (markers drawn
        // every frame) need no allocation.
        double small[16];
        std::vector<double> big;
        double* xs = small;
        if (count > 16) {
            big.resize(size_t(count));
            xs = big.data();
        }
        // Each device row is tested at its centre, brought back to the polygon's coordinates: row
        // 3 at scale 1 and offset 0 samples v = 3.5.
        for (int y = c.t; y < c.b; ++y) {
            double sy = (y + 0.5) / scale - offset.v;
            size_t n = 0;
            for (int i = 0; i < count; ++i) {
                const CPoint& a = pts[i];
                const CPoint& b = pts[(i + 1) % count];
                // An edge counts only when exactly one end lies at or above the sample line. A
                // vertex shared by two edges is thus not counted twice on the way through, and
                // horizontal edges drop out before the division by their height.
                if ((a.v <= sy) == (b.v <= sy)) continue;
                xs[n++] = a.h + (sy - a.v) * (b.h - a.h) / (b.v - a.v);
            }
            std::sort(xs, xs + n);
            // Sorted crossings are taken in pairs, which gives the even-odd rule: 2, 5, 7, 9 fill
            // 2..5 and 7..9 and leave the gap between.
            for (size_t i = 0; i + 1 < n; i += 2) {
                double l = std::clamp(std::floor((xs[i] + offset.h) * scale + 0.5), double(c.l), double(c.r));
                double r = std::clamp(std::floor((xs[i + 1] + offset.h) * scale + 0.5), double(c.l), double(c.r));
                for (int x = int(l); x < int(r); ++x) blendDevicePixel(x, y, fillColor, 1);
            }
        }
    }
    if (style != kDrawFilled) {
        moveTo(pts[0]);
        for (int i = 1; i < count; ++i) lineTo(pts[i]);
    }
}

// Walks the device pixels of dest and reads the nearest source pixel for each. Only dest's
// top-left places the bitmap; its size cuts and never stretches, and pixels beyond the bitmap are
// left as they are.
void CDrawContext::drawBitmapPixels(const CBitmap& bm, const CRect& dest, const CPoint& srcOffset, uint8_t alpha) {
    if (!pixels || !bm.getPixels()) return;
    // A place that is no number draws nothing (and is never cast to a column).
    CRect placed = dest;
    placed.offset(offset.h, offset.v);
    if (!placed.isFinite() || !std::isfinite(srcOffset.h) || !std::isfinite(srcOffset.v)) return;
    DeviceRect d = toDevice(dest);
    float ratio = bm.getScale() / scale; // bitmap pixels per device pixel
    CPoint o(dest.left + offset.h, dest.top + offset.v);
    double originX = o.h * scale, originY = o.v * scale;
    double sx0 = srcOffset.h * bm.getScale(), sy0 = srcOffset.v * bm.getScale();
    unsigned ga = unsigned(alpha * globalAlpha + 0.5f);
    if (ga == 0) return;
    // Rounded as toDevice() rounds edges, so the first column of an unclipped dest reads the
    // source column at srcOffset.
    const double ox = std::floor(originX + 0.5);
    // At one bitmap pixel per device pixel the source column is a plain offset.
    const bool unit = ratio == 1.0f;
    // Added to a device column it gives the source column: an origin at 10 with a source offset of
    // 3 makes -7, so column 10 reads source column 3.
    const long unitBase = long(std::floor(sx0) - ox);
    // The common case (zoom 1, full alpha) walks the covered columns only and copies opaque runs
    // whole; the bytes are those of the general loop below.
    if (unit && ga == 255) {
        // Keeps the columns whose source lies in the bitmap: with a base of -7 and a width of 20
        // these are 7 up to, but not including, 27.
        const long xa = std::max<long>(d.l, -unitBase), xb = std::min<long>(d.r, long(bm.getWidth()) - unitBase);
        if (xa >= xb) return;
        for (int y = d.t; y < d.b; ++y) {
            long sy = long(std::floor(sy0 + (y - std::floor(originY + 0.5)) * ratio));
            if (sy < 0 || sy >= bm.getHeight()) continue;
            const uint8_t* s = bm.getPixels() + size_t(sy) * bm.getStride() + size_t(unitBase + xa) * 4;
            uint8_t* p = pixels + size_t(y) * stride + size_t(xa) * 4;
            for (long x = xa; x < xb;) {
                if (s[3] == 255) {
                    long n = 1;
                    while (x + n < xb && s[n * 4 + 3] == 255) ++n;
                    std::memcpy(p, s, size_t(n) * 4);
                    x += n;
                    s += n * 4;
                    p += n * 4;
                    continue;
                }
                uint32_t sv;
                std::memcpy(&sv, s, 4);
                if (sv != 0) {
                    unsigned inv = 255 - s[3];
                    // The cap matters for a channel brighter than its alpha. A source of 200 at
                    // alpha 100 over 200 sums to 322, which would wrap in a byte.
                    for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::min(255u, s[k] + (p[k] * inv + 127) / 255));
                }
                ++x;
                s += 4;
                p += 4;
            }
        }
        return;
    }
    for (int y = d.t; y < d.b; ++y) {
        // At pixel scale 2 and bitmap scale 1 the ratio is 0.5, so two device rows read the same
        // source row.
        long sy = long(std::floor(sy0 + (y - std::floor(originY + 0.5)) * ratio));
        if (sy < 0 || sy >= bm.getHeight()) continue;
        const uint8_t* srow = bm.getPixels() + size_t(sy) * bm.getStride();
        uint8_t* drow = pixels + size_t(y) * stride;
        for (int x = d.l; x < d.r; ++x) {
            long sx = unit ? unitBase + x : long(std::floor(sx0 + (x - ox) * ratio));
            if (sx < 0 || sx >= bm.getWidth()) continue;
            const uint8_t* s = srow + sx * 4;
            uint32_t sv;
            std::memcpy(&sv, s, 4);
            if (sv == 0) continue; // fully transparent
            uint8_t* p = drow + size_t(x) * 4;
            if (ga == 255) {
                if (s[3] == 255) {
                    std::memcpy(p, s, 4);
                    continue;
                }
                unsigned inv = 255 - s[3];
                for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::min(255u, s[k] + (p[k] * inv + 127) / 255));
                continue;
            }
            // Premultiplied colour and alpha have to be scaled alike: alpha 200 at ga 128 becomes
            // 100 and leaves 155 for the old pixel. This branch truncates where the full-alpha one
            // rounds, and blendUniformPixels() repeats both exactly.
            unsigned sa = s[3] * ga / 255;
            unsigned inv = 255 - sa;
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255u, s[k] * ga / 255 + p[k] * inv / 255));
            p[3] = uint8_t(std::min(255u, sa + p[3] * inv / 255));
        }
    }
}

void CDrawContext::blendUniformPixels(const CRect& dest, int srcWidth, int srcHeight, uint32_t pixel) {
    if (!pixels || srcWidth <= 0 || srcHeight <= 0 || pixel == 0) return;
    unsigned ga = unsigned(255 * globalAlpha + 0.5f);
    if (ga == 0) return;
    CRect placed = dest;
    placed.offset(offset.h, offset.v);
    if (!placed.isFinite()) return;
    // Source positions as drawBitmapPixels finds them for a bitmap at scale 1 and no offset.
    DeviceRect d = toDevice(dest);
    float ratio = 1.0f / scale;
    CPoint o(dest.left + offset.h, dest.top + offset.v);
    double originX = o.h * scale, originY = o.v * scale;
    const double ox = std::floor(originX + 0.5);
    const bool unit = ratio == 1.0f;
    // The base of drawBitmapPixels() with a source offset of 0; the two formulas have to stay
    // alike for the results to match.
    const long unitBase = long(-ox);
    auto inside = [&](int x) {
        long sx = unit ? unitBase + x : long(std::floor((x - ox) * ratio));
        return sx >= 0 && sx < srcWidth;
    };
    // Source columns grow with x: the covered columns are one run.
    int x0 = d.l;
    while (x0 < d.r && !inside(x0)) ++x0;
    int x1 = x0;
    while (x1 < d.r && inside(x1)) ++x1;
    if (x0 >= x1) return;
    // Copied as bytes, so s[3] is the alpha just as in a bitmap's memory.
    uint8_t s[4];
    std::memcpy(s, &pixel, 4);
    // One source pixel: each channel's result depends on the old byte alone, so a table per
    // channel holds the blend with drawBitmapPixels' rounding.
    uint8_t lut[4][256];
    for (unsigned v = 0; v < 256; ++v)
        for (int k = 0; k < 4; ++k) {
            unsigned r;
            if (ga == 255)
                r = s[3] == 255 ? s[k] : std::min(255u, s[k] + (v * (255u - s[3]) + 127) / 255);
            else {
                unsigned sa = s[3] * ga / 255, inv = 255 - sa;
                r = k < 3 ? std::min(255u, s[k] * ga / 255 + v * inv / 255) : std::min(255u, sa + v * inv / 255);
            }
            lut[k][v] = uint8_t(r);
        }
    for (int y = d.t; y < d.b; ++y) {
        // Rows are still mapped one by one, because those past srcHeight stay untouched even when
        // dest is taller.
        long sy = long(std::floor((y - std::floor(originY + 0.5)) * ratio));
        if (sy < 0 || sy >= srcHeight) continue;
        uint8_t* p = pixels + size_t(y) * stride + size_t(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
            p[0] = lut[0][p[0]];
            p[1] = lut[1][p[1]];
            p[2] = lut[2][p[2]];
            p[3] = lut[3][p[3]];
        }
    }
}

} // namespace VSTGUI
