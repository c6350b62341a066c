// Software drawing context over a 32-bit premultiplied pixel buffer (see CBitmap).
// Coordinates are view units; the pixel scale maps them to device pixels.
// Used by one drawing pass at a time, under the frame's view lock. The drawing
// operations are virtual so that an OpenGL context can stand in for it.
#pragma once

#include <cstdint>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"

namespace VSTGUI {

class CBitmap;
class CDrawContext;

// Draws and measures text for the GUI layer's own controls; installed by the
// font library above this layer (none installed: text is not drawn, width 0).
class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    virtual float stringWidth(const char* utf8, float fontSize) = 0;
    virtual void drawString(CDrawContext* context, const char* utf8, const CRect& rect, CHoriTxtAlign align,
                            float fontSize, const CColor& colour) = 0;
};
void setTextRenderer(TextRenderer* renderer);
TextRenderer* getTextRenderer();

class CDrawContext : public CBaseObject {
public:
    // Draws into target's pixels (which must outlive the context).
    explicit CDrawContext(CBitmap& target, float pixelScale = 1.0f);
    CDrawContext(uint8_t* pixels, int width, int height, int stride, float pixelScale = 1.0f);

    float getPixelScale() const { return scale; }
    int getDeviceWidth() const { return width; }
    int getDeviceHeight() const { return height; }
    uint8_t* getDevicePixels() const { return pixels; }
    int getDeviceStride() const { return stride; }

    void setFillColor(const CColor& c) { fillColor = c; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor& c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setFontSize(float size) { fontSize = size; }
    float getFontSize() const { return fontSize; }
    // Text in the font colour, vertically centred in rect.
    void drawString(const char* utf8, const CRect& rect, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const char* utf8);
    void setLineWidth(CCoord w) { lineWidth = w; }
    CCoord getLineWidth() const { return lineWidth; }
    void setGlobalAlpha(float a) { globalAlpha = a < 0 ? 0 : a > 1 ? 1 : a; }
    float getGlobalAlpha() const { return globalAlpha; }

    // Origin of the coordinates views draw with (their container's top-left).
    void setOffset(const CPoint& p) { offset = p; }
    const CPoint& getOffset() const { return offset; }
    // Clip rectangle in the current coordinates.
    virtual void setClipRect(const CRect& r);
    virtual CRect getClipRect() const;

    // Rectangles, lines and bitmaps with a coordinate that is not a finite number draw nothing.
    virtual void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& r) { drawRect(r, kDrawFilled); }
    virtual void moveTo(const CPoint& p) { pen = p; }
    virtual void lineTo(const CPoint& p);
    void drawLine(const CPoint& a, const CPoint& b) { moveTo(a); lineTo(b); }
    // Even-odd polygon, no anti-aliasing.
    virtual void drawPolygon(const CPoint* points, int count, CDrawStyle style = kDrawStroked);
    void clear(); // every device pixel transparent

    // Source-over of premultiplied bitmap pixels; the bitmap's own scale sets its size.
    void drawBitmapPixels(const CBitmap& bitmap, const CRect& dest, const CPoint& srcOffset, uint8_t alpha);
    // The same pixels as drawBitmapPixels of a srcWidth x srcHeight bitmap at scale 1 filled with
    // one premultiplied pixel (blue in the lowest byte), without the bitmap: overlays drawn every frame.
    void blendUniformPixels(const CRect& dest, int srcWidth, int srcHeight, uint32_t pixel);

    // Device pixel rectangle of a view rectangle, cut to the clip (empty when not finite).
    struct DeviceRect { int l, t, r, b; };
    DeviceRect toDevice(const CRect& r) const;
    // Source-over of one straight colour into a device pixel at a coverage 0..1.
    void blendDevicePixel(int x, int y, const CColor& c, float coverage);

private:
    void fillDevice(const DeviceRect& d, const CColor& c);

    uint8_t* pixels;
    int width, height, stride;
    float scale;
    CColor fillColor = kWhiteCColor, frameColor = kBlackCColor, fontColor = kBlackCColor;
    CCoord lineWidth = 1;
    float fontSize = 14;
    float globalAlpha = 1;
    CPoint offset, pen;
    CRect clip; // absolute view units
};

} // namespace VSTGUI
