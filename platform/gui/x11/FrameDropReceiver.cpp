#include "platform/gui/x11/FrameDropReceiver.h"

#include <mutex>

#include "platform/gui/CFrame.h"

namespace VSTGUI::x11 {

bool FrameDropReceiver::dragEnter(const std::vector<std::string>& paths, const CPoint& where) {
    if (!frame) return false;
    std::lock_guard<ViewLock> g(frame->viewLock());
    if (drag) frame->onDragLeave(drag.get(), where);
    drag.reset();
    const std::vector<std::string> files = frame->acceptedDropFiles(paths);
    if (files.empty()) return false;
    drag = std::make_unique<CDragContainer>(files);
    return frame->onDragEnter(drag.get(), where) != CView::kDropNone;
}

bool FrameDropReceiver::dragMove(const CPoint& where) {
    if (!frame || !drag) return false;
    std::lock_guard<ViewLock> g(frame->viewLock());
    return frame->onDragMove(drag.get(), where) != CView::kDropNone;
}

void FrameDropReceiver::dragLeave(const CPoint& where) {
    if (!frame || !drag) return;
    std::lock_guard<ViewLock> g(frame->viewLock());
    frame->onDragLeave(drag.get(), where);
    drag.reset();
}

bool FrameDropReceiver::drop(const std::vector<std::string>&, const CPoint& where) {
    if (!frame || !drag) return false;
    std::lock_guard<ViewLock> g(frame->viewLock());
    // The views take the drag they were shown at the enter.
    const bool taken = frame->onDrop(drag.get(), where);
    drag.reset();
    return taken;
}

} // namespace VSTGUI::x11
