/*
 * Turns X events into calls on the drag source's hooks until the source stops running or the
 * deadline passes. The source sees each event first, and what neither it nor the drag itself uses
 * goes on to the windows' own handlers, so these still get their events during the drag.
 */
#include "platform/gui/x11/DragLoop.h"

#include <X11/keysym.h>
#include <poll.h>

#include "platform/gui/x11/SteadyMs.h"
#include "platform/gui/x11/X11Display.h"

namespace VSTGUI::x11 {

void runDragLoop(Display* display, long limitMs, const DragLoopHooks& hooks) {
    const long end = steadyMs() + limitMs;
    const Window root = DefaultRootWindow(display);
    const unsigned mask = ButtonReleaseMask | PointerMotionMask;
    const bool grabbed = XGrabPointer(display, root, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    const bool keys = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    // Without the pointer grab a button release over another client's window might not arrive
    // here, so the drag is cancelled at once; finish still runs.
    if (!grabbed) hooks.cancel();
    while (hooks.running() && steadyMs() < end) {
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (hooks.handleEvent(ev)) continue;
            if (ev.type == MotionNotify)
                hooks.moveTo(ev.xmotion.x_root, ev.xmotion.y_root);
            else if (ev.type == ButtonRelease)
                hooks.release();
            else if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape)
                hooks.cancel();
            else
                X11Display::dispatchEvent(ev);
        }
        hooks.tick();
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // The wait is at most 10 ms, so tick and the time limit are served without any input.
        poll(&p, 1, 10);
    }
    hooks.finish();
    if (keys) XUngrabKeyboard(display, CurrentTime);
    if (grabbed) XUngrabPointer(display, CurrentTime);
    XFlush(display);
}

} // namespace VSTGUI::x11
