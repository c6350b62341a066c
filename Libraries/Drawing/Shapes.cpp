/*
 * Turns shapes into polygon point lists for CDIB::fillPolygonAA to rasterise, and blends plain
 * rectangles and lines straight into a draw context. The bitmap makers size their pixels by the
 * context's scale and store that scale in bitmapScale, which lets a view find out later through
 * madeForOtherScale that its bitmap is stale. Rounded rectangles also pass through one
 * process-wide cache under a mutex, and callers get their own copies, never the cached bitmap.
 * Colour arguments carry red in the lowest byte, while pixel words carry blue there.
 */
#include "Libraries/Drawing/Shapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gui/CDrawContext.h"

using VSTGUI::CPoint;
using VSTGUI::CRect;

// A null context counts as scale 1.
float pixelScaleOf(VSTGUI::CDrawContext* context) { return context ? context->getPixelScale() : 1.0f; }

// False for a null bitmap, since there is nothing to drop. The exact float comparison works
// because the bitmap makers store the context's scale unchanged.
bool madeForOtherScale(const CDIB* bitmap, VSTGUI::CDrawContext* context) {
    return bitmap && bitmap->bitmapScale != pixelScaleOf(context);
}

namespace {
const double kHalfPi = 1.57079632679489661923;

// Appends x, y pairs clockwise on screen, starting at the top-left corner. A rounded corner adds 8
// points and a square one adds 1, so the outline has 32, 18 or 4 points. The last point is not
// joined back to the first here.
void roundedOutline(std::vector<float>& pts, float w, float h, float rad, float off, int flags) {
    auto add = [&](double x, double y) {
        pts.push_back(float(x + off));
        pts.push_back(float(y + off));
    };
    // cx, cy is the square corner and sx, sy point from it into the shape. With rad 10 at the top
    // left, k = 0 gives (0, 10) and k = 7 gives (10, 0). Walking alternate corners in reverse
    // keeps the whole outline running one way round.
    auto arc = [&](double cx, double cy, double sx, double sy, bool reverse) {
        for (int i = 0; i < 8; ++i) {
            int k = reverse ? 7 - i : i;
            double a = k * kHalfPi / 7;
            add(cx + sx * (1 - std::cos(a)) * rad, cy + sy * (1 - std::sin(a)) * rad);
        }
    };
    if (flags & 1) {
        arc(0, 0, 1, 1, false); // top-left, from the left edge up to the top edge
        arc(w, 0, -1, 1, true); // top-right, from the top edge down to the right edge
    } else {
        add(0, 0);
        add(w, 0);
    }
    if (flags & 2) {
        arc(w, h, -1, -1, false); // bottom-right
        arc(0, h, 1, -1, true);   // bottom-left
    } else {
        add(w, h);
        add(0, h);
    }
}
} // namespace

// With stroke 0 the shape is filled; above 0 it becomes a ring, made as one polygon whose inner
// outline runs against the outer one so that the middle cancels out.
void rasterRoundedRect(CDIB* bm, float w, float h, float rad, float off, int r, int g, int b, float opacity, int flags,
                       float stroke) {
    if (!bm) return;
    std::vector<float> pts;
    roundedOutline(pts, w, h, rad, off, flags);
    if (stroke > 0) {
        std::vector<float> inner;
        // Inset by the stroke on each side: a width of 100 with stroke 2 gives an inner width of
        // 96 starting 2 further in.
        roundedOutline(inner, w - 2 * stroke, h - 2 * stroke, rad, off + stroke, flags);
        size_t outerEnd = pts.size();
        // Join: back to the first outer point, then the inner outline reversed.
        pts.push_back(pts[0]);
        pts.push_back(pts[1]);
        for (size_t i = inner.size(); i >= 2; i -= 2) {
            pts.push_back(inner[i - 2]);
            pts.push_back(inner[i - 1]);
        }
        // Repeats the inner outline's starting point, so that the polygon's closing edge runs back
        // along the same bridge as the join and the two cancel.
        pts.push_back(inner[inner.size() - 2]);
        pts.push_back(inner[inner.size() - 1]);
        (void)outerEnd;
    }
    bm->fillPolygonAA(pts.data(), int(pts.size() / 2), r, g, b, opacity);
}

