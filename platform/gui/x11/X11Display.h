// The process's one UI connection to the X server: opened by the first frame
// window, closed with the last (reference-counted), with the map from our
// windows to the objects that take their events. The connection is under an
// X11ErrorTrap for as long as it is open. UI thread only.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "platform/xlib/X11ErrorTrap.h"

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
    // Follows the structure notices (map, unmap, reparent, destroy) of a window
    // of another client, such as the host's windows around a frame's: each
    // handler that follows it gets them. Selected while one handler follows it.
    static void watchWindow(Window window, X11WindowHandler* handler);
    static void unwatchWindow(Window window, X11WindowHandler* handler);
    // Every window that belongs to a frame now.
    static std::vector<Window> frameWindows();
    // Hands every queued event to its window's handler; returns how many.
    static int dispatchPending();
    // Hands one event to its window's handler, or to the handlers that follow
    // that window; false when none takes it.
    static bool dispatchEvent(XEvent& event);
    static X11WindowHandler* handlerFor(Window window);
    static int fileDescriptor();
};

} // namespace VSTGUI::x11
