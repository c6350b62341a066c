// A 32-bit image: bytes blue, green, red, alpha per pixel, rows top down,
// colour premultiplied by alpha. Owned by the thread that draws its view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"

namespace VSTGUI {

class CDrawContext;

class CBitmap : public CBaseObject {
public:
    CBitmap() = default;
    // Zero-filled pixels; width or height below 1 gives an empty bitmap.
    CBitmap(int width, int height, bool withAlpha = true);
    // Loads the embedded PNG resource named after the id; empty when there is none.
    explicit CBitmap(long resourceId);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete; // owns its pixels
    CBitmap& operator=(const CBitmap&) = delete;

    // Draws the part of the bitmap starting at offset (view units) into dest.
    virtual void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset, uint8_t alpha);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isLoaded() const { return pixels != nullptr; }
    bool hasAlpha() const { return !noAlpha; }
    uint8_t* getPixels() const { return pixels; }
    int getStride() const { return stride; }
    // Own pixels per view unit.
    virtual float getScale() const { return 1.0f; }

    // Replaces the pixels (takes ownership of a new[] block of height * stride bytes).
    void adoptPixels(uint8_t* data, int w, int h, int rowBytes);
    long getResourceId() const { return resourceId; }

protected:
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    bool noAlpha = false;
    long resourceId = 0;
};

} // namespace VSTGUI
