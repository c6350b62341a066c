/*
 * Draws in software into a bitmap of four-byte pixels, ordered blue, green, red, alpha, and
 * addressed as row times stride plus column times four. The drawing methods return early when
 * there are no pixels; otherwise they write in place and then set dirty. The antialiased shapes
 * share one path: geometry becomes a coverage from 0 to 1, is multiplied by opacity and 65536 into
 * an integer weight, and is blended per pixel. Thick lines go to the axis-aligned routine when
 * they can, else to a closed-form strip, with the polygon scanner for rows near the ends. Putting
 * the bitmap on screen goes to an optional global hook first and falls back to the base class.
 */
#include "Libraries/Drawing/CDIB.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// While this is null, or openGLEnabled is false, draw uses the base class alone.
DrawBitmapHook drawBitmapHook = nullptr;
bool openGLEnabled = false;

CDIB::CDIB(int w, int h, bool withAlpha) : VSTGUI::CBitmap(w, h, withAlpha) {}

// Observers are told before the base class is torn down, so the pointer they receive still refers
// to a whole CDIB during the call.
CDIB::~CDIB() {
    // Copy: an observer may unregister itself.
    auto list = observers;
    for (auto* o : list) o->dibDestroyed(this);
}

// Drops every entry equal to o, so an observer registered twice is gone after one call, and an
// unknown one changes nothing.
void CDIB::removeObserver(CDIBObserver* o) { observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end()); }

void CDIB::draw(VSTGUI::CDrawContext* context, const CRect& dest, const CPoint& offset) {
    // A hook that returns true has taken over the drawing; false lets the normal path run with the
    // same arguments.
    if (openGLEnabled && drawBitmapHook && drawBitmapHook(this, context, dest, offset)) return;
    VSTGUI::CBitmap::draw(context, dest, offset);
}

// Copies v in memory order: on a little-endian machine its lowest byte becomes blue and its
// highest alpha. drawLine and compositeTinted instead take red from the lowest byte, so a colour
// can't be passed unchanged between them. Row padding past width is left alone.
void CDIB::fill(uint32_t v) {
    if (!pixels) return;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(pixels + size_t(y) * stride);
        for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, &v, 4);
    }
    dirty = true;
}

namespace {
// Scales all four channels by factor / 256, rounding down. 256 would keep the pixel, while 255
// turns a byte of 255 into 254.
void scalePixel(uint8_t* p, unsigned factor) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(p[k] * factor / 256);
}
} // namespace

// Bits 0 to 3 of flags pick top left, top right, bottom left and bottom right: bit 0 of the corner
// index means right, bit 1 means bottom.
void CDIB::roundCorners(int flags) {
    if (!pixels) return;
    // Each entry is the distance in from the side, the distance from the top or bottom, and the
    // factor for scalePixel. The corner pixel keeps 5/256 of its value, its direct neighbours
    // 138/256, and the next ones along each edge 229/256.
    static const int table[5][3] = {{0, 0, 5}, {0, 1, 138}, {1, 0, 138}, {2, 0, 229}, {0, 2, 229}};
    for (int corner = 0; corner < 4; ++corner) {
        if (!(flags & (1 << corner))) continue;
        bool right = corner & 1, bottom = corner & 2;
        for (auto& e : table) {
            int x = right ? width - 1 - e[0] : e[0];
            int y = bottom ? height - 1 - e[1] : e[1];
            // Bitmaps narrower or lower than the three-pixel pattern simply lose the entries that
            // fall outside.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            scalePixel(pixels + size_t(y) * stride + size_t(x) * 4, unsigned(e[2]));
        }
    }
    dirty = true;
}

void CDIB::darkenCorners() {
    if (!pixels) return;
    int xs[2] = {0, width - 1}, ys[2] = {0, height - 1};
    // With a width or height of 1 both ends are the same pixel, so the second pass is dropped to
    // keep it from being scaled twice.
    for (int j = 0; j < (height > 1 ? 2 : 1); ++j)
        for (int i = 0; i < (width > 1 ? 2 : 1); ++i) scalePixel(pixels + size_t(ys[j]) * stride + size_t(xs[i]) * 4, 189);
    dirty = true;
}

