// Draw context whose operations are carried out with OpenGL (fixed-function
// vertex arrays, premultiplied blending); CDIB bitmaps become textures, one per
// bitmap, dropped when the bitmap dies. Used only with its GL context current,
// on the thread that renders (under the frame's view lock).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Libraries/Editor/CDIB.h"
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
    void drawLines(const CPoint* points, int count);
    // The fill colour is used as it is (not premultiplied).
    void drawPolygon(const CPoint* points, int count, VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked) override;
    void drawRect(const CRect& r, VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked) override;
    void drawBitmap(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale = 1, uint8_t alpha = 255,
                    float scaleY = 1);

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
    void quad(float l, float t, float r, float b);

    int deviceWidth, deviceHeight;
    CPoint pen;             // absolute view units
    CRect clip;             // absolute view units
    std::unordered_map<CDIB*, unsigned> textures;
    std::vector<unsigned> doomed;
    uint64_t uploads = 0;
};

// Minification/magnification filter of new textures (GL_NEAREST unless set).
void setGLTextureFilterLinear(bool linear);

// Installed as the CDIB bitmap-draw hook: draws through a CGLContext.
bool glDrawBitmapHook(CDIB* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect,
                      const VSTGUI::CPoint& offset);
