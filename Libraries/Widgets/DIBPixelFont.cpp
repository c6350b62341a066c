/*
 * Cuts glyphs out of a strip image and blends them into a pixel buffer. The constructor picks the
 * cell size from the strip's height, maps characters to cells and measures each glyph once;
 * measuring and drawing then read these tables. drawString() turns the colour into the buffer's
 * byte order and moves the pen by what drawGlyph() returns.
 */
#include "Libraries/Widgets/DIBPixelFont.h"

#include <algorithm>
#include <cstring>

#include "Libraries/Drawing/CDIB.h"

DIBPixelFont::DIBPixelFont(CDIB* s) : strip(s) {
    // 0xFF marks a character without a glyph.
    std::memset(glyphIndex, 0xFF, sizeof glyphIndex);
    if (!strip || !strip->getPixels()) return;
    const int height = strip->getHeight();
    if (height == 11) {
        cellWidth = 9;
        cellHeight = 11;
        spacing = 2;
    }
    // A strip lower than a cell has no whole glyph to read.
    if (height < cellHeight) return;
    // The pointer goes into the strip's own memory and the font does not own the strip, so the
    // strip must outlive it.
    pixels = strip->getPixels();
    rowBytes = strip->getStride();
    const int setSize = int(std::strlen(kCharacters));
    // A narrow strip holds just the first characters: 70 pixels at 7 per cell give ten glyphs, the
    // digits.
    glyphCount = std::min({strip->getWidth() / cellWidth, setSize, int(sizeof glyphWidth)});
    for (int g = 0; g < glyphCount; ++g) glyphIndex[static_cast<unsigned char>(kCharacters[g])] = uint8_t(g);
    glyphIndex[static_cast<unsigned char>(' ')] = 0;
    for (int g = 0; g < glyphCount; ++g) {
        int w = cellWidth;
        // Trailing columns are dropped while byte 2 of their pixels is zero in all rows. A 7-pixel
        // cell with two empty columns at the right gets width 5; a blank cell keeps width 1.
        while (w > 1) {
            const int col = g * cellWidth + w - 1;
            bool empty = true;
            for (int row = 0; row < cellHeight && empty; ++row) empty = pixels[row * rowBytes + col * 4 + 2] == 0;
            if (!empty) break;
            --w;
        }
        glyphWidth[g] = uint8_t(w);
    }
}

int DIBPixelFont::getStringWidth(const char* text) const {
    if (!text) return 0;
    int width = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Spacing follows the last character too. With A and B 5 wide and spacing 1, "A B"
        // measures 6 + 4 + 6 = 16.
        if (c == ' ') width += spaceWidth + spacing;
        else if (glyphIndex[c] != 0xFF && glyphIndex[c] < glyphCount)
            width += (fixedWidth ? cellWidth : glyphWidth[glyphIndex[c]]) + spacing;
    }
    return width;
}

int DIBPixelFont::drawGlyph(uint8_t* buffer, int rowBytes_, int bufferHeight, int x, int y, unsigned char c,
                            uint32_t colour, float opacity) const {
    // rowBytes_ is the target buffer's stride, while the member rowBytes is the strip's.
    const int rowPixels = rowBytes_ / 4;
    if (!buffer || rowPixels < x) return 0;
    if (c == ' ') return spaceWidth + spacing;
    const uint8_t g = glyphIndex[c];
    if (g == 0xFF || g >= glyphCount) return 0;
    const int w = glyphWidth[g];
    // The glyph's box: a fixed-width glyph sits centred in its cell.
    const int boxLeft = x, boxRight = x + (fixedWidth ? cellWidth : w);
    // A glyph 4 wide in a cell of 7 is shifted right by 1.
    const int glyphLeft = fixedWidth ? x + (cellWidth - w) / 2 : x;
    const int left = std::max(boxLeft, 0), right = std::min(boxRight, rowPixels);
    if (right <= left) return spacing;
    const uint8_t col[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    for (int row = 0; row < cellHeight; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= bufferHeight) continue;
        uint8_t* dst = buffer + size_t(ty) * size_t(rowBytes_);
        const uint8_t* src = pixels + size_t(row) * size_t(rowBytes);
        for (int tx = std::max(left, glyphLeft); tx < std::min(right, glyphLeft + w); ++tx) {
            const uint8_t* s = src + (g * cellWidth + (tx - glyphLeft)) * 4;
            uint8_t* d = dst + tx * 4;
            for (int k = 0; k < 3; ++k) {
                const float cover = float(s[k]) / 255.0f * opacity;
                // Each colour byte has its own coverage. 100 blended towards 200 at half cover
                // gives 150; the added 0.5 rounds, since the cast cuts. The fourth byte stays
                // untouched.
                d[k] = uint8_t(std::clamp(float(d[k]) + (float(col[k]) - float(d[k])) * cover + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return right - left + spacing;
}

int DIBPixelFont::drawString(uint8_t* buffer, int rowBytes_, int bufferHeight, int x, int y, const char* text,
                             uint32_t colour, float opacity) const {
    if (!text) return 0;
    // Red and blue change places because drawGlyph() writes the lowest byte first: 0xFF332211
    // becomes 0xFF112233.
    const uint32_t swapped = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    int pen = x;
    for (const char* p = text; *p; ++p)
        pen += drawGlyph(buffer, rowBytes_, bufferHeight, pen, y, static_cast<unsigned char>(*p), swapped, opacity);
    return pen - x;
}
