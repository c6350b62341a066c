/*
 * Fills the control's rectangle from left to right with copies of its background bitmap, and takes
 * mouse presses without asking for move or release events.
 */
#include "Libraries/Widgets/nTiled.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/CBitmap.h"

using namespace VSTGUI;

nTiled::nTiled(const CRect& size, CBitmap* background) : CControl(size, nullptr, 0, background) {}

void nTiled::draw(CDrawContext* ctx) {
    setDirty(false);
    lastCopies = 0;
    CBitmap* bm = getBackground();
    // A bitmap of width 0 (a missing resource) would never advance.
    if (!bm || bm->getWidth() <= 0) return;
    const CCoord w = bm->getWidth();
    // The last rectangle is cut at the right edge: a strip 100 wide with a bitmap 30 wide takes 4
    // copies, the last 10 wide.
    for (CCoord x = size.left; x < size.right; x += w, ++lastCopies)
        bm->draw(ctx, CRect(x, size.top, std::min(x + w, size.right), size.bottom));
}

CMouseEventResult nTiled::onMouseDown(CPoint&, const long&) { return kMouseDownEventHandledButDontNeedMovedOrUpEvents; }

bool nTiled::isTypeOf(const char* type) const { return std::strcmp(type, "nTiled") == 0 || CControl::isTypeOf(type); }
