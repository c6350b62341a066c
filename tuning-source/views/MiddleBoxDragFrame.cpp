#include "tuning-source/views/MiddleBoxDragFrame.h"

#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CDragContainer.h"
#include "tuning-source/model/TagNumbers.h"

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

void MiddleBoxDragFrame::report(float value) {
    CTagUpdate control(getTag(), value);
    if (listener) listener->valueChanged(&control);
}

long MiddleBoxDragFrame::onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    dragPaths = drag ? drag->filePaths() : std::vector<std::string>();
    if (droppedMidiFiles().empty()) {
        dragPaths.clear();
        return roundEdgedFrame::onDragEnter(drag, where);
    }
    report(1.0f);
    return kDropCopy;
}

long MiddleBoxDragFrame::onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    return dragPaths.empty() ? roundEdgedFrame::onDragMove(drag, where) : long(kDropCopy);
}

void MiddleBoxDragFrame::onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    if (dragPaths.empty()) return roundEdgedFrame::onDragLeave(drag, where);
    report(0.0f);
    dragPaths.clear();
}

bool MiddleBoxDragFrame::onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    if (dragPaths.empty()) return roundEdgedFrame::onDrop(drag, where);
    report(0.0f);
    // The listener reads the drag's MIDI files while the drop is reported.
    report(float(guiTag("kGUIMidiDrop")));
    dragPaths.clear();
    return true;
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
