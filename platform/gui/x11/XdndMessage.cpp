/*
 * Builds a format 32 client message, sends it and flushes at once, so it leaves without waiting
 * for the caller's next Xlib call.
 */
#include "platform/gui/x11/XdndMessage.h"

#include "platform/gui/x11/X11Display.h"

namespace VSTGUI::x11 {

void sendXdndMessage(Display* display, Window to, Window from, Atom type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = display;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)from;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    X11ErrorTrap trap(display);
    // With no event mask, the server delivers to the client that created the window.
    XSendEvent(display, to, False, NoEventMask, &ev);
    XFlush(display);
    trap.failed();
}

} // namespace VSTGUI::x11
