/*
 * Bakes the 96 character codes from 32 to 127 into a one-row texture and draws strings as textured
 * quads cut from it. Both constructors fill the same glyph table and pixel buffer, one from a
 * TrueType font and one from a bitmap of fixed cells, and finish with upload; draw then serves
 * either. Glyph boxes and advances are in oversampled pixels, while callers pass and receive
 * unscaled units. Construction, drawing and destruction all need the GL context that owns the
 * texture to be current.
 */
#include "Libraries/Editor/OpenGL/BakedFont.h"

#include <GL/gl.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/Text.h"

namespace {

// The characters whose slots show other glyphs.
int codePointOf(int c) {
    // The slot keeps its code and only the glyph differs, so a BakedFont cannot show a real dollar
    // sign or tilde.
    switch (c) {
    case '$': return 0x2022; // bullet
    case '~': return 0x2190; // leftwards arrow
    case 127: return 0x2192; // rightwards arrow
    default: return c;
    }
}

} // namespace

BakedFont::BakedFont(const TTFont* f, float px, float over) : font(f), pixelHeight(px), oversample(over > 0 ? over : 1) {
    // Written as !(px > 0) so that NaN is refused too. An early return skips the upload, and draw
    // does nothing without a texture.
    if (!font || !(px > 0) || !std::isfinite(px) || px * oversample > 2048) return;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(font, &ascent, &descent, &gap);
    // The descent is normally negative, so the difference is the full line height; zero or less
    // would spoil the division. With ascent 1536, descent -512, px 16 and oversample 2, scale is
    // 32 / 2048 = 1/64 and baseline 24.
    if (ascent - descent <= 0) return;
    scale = px * oversample / float(ascent - descent);
    baseline = int(float(ascent) * scale);
    // Column 0 stays blank, to the left of the first glyph.
    atlasWidth = 1;
    int tallest = 0;
    for (int i = 0; i < 96; ++i) {
        BakedGlyph& g = glyphs[i];
        g.glyph = stbtt_FindGlyphIndex(font, codePointOf(32 + i));
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(font, g.glyph, &adv, &lsb);
        g.advance = float(adv) * scale;
        int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        // A glyph with no outline, such as the space, has no box. It gets zero width here but
        // keeps its advance.
        if (!stbtt_GetGlyphBox(font, g.glyph, &bx0, &by0, &bx1, &by1)) bx0 = by0 = bx1 = by1 = 0;
        // Edges round outward so that no ink is lost: at scale 1/64, a box from 100 to 1000 covers
        // columns 1 to 16.
        const int x0 = int(std::floor(float(bx0) * scale)), x1 = int(std::ceil(float(bx1) * scale));
        const int top = int(std::ceil(float(by1) * scale)), bottom = int(std::floor(float(by0) * scale));
        g.x0 = uint16_t(atlasWidth);
        g.x1 = uint16_t(atlasWidth + std::max(0, x1 - x0));
        g.y0 = 1;
        g.y1 = uint16_t(std::max(0, top - bottom) + 1);
        g.xOffset = float(x0);
        // Font heights grow upward and screen rows downward, hence the minus sign.
        g.yOffset = float(-top);
        // Two blank columns part neighbours: a glyph in columns 1 up to 16 puts the next at 18.
        atlasWidth = g.x1 + 2;
        tallest = std::max(tallest, top - bottom);
    }
    atlasHeight = tallest + 2;
    if (atlasWidth > 16384) return; // larger than any texture: nothing drawn
    std::vector<uint8_t> coverage(size_t(atlasWidth) * size_t(atlasHeight), 0);
    for (const BakedGlyph& g : glyphs) {
        const int w = g.x1 - g.x0, h = g.y1 - g.y0;
        if (w <= 0 || h <= 0) continue;
        stbtt_MakeGlyphBitmap(font, coverage.data() + size_t(g.y0) * size_t(atlasWidth) + g.x0, w, h, atlasWidth,
                              scale, scale, g.glyph);
    }
    pixels.resize(coverage.size());
    // The product copies the byte into all four channels: coverage 0x80 gives 0x80808080.
    for (size_t i = 0; i < coverage.size(); ++i) pixels[i] = uint32_t(coverage[i]) * 0x01010101u; // white, premultiplied
    upload();
}

BakedFont::~BakedFont() {
    if (texture) glDeleteTextures(1, &texture);
}

