#include "Libraries/Widgets/TileDrawing.h"

#include <algorithm>

using namespace VSTGUI;

namespace tiles {

int capWidth(bool openGL) { return openGL ? 4 : 3; }

int drawTile(CDrawContext* ctx, CBitmap* tile, const CRect& rect, CCoord sourceTop, bool openGL) {
    if (!tile) return 0;
    const CCoord cap = capWidth(openGL), width = tile->getWidth();
    // The middle piece must be at least one pixel wide, or the loop below
    // would never get across (a missing bitmap has width 0).
    if (width <= 2 * cap || rect.getWidth() < 2 * cap) return 0;
    const CCoord middle = width - 2 * cap;
    int pieces = 0;
    tile->draw(ctx, CRect(rect.left, rect.top, rect.left + cap, rect.bottom), CPoint(0, sourceTop));
    ++pieces;
    for (CCoord x = rect.left + cap; x < rect.right - cap;) {
        const CCoord n = std::min(middle, rect.right - cap - x);
        tile->draw(ctx, CRect(x, rect.top, x + n, rect.bottom), CPoint(cap, sourceTop));
        x += n;
        ++pieces;
    }
    tile->draw(ctx, CRect(rect.right - cap, rect.top, rect.right, rect.bottom), CPoint(width - cap, sourceTop));
    return pieces + 1;
}

} // namespace tiles
