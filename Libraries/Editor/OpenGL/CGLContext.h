// Draw context whose operations are carried out with OpenGL (fixed-function
// vertex arrays, premultiplied blending); CDIB bitmaps become textures, one per
// bitmap, dropped when the bitmap dies. Used only with its GL context current,
// on the thread that renders (under the frame's view lock).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Libraries/Editor/OpenGL/BakedFont.h"
#include "Libraries/Drawing/CDIB.h"
#include "platform/gui/CDrawContext.h"

class CGLContext : public VSTGUI::CDrawContext, public CDIBObserver {
public:
    using CRect = VSTGUI::CRect;
    using CPoint = VSTGUI::CPoint;

    // deviceWidth/Height: the viewport in pixels; coordinates are multiplied by drawScale.
    CGLContext(int deviceWidth, int deviceHeight, float drawScale = 1.0f);
    ~CGLContext() override;

    // Viewport, y-down projection and premultiplied blending for one frame.
    void beginFrame(bool clearOpaqueBlack = true);

    void setClipRect(const CRect& r) override;
    CRect getClipRect() const override;
    void moveTo(const CPoint& p) override;
    void lineTo(const CPoint& p) override;
    // count segments from pairs of points, drawn as lineTo draws.
    void drawLines(const CPoint* points, int count);
    // The fill colour is used as it is (not premultiplied); the outline is closed.
    void drawPolygon(const CPoint* points, int count, VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked) override;
    void drawRect(const CRect& r, VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked) override;
    void drawBitmap(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale = 1, uint8_t alpha = 255,
                    float scaleY = 1);
    // drawBitmap(bitmap, rect, CPoint()) gathered with the draws of the same
    // bitmap just before it into one call (markers by the thousand): drawn at
    // the next drawing through the context or at flushQueuedBitmaps(). Raw GL
    // drawing in between must flush first.
    void queueBitmap(CDIB* bitmap, const CRect& rect);
    void flushQueuedBitmaps();

    // Text. Colours 0xAARRGGBB. ASCII text comes from a glyph atlas baked per
    // font and pixel size (pixelHeight x drawScale); other text is rendered
    // to a one-off bitmap. The glow is drawn on the bitmap path only.
    void drawTextTT(const char* text, const CPoint& point, const TTFont* font, uint32_t colour, float pixelHeight,
                    float glowRadius = 0);
    using VSTGUI::CDrawContext::drawString;
    // In the default font at the context's font size and colour.
    void drawString(const char* text, const CPoint& point);
    float getStringWidth(const char* text);
    // The bitmap font of bitmap 101 (draws nothing without it); colour 0xBBGGRR.
    void drawPixelText(const char* text, float x, float y, uint32_t colour);
    void releaseFonts();
    size_t bakedFontCount() const { return bakedFonts.size(); }
    // The atlas for a font at a pixel height (drawScale applied here), baked on first use.
    const BakedFont* bakedFont(const TTFont* font, float pixelHeight);
    uint64_t atlasTextDraws() const { return atlasDraws; }
    uint64_t bitmapTextDraws() const { return bitmapDraws; }
    const TTFont* defaultFont = nullptr;

    void forgetTexture(CDIB* bitmap);
    void releaseTextures();
    // The dying bitmap's entry goes at once; its texture is deleted at the next
    // beginFrame, when the context is surely current.
    void dibDestroyed(CDIB* dib) override;

    int getDeviceWidthGL() const { return deviceWidth; }
    int getDeviceHeightGL() const { return deviceHeight; }
    size_t textureCount() const { return textures.size(); }
    uint64_t uploadCount() const { return uploads; }
    const CPoint& getPen() const { return pen; } // absolute
    const CRect& getAbsoluteClip() const { return clip; }

    float drawScale = 1;
    float oversample = 1;
    float pixelScale = 1;
    float systemFactor = 1;

private:
    // Lines and rectangles light whole device pixels, rounded as the software
    // context rounds them: boxes are gathered, then drawn in one colour.
    struct DeviceBox { int l, t, r, b; };
    int deviceEdge(double v) const;
    DeviceBox clipBox() const;
    void addBox(const CRect& absolute); // cut to the clip
    void addBox(const DeviceBox& d);
    void addSegment(const CPoint& from, const CPoint& to); // absolute view units
    void flushBoxes(const VSTGUI::CColor& colour);
    // The quad drawBitmap draws (device corners, texture coordinates); false when clipped away.
    bool bitmapQuad(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale, float scaleY, float (&v)[8],
                    float (&tc)[8]) const;
    void bindBitmap(CDIB* bitmap); // made and uploaded as needed

    CDIB* queuedBitmap = nullptr;
    std::vector<float> queuedCorners, queuedTexCoords;

    std::vector<float> boxes;

    int deviceWidth, deviceHeight;
    CPoint pen;             // absolute view units
    CRect clip;             // absolute view units
    std::unordered_map<CDIB*, unsigned> textures;
    std::vector<unsigned> doomed;
    uint64_t uploads = 0;
    std::vector<std::unique_ptr<BakedFont>> bakedFonts;
    std::unique_ptr<BakedPixelFont> pixelFont;
    uint64_t atlasDraws = 0, bitmapDraws = 0;
};

// Minification/magnification filter of new textures (GL_NEAREST unless set).
void setGLTextureFilterLinear(bool linear);

// Installed as the CDIB bitmap-draw hook: draws through a CGLContext.
bool glDrawBitmapHook(CDIB* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect,
                      const VSTGUI::CPoint& offset);
