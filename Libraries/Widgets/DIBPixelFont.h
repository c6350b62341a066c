// A fixed bitmap font cut from a glyph strip: one cell per character of
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.%-,+#:/",
// left to right. Draws into 32-bit pixel buffers. Owned and used by one view
// on its drawing thread.
#pragma once

#include <cstdint>

class CDIB;

class DIBPixelFont {
public:
    static constexpr const char* kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.%-,+#:/";

    // A null strip, one without pixels or one lower than a cell: no glyphs.
    explicit DIBPixelFont(CDIB* strip);

    int getStringWidth(const char* text) const;
    // Draws one character into a buffer of rowBytes per row and bufferHeight
    // rows; only pixels inside the buffer are written. Returns the advance
    // (0 for an unknown character or x past the row).
    int drawGlyph(uint8_t* buffer, int rowBytes, int bufferHeight, int x, int y, unsigned char c, uint32_t colour,
                  float opacity) const;
    // colour: red in the lowest byte (the GUI colour's packed form).
    int drawString(uint8_t* buffer, int rowBytes, int bufferHeight, int x, int y, const char* text, uint32_t colour,
                   float opacity) const;

    CDIB* strip = nullptr;
    const uint8_t* pixels = nullptr;
    int rowBytes = 0;
    int cellWidth = 7, cellHeight = 9;
    int spacing = 1;
    int spaceWidth = 3;
    bool fixedWidth = false;
    int glyphCount = 0;
    uint8_t glyphWidth[128] = {};
    uint8_t glyphIndex[256];
};