namespace {
// Cuts a copy of w x h from (sx, sy) to (tx, ty) to both bitmaps.
bool clipCopy(int& sx, int& sy, int& tx, int& ty, int& w, int& h, int sw, int sh, int tw, int th) {
    // Cutting one side moves the other by the same amount, so source and target pixels stay
    // paired: sx = -3, tx = 10, w = 8 becomes sx = 0, tx = 13, w = 5. The target cuts below can
    // only raise sx and sy, so the source needs no second check.
    if (sx < 0) { tx -= sx; w += sx; sx = 0; }
    if (sy < 0) { ty -= sy; h += sy; sy = 0; }
    if (tx < 0) { sx -= tx; w += tx; tx = 0; }
    if (ty < 0) { sy -= ty; h += ty; ty = 0; }
    // A start beyond either bitmap makes the size negative here, which the return value reports as
    // nothing to copy.
    w = std::min({w, sw - sx, tw - tx});
    h = std::min({h, sh - sy, th - ty});
    return w > 0 && h > 0;
}
// Converting a float outside int's range is undefined, so it is clamped first. The limit of 1e9
// also lets two such values be added without overflowing 32 bits.
int toInt(float v) { return int(std::clamp(v, -1e9f, 1e9f)); }
} // namespace

// Copies the pixels at off into rect on the target, alpha included and without blending. memmove
// allows source and target bytes to overlap within a row, as when both are the same bitmap.
void CDIB::copyRect(CDIB* target, const CRect& rect, const CPoint& off) {
    if (!target || !pixels || !target->pixels) return;
    int sx = toInt(off.h), sy = toInt(off.v), tx = toInt(rect.left), ty = toInt(rect.top);
    int w = toInt(rect.width()), h = toInt(rect.height());
    if (clipCopy(sx, sy, tx, ty, w, h, width, height, target->width, target->height)) {
        for (int y = 0; y < h; ++y)
            std::memmove(target->pixels + size_t(ty + y) * target->stride + size_t(tx) * 4,
                         pixels + size_t(sy + y) * stride + size_t(sx) * 4, size_t(w) * 4);
    }
    // Set even when clipping left nothing to copy.
    target->dirty = true;
}

// Blends this bitmap over the target with its colour channels multiplied by colour, whose lowest
// byte is red. The source alpha sets the strength, and the size is limited to this bitmap's before
// clipping.
void CDIB::compositeTinted(CDIB* target, const CRect& rect, const CPoint& off, uint32_t colour) {
    if (!target || !pixels || !target->pixels) return;
    int sx = toInt(off.h), sy = toInt(off.v), tx = toInt(rect.left), ty = toInt(rect.top);
    int w = std::min(width, toInt(rect.width())), h = std::min(height, toInt(rect.height()));
    int cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    if (clipCopy(sx, sy, tx, ty, w, h, width, height, target->width, target->height)) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = pixels + size_t(sy + y) * stride + size_t(sx) * 4;
            uint8_t* t = target->pixels + size_t(ty + y) * target->stride + size_t(tx) * 4;
            for (int x = 0; x < w; ++x, s += 4, t += 4) {
                int sa = s[3], ta = t[3];
                // Byte results wrap, as the arithmetic has always done.
                t[2] = uint8_t(t[2] + (((s[2] * cr - ta * t[2]) * sa) >> 16));
                // Moves the target towards source times tint by the source alpha, with 65536
                // standing in for 255 squared. With s, tint and both alphas at 255 and t at 100,
                // it adds (65025 - 25500) * 255 >> 16 = 153 and gives 253. A source alpha of 0
                // changes nothing.
                t[1] = uint8_t(t[1] + (((s[1] * cg - ta * t[1]) * sa) >> 16));
                t[0] = uint8_t(t[0] + (((s[0] * cb - ta * t[0]) * sa) >> 16));
                t[3] = uint8_t(sa + (((255 - sa) * ta) >> 8));
            }
        }
    }
    target->dirty = true;
}

