/*
 * Implements a toggle label whose text and colour are worked out from value and hover at each
 * draw. The mouse handlers change those two and mark the view dirty.
 */
#include "Libraries/Widgets/MuteButton.h"

#include <cstring>

using namespace VSTGUI;

MuteButton::MuteButton(const CRect& size, CControlListener* l, long t, const char* text, const TTFont* f)
    : CStaticTextLabel(size, text, f, 1, 10, kIdleColour) {
    setListener(l);
    setTag(t);
}

bool MuteButton::isTypeOf(const char* type) const {
    return std::strcmp(type, "MuteButton") == 0 || CStaticTextLabel::isTypeOf(type);
}

// The hint appears only at value 0; once the value is set, the button keeps its own text even
// under the pointer.
const char* MuteButton::shownText() const { return value == 0 && hover ? "MUTE" : text.c_str(); }

uint32_t MuteButton::shownColour() const { return value != 0 || hover ? kActiveColour : kIdleColour; }

void MuteButton::draw(CDrawContext* ctx) {
    setDirty(false);
    if (font) drawText(ctx, size, font, shownText(), float(textSize), 1, true, shownColour());
}

CMouseEventResult MuteButton::onMouseDown(CPoint&, const long&) {
    // Any non-zero value goes to 0. The value changes before the listener is called, so it reads
    // the new state.
    value = value != 0 ? 0.0f : 1.0f;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult MuteButton::onMouseEntered(CPoint&, const long&) {
    hover = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult MuteButton::onMouseExited(CPoint&, const long&) {
    hover = false;
    setDirty(true);
    return kMouseEventHandled;
}
