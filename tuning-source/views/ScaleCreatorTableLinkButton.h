// The link toggle of a scale generator's table rows: the chain glyph in its
// "on" colour while linked, in its "off" colour while unlinked, and "-" in the
// "off" colour while disabled. UI thread, drawn under the view lock.
#pragma once

#include "Libraries/Widgets/TextValueButtons.h"

namespace zirade {

class ScaleCreatorTableLinkButton : public nLinkIconButton {
public:
    using nLinkIconButton::nLinkIconButton;

    void draw(VSTGUI::CDrawContext* context) override;
    uint32_t shownColour() const override;
    const char* labelText() const;
    VSTGUI::CView* newCopy() const override { return new ScaleCreatorTableLinkButton(*this); }
};

} // namespace zirade
