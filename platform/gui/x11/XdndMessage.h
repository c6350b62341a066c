// One XDND client message from our window to a peer's. UI thread only.
#pragma once

#include <X11/Xlib.h>

namespace VSTGUI::x11 {

// Data word 0 carries our window; a peer already gone is not an error here.
void sendXdndMessage(Display* display, Window to, Window from, Atom type, long l1, long l2, long l3, long l4);

} // namespace VSTGUI::x11
