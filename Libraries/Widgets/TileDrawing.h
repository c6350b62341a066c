// Draws a horizontally stretchable tile: a left cap, middle pieces repeated
// from the tile's inside, and a right cap. Drawing thread of the owning view.
#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace tiles {

// Cap width in tile pixels: 4 on OpenGL, 3 in software.
int capWidth(bool openGL);

// Draws rows [sourceTop, sourceTop + rect height) of `tile` stretched over
// rect. A tile not wider than its two caps, or a rect narrower than them,
// draws nothing. Returns the number of pieces drawn.
int drawTile(VSTGUI::CDrawContext* ctx, VSTGUI::CBitmap* tile, const VSTGUI::CRect& rect, VSTGUI::CCoord sourceTop,
             bool openGL);

} // namespace tiles