namespace {
// Rounds up in view units before scaling, with one unit to spare: width 10.2 at scale 2 gives
// ceil(11.2) * 2 = 24 pixels. The caller owns the result and must expect null.
CDIB* newShapeBitmap(float s, float width, float height) {
    double w = std::ceil(double(width) + 1) * s, h = std::ceil(double(height) + 1) * s;
    // Written as a negated test so that NaN sizes are refused too.
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384)) return nullptr;
    auto* bm = new CDIB(int(w), int(h));
    bm->bitmapScale = s;
    return bm;
}

// x, y is the top-left of the circle's bounding box and d its diameter. Dividing by 127 puts both
// ends of each quarter in the list, so the 512 points end at the angle where they began and the
// loop closes itself.
void circle(std::vector<float>& pts, double x, double y, double d, bool reverse) {
    double rr = d / 2, cx = x + rr, cy = y + rr;
    std::vector<float> one;
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 128; ++k) {
            double a = q * kHalfPi + k * kHalfPi / 127;
            one.push_back(float(cx + std::cos(a) * rr));
            one.push_back(float(cy + std::sin(a) * rr));
        }
    if (reverse)
        for (size_t i = one.size(); i >= 2; i -= 2) {
            pts.push_back(one[i - 2]);
            pts.push_back(one[i - 1]);
        }
    else pts.insert(pts.end(), one.begin(), one.end());
}
} // namespace

// Draws a ring m pixels thick, or a filled disc when the scale is below 1 and m is 0. At scale 1
// with width 20 and radius 8, the outer circle spans 2 to 18 and the inner one 3 to 17.
CDIB* renderDiscDIB(VSTGUI::CDrawContext* ctx, float width, float height, float radius, uint32_t colour) {
    float s = pixelScaleOf(ctx);
    CDIB* bm = newShapeBitmap(s, width, height);
    if (!bm) return nullptr;
    int m = int(s);
    double R = s * radius + m / 2, D = 2 * R, u = (width * s - D) / 2;
    std::vector<float> pts;
    circle(pts, u, u, D, false);
    // Both circles start and end at angle 0, so the bridge to the reversed inner circle and the
    // closing edge lie on the same line.
    if (m != 0) {
        pts.push_back(pts[0]);
        pts.push_back(pts[1]);
        circle(pts, u + m, u + m, D - 2 * m, true);
    }
    bm->fillPolygonAA(pts.data(), int(pts.size() / 2), colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 1);
    return bm;
}

// Two rounded squares whose radius is half their side, so they come out round. The border goes
// first and the fill, one view unit smaller all round, covers its middle: at scale 2 and radius
// 10, 40 pixels wide and then 36.
CDIB* renderBorderedDiscDIB(VSTGUI::CDrawContext* ctx, float width, float height, float radius, uint32_t fill,
                            uint32_t border, float offset) {
    float s = pixelScaleOf(ctx);
    CDIB* bm = newShapeBitmap(s, width, height);
    if (!bm) return nullptr;
    float r = s * radius, o = s * offset;
    rasterRoundedRect(bm, 2 * r, 2 * r, r, o, border & 0xFF, (border >> 8) & 0xFF, (border >> 16) & 0xFF, 1, 3, 0);
    rasterRoundedRect(bm, 2 * (r - s), 2 * (r - s), r - s, s + o, fill & 0xFF, (fill >> 8) & 0xFF,
                      (fill >> 16) & 0xFF, 1, 3, 0);
    return bm;
}

