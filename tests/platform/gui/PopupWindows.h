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

// The popup levels, in stacking order; waits until there are `count` of them
// or 5 s passed.
std::vector<PopupWindow> waitForPopups(Display* d, size_t count);
// XTest: the pointer onto (hovering) or a left click on a level's entry, rows
// of itemHeight window pixels below a 2-pixel border.
void pointAtEntry(Display* d, const PopupWindow& w, long entry, int itemHeight);
void clickEntry(Display* d, const PopupWindow& w, long entry, int itemHeight);

// Polls `done` every `step` until it holds (true) or `patience` has passed (false).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience,
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

// The GL driver keeps a little per window that was destroyed under it. It is
// unloaded when its connection closes, and a leak report would then name no
// module, so a suppression could not match it: keeps the loaded drivers mapped.
void keepGlDriversMapped();

} // namespace sorvane::testing
