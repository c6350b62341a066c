// Glyph atlases for drawing ASCII text with OpenGL: BakedFont bakes the 96
// characters 32-127 of a TrueType font at one pixel size into one texture
// ('$', '~' and 127 show a bullet and two arrows); BakedPixelFont cuts a
// fixed-cell bitmap font into one. Made, drawn and deleted only with the
// owning context's GL context current, on the rendering thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/GuiTypes.h"

struct BakedGlyph {
    int glyph = 0;
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // atlas cell
    float xOffset = 0, yOffset = 0;           // from the pen
    float advance = 0;
};

class BakedFont {
public:
    // pixelHeight already includes the context's draw scale; the atlas is
    // baked oversample times larger. Without a font the atlas stays empty.
    BakedFont(const TTFont* font, float pixelHeight, float oversample);
    virtual ~BakedFont();
    BakedFont(const BakedFont&) = delete;
    BakedFont& operator=(const BakedFont&) = delete;

    // Width (and height) of the text at the atlas's size, truncated.
    virtual int measure(const char* text, int* height) const;
    // Draws at (x, y) in pixels, cut to clip (pixels); bytes outside 32-127
    // are skipped. One GL_QUADS call.
    void draw(float x, float y, const char* text, const VSTGUI::CRect& clip) const;
    bool empty() const { return texture == 0; }
    // The atlas as premultiplied BGRA, atlasWidth x atlasHeight (for checks).
    const std::vector<uint32_t>& atlasPixels() const { return pixels; }

    unsigned texture = 0;
    const TTFont* font = nullptr;
    float pixelHeight = 0;
    float scale = 0;
    int atlasWidth = 0, atlasHeight = 0;
    int baseline = 0;
    float oversample = 1;
    bool kerning = true;
    BakedGlyph glyphs[96];

protected:
    BakedFont() = default;
    void upload();
    std::vector<uint32_t> pixels;
};

class CDIB;

class BakedPixelFont : public BakedFont {
public:
    // The glyphs of kPixelFontCharacters in cells of the bitmap; an empty or
    // missing bitmap gives an empty font.
    BakedPixelFont(const CDIB* bitmap, float oversample);
    int measure(const char* text, int* height) const override;

    int cellHeight = 0, cellWidth = 0, spacing = 0;
    static constexpr const char* kPixelFontCharacters =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.%-,+#:/";
};