// Multiplies the target's pixels by a band around this bitmap's alpha shape, inside or outside it,
// so the target must already hold the band's colour. Distances are in 1/256 pixel: first down and
// up each column, then combined across each row as squared distances. Both bitmaps need the same
// size. All alpha is read before the first write, so target may be this bitmap.
void CDIB::makeDistanceField(CDIB* target, int radius, bool inner) {
    if (!target || !pixels || !target->pixels || target->width != width || target->height != height) return;
    const int w = width, h = height;
    std::vector<int64_t> d(size_t(w) * h);
    // For the inner band the area beyond the top and bottom counts as outside, one pixel away. For
    // the outer band the start value exceeds any distance within the bitmap, meaning no shape has
    // been met yet.
    const int64_t init = inner ? 256 : int64_t(w + h) * 256;
    for (int x = 0; x < w; ++x) {
        int64_t run = init;
        for (int y = 0; y < h; ++y) {
            int a = pixels[size_t(y) * stride + size_t(x) * 4 + 3];
            int m = inner ? a : 255 - a;
            // Only a value of 255 takes the running distance; a partly covered pixel is an edge
            // and uses its own alpha as a sub-pixel distance.
            int64_t v = m == 255 ? run : m;
            // Gives the left and right borders the same outside neighbour that init gives the top
            // and bottom.
            if (inner && (x == 0 || x == w - 1)) v = std::min<int64_t>(v, 256);
            d[size_t(y) * w + x] = v;
            run = v + 256;
        }
        run = init;
        // The upward pass keeps the smaller of the distances from above and below.
        for (int y = h - 1; y >= 0; --y) {
            int64_t& v = d[size_t(y) * w + x];
            if (v > run) v = run;
            run = v + 256;
        }
    }
    std::vector<int> vs(w);
    std::vector<int64_t> zs(w);
    // The factor 65536 is 256 squared, matching squared distances in 1/256 pixel.
    const int64_t r0 = int64_t(radius) * radius * 65536, r1 = int64_t(radius + 1) * (radius + 1) * 65536;
    for (int y = 0; y < h; ++y) {
        const int64_t* dq = &d[size_t(y) * w];
        // Builds the lower envelope of one parabola per column: vs[0..k] are the columns that win
        // somewhere, and zs[i] is where vs[i] starts to win, in 1/256 pixel.
        int k = -1;
        // Squares in 64 bits: large bitmaps overflow 32.
        auto f = [&](int v, int64_t x) { int64_t dx = x - int64_t(v) * 256; return dx * dx + dq[v] * dq[v]; };
        for (int q = 0; q < w; ++q) {
            // If the new column is already lower where the last one starts winning, the last one
            // never wins and is dropped.
            while (k >= 0) {
                int64_t z = (zs[k] / 256) * 256;
                if (f(q, z) < f(vs[k], z)) --k;
                else break;
            }
            if (k < 0) {
                vs[0] = q;
                zs[0] = 0;
                k = 0;
                continue;
            }
            int v = vs[k];
            int64_t qq = int64_t(q) * 256, vv = int64_t(v) * 256;
            // The crossing point of the two parabolas, moved one column on so that a tie stays
            // with the left one. With equal distances, v = 0 and q = 4 cross at 512, so q starts
            // at 768, which is column 3.
            int64_t s = (qq * qq - vv * vv - dq[v] * dq[v] + dq[q] * dq[q]) / (2 * (qq - vv)) + 256;
            // A column that would start winning past the right edge is not stored.
            if (s < int64_t(w) * 256) {
                ++k;
                vs[k] = q;
                zs[k] = s;
            }
        }
        uint8_t* row = target->pixels + size_t(y) * target->stride;
        // Going right to left, k only has to step down as x passes each start.
        for (int x = w - 1; x >= 0; --x) {
            while (k > 0 && x < zs[k] / 256) --k;
            int v = vs[std::max(k, 0)];
            int64_t dx = int64_t(x - v) * 256;
            int64_t D = dq[v] * dq[v] + dx * dx;
            int t;
            // The shape itself (D == 0) and anything from radius + 1 outwards get 0, anything
            // nearer than radius gets 255, and the pixel between fades. With radius 3, a distance
            // of 2 gives 255 and 3.5 gives 127.
            if (D == 0 || D >= r1) t = 0;
            else if (D < r0) t = 255;
            else t = 255 - int((std::sqrt(double(D) / 65536.0) - radius) * 255 + 0.5);
            t = std::clamp(t, 0, 255);
            scalePixel(row + size_t(x) * 4, unsigned(t));
        }
    }
    target->dirty = true;
}

