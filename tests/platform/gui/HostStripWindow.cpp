/*
 * Builds a top-level X window with two children stacked inside it, and moves the real pointer over
 * them through XTest. Xlib buffers requests, so construction, destruction and pointer moves each
 * end in XSync, after which the server has processed them. Events selected here gather in the
 * connection's queue until drain empties it.
 */
#include "tests/platform/gui/HostStripWindow.h"

#include <X11/extensions/XTest.h>

namespace sorvane::testing {

HostStripWindow::HostStripWindow(Display* display, int x, int y, int width, int height) : dpy(display) {
    // The strip adds to the requested height: 100 gives a window of 134 pixels, with the lower
    // child starting at y 34.
    top = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(width), unsigned(height + kStripHeight), 0,
                              0, 0);
    strip = XCreateSimpleWindow(dpy, top, 0, 0, unsigned(width), kStripHeight, 0, 0, 0x404040);
    embed = XCreateSimpleWindow(dpy, top, 0, kStripHeight, unsigned(width), unsigned(height), 0, 0, 0);
    // The host follows the pointer over its own widgets, as a toolkit does.
    XSelectInput(dpy, top, PointerMotionMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask);
    XSelectInput(dpy, strip, PointerMotionMask | EnterWindowMask | LeaveWindowMask | ButtonPressMask);
    XMapWindow(dpy, strip);
    XMapWindow(dpy, embed);
    XMapWindow(dpy, top);
    XSync(dpy, False);
}

HostStripWindow::~HostStripWindow() {
    // Destroying the top-level window also destroys the strip and the embedding window.
    XDestroyWindow(dpy, top);
    XSync(dpy, False);
}

bool HostStripWindow::pointAt(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child)) return false;
    XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
    XSync(dpy, False);
    return true;
}

void HostStripWindow::drain() {
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

} // namespace sorvane::testing
