/*
 * Paints buttons as stretched tiles with a caption and turns presses into values. The look is
 * worked out at draw time rather than stored, so the toggle's press only has to change the value
 * and mark the control dirty. The toggle runs its whole press as one edit, while the momentary
 * button only filters out the disabled state and leaves the gesture to CKickButton.
 */
#include "Libraries/Widgets/TiledButtons.h"

using namespace VSTGUI;

// A missing on text falls back to the member text, which works only because text is declared
// before onText and so is initialised first.
tiledButton::tiledButton(const CRect& size, CControlListener* l, long t, CBitmap* background, const TTFont* f,
                         const char* txt, const char* onTxt, bool inv)
    : CMovieButton(size, l, t, size.getHeight(), background), nTiledButton(this, background, f),
      text(txt ? txt : ""), onText(onTxt && *onTxt ? onTxt : text), invert(inv) {}

tiledButton::~tiledButton() = default;

// Inverting swaps only the look and the caption; the listener still reads the plain value.
bool tiledButton::isOnLook() const { return invert ? value == 0 : value != 0; }

const char* tiledButton::caption() const { return isOnLook() ? onText.c_str() : text.c_str(); }

void tiledButton::draw(CDrawContext* ctx) {
    const bool on = isOnLook();
    drawTiles(ctx, size, on);
    drawCaption(ctx, size, caption(), shownColour());
    setDirty(false);
}

CMouseEventResult tiledButton::onMouseDown(CPoint&, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (buttons & kApple) return kMouseEventNotImplemented;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // A value between the ends goes to the minimum first: in a range of 0 to 1, 0.4 becomes 0 and
    // the next click gives 1.
    value = value != vmin ? vmin : vmax;
    if (listener) listener->valueChanged(this);
    endEdit();
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// The texts stay empty because the overridden caption() supplies the words.
tiledMSButton::tiledMSButton(const CRect& size, CControlListener* l, long t, CBitmap* background, const TTFont* f)
    : tiledButton(size, l, t, background, f, "", "", false) {}

void tiledMSButton::draw(CDrawContext* ctx) {
    drawTiles(ctx, size, false);
    drawCaption(ctx, size, caption(), captionColour(false));
    setDirty(false);
}

tiledKickButton::tiledKickButton(const CRect& size, CControlListener* l, long t, CBitmap* background,
                                 const TTFont* f, const char* txt)
    : CKickButton(size, l, t, size.getHeight(), background), nTiledButton(this, background, f), text(txt ? txt : "") {}

tiledKickButton::~tiledKickButton() = default;

CMouseEventResult tiledKickButton::onMouseDown(CPoint& where, const long& buttons) {
    // Taken and ignored, as the toggle does: no value, no gesture.
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return CKickButton::onMouseDown(where, buttons);
}

void tiledKickButton::draw(CDrawContext* ctx) {
    const bool on = isOnLook();
    drawTiles(ctx, size, on);
    drawCaption(ctx, size, caption(), captionColour(on));
    setDirty(false);
}