// Spreads one point over four pixels by bilinear weights: x = 10.25, y = 5 gives 0.75 to column 10
// and 0.25 to column 11. The target's alpha byte is not touched.
void CDIB::plotPointAA(float x, float y, float r, float g, float b, float ar, float ag, float ab) {
    if (!pixels || !std::isfinite(x) || !std::isfinite(y)) return;
    // A point below the last usable row is pulled up so that the row iy + 1 exists. Points off the
    // other three sides are dropped by the test below.
    y = std::min(y, float(height - 2));
    float fxf = std::floor(x), fyf = std::floor(y);
    if (fxf < 0 || fyf < 0 || fxf >= width - 1 || fyf >= height - 1) return;
    int ix = int(fxf), iy = int(fyf);
    float fx = x - fxf, fy = y - fyf;
    float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    int pos[4][2] = {{ix, iy}, {ix + 1, iy}, {ix, iy + 1}, {ix + 1, iy + 1}};
    float col[3] = {b, g, r}, al[3] = {ab, ag, ar};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = pixels + size_t(pos[i][1]) * stride + size_t(pos[i][0]) * 4;
        for (int c = 0; c < 3; ++c) {
            // The alphas only set how much of the old value is removed; the colour is added by
            // weight alone. An alpha of 0 therefore makes the point purely additive.
            float v = p[c] * (1 - wts[i] * al[c] / 255) + col[c] * wts[i];
            p[c] = uint8_t(std::min(255.0f, std::max(0.0f, v)));
        }
    }
    dirty = true;
}

// A Bresenham line with both ends included. It overwrites blue, green and red without blending and
// leaves alpha as it was.
void CDIB::drawLine(int x0, int y0, int x1, int y1, uint32_t colour) {
    if (!pixels) return;
    uint8_t cb = uint8_t(colour >> 16), cg = uint8_t(colour >> 8), cr = uint8_t(colour);
    auto put = [&](long x, long y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
        p[0] = cb; p[1] = cg; p[2] = cr;
    };
    long ax = x0, ay = y0, bx = x1, by = y1;
    // Swapping the axes makes x the longer direction, so y moves at most one step per column; put
    // swaps them back.
    bool steep = std::labs(by - ay) > std::labs(bx - ax);
    if (steep) { std::swap(ax, ay); std::swap(bx, by); }
    if (ax > bx) { std::swap(ax, bx); std::swap(ay, by); }
    long dx = bx - ax, dy = std::labs(by - ay), err = dx / 2, ystep = ay < by ? 1 : -1, y = ay;
    // Only the part of the major axis that can touch the bitmap is walked.
    long limit = steep ? height : width;
    // A line wholly before or after the bitmap on this axis still walks one position, which put
    // rejects.
    long start = std::max(ax, std::min(bx, -1L)), end = std::min(bx, std::max(ax, limit));
    // Replays the skipped columns at once so the visible part hits the same pixels as a full walk.
    // From ax = -11 with dx = 20 and dy = 10, skip is 10, total is 10 - 100 = -90, steps is 5 and
    // err returns to 10.
    if (start > ax && dx > 0) {
        long skip = start - ax;
        long total = err - skip * dy;
        long steps = total >= 0 ? 0 : (-total + dx - 1) / dx;
        y += steps * ystep;
        err = total + steps * dx;
    } else start = ax;
    for (long x = start; x <= end; ++x) {
        if (steep) put(y, x); else put(x, y);
        err -= dy;
        if (err < 0) { y += ystep; err += dx; }
    }
    dirty = true;
}