namespace {

// Rasterised rounded rectangles by size, radius, colours, corners and scale:
// views that remake their bitmap (a resize, a new scale, each open) copy the
// pixels instead of rasterising again. The UI and render threads both draw,
// so the table has a lock; its newest kShapeCacheSize shapes are kept.
struct ShapeKey {
    // In device pixels, after scaling. The scale is still part of the key: 100 units at scale 2
    // and 200 at scale 1 are both 200 pixels wide but have different line widths.
    int width, height, radius;
    uint32_t fill, line;
    int flags;
    float scale;
    bool operator==(const ShapeKey& o) const {
        return width == o.width && height == o.height && radius == o.radius && fill == o.fill && line == o.line &&
               flags == o.flags && scale == o.scale;
    }
};

constexpr size_t kShapeCacheSize = 64;

struct ShapeCache {
    std::mutex mutex;
    std::vector<std::pair<ShapeKey, std::unique_ptr<CDIB>>> shapes; // oldest first
    // Counts cache misses; dropping an old shape does not lower it. Guarded by the mutex, like the
    // list.
    size_t rasterised = 0;
};

ShapeCache& shapeCache() {
    static ShapeCache* cache = new ShapeCache; // left to the process: bitmaps may be made during exit
    return *cache;
}

// The cast is there because copyRect is not const, though the source is the side being read. A new
// CDIB starts at scale 1, so the scale is carried over separately.
CDIB* copyOf(const CDIB& source) {
    auto* bm = new CDIB(source.getWidth(), source.getHeight());
    const_cast<CDIB&>(source).copyRect(bm, CRect(0, 0, source.getWidth(), source.getHeight()), CPoint());
    bm->bitmapScale = source.bitmapScale;
    return bm;
}

} // namespace

size_t roundedRectsRasterised() {
    ShapeCache& cache = shapeCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.rasterised;
}

// The lock is held from the lookup to the insertion, so two threads asking for the same new shape
// rasterise it once.
CDIB* makeRoundedRectBitmap(VSTGUI::CDrawContext* ctx, float width, float height, float radius, uint32_t fill,
                            uint32_t line, int flags) {
    if (!(width > 0) || !(height > 0)) return nullptr;
    float s = pixelScaleOf(ctx);
    double W = std::trunc(double(width) * s), H = std::trunc(double(height) * s);
    if (W + 1 > 16384 || H + 1 > 16384) return nullptr;
    // The cap keeps a huge radius within int range before the conversion.
    int Wi = int(W), Hi = int(H), R = int(std::fmin(double(radius) * s, 16384));
    const ShapeKey key{Wi, Hi, R, fill, line, flags, s};
    ShapeCache& cache = shapeCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto& entry : cache.shapes)
        if (entry.first == key) return copyOf(*entry.second);
    // One pixel more each way than the shape, whose far edges lie at Wi and Hi.
    auto bm = std::make_unique<CDIB>(Wi + 1, Hi + 1);
    bm->bitmapScale = s;
    unsigned top = fill >> 24;
    // A fill with a zero top byte is drawn opaque, so plain three-byte colours work; 0x80 there
    // gives 128 / 255, about half.
    float opacity = top == 0 ? 1.0f : top / 255.0f;
    rasterRoundedRect(bm.get(), float(Wi), float(Hi), float(R), 0, fill & 0xFF, (fill >> 8) & 0xFF,
                      (fill >> 16) & 0xFF, opacity, flags, 0);
    // Drawn after the fill so the line lies on top, int(s) pixels thick: 1 at scale 1.5, 2 at
    // scale 2.
    rasterRoundedRect(bm.get(), float(Wi), float(Hi), float(R), 0, line & 0xFF, (line >> 8) & 0xFF,
                      (line >> 16) & 0xFF, 1, flags, float(int(s)));
    ++cache.rasterised;
    CDIB* result = copyOf(*bm);
    // Evicts by age of insertion; a cache hit does not move an entry back.
    if (cache.shapes.size() >= kShapeCacheSize) cache.shapes.erase(cache.shapes.begin());
    cache.shapes.emplace_back(key, std::move(bm));
    return result;
}

