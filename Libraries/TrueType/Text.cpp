/*
 * Turns UTF-8 text into pixels: code points become glyphs, kerned pen positions, a coverage block,
 * then a premultiplied bitmap, with a halo around it if asked for. drawText ties these steps
 * together. On OpenGL without a slot it hands the text straight to the backend; with a slot it
 * draws a label bitmap shared through StaticTextLabelCache; in software without a slot it renders
 * a bitmap and deletes it after drawing. The cache owns its bitmaps and counts the slots using
 * each, so a slot has to be given back through release or releaseSlot.
 */
#include "Libraries/TrueType/Text.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Libraries/TrueType/Utf8.h"
#include "platform/gui/CDrawContext.h"

using sorvane::text::decodeUtf8;

namespace {

struct Metrics {
    int ascent = 0, descent = 0, numLongHor = 0;
};

Metrics metricsOf(const TTFont* f) {
    Metrics m;
    int gap;
    stbtt_GetFontVMetrics(f, &m.ascent, &m.descent, &gap);
    // The last field of the hhea table, a big-endian 16-bit count of glyphs that have an advance
    // of their own. advanceOf clamps to it.
    const unsigned char* p = f->data + f->hhea + 34;
    m.numLongHor = p[0] << 8 | p[1];
    return m;
}

// Advance of a glyph; indices past the metrics table take its last entry.
int advanceOf(const TTFont* f, const Metrics& m, int glyph) {
    if (m.numLongHor <= 0) return 0;
    int g = std::min(glyph, m.numLongHor - 1);
    int adv, lsb;
    stbtt_GetGlyphHMetrics(f, g, &adv, &lsb);
    return adv;
}

// Lowest point of the glyph in font units, negative below the baseline. A glyph without an
// outline, such as a space, answers 0 and so adds no depth.
int yMinOf(const TTFont* f, int glyph) {
    int x0, y0, x1, y1;
    if (!stbtt_GetGlyphBox(f, glyph, &x0, &y0, &x1, &y1)) return 0;
    return y0;
}

// Pixels per font unit, so that ascent to descent spans px. The descent is negative: ascent 1950,
// descent -450 and px 24 give 24 / 2400 = 0.01. A font with no vertical extent gets 0 instead of a
// division by zero.
float fontScale(const Metrics& m, float px) {
    int em = m.ascent - m.descent;
    return em > 0 ? px / float(em) : 0.0f;
}

} // namespace

