// The process's one UI connection to the X server: opened by the first frame
// window, closed with the last (reference-counted), with the map from our
// windows to the objects that take their events. UI thread only.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace VSTGUI::x11 {

class X11WindowHandler {
public:
    virtual ~X11WindowHandler() = default;
    virtual void handleEvent(XEvent& event) = 0;
    // Draws what is invalid now (used while a modal session runs).
    virtual void repaint() {}
};

class X11Display {
public:
    // Null when no server answers.
    static Display* acquire();
    static void release();
    static Display* get();
    static void registerWindow(Window window, X11WindowHandler* handler);
    static void unregisterWindow(Window window);
    // Every window that belongs to a frame now.
    static std::vector<Window> frameWindows();
    // Hands every queued event to its window's handler; returns how many.
    static int dispatchPending();
    // Hands one event to its window's handler; false when no frame owns it.
    static bool dispatchEvent(XEvent& event);
    static X11WindowHandler* handlerFor(Window window);
    static int fileDescriptor();
};

// Runs requests on windows we do not own (the host's) under an error handler
// that records the errors of this connection instead of ending the process.
// Errors of other connections (the host's, on any thread) go on to the handler
// it replaced, which comes back when the trap ends. Traps nest; a trap's
// failed() also counts the errors of traps nested in it. The UI connection is
// under a trap for as long as it is open. UI thread.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    // Syncs, then says whether any request since construction failed.
    bool failed();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

private:
    Display* display;
    unsigned errorsBefore = 0;
    int slot = -1;
    int (*replaced)(Display*, XErrorEvent*) = nullptr; // the handler ours took the place of
};

} // namespace VSTGUI::x11