void BakedFont::upload() {
    if (pixels.empty() || atlasWidth <= 0 || atlasHeight <= 0) return;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unpack settings belong to the context, so values left by other uploads would skew the rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlasWidth, atlasHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Atlas texels match oversampled pixels one to one, so nothing needs smoothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Measures at the plain pixel height, without oversampling, and cuts the width down to a whole
// number.
int BakedFont::measure(const char* text, int* height) const {
    float w = 0;
    int h = 0;
    measureText(font, pixelHeight, text, &w, &h);
    if (height) *height = h;
    return int(w);
}

void BakedFont::draw(float x, float y, const char* text, const VSTGUI::CRect& clip) const {
    if (!texture || !text) return;
    const float o = oversample, inv = 1.0f / oversample;
    const float cl = float(clip.left) * o, ct = float(clip.top) * o, cr = float(clip.right) * o,
                cb = float(clip.bottom) * o;
    // The baseline is already oversampled, so only y is multiplied. The caller's y is therefore
    // the top of the line.
    float penX = x * o, penY = y * o + float(baseline);
    std::vector<float> v, tc;
    const float aw = float(atlasWidth), ah = float(atlasHeight);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Codes outside the table neither draw nor move the pen; each byte of a UTF-8 sequence is
        // skipped this way.
        if (*p < 32 || *p > 127) continue;
        const BakedGlyph& g = glyphs[*p - 32];
        float l = penX + g.xOffset, t = penY + g.yOffset;
        float r = l + float(g.x1 - g.x0), b = t + float(g.y1 - g.y0);
        float u0 = g.x0, v0 = g.y0, u1 = g.x1, v1 = g.y1;
        // Cut to the clip, the texture coordinates by the same amounts.
        if (l < cl) { u0 += cl - l; l = cl; }
        // If the glyph's top is 10 and the clip's is 13, three rows go from both the quad and its
        // texture.
        if (t < ct) { v0 += ct - t; t = ct; }
        if (r > cr) { u1 -= r - cr; r = cr; }
        if (b > cb) { v1 -= b - cb; b = cb; }
        // A glyph wholly outside the clip ends up with crossed edges and is dropped, yet the pen
        // still moves past it.
        if (r > l && b > t) {
            const float q[8] = {l * inv, t * inv, r * inv, t * inv, r * inv, b * inv, l * inv, b * inv};
            const float c[8] = {u0 / aw, v0 / ah, u1 / aw, v0 / ah, u1 / aw, v1 / ah, u0 / aw, v1 / ah};
            v.insert(v.end(), q, q + 8);
            tc.insert(tc.end(), c, c + 8);
        }
        penX += g.advance;
        // At the last character p[1] is the terminator, which fails this range test.
        if (kerning && font && p[1] >= 32 && p[1] <= 127)
            penX += float(stbtt_GetGlyphKernAdvance(font, g.glyph, glyphs[p[1] - 32].glyph)) * scale;
    }
    if (v.empty()) return;
    // Colour, blending and texturing come from the state the caller has set up. The arrays must
    // outlive glDrawArrays, which reads them directly.
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    glTexCoordPointer(2, GL_FLOAT, 0, tc.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(v.size() / 2));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
}

BakedPixelFont::BakedPixelFont(const CDIB* bitmap, float over) {
    oversample = over > 0 ? over : 1;
    kerning = false;
    if (!bitmap || !bitmap->getPixels() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    // Exactly 11 rows selects the large cells; every other height is read as the small ones.
    const bool large = bitmap->getHeight() == 11;
    cellWidth = large ? 9 : 7;
    cellHeight = large ? 11 : 9;
    spacing = large ? 2 : 1;
    const int o = std::max(1, int(oversample));
    const int bw = bitmap->getWidth(), bh = std::min(bitmap->getHeight(), cellHeight);
    atlasWidth = bw * o;
    atlasHeight = cellHeight * o;
    pixels.assign(size_t(atlasWidth) * size_t(atlasHeight), 0);
    // White with the red byte as alpha, each pixel o x o large.
    for (int y = 0; y < bh; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(bitmap->getPixels()) + size_t(y) * size_t(bitmap->getStride());
        for (int x = 0; x < bw; ++x) {
            const uint32_t a = row[size_t(x) * 4 + 2];
            for (int dy = 0; dy < o; ++dy)
                for (int dx = 0; dx < o; ++dx)
                    pixels[size_t(y * o + dy) * size_t(atlasWidth) + size_t(x * o + dx)] = a * 0x01010101u;
        }
    }
    for (BakedGlyph& g : glyphs) {
        g.y0 = 0;
        g.y1 = uint16_t(cellHeight * o);
    }
    // The space's advance is set by hand: 4 pixels for small cells and 5 for large, before
    // oversampling.
    glyphs[0].advance = float((spacing + 3) * o);
    const int count = int(std::strlen(kPixelFontCharacters));
    // Stops at the last whole cell: a bitmap 70 wide with cells of 7 yields at most ten
    // characters.
    for (int i = 0; i < count && (i + 1) * cellWidth <= bw; ++i) {
        const int cell = i * cellWidth;
        // Shrinks from the right until a column has ink. Ink ending in column 4 gives width 5 and,
        // in small cells, an advance of 6; an empty cell stops at width 1.
        int width = cellWidth;
        // The glyph's width: its rightmost column with ink.
        while (width >= 2) {
            bool ink = false;
            for (int y = 0; y < bh && !ink; ++y) {
                const auto* row =
                    reinterpret_cast<const uint8_t*>(bitmap->getPixels()) + size_t(y) * size_t(bitmap->getStride());
                ink = row[size_t(cell + width - 1) * 4 + 2] != 0;
            }
            if (ink) break;
            --width;
        }
        // Each listed character must lie between 32 and 127, or the index leaves the table.
        BakedGlyph& g = glyphs[uint8_t(kPixelFontCharacters[i]) - 32];
        g.x0 = uint16_t(cell * o);
        g.x1 = uint16_t((cell + width) * o);
        g.advance = float((width + spacing) * o);
    }
    upload();
}

int BakedPixelFont::measure(const char* text, int* height) const {
    float w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        if (*p >= 32 && *p <= 127) w += glyphs[*p - 32].advance;
    if (height) *height = cellHeight;
    // Advances are oversampled, so they are divided back: one of 12 at oversample 2 measures 6.
    // Null text measures 0.
    return int(w / oversample);
}