// Moves the pixel towards the colour by M / 65536. Alpha becomes 255 whatever M is, even 0, so
// callers decide which pixels to touch. The first branch also caps weights above 65536.
void CDIB::blendLerp(uint8_t* p, int M, int r, int g, int b) {
    if (M >= 65536) {
        p[0] = uint8_t(b); p[1] = uint8_t(g); p[2] = uint8_t(r); p[3] = 255;
        return;
    }
    p[0] = uint8_t(p[0] + ((M * (b - p[0])) >> 16));
    p[1] = uint8_t(p[1] + ((M * (g - p[1])) >> 16));
    p[2] = uint8_t(p[2] + ((M * (r - p[2])) >> 16));
    p[3] = 255;
}

// For a line along an axis, a pixel's coverage is its overlap across the line times its overlap
// along it. The !(t > 0) test also rejects a NaN thickness.
void CDIB::axisLineAA(bool vertical, float centre, float start, float end, float t, int r, int g, int b, float opacity) {
    if (!pixels || !std::isfinite(centre) || !std::isfinite(start) || !std::isfinite(end) || !(t > 0)) return;
    float lo = centre - t / 2, hi = centre + t / 2;
    int across = vertical ? width : height, along = vertical ? height : width;
    // A centre of 5 with t = 1 spans 4.5 to 5.5, so columns 4 and 5 each get half. Limiting to the
    // bitmap happens in double, before any conversion to int.
    double a0 = std::max<double>(std::floor(lo), 0), a1 = std::min<double>(std::ceil(hi) - 1, across - 1);
    // The ends are not limited to the bitmap, because their fractions belong to the true end
    // pixels; put skips those outside. From 2.25 to 5.5, pixel 2 gets 0.75, pixel 5 gets 0.5, and
    // 3 and 4 are full.
    double s0 = std::floor(start), s1 = std::ceil(end) - 1;
    if (s0 > s1) return;
    auto cover1 = [](double p, double a, double b2) { return std::max(0.0, std::min(p + 1, b2) - std::max(p, a)); };
    for (double ai = a0; ai <= a1; ++ai) {
        double ca = cover1(ai, lo, hi);
        auto put = [&](double si) {
            if (si < 0 || si >= along) return;
            double c = ca * cover1(si, start, end);
            int M = int(c * opacity * 65536);
            int x = int(vertical ? ai : si), y = int(vertical ? si : ai);
            blendLerp(pixels + size_t(y) * stride + size_t(x) * 4, M, r, g, b);
        };
        put(s0);
        // A line that starts and ends in the same pixel must blend it only once.
        if (s1 > s0) put(s1);
        double i0 = std::max(s0 + 1, 0.0), i1 = std::min(s1 - 1, double(along - 1));
        if (i0 <= i1) {
            int M = int(ca * opacity * 65536);
            for (double si = i0; si <= i1; ++si) {
                int x = int(vertical ? ai : si), y = int(vertical ? si : ai);
                uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
                if (M >= 65536) blendLerp(p, 65536, r, g, b);
                else blendLerp(p, std::min(M, 65535), r, g, b);
            }
        }
    }
    dirty = true;
}

void CDIB::drawVerticalLineAA(float x, float y0, float y1, float t, int r, int g, int b, float opacity) {
    // The ends are not swapped here, unlike in the horizontal case: y0 must be the upper one.
    // Reversed ends in different pixels, or a NaN, draw nothing.
    if (!(std::floor(y0) < std::ceil(y1))) return;
    axisLineAA(true, x, y0, y1, t, r, g, b, opacity);
}

void CDIB::drawHorizontalLineAA(float x0, float x1, float y, float t, int r, int g, int b, float opacity) {
    if (x0 > x1) std::swap(x0, x1);
    axisLineAA(false, y, x0, x1, t, r, g, b, opacity);
}