// A null font, or null or empty text, measures 0 by 0. The width is the sum of scaled advances
// plus the kerning between neighbours, without letter spacing.
void measureText(const TTFont* font, float pixelHeight, const char* text, float* width, int* height) {
    float w = 0;
    int h = 0;
    auto cps = decodeUtf8(text);
    if (font && !cps.empty()) {
        Metrics m = metricsOf(font);
        float scale = fontScale(m, pixelHeight);
        int deepest = 0;
        std::vector<int> glyphs(cps.size());
        for (size_t i = 0; i < cps.size(); ++i) glyphs[i] = stbtt_FindGlyphIndex(font, int(cps[i]));
        for (size_t i = 0; i < glyphs.size(); ++i) {
            int kern = i + 1 < glyphs.size() ? stbtt_GetGlyphKernAdvance(font, glyphs[i], glyphs[i + 1]) : 0;
            w += float(advanceOf(font, m, glyphs[i]) + kern) * scale;
            // Floor before negating rounds the depth up to whole rows: a yMin of -230 at scale
            // 0.01 is -2.3, floored to -3, so 3 rows. With ascent 1950 the height becomes 19 + 3 +
            // 1 = 23.
            int below = -int(std::floor(yMinOf(font, glyphs[i]) * scale));
            deepest = std::max(deepest, below);
        }
        h = int(m.ascent * scale) + deepest + 1;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// The limit counts characters including the ellipsis, which is added even when the whole source
// fits: limit 5 copies at most 4 characters. At most 252 bytes are copied and 4 more close the
// string, so dst needs up to 256 bytes. A null src leaves just the ellipsis.
void truncateWithEllipsis(char* dst, const char* src, int limit) {
    int n = std::min(limit, 253) - 1;
    int b = 0, chars = 0;
    while (src && chars < n && b < 252) {
        auto c = static_cast<unsigned char>(src[b]);
        if (c == 0) break;
        // Continuation bytes expected after this lead byte. A stray continuation byte counts as a
        // character of one byte.
        int follow = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (b + follow >= 252) break;
        // A sequence cut short by the terminator is not copied past it.
        int k = 1;
        while (k <= follow && src[b + k] != 0) ++k;
        if (k <= follow) break;
        // Whole sequences only, so the cut never splits a character.
        std::memcpy(dst + b, src + b, size_t(follow + 1));
        b += follow + 1;
        ++chars;
    }
    // Three bytes of U+2026 and the literal's terminating NUL.
    std::memcpy(dst + b, "\xE2\x80\xA6", 4);
}

// Works in two passes: the first finds pen positions and the deepest descender, which fix the
// block's size, the second rasterises. On failure the result is null and both sizes stay 0.
uint8_t* layoutTextCoverage(const TTFont* font, float px, const char* text, float startX, float shiftY,
                            float spacing, int* outW, int* outH) {
    *outW = *outH = 0;
    auto cps = decodeUtf8(text);
    // Written as !(px > 0) so that NaN is refused too.
    if (!font || cps.empty() || !(px > 0) || !std::isfinite(px) || px > 4096) return nullptr;
    Metrics m = metricsOf(font);
    float scale = fontScale(m, px);
    int A = int(m.ascent * scale);
    std::vector<int> glyphs(cps.size());
    std::vector<float> xs(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) glyphs[i] = stbtt_FindGlyphIndex(font, int(cps[i]));
    float x = startX;
    int deepest = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        xs[i] = x;
        deepest = std::max(deepest, -int(std::floor(yMinOf(font, glyphs[i]) * scale)));
        int kern = i + 1 < glyphs.size() ? stbtt_GetGlyphKernAdvance(font, glyphs[i], glyphs[i + 1]) : 0;
        // Spacing follows the last glyph as well: three glyphs advancing 10 each with spacing 2
        // end at 36.
        x += float(advanceOf(font, m, glyphs[i]) + kern) * scale + spacing;
    }
    // Kept as a double until the range check has passed, because converting an oversized or NaN
    // float to int is undefined.
    double wd = std::ceil(double(x));
    // The baseline lies A + 1 rows down, which leaves one row above the ascent and two below the
    // deepest descender.
    int h = A + deepest + 3;
    if (!(wd > 0) || wd > 65536 || h <= 0) return nullptr;
    int w = int(wd);
    auto* block = new uint8_t[size_t(w) * size_t(h)]();
    std::vector<uint8_t> scratch;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // The pen position is split: at 12.75 the rasteriser gets the fraction 0.75 and the column
        // is 12. Floor keeps the fraction between 0 and 1 for negative positions too.
        float shift = xs[i] - std::floor(xs[i]);
        int col = int(std::floor(xs[i]));
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBoxSubpixel(font, glyphs[i], scale, scale, shift, shiftY, &x0, &y0, &x1, &y1);
        int gw = x1 - x0, gh = y1 - y0;
        // Spaces have an empty box and are skipped; their advance is already in xs.
        if (gw <= 0 || gh <= 0 || gw > 8192 || gh > 8192) continue;
        // Each glyph goes into scratch and is combined by max, so a neighbour
        // that overlaps it keeps its own edge.
        scratch.assign(size_t(gw) * gh, 0);
        stbtt_MakeGlyphBitmapSubpixel(font, scratch.data(), gw, gh, gw, scale, scale, shift, shiftY, glyphs[i]);
        int ox = col + x0, oy = A + 1 + y0;
        for (int yy = 0; yy < gh; ++yy) {
            int ty = oy + yy;
            // Glyph boxes may reach past the block, for instance with a negative left bearing, so
            // each row and column is clipped.
            if (ty < 0 || ty >= h) continue;
            for (int xx = 0; xx < gw; ++xx) {
                int tx = ox + xx;
                if (tx < 0 || tx >= w) continue;
                uint8_t& d = block[size_t(ty) * w + tx];
                d = std::max(d, scratch[size_t(yy) * gw + xx]);
            }
        }
    }
    *outW = w;
    *outH = h;
    return block;
}

