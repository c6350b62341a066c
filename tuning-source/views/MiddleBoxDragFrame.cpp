#include "tuning-source/views/MiddleBoxDragFrame.h"

#include <cstring>

namespace zirade {

MiddleBoxDragFrame::MiddleBoxDragFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                       VSTGUI::CColor stroke, VSTGUI::CColor fill, int flags, int radius, Plug* p,
                                       VSTGUI::CControlListener* l)
    : roundEdgedFrame(size, frame, tag, stroke, fill, flags, radius), plug(p), listener(l) {}

bool MiddleBoxDragFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MiddleBoxDragFrame") == 0) || roundEdgedFrame::isTypeOf(type);
}

} // namespace zirade