namespace {
// The y values are measured down from the top of the current row, 0 to 1. slope is dy / dx, or 0
// for a piece flattened onto the row's edge.
struct Edge { double x0, y0, x1, y1, slope; };

// Adds each piece's share of the row's area to the columns it spans, within
// [c0, c0 + acc.size()): the signed integral of y dx clamped to each column.
void accumulate(const std::vector<Edge>& pieces, int c0, std::vector<double>& acc) {
    int c1 = c0 + int(acc.size()) - 1;
    for (const Edge& e : pieces) {
        double lo = std::min(e.x0, e.x1), hi = std::max(e.x0, e.x1);
        if (hi <= c0 || lo >= c1 + 1 || e.x0 == e.x1) continue;
        // lo < c1 + 1 and hi > c0 >= 0 here, so truncation is floor for what is kept.
        int first = lo <= c0 ? c0 : int(lo);
        int last = c1;
        // A right end exactly on a column boundary does not enter the next column: 7.0 ends in
        // column 6, 7.2 in column 7.
        if (hi < c1 + 1) {
            int h = int(hi);
            last = (double(h) < hi ? h : h - 1);
        }
        const double slope = e.slope;
        for (int c = first; c <= last; ++c) {
            double xa = std::clamp(e.x0, double(c), double(c + 1)), xb = std::clamp(e.x1, double(c), double(c + 1));
            double ya = e.y0 + (xa - e.x0) * slope, yb = e.y0 + (xb - e.x0) * slope;
            // Twice the signed area between the row's top and the piece, halved later by
            // scanPolygon. Pieces running left count negative, so opposite sides of the shape
            // subtract. A full pixel gets (1 + 1) * 1 = 2 from its lower side and 0 from its
            // upper.
            acc[size_t(c - c0)] += (ya + yb) * (xb - xa);
        }
    }
}

// Fills rows with the polygon's exact coverage, calling put(x, y, coverage).
template <class Put>
void scanPolygon(const float* pts, int n, int w, int h, Put put, int rowFrom = 0, int rowTo = 1 << 30) {
    double minY = 1e300, maxY = -1e300;
    for (int i = 0; i < n; ++i) {
        // One non-finite coordinate drops the whole polygon.
        if (!std::isfinite(pts[2 * i]) || !std::isfinite(pts[2 * i + 1])) return;
        minY = std::min(minY, double(pts[2 * i + 1]));
        maxY = std::max(maxY, double(pts[2 * i + 1]));
    }
    int r0 = int(std::max(0.0, std::floor(minY))), r1 = int(std::min(double(h), std::ceil(maxY))) - 1;
    // rowFrom and rowTo are both inclusive; drawThickLine passes the same row twice to scan just
    // one.
    r0 = std::max(r0, rowFrom);
    r1 = std::min(r1, rowTo);
    // Per edge, computed once: 1 / dy for the row crossings and dy / dx.
    std::vector<double> invDy(static_cast<size_t>(n)), dydx(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int j = i + 1 == n ? 0 : i + 1;
        double dx = double(pts[2 * j]) - pts[2 * i], dy = double(pts[2 * j + 1]) - pts[2 * i + 1];
        invDy[size_t(i)] = dy != 0 ? 1 / dy : 0;
        dydx[size_t(i)] = dx != 0 ? dy / dx : 0;
    }
    std::vector<Edge> pieces;
    std::vector<double> acc;
    for (int row = r0; row <= r1; ++row) {
        pieces.clear();
        double top = row, bot = row + 1;
        double minX = 1e300, maxX = -1e300;
        for (int i = 0; i < n; ++i) {
            double ax = pts[2 * i], ay = pts[2 * i + 1];
            int j = i + 1 == n ? 0 : i + 1;
            double bx = pts[2 * j], by = pts[2 * j + 1];
            if (ay <= top && by <= top) continue; // along the top edge: no area
            // An edge below the row still closes the area above it, so it counts at full row
            // height instead of being skipped.
            if (ay >= bot && by >= bot) {         // along the bottom edge
                if (ax != bx) pieces.push_back({ax, 1.0, bx, 1.0, 0.0});
                continue;
            }
            // Split at the row's top and bottom; parts outside the row run
            // along its edge (y clamped, x kept), which keeps the winding area.
            double ts[4] = {0, 1, 1, 1};
            int nt = 1;
            if (ay != by) {
                for (double edgeY : {top, bot}) {
                    double t = (edgeY - ay) * invDy[size_t(i)];
                    if (t > 0 && t < 1) ts[nt++] = t;
                }
            }
            // An edge running upwards meets the bottom of the row first, so its two crossings come
            // out in reverse.
            if (nt == 3 && ts[1] > ts[2]) std::swap(ts[1], ts[2]);
            ts[nt++] = 1;
            for (int k = 0; k + 1 < nt; ++k) {
                double xa = ax + (bx - ax) * ts[k], xb = ax + (bx - ax) * ts[k + 1];
                double ya = std::clamp(ay + (by - ay) * ts[k], top, bot), yb = std::clamp(ay + (by - ay) * ts[k + 1], top, bot);
                if (xa == xb && ya == yb) continue;
                // The unclamped midpoint shows whether the piece really lies in the row or was
                // flattened onto its edge.
                double ym = ay + (by - ay) * (ts[k] + ts[k + 1]) / 2;
                bool inside = ym >= top && ym <= bot;
                // Along the top edge a piece adds no area.
                if (!inside && ya == top) continue;
                pieces.push_back({xa, ya - top, xb, yb - top, inside ? dydx[size_t(i)] : 0.0});
                // Only pieces inside the row bound the covered columns.
                if (inside) {
                    minX = std::min(minX, std::min(xa, xb));
                    maxX = std::max(maxX, std::max(xa, xb));
                }
            }
        }
        if (minX > maxX) continue;
        int c0 = int(std::max(0.0, std::floor(minX))), c1 = int(std::min(double(w), std::ceil(maxX))) - 1;
        if (c1 < c0) continue;
        acc.assign(size_t(c1 - c0 + 1), 0.0);
        accumulate(pieces, c0, acc);
        // The absolute value makes the winding direction irrelevant. Overlapping parts can add up
        // to more than 1, so the callers cap the coverage.
        for (int c = c0; c <= c1; ++c) put(c, row, std::fabs(acc[size_t(c - c0)]) / 2);
    }
}
} // namespace

