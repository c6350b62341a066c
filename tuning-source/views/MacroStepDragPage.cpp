#include "tuning-source/views/MacroStepDragPage.h"

#include <cstring>

namespace zirade {

MacroStepDragPage::MacroStepDragPage(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                                     VSTGUI::CColor fill, Plug* p, VSTGUI::CControlListener* l)
    : nPage(size, frame, tag, pageNumber, nullptr, fill), plug(p), listener(l) {}

bool MacroStepDragPage::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroStepDragPage") == 0) || nPage::isTypeOf(type);
}

} // namespace zirade
