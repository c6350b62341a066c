#include "tuning-source/views/MiddleBoxDragFrame.h"

#include <strings.h>

#include <cstring>

namespace zirade {

MiddleBoxDragFrame::MiddleBoxDragFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                       VSTGUI::CColor stroke, VSTGUI::CColor fill, int flags, int radius, Plug* p,
                                       VSTGUI::CControlListener* l)
    : roundEdgedFrame(size, frame, tag, stroke, fill, flags, radius), plug(p), listener(l) {}

bool MiddleBoxDragFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MiddleBoxDragFrame") == 0) || roundEdgedFrame::isTypeOf(type);
}

std::vector<std::string> MiddleBoxDragFrame::droppedMidiFiles() const {
    std::vector<std::string> midi;
    for (const std::string& path : dragPaths) {
        const auto dot = path.rfind('.');
        if (dot == std::string::npos || path.find('/', dot) != std::string::npos) continue;
        const char* ext = path.c_str() + dot;
        if (strcasecmp(ext, ".mid") == 0 || strcasecmp(ext, ".midi") == 0) midi.push_back(path);
    }
    return midi;
}

} // namespace zirade
