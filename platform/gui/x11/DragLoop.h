#pragma once
// The modal loop of a drag source: grabs pointer and keyboard on the root window and feeds
// X events to the source until it stops running or the time limit passes. GUI thread only.

#include <X11/Xlib.h>

#include <functional>

namespace VSTGUI::x11 {

struct DragLoopHooks {
    std::function<bool()> running;                  // loop while true
    std::function<bool(const XEvent&)> handleEvent; // true: the source consumed the event
    std::function<void(int, int)> moveTo;           // pointer in root coordinates
    std::function<void()> release;                  // button released: drop
    std::function<void()> cancel;                   // Escape, failed grab
    std::function<void()> tick;                     // once per loop turn (timeouts)
    std::function<void()> finish;                   // after the loop, before the grabs go
};

void runDragLoop(Display* display, long limitMs, const DragLoopHooks& hooks);

} // namespace VSTGUI::x11
