// The stand-in body of the views whose drawing comes later: a framed box
// showing the view's class name, with the editor's call log. UI thread,
// drawn under the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CControl.h"
#include "tuning-source/views/ViewCallLog.h"

namespace zirade {

class SkeletonBox : public VSTGUI::CControl, public LoggedView {
public:
    SkeletonBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                const char* className);

    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    const char* viewClassName() const override { return className; }
    const TTFont* getFont() const { return font; }

    static constexpr uint32_t kFrameColour = 0xFF4CA0DF;
    static constexpr uint32_t kTextColour = 0xFF8BAFC6;

protected:
    const TTFont* font;
    const char* className;
};

} // namespace zirade
