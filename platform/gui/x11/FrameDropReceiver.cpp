/*
 * Keeps one drag container across the calls of a drop: dragEnter filters the paths and makes it,
 * dragMove shows the same one again, and a leave or drop destroys it. Without a frame or a
 * container the later calls do nothing or answer false, so an enter with no accepted file silences
 * the rest of that drag.
 */
#include "platform/gui/x11/FrameDropReceiver.h"

#include <mutex>

#include "platform/gui/CFrame.h"

namespace VSTGUI::x11 {

namespace {
// Drop points come in window (device) pixels.
CPoint inView(const CFrame& frame, const CPoint& window) { return frame.deviceToView(window.h, window.v); }
} // namespace

bool FrameDropReceiver::dragEnter(const std::vector<std::string>& paths, const CPoint& device) {
    if (!frame) return false;
    const CPoint where = inView(*frame, device);
    std::lock_guard<ViewLock> g(frame->viewLock());
    // A second enter with no leave between them first takes the old drag away from the views.
    if (drag) frame->onDragLeave(drag.get(), where);
    drag.reset();
    const std::vector<std::string> files = frame->acceptedDropFiles(paths);
    if (files.empty()) return false;
    drag = std::make_unique<CDragContainer>(files);
    // The container stays even when the answer is kDropNone, since a later move may reach a view
    // that takes it.
    return frame->onDragEnter(drag.get(), where) != CView::kDropNone;
}

bool FrameDropReceiver::dragMove(const CPoint& device) {
    if (!frame || !drag) return false;
    const CPoint where = inView(*frame, device);
    std::lock_guard<ViewLock> g(frame->viewLock());
    return frame->onDragMove(drag.get(), where) != CView::kDropNone;
}

void FrameDropReceiver::dragLeave(const CPoint& device) {
    if (!frame || !drag) return;
    const CPoint where = inView(*frame, device);
    std::lock_guard<ViewLock> g(frame->viewLock());
    frame->onDragLeave(drag.get(), where);
    drag.reset();
}

bool FrameDropReceiver::drop(const std::vector<std::string>&, const CPoint& device) {
    if (!frame || !drag) return false;
    const CPoint where = inView(*frame, device);
    std::lock_guard<ViewLock> g(frame->viewLock());
    // The views take the drag they were shown at the enter.
    const bool taken = frame->onDrop(drag.get(), where);
    drag.reset();
    return taken;
}

} // namespace VSTGUI::x11