// Takes ownership of bm only when it makes a halo; with radius 0 or less the same pointer comes
// back. Callers must go on with the returned pointer alone.
CDIB* addTextGlow(CDIB* bm, int width, int height, int radius, uint32_t colour) {
    if (radius <= 0 || !bm) return bm;
    auto* big = new CDIB(width + 2 * radius, height + 2 * radius);
    bm->copyRect(big, VSTGUI::CRect(float(radius), float(radius), float(radius + width), float(radius + height)),
                 VSTGUI::CPoint(0, 0));
    auto* dist = new CDIB(big->getWidth(), big->getHeight());
    dist->fill(0xFFFFFFFF);
    big->makeDistanceField(dist, radius, false);
    // The distance field is in dist by now, so big is emptied and reused for the result: halo
    // first, text on top.
    big->fill(0);
    // Halo colour in the pixel order (blue lowest); the tint takes red lowest.
    uint32_t tint = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16;
    dist->compositeTinted(big, VSTGUI::CRect(0, 0, float(big->getWidth()), float(big->getHeight())),
                          VSTGUI::CPoint(0, 0), tint);
    // The text over the halo (premultiplied source-over).
    for (int y = 0; y < height && y < bm->getHeight(); ++y) {
        const uint8_t* s = bm->getPixels() + size_t(y) * bm->getStride();
        uint8_t* d = big->getPixels() + size_t(y + radius) * big->getStride() + size_t(radius) * 4;
        for (int x = 0; x < width && x < bm->getWidth(); ++x, s += 4, d += 4) {
            unsigned inv = 255 - s[3];
            // With source alpha 128, inv is 127: a source byte of 100 over 200 gives 100 + 200 *
            // 127 / 255 = 199. The cap keeps rounding or uneven input from wrapping a byte.
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(std::min(255u, s[k] + d[k] * inv / 255));
        }
    }
    delete bm;
    delete dist;
    big->dirty = true;
    return big;
}

// The caller owns the returned bitmap, unless it passes it on to the label cache.
CDIB* renderTextBitmap(const TTFont* font, const char* text, float px, uint32_t colour, int glowRadius, float shiftY,
                       float spacing, uint32_t glowColour) {
    int w = 0, h = 0;
    uint8_t* cov = layoutTextCoverage(font, px, text, 0, shiftY, spacing, &w, &h);
    if (!cov || w == 0 || h == 0) {
        delete[] cov;
        return nullptr;
    }
    auto* bm = new CDIB(w, h);
    unsigned cb = colour & 0xFF, cg = (colour >> 8) & 0xFF, cr = (colour >> 16) & 0xFF;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = bm->getPixels() + size_t(y) * bm->getStride();
        for (int x = 0; x < w; ++x, p += 4) {
            unsigned c = cov[size_t(y) * w + x];
            // Colour is premultiplied by coverage, as the blend in addTextGlow needs. Dividing by
            // 256 makes full coverage of 255 come out as 254. The colour's alpha byte is not used
            // here.
            p[0] = uint8_t(c * cb / 256);
            p[1] = uint8_t(c * cg / 256);
            p[2] = uint8_t(c * cr / 256);
            p[3] = uint8_t(c);
        }
    }
    delete[] cov;
    // Bounds the padding, as the halo adds twice the radius to each dimension.
    glowRadius = std::clamp(glowRadius, 0, 256);
    return addTextGlow(bm, w, h, glowRadius, glowColour);
}

namespace {
std::atomic<GLTextBackend*> glTextBackend{nullptr};
}

// The pointer is not owned, so the backend must outlive its use by drawText. Null switches back to
// software drawing.
void setGLTextBackend(GLTextBackend* backend) { glTextBackend = backend; }

