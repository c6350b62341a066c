// Runs requests that may fail (on windows the host owns, or that the host may
// destroy) under the process's one X error handler, which keeps the errors of
// trapped connections and hands every other one to the handler that was there
// before. Both the UI connection and the OpenGL connections are trapped here,
// so there is one handler and one chain for the whole plug-in.
// A trap that puts the handler in puts back what it replaced once it and every
// trap made after it have ended (traps on other threads need not end in order).
// Threading: traps may be made and ended on any thread (setup is locked); a
// trap's failed() is asked on the thread that uses its connection. The handler
// may run on any thread.
#pragma once

#include <X11/Xlib.h>

namespace VSTGUI::x11 {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    // Syncs, then says whether any request of this connection failed since
    // construction (errors of traps nested on it count; other connections' don't).
    bool failed();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // How many connections are trapped now (tests).
    static int trappedConnections();

private:
    Display* display;
    int slot = -1;
    unsigned errorsBefore = 0;
    unsigned long long order = 0; // when it was made, among all traps
};

} // namespace VSTGUI::x11