void fillRectBlended(VSTGUI::CDrawContext* ctx, const CRect& rect) {
    if (!ctx || !(rect.width() > 0) || !(rect.height() > 0) || rect.width() > 16384 || rect.height() > 16384) return;
    VSTGUI::CColor c = ctx->getFillColor();
    unsigned a = c.alpha;
    // Premultiplied, blue lowest: pure red at alpha 128 becomes 0x80800000.
    const uint32_t pixel =
        uint32_t(c.blue * a / 255) | uint32_t(c.green * a / 255) << 8 | uint32_t(c.red * a / 255) << 16 | a << 24;
    // Software: blended in place, no bitmap per call (the setup page's darkening covers the window).
    if (ctx->getDevicePixels()) {
        ctx->blendUniformPixels(rect, int(rect.width()), int(rect.height()), pixel);
        return;
    }
    CDIB bm(int(rect.width()), int(rect.height()));
    bm.fill(pixel);
    bm.draw(ctx, rect);
}

void glFillRect(VSTGUI::CDrawContext* ctx, const CRect& rect, uint32_t colour) {
    if (!ctx || rect.width() == 0 || rect.height() == 0) return;
    unsigned a = colour >> 24;
    // Same arithmetic as the GL quad: each byte times alpha / 255, then source-over.
    VSTGUI::CColor c{uint8_t((colour & 0xFF) * a / 255), uint8_t(((colour >> 8) & 0xFF) * a / 255),
                     uint8_t(((colour >> 16) & 0xFF) * a / 255), uint8_t(a)};
    // The edges may come in either order, so left 30 and right 10 fill the same area as 10 and 30.
    CRect r(std::fmin(rect.left, rect.right), std::fmin(rect.top, rect.bottom), std::fmax(rect.left, rect.right),
            std::fmax(rect.top, rect.bottom));
    if (!ctx->getDevicePixels()) {
        // A context without pixels of its own (OpenGL) fills through drawRect,
        // which premultiplies the straight colour and blends the same way.
        const VSTGUI::CColor old = ctx->getFillColor();
        ctx->setFillColor({uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
                           uint8_t(a)});
        ctx->drawRect(r, VSTGUI::kDrawFilled);
        ctx->setFillColor(old);
        return;
    }
    auto d = ctx->toDevice(r);
    for (int y = d.t; y < d.b; ++y)
        for (int x = d.l; x < d.r; ++x) {
            uint8_t* p = ctx->getDevicePixels() + size_t(y) * ctx->getDeviceStride() + size_t(x) * 4;
            unsigned inv = 255 - a;
            // Source-over on premultiplied bytes: blue 255 at alpha 128 is 128 in c, and over 200
            // it gives 128 + 200 * 127 / 255 = 227.
            p[0] = uint8_t(std::min(255u, c.blue + p[0] * inv / 255));
            p[1] = uint8_t(std::min(255u, c.green + p[1] * inv / 255));
            p[2] = uint8_t(std::min(255u, c.red + p[2] * inv / 255));
            p[3] = uint8_t(std::min(255u, a + p[3] * inv / 255));
        }
}

void glDrawLine(VSTGUI::CDrawContext* ctx, float x1, float y1, float x2, float y2, float alpha1, int r, int g, int b,
                float alpha2) {
    if (!ctx) return;
    // The GL line blends r, g, b premultiplied by f with alpha f: the same as
    // the straight colour at alpha f.
    float f = std::clamp(alpha1 * alpha2, 0.0f, 1.0f);
    VSTGUI::CColor old = ctx->getFrameColor();
    ctx->setFrameColor({uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)), uint8_t(std::clamp(b, 0, 255)),
                        uint8_t(255 * f)});
    ctx->drawLine(VSTGUI::CPoint(x1, y1), VSTGUI::CPoint(x2, y2));
    ctx->setFrameColor(old);
}