float drawText(VSTGUI::CDrawContext* ctx, const VSTGUI::CRect& rect, const TTFont* font, const char* text,
               float pixelHeight, int align, bool verticalCentre, uint32_t colour, CDIB** slot, float glowRadius,
               float letterSpacing, uint32_t glowColour) {
    if (!ctx || !font || !text || !*text) return 0;
    GLTextBackend* gl = glTextBackend.load();
    float t = 1, u = 1; // software: no draw scale, no oversampling
    const bool onGL = gl && gl->scalesOf(ctx, t, u);
    Metrics m = metricsOf(font);
    const int em = m.ascent - m.descent;
    if (onGL && !slot) {
        // Straight from the glyph atlas (or a one-off bitmap for other text).
        float w = 0;
        measureText(font, pixelHeight, text, &w, nullptr);
        float vOff = 0;
        if (verticalCentre && em > 0)
            vOff = (rect.height() - (float(int(pixelHeight * u * float(m.ascent) / float(em))) / u + 2 * glowRadius)) *
                   0.5f;
        // Right alignment puts all spare width on the left, centring half of it; text wider than
        // rect gets a negative offset and sticks out.
        const float hOff = align == 2 ? rect.width() - w : align == 1 ? (rect.width() - w) * 0.5f : 0;
        gl->drawTextTT(ctx, text, VSTGUI::CPoint(rect.left + hOff, rect.top + std::floor(vOff)), font, colour,
                       pixelHeight, glowRadius);
        return w;
    }
    // The software context rasterises at its pixel scale so that the glyphs
    // land one bitmap pixel to one device pixel instead of being stretched.
    const float px = onGL ? 1.0f : ctx->getPixelScale();
    // Raster height in bitmap pixels: height 12 at draw scale 1.5 and oversampling 2 gives 36. On
    // OpenGL px is 1, in software t and u are 1, so no scaling is applied twice.
    float F = pixelHeight * t * u * px;
    int g = int(glowRadius * u * px);
    float shift = (u - 1) * 5;
    auto make = [&] {
        CDIB* made = renderTextBitmap(font, text, F, colour, g, shift, letterSpacing * t * px, glowColour);
        if (made) made->bitmapScale = px;
        return made;
    };
    CDIB* bm = nullptr;
    auto& cache = StaticTextLabelCache::instance();
    // Locked only when a slot is used, then held until return, so that no other thread can release
    // the shared bitmap while it is being drawn.
    std::unique_lock<std::recursive_mutex> lock(cache.lock(), std::defer_lock);
    if (slot) {
        lock.lock();
        bm = cache.acquire(*slot, font, text, F, colour, glowRadius * u, px, make);
    } else {
        bm = make();
    }
    if (!bm) return 0;
    // Device pixels are whole at the bitmap's own scale; in view units they may not be.
    float width = float(int(float(bm->getWidth()) / u / t)), height = float(int(float(bm->getHeight()) / u / t));
    // A bitmap 101 pixels wide at scale 1.5 covers 67.33 view units; truncating that to 67 would
    // squeeze the glyphs off the device pixels.
    if (px != 1.0f) {
        width = float(bm->getWidth()) / px;
        height = float(bm->getHeight()) / px;
    }
    float vOff = 0;
    if (verticalCentre && em > 0)
        vOff = (rect.height() - (pixelHeight * float(m.ascent) / float(em) + 2 * glowRadius + 1 / px)) * 0.5f;
    float hOff = align == 2 ? rect.width() - width : align == 1 ? (rect.width() - width) * 0.5f : 0;
    VSTGUI::CRect dest(rect.left + hOff, rect.top + vOff, rect.left + hOff + width, rect.top + vOff + height);
    bm->pixelAligned = true;
    bm->snapToPixels = true;
    if (onGL) {
        // A colour with alpha 0, such as plain 0xRRGGBB, is drawn opaque.
        const uint8_t alpha = uint8_t(colour >> 24) ? uint8_t(colour >> 24) : 255;
        gl->drawBitmap(ctx, bm, dest, VSTGUI::CPoint(), u * t, alpha);
    } else {
        bm->draw(ctx, dest);
    }
    // Without a slot the bitmap belongs to this call; otherwise the cache keeps it.
    if (!slot) delete bm;
    return width;
}

StaticTextLabelCache& StaticTextLabelCache::instance() {
    static StaticTextLabelCache cache;
    return cache;
}

// Lengths are compared before the bytes, so memcmp stays inside both texts. Floats must match
// exactly, and fonts match by address.
bool StaticTextLabelCache::matches(const Entry& e, const TTFont* font, const char* text, size_t len, float sz,
                                   uint32_t colour, float glow, float scale) const {
    return e.font == font && e.text.size() == len && std::memcmp(e.text.data(), text, len) == 0 && e.size == sz &&
           e.colour == colour && e.glow == glow && e.scale == scale;
}

// The mutex is recursive because release locks it again. Holding it across both steps keeps other
// holders of the lock from seeing a slot that points to a deleted bitmap.
void StaticTextLabelCache::releaseSlot(CDIB*& slot) {
    std::lock_guard<std::recursive_mutex> g(mutex);
    release(slot);
    slot = nullptr;
}

// Null or a bitmap the cache does not hold is ignored and not deleted.
void StaticTextLabelCache::release(CDIB* bitmap) {
    if (!bitmap) return;
    std::lock_guard<std::recursive_mutex> g(mutex);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].bitmap != bitmap) continue;
        if (entries[i].uses <= 1) {
            delete entries[i].bitmap;
            // Erasing moves later entries down, so references into entries are stale afterwards;
            // acquire copies the bitmap pointer before it calls release.
            entries.erase(entries.begin() + long(i));
        } else {
            --entries[i].uses;
        }
        return;
    }
}

int StaticTextLabelCache::usesOf(const CDIB* bitmap) {
    std::lock_guard<std::recursive_mutex> g(mutex);
    for (auto& e : entries)
        if (e.bitmap == bitmap) return e.uses;
    return 0;
}

size_t StaticTextLabelCache::size() {
    std::lock_guard<std::recursive_mutex> g(mutex);
    return entries.size();
}
