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
    if (!stbtt_InitFont(&e->info, e->bytes.get(), 0)) return nullptr;
    fonts().push_back(std::move(e));
    return &fonts().back()->info;
}

CDIB* getBitmap(int id) {
    if (id == 0) return nullptr;
    for (auto& e : bitmaps())
        if (e.id == id && e.bitmap) return e.bitmap;
    // The modules carry no bitmap resources: an empty bitmap stands in.
    auto* bm = new CDIB();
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
