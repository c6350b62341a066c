// Geometry helpers of the editors: the monitor a frame is on, and view bounds
// set together with the mouseable area. UI thread (the monitor source is set
// once, before editors open).
#pragma once

#include "platform/gui/GuiTypes.h"

namespace VSTGUI {
class CFrame;
class CView;
} // namespace VSTGUI

// The work area of the monitor nearest to the frame's window, at (0, 0), in the frame's
// view units (device pixels over its pixel scale); all zero without a frame or
// a display (headless frames).
void getMonitorRect(VSTGUI::CFrame* frame, VSTGUI::CRect& rect);

// Where monitor rectangles come from instead of the frame's window back end
// (tests install a fixed one). Answers false when it does not know.
using MonitorRectSource = bool (*)(VSTGUI::CFrame* frame, VSTGUI::CRect& rect);
void setMonitorRectSource(MonitorRectSource source);

// Sets a view's size and its mouseable area to the same rectangle.
void setViewBounds(VSTGUI::CView* view, float left, float top, float right, float bottom);