namespace {
// Area of the unit pixel where n . p <= offset + u, for a unit normal with
// absolute components lo <= hi (u measured from the pixel's lowest corner).
double halfPlaneArea(double u, double lo, double hi) {
    // As u grows the area is a corner triangle, then a trapezoid, then the full pixel less the
    // opposite triangle. With lo = hi = 0.7071, u = 0.7071 gives 0.5, a cut along the diagonal.
    // The lo < 1e-12 case avoids dividing by almost zero.
    if (u <= 0) return 0;
    if (u >= lo + hi) return 1;
    if (lo < 1e-12) return u / hi;
    if (u < lo) return u * u / (2 * lo * hi);
    if (u <= hi) return (u - lo / 2) / hi;
    double v = lo + hi - u;
    return 1 - v * v / (2 * lo * hi);
}
} // namespace

// The line is a rectangle of width t whose square ends stop exactly at the given points.
void CDIB::drawThickLine(float x0, float y0, float x1, float y1, float t, int r, int g, int b, float opacity) {
    if (!pixels) return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(t))
        return;
    // Sorting by y suits drawVerticalLineAA, which needs its ends in order. Once the two
    // axis-aligned cases have returned, dy is above zero, so nux is never zero in the divisions
    // below.
    if (y0 > y1) { std::swap(x0, x1); std::swap(y0, y1); }
    if (x0 == x1) { drawVerticalLineAA(x0, y0, y1, t, r, g, b, opacity); return; }
    if (y0 == y1) { drawHorizontalLineAA(x0, x1, y0, t, r, g, b, opacity); return; }
    double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) len = 0.001;
    double nx = -dy / len * t / 2, ny = dx / len * t / 2;
    float q[8] = {float(x0 + nx), float(y0 + ny), float(x1 + nx), float(y1 + ny),
                  float(x1 - nx), float(y1 - ny), float(x0 - nx), float(y0 - ny)};
    auto put = [&](int x, int y, double c) {
        int M = int(std::min(c, 1.0) * opacity * 65536);
        if (M <= 0) return;
        blendLerp(pixels + size_t(y) * stride + size_t(x) * 4, M, r, g, b);
    };
    // Rows away from the ends cross only the two long sides: their pixels'
    // coverage is the strip between two parallel lines, in closed form. Rows
    // that reach an end are scanned as the polygon.
    const double ux = dx / len, uy = dy / len, nux = -uy, nuy = ux;
    // c is the line's position along its normal, and d1 and d2 are its two long sides; s0 and s1
    // are the ends measured along the line.
    const double c = nux * x0 + nuy * y0, half = double(t) / 2, d1 = c - half, d2 = c + half;
    const double s0 = ux * x0 + uy * y0, s1 = s0 + len;
    const double lo = std::min(std::fabs(nux), std::fabs(nuy)), hi = std::max(std::fabs(nux), std::fabs(nuy));
    // The lowest value of the normal's projection within a unit pixel, which halfPlaneArea
    // measures from.
    const double cornerOffset = std::min(0.0, nux) + std::min(0.0, nuy);
    double minY = std::min({double(q[1]), double(q[3]), double(q[5]), double(q[7])});
    double maxY = std::max({double(q[1]), double(q[3]), double(q[5]), double(q[7])});
    int r0 = int(std::max(0.0, std::floor(minY))), r1 = int(std::min(double(height), std::ceil(maxY))) - 1;
    for (int row = r0; row <= r1; ++row) {
        double xa = (d1 - nuy * row) / nux, xb = (d1 - nuy * (row + 1)) / nux;
        double xc = (d2 - nuy * row) / nux, xd = (d2 - nuy * (row + 1)) / nux;
        double xmin = std::min(std::min(xa, xb), std::min(xc, xd)), xmax = std::max(std::max(xa, xb), std::max(xc, xd));
        if (xmax <= 0 || xmin >= width) continue;
        int c0 = int(std::max(0.0, std::floor(xmin))), c1 = int(std::min(double(width), std::ceil(xmax))) - 1;
        double sa = ux * c0 + uy * row, sb = ux * (c1 + 1) + uy * row, sc = ux * c0 + uy * (row + 1),
               sd = ux * (c1 + 1) + uy * (row + 1);
        // If any corner of the row's span lies before the start or past the end, the strip formula
        // would ignore the square end, so the polygon is scanned for this row.
        if (std::min(std::min(sa, sb), std::min(sc, sd)) < s0 || std::max(std::max(sa, sb), std::max(sc, sd)) > s1) {
            scanPolygon(q, 4, width, height, put, row, row);
            continue;
        }
        for (int x = c0; x <= c1; ++x) {
            double base = nux * x + nuy * row + cornerOffset;
            // The strip is what lies below d2 less what lies below d1. For (0,0) to (10,10) with t
            // = 2, pixel (5,5) gives 1 - 0 and pixel (6,5) gives 1 - 0.17 = 0.83.
            put(x, row, halfPlaneArea(d2 - base, lo, hi) - halfPlaneArea(d1 - base, lo, hi));
        }
    }
    dirty = true;
}

