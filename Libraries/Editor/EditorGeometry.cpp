/*
 * Gives the size of the monitor under a frame, from a replaceable source or else from the frame
 * itself, and sets a view's size together with its mouse area.
 */
#include "Libraries/Editor/EditorGeometry.h"

#include <atomic>

#include "platform/gui/CFrame.h"

namespace {
std::atomic<MonitorRectSource> monitorSource{nullptr};
}

void setMonitorRectSource(MonitorRectSource source) { monitorSource = source; }

void getMonitorRect(VSTGUI::CFrame* frame, VSTGUI::CRect& rect) {
    rect = VSTGUI::CRect(0, 0, 0, 0);
    if (!frame) return;
    MonitorRectSource source = monitorSource.load();
    VSTGUI::CRect r;
    if (source ? !source(frame, r) : (r = frame->getMonitorRect()).isEmpty()) return;
    // A frame drawn at a content scale fits its view units to the monitor.
    const float s = frame->getPixelScale();
    // Only the size is kept: a monitor of 1920 by 1080 at pixel scale 2 gives (0, 0, 960, 540).
    rect = VSTGUI::CRect(0, 0, r.width() / s, r.height() / s);
}

void setViewBounds(VSTGUI::CView* view, float left, float top, float right, float bottom) {
    if (!view) return;
    const VSTGUI::CRect r(left, top, right, bottom);
    view->setViewSize(r);
    view->setMouseableArea(r);
}
