// The macro page area that will take steps dragged from the tuning table:
// a page with its fill colour (0: transparent) holding the plug and the
// listener; the drop handling comes with the macro step drags. UI thread
// (drawn under the view lock).
#pragma once

#include "Libraries/Widgets/nPage.h"

namespace zirade {

class Plug;

class MacroStepDragPage : public nPage {
public:
    MacroStepDragPage(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                      VSTGUI::CColor fill, Plug* plug, VSTGUI::CControlListener* listener);

    bool isTypeOf(const char* type) const override;

    Plug* getPlug() const { return plug; }
    VSTGUI::CControlListener* getListener() const { return listener; }

private:
    Plug* plug;
    VSTGUI::CControlListener* listener;
};

} // namespace zirade
