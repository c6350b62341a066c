// A host's plug-in window as some hosts make it: a top-level window with a
// strip of the host's own widgets (kStripHeight pixels, taking pointer
// events) above the window the editor is embedded in. The test's own
// connection; the pointer is moved through XTest. Test thread only.
#pragma once

#include <X11/Xlib.h>

namespace sorvane::testing {

class HostStripWindow {
public:
    static constexpr int kStripHeight = 34;

    // Maps the windows at (x, y) on the root: the editor's parent is
    // width x height below the strip.
    HostStripWindow(Display* display, int x, int y, int width, int height);
    ~HostStripWindow();
    HostStripWindow(const HostStripWindow&) = delete;
    HostStripWindow& operator=(const HostStripWindow&) = delete;

    // The window to embed the editor in.
    Window parent() const { return embed; }
    // Moves the pointer onto (x, y) of window w, in w's pixels; false when
    // the point cannot be placed on the root.
    bool pointAt(Window w, int x, int y);
    // Drops the events the host's windows got (the strip's hover).
    void drain();

private:
    Display* dpy;
    Window top = 0, strip = 0, embed = 0;
};

} // namespace sorvane::testing
