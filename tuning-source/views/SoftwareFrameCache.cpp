/*
 * Copies a view's drawn rectangle out of a context's pixel buffer and later writes it back. Both
 * directions compute the rectangle twice, cut only to the target and as the context clips it:
 * store needs the two to agree, while restore compares the first with the stored edges and copies
 * just the clipped part. Buffer address and stride must match too.
 */
#include "tuning-source/views/SoftwareFrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {

// The rectangle in device pixels, cut only to the target.
CDrawContext::DeviceRect unclipped(const CDrawContext& c, const CRect& r) {
    const double s = c.getPixelScale();
    // Rounds half up, then clamps to the target: at scale 1.5 an edge at 3 gives 4.5 and lands on
    // pixel 5.
    auto cut = [](double v, int hi) { return int(std::clamp(std::floor(v + 0.5), 0.0, double(hi))); };
    const double x = c.getOffset().h, y = c.getOffset().v;
    return {cut((r.left + x) * s, c.getDeviceWidth()), cut((r.top + y) * s, c.getDeviceHeight()),
            cut((r.right + x) * s, c.getDeviceWidth()), cut((r.bottom + y) * s, c.getDeviceHeight())};
}

} // namespace

void SoftwareFrameCache::store(CDrawContext* context, const CRect& rect, uint64_t k) {
    // Cleared first, so each early return below leaves nothing to restore instead of an older
    // picture.
    valid = false;
    if (!context || !context->getDevicePixels()) return;
    const CDrawContext::DeviceRect all = unclipped(*context, rect), shown = context->toDevice(rect);
    if (all.l != shown.l || all.t != shown.t || all.r != shown.r || all.b != shown.b) return;
    if (all.r <= all.l || all.b <= all.t) return;
    const size_t row = size_t(all.r - all.l) * 4;
    pixels.resize(std::max(pixels.size(), row * size_t(all.b - all.t)));
    const uint8_t* src = context->getDevicePixels();
    const int s = context->getDeviceStride();
    for (int y = all.t; y < all.b; ++y)
        std::memcpy(pixels.data() + size_t(y - all.t) * row, src + size_t(y) * size_t(s) + size_t(all.l) * 4, row);
    target = src;
    stride = s;
    left = all.l, top = all.t, right = all.r, bottom = all.b;
    key = k;
    valid = true;
}

bool SoftwareFrameCache::restore(CDrawContext* context, const CRect& rect, uint64_t k) const {
    if (!valid || k != key || !context || context->getDevicePixels() != target || context->getDeviceStride() != stride)
        return false;
    const CDrawContext::DeviceRect all = unclipped(*context, rect);
    if (all.l != left || all.t != top || all.r != right || all.b != bottom) return false;
    const CDrawContext::DeviceRect shown = context->toDevice(rect);
    // A rectangle wholly outside the clip counts as restored, since there is nothing to draw.
    if (shown.r <= shown.l || shown.b <= shown.t) return true;
    uint8_t* dst = context->getDevicePixels();
    const size_t row = size_t(right - left) * 4, part = size_t(shown.r - shown.l) * 4;
    for (int y = shown.t; y < shown.b; ++y)
        std::memcpy(dst + size_t(y) * size_t(stride) + size_t(shown.l) * 4,
                    pixels.data() + size_t(y - top) * row + size_t(shown.l - left) * 4, part);
    return true;
}
