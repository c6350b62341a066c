// Shape bitmaps at a draw context's pixel scale: rounded rectangles and discs,
// and the translucent rectangle fill. Drawing threads; the rounded rectangles'
// raster cache locks inside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Libraries/Drawing/CDIB.h"

namespace VSTGUI {
class CDrawContext;
}

// Device pixels per view unit of a context (1 for software contexts at scale 1).
float pixelScaleOf(VSTGUI::CDrawContext* context);
// True when a kept shape bitmap was made at another pixel scale than the
// context draws at: the view drops it and makes it again.
bool madeForOtherScale(const CDIB* bitmap, VSTGUI::CDrawContext* context);

// flags: bit 0 rounds both top corners, bit 1 both bottom corners.
void rasterRoundedRect(CDIB* bitmap, float width, float height, float radius, float offset, int r, int g, int b,
                       float opacity, int flags, float stroke);
// Colours: red in the lowest byte.
CDIB* renderDiscDIB(VSTGUI::CDrawContext* context, float width, float height, float radius, uint32_t colour);
CDIB* renderBorderedDiscDIB(VSTGUI::CDrawContext* context, float width, float height, float radius, uint32_t fill,
                            uint32_t border, float offset);
// A new bitmap the caller owns; the shape is rasterised once per size, radius,
// colours, corners and scale and copied after that.
CDIB* makeRoundedRectBitmap(VSTGUI::CDrawContext* context, float width, float height, float radius, uint32_t fill,
                            uint32_t line, int flags);
// How many rounded rectangles were rasterised in this process (for tests).
size_t roundedRectsRasterised();
void fillRectBlended(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
// Software forms of the GL helpers: colour red in the lowest byte.
void glFillRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, uint32_t colour);
void glDrawLine(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, float alpha1, int r, int g,
                int b, float alpha2);
