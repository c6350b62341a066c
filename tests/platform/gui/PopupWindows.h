// What tests under Xvfb watch from a connection of their own: the popup
// levels on the root (mapped override-redirect windows, in stacking order),
// and a bounded wait for a condition. Any thread, its own Display.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <vector>

namespace sorvane::testing {

struct PopupWindow {
    Window window;
    int x, y, width, height;
};

std::vector<PopupWindow> shownPopups(Display* d);

// Polls `done` every `step` until it holds (true) or `patience` has passed (false).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience,
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

// The GL driver keeps a little per window that was destroyed under it. It is
// unloaded when its connection closes, and a leak report would then name no
// module, so a suppression could not match it: keeps the loaded drivers mapped.
void keepGlDriversMapped();

} // namespace sorvane::testing
