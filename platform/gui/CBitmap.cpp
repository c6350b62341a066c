/*
 * Creates, loads and frees a bitmap's pixels and passes drawing on to the context. A failed load
 * leaves no pixels and zero size, and drawing then does nothing.
 */
#include "platform/gui/CBitmap.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/PngImage.h"
#include "platform/vst3/EmbeddedResources.h"

namespace VSTGUI {

CBitmap::CBitmap(int w, int h, bool withAlpha) : noAlpha(!withAlpha) {
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        stride = w * 4;
        // The empty parentheses zero the block, so it starts fully transparent.
        pixels = new uint8_t[size_t(stride) * size_t(h)]();
    }
}

CBitmap::CBitmap(long id) : resourceId(id) {
    const auto* res = sorvane::EmbeddedResources::find(std::to_string(id), "PNG");
    if (!res) return;
    PngImage img;
    if (!readPng(res->data, res->size, img)) return;
    // release gives up ownership of the block, which this bitmap later frees with delete[].
    adoptPixels(img.toPremultipliedBGRA().release(), img.width, img.height, img.width * 4);
}

CBitmap::~CBitmap() { delete[] pixels; }

void CBitmap::adoptPixels(uint8_t* data, int w, int h, int rowBytes) {
    // The old block goes first, so data must not be the block already held.
    delete[] pixels;
    pixels = data;
    width = data ? w : 0;
    height = data ? h : 0;
    stride = data ? rowBytes : 0;
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    drawAlphaBlend(context, dest, offset, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset, uint8_t alpha) {
    if (context && pixels) context->drawBitmapPixels(*this, dest, offset, alpha);
}

} // namespace VSTGUI
