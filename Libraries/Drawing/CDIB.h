// The framework's bitmap: 32-bit pixels (blue, green, red, alpha; premultiplied
// below full alpha) with software raster operations and a dirty flag for
// texture caches. Used by the thread that draws the owning view; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/CBitmap.h"

namespace VSTGUI {
class CDrawContext;
}

class CDIB;

// Told when a bitmap goes away (texture caches drop its texture).
class CDIBObserver {
public:
    virtual ~CDIBObserver() = default;
    virtual void dibDestroyed(CDIB* dib) = 0;
};

class CDIB : public VSTGUI::CBitmap {
public:
    using CRect = VSTGUI::CRect;
    using CPoint = VSTGUI::CPoint;

    CDIB() = default; // no pixel storage
    CDIB(int width, int height, bool withAlpha = true);
    ~CDIB() override;

    void draw(VSTGUI::CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint()) override;
    float getScale() const override { return bitmapScale; }

    void fill(uint32_t pixel);
    void roundCorners(int flags); // 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right
    void darkenCorners();
    // Both copies are cut to both bitmaps.
    void copyRect(CDIB* target, const CRect& rect, const CPoint& sourceOffset);
    // colour: red in the lowest byte.
    void compositeTinted(CDIB* target, const CRect& rect, const CPoint& sourceOffset, uint32_t colour);
    void makeDistanceField(CDIB* target, int radius, bool inner);
    void plotPointAA(float x, float y, float r, float g, float b, float ar, float ag, float ab);
    void drawLine(int x0, int y0, int x1, int y1, uint32_t colour);
    void drawVerticalLineAA(float x, float y0, float y1, float thickness, int r, int g, int b, float opacity);
    void drawHorizontalLineAA(float x0, float x1, float y, float thickness, int r, int g, int b, float opacity);
    void drawThickLine(float x0, float y0, float x1, float y1, float thickness, int r, int g, int b, float opacity);
    void fillPolygonAA(const float* points, int count, int r, int g, int b, float opacity);

    void addObserver(CDIBObserver* o) { observers.push_back(o); }
    void removeObserver(CDIBObserver* o);

    bool dirty = true;
    float bitmapScale = 1.0f;
    bool pixelAligned = false;
    bool snapToPixels = false;

private:
    void axisLineAA(bool vertical, float centre, float start, float end, float thickness, int r, int g, int b,
                    float opacity);
    void blendLerp(uint8_t* p, int M, int r, int g, int b);
    std::vector<CDIBObserver*> observers;
};

// Installed by the OpenGL drawing: answers true when it drew the bitmap.
using DrawBitmapHook = bool (*)(CDIB* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& dest,
                                const VSTGUI::CPoint& offset);
extern DrawBitmapHook drawBitmapHook;
extern bool openGLEnabled;
