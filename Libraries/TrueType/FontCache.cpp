#include "Libraries/TrueType/FontCache.h"

#include <stb/stb_truetype.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst3/EmbeddedResources.h"

namespace {

struct FontEntry {
    std::string name;
    std::unique_ptr<unsigned char[]> bytes;
    stbtt_fontinfo info{};
};

std::vector<std::unique_ptr<FontEntry>>& fonts() {
    static std::vector<std::unique_ptr<FontEntry>> list;
    return list;
}

struct BitmapEntry {
    int id;
    CDIB* bitmap;
};

std::vector<BitmapEntry>& bitmaps() {
    static std::vector<BitmapEntry> list;
    return list;
}

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// stb_truetype trusts the table directory; a truncated or corrupt one would
// make it read outside the bytes. Every table must lie inside them, and the
// tables it needs must be there.
bool tableDirectoryInside(const unsigned char* d, size_t size) {
    if (size < 12) return false;
    uint32_t tag = be32(d);
    if (tag != 0x00010000 && tag != 0x74727565 /* true */ && tag != 0x4F54544F /* OTTO */) return false;
    size_t tables = size_t(d[4]) << 8 | d[5];
    if (tables == 0 || 12 + 16 * tables > size) return false;
    int needed = 0;
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* rec = d + 12 + 16 * i;
        uint64_t offset = be32(rec + 8), length = be32(rec + 12);
        if (offset + length > size) return false;
        for (const char* t : {"cmap", "head", "hhea", "hmtx", "maxp"})
            if (std::memcmp(rec, t, 4) == 0) {
                if (length < 4) return false;
                ++needed;
            }
    }
    return needed == 5;
}

} // namespace

const TTFont* getFont(const char* name) {
    if (!name) return nullptr;
    for (auto& e : fonts())
        if (e->name == name) return &e->info;
    const auto* res = sorvane::EmbeddedResources::find(name, "TTF");
    if (!res || res->size == 0) return nullptr;
    auto e = std::make_unique<FontEntry>();
    e->name = name;
    e->bytes.reset(new unsigned char[res->size + 1]);
    std::memcpy(e->bytes.get(), res->data, res->size);
    e->bytes[res->size] = 0;
    // A corrupt font answers null and is not cached.
    if (!tableDirectoryInside(e->bytes.get(), res->size) || !stbtt_InitFont(&e->info, e->bytes.get(), 0))
        return nullptr;
    fonts().push_back(std::move(e));
    return &fonts().back()->info;
}

CDIB* getBitmap(int id) {
    if (id == 0) return nullptr;
    for (auto& e : bitmaps())
        if (e.id == id && e.bitmap) return e.bitmap;
    // The GUI library's loader finds the embedded PNG resource named after
    // the id; the modules carry none, so there an empty bitmap stands in.
    auto* bm = new CDIB();
    VSTGUI::CBitmap loaded{long(id)};
    if (loaded.isLoaded()) {
        const size_t bytes = size_t(loaded.getStride()) * size_t(loaded.getHeight());
        auto* pixels = new uint8_t[bytes];
        std::memcpy(pixels, loaded.getPixels(), bytes);
        bm->adoptPixels(pixels, loaded.getWidth(), loaded.getHeight(), loaded.getStride());
    }
    bm->remember();
    bitmaps().push_back({id, bm});
    return bm;
}

void releaseResourceCaches() {
    for (auto& e : bitmaps()) delete e.bitmap;
    bitmaps().clear();
    fonts().clear();
}

float fontScaleForPixelHeight(const TTFont* font, float pixelHeight) {
    return font ? stbtt_ScaleForPixelHeight(font, pixelHeight) : 0.0f;
}

int fontAscent(const TTFont* font) {
    int a = 0, d = 0, g = 0;
    if (font) stbtt_GetFontVMetrics(font, &a, &d, &g);
    return a;
}

int fontDescent(const TTFont* font) {
    int a = 0, d = 0, g = 0;
    if (font) stbtt_GetFontVMetrics(font, &a, &d, &g);
    return d;
}
