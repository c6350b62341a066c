// Text measured, laid out and drawn with the embedded TrueType fonts, and the
// process-wide cache of rendered labels. Runs on the drawing thread; the label
// cache has its own lock, taken inside the view lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/FontCache.h"

namespace VSTGUI {
class CDrawContext;
}

// Width in pixels and height (ascender + deepest descender + 1); outputs may be null.
void measureText(const TTFont* font, float pixelHeight, const char* text, float* width, int* height);
// At most 252 bytes of whole characters of source, then an ellipsis.
void truncateWithEllipsis(char* destination, const char* source, int limit);
// Coverage block (width * height bytes) or null; the caller frees it with delete[].
uint8_t* layoutTextCoverage(const TTFont* font, float pixelHeight, const char* text, float startX, float shiftY,
                            float letterSpacing, int* width, int* height);
// Colours 0xAARRGGBB (blue lowest). Null for empty or unrenderable text.
CDIB* renderTextBitmap(const TTFont* font, const char* text, float pixelHeight, uint32_t colour, int glowRadius,
                       float shiftY, float letterSpacing, uint32_t glowColour = 0x202020);
// Radius 0: the bitmap itself. Otherwise a larger bitmap with a halo; the input is deleted.
CDIB* addTextGlow(CDIB* bitmap, int width, int height, int radius, uint32_t colour);
// Draws text in rect; align 0 left, 1 centred, 2 right. slot: the widget's
// cached label bitmap, or null. Returns the width drawn in view units.
float drawText(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const TTFont* font, const char* text,
               float pixelHeight, int align, bool verticalCentre, uint32_t colour, CDIB** slot = nullptr,
               float glowRadius = 0, float letterSpacing = 0, uint32_t glowColour = 0x202020);

// The OpenGL context's side of drawText, installed by the OpenGL drawing layer
// (which sits above this one). Drawing thread.
class GLTextBackend {
public:
    virtual ~GLTextBackend() = default;
    // The context's draw scale and oversampling; false for non-OpenGL contexts.
    virtual bool scalesOf(VSTGUI::CDrawContext* context, float& drawScale, float& oversample) = 0;
    // Text at point (view units) from an atlas, or as a bitmap when not ASCII.
    virtual void drawTextTT(VSTGUI::CDrawContext* context, const char* text, const VSTGUI::CPoint& point,
                            const TTFont* font, uint32_t colour, float pixelHeight, float glowRadius) = 0;
    // A label bitmap: scale bitmap pixels per view unit, alpha 0-255.
    virtual void drawBitmap(VSTGUI::CDrawContext* context, CDIB* bitmap, const VSTGUI::CRect& dest,
                            const VSTGUI::CPoint& sourceOffset, float scale, uint8_t alpha) = 0;
};
void setGLTextBackend(GLTextBackend* backend);

class StaticTextLabelCache {
public:
    struct Entry {
        const TTFont* font;
        std::vector<char> text;
        float size;
        uint32_t colour;
        float glow;
        float scale; // device pixels per view unit the bitmap was made for
        CDIB* bitmap;
        int uses;
    };

    static StaticTextLabelCache& instance();
    // Gives up one use of bitmap; the entry goes with its last use.
    void release(CDIB* bitmap);
    // Releases the slot's bitmap and empties the slot, both under lock().
    void releaseSlot(CDIB*& slot);
    std::recursive_mutex& lock() { return mutex; }
    // Inspection for tests.
    int usesOf(const CDIB* bitmap);
    size_t size();

    // Under lock(): the slot ends up holding the bitmap of this key (rendered by make when new).
    template <class Make>
    CDIB* acquire(CDIB*& slot, const TTFont* font, const char* text, float size, uint32_t colour, float glow,
                  float scale, Make make);

private:
    bool matches(const Entry& e, const TTFont* font, const char* text, size_t len, float size, uint32_t colour,
                 float glow, float scale) const;
    std::recursive_mutex mutex;
    std::vector<Entry> entries;
};

template <class Make>
CDIB* StaticTextLabelCache::acquire(CDIB*& slot, const TTFont* font, const char* text, float sz, uint32_t colour,
                                    float glow, float scale, Make make) {
    size_t len = 0;
    while (text[len]) ++len;
    for (auto& e : entries)
        if (e.bitmap == slot && slot && matches(e, font, text, len, sz, colour, glow, scale)) return slot;
    for (auto& e : entries)
        if (matches(e, font, text, len, sz, colour, glow, scale)) {
            if (e.bitmap != slot) {
                ++e.uses;
                CDIB* found = e.bitmap;
                if (slot) release(slot);
                slot = found;
            }
            return slot;
        }
    if (slot) release(slot);
    slot = nullptr;
    CDIB* bm = make();
    if (!bm) return nullptr;
    entries.push_back({font, std::vector<char>(text, text + len), sz, colour, glow, scale, bm, 1});
    slot = bm;
    return bm;
}