// Unlike blendLerp, this builds alpha up from its old value, so a fill on a clear bitmap keeps
// soft, partly transparent edges.
void CDIB::fillPolygonAA(const float* pts, int n, int r, int g, int b, float opacity) {
    if (!pixels || !pts || n < 3) return;
    scanPolygon(pts, n, width, height, [&](int x, int y, double c) {
        int N = int(std::min(c, 1.0) * opacity * 65536);
        // Below 257 the alpha term (N - 1) >> 8 would be 0, so such faint coverage is skipped.
        if (N < 257) return;
        uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
        if (N >= 65536) {
            p[0] = uint8_t(b); p[1] = uint8_t(g); p[2] = uint8_t(r); p[3] = 255;
            return;
        }
        // Each product is cut down on its own, so a sum can land slightly low: at N = 32768 an
        // alpha of 255 becomes 127 + 127 = 254.
        int P = 65536 - N;
        p[0] = uint8_t(((b * N) >> 16) + ((p[0] * P) >> 16));
        p[1] = uint8_t(((g * N) >> 16) + ((p[1] * P) >> 16));
        p[2] = uint8_t(((r * N) >> 16) + ((p[2] * P) >> 16));
        p[3] = uint8_t(((p[3] * P) >> 16) + ((N - 1) >> 8));
    });
    dirty = true;
}
