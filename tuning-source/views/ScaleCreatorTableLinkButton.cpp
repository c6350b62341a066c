/*
 * Draws the link toggle from its value and its disabled flag, where disabled wins: a linked but
 * disabled button shows "-" in the unlinked colour and uses the cached label of the off state.
 */
#include "tuning-source/views/ScaleCreatorTableLinkButton.h"

#include "Libraries/TrueType/Text.h"

namespace zirade {

const char* ScaleCreatorTableLinkButton::labelText() const { return disabled ? "-" : shownText(); }

uint32_t ScaleCreatorTableLinkButton::shownColour() const {
    return value == 0 || disabled ? unlinkedColour : onColour;
}

void ScaleCreatorTableLinkButton::draw(VSTGUI::CDrawContext* context) {
    // Each state keeps its own cached label.
    const bool on = value != 0 && !disabled;
    ::drawText(context, size, font, labelText(), 16, alignment, true, shownColour(), on ? &onSlot : &offSlot);
    setDirty(false);
}

} // namespace zirade
