/*
 * Cycles a control's value through 0, 1 and 2 by mouse clicks and draws the glyph that belongs to
 * it; each step is a complete edit within the mouse down.
 */
#include "Libraries/Widgets/nSCListenSelector.h"

#include <cmath>
#include <cstring>

using namespace VSTGUI;

nSCListenSelector::nSCListenSelector(const CRect& size, CControlListener* l, long t, const TTFont* f)
    : CControl(size, l, t), font(f) {
    setMax(2);
}

bool nSCListenSelector::isTypeOf(const char* type) const {
    return std::strcmp(type, "nSCListenSelector") == 0 || CControl::isTypeOf(type);
}

// Rounds first, then folds out-of-range values into the table: 4 gives 1, and -1, whose remainder
// stays -1, gives 2.
const char* nSCListenSelector::glyph() const {
    static const char* const kGlyphs[3] = {"\xC5\x85", "\xC5\x86", "\xC5\x87"};
    int v = int(std::lround(value)) % 3;
    if (v < 0) v += 3;
    return kGlyphs[v];
}

void nSCListenSelector::draw(CDrawContext* ctx) {
    setDirty(false);
    if (font) drawText(ctx, size, font, glyph(), 12, 0, true, kColour);
}

CMouseEventResult nSCListenSelector::onMouseDown(CPoint&, const long& buttons) {
    int step = 0;
    // Tested before the left button, so an Apple-left click steps back.
    if (buttons & (kRButton | kApple)) step = -1;
    else if (buttons & kLButton) step = 1;
    if (!step) return kMouseEventHandled;
    int v = int(std::lround(value)) + step;
    if (v < 0) v = 2;
    if (v > 2) v = 0;
    beginEdit();
    value = float(v);
    if (listener) listener->valueChanged(this);
    endEdit();
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
