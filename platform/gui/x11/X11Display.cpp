#include "platform/gui/x11/X11Display.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace VSTGUI::x11 {

namespace {
Display* display = nullptr;
int refCount = 0;
std::map<Window, X11WindowHandler*>& handlers() {
    static std::map<Window, X11WindowHandler*> m;
    return m;
}
std::map<Window, std::vector<X11WindowHandler*>>& watchers() {
    static std::map<Window, std::vector<X11WindowHandler*>> m;
    return m;
}
// The UI connection is trapped for as long as it is open: an error on it (a
// request on our window after the host destroyed its own) never ends the host.
std::unique_ptr<X11ErrorTrap> lifetimeTrap;
} // namespace

Display* X11Display::acquire() {
    if (!display) {
        display = XOpenDisplay(nullptr);
        if (!display) return nullptr;
        lifetimeTrap = std::make_unique<X11ErrorTrap>(display);
    }
    ++refCount;
    return display;
}

void X11Display::release() {
    if (refCount == 0) return;
    if (--refCount == 0) {
        handlers().clear();
        watchers().clear();
        lifetimeTrap.reset();
        XCloseDisplay(display);
        display = nullptr;
    }
}

Display* X11Display::get() { return display; }

void X11Display::registerWindow(Window window, X11WindowHandler* handler) { handlers()[window] = handler; }

void X11Display::unregisterWindow(Window window) { handlers().erase(window); }

void X11Display::watchWindow(Window window, X11WindowHandler* handler) {
    if (!display || !window || !handler) return;
    std::vector<X11WindowHandler*>& list = watchers()[window];
    if (std::find(list.begin(), list.end(), handler) != list.end()) return;
    // Our client's mask on another client's window: only structure notices.
    if (list.empty()) XSelectInput(display, window, StructureNotifyMask);
    list.push_back(handler);
}

void X11Display::unwatchWindow(Window window, X11WindowHandler* handler) {
    auto it = watchers().find(window);
    if (it == watchers().end()) return;
    std::vector<X11WindowHandler*>& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
    if (!list.empty()) return;
    watchers().erase(it);
    // The window may be gone already: the lifetime trap takes the error.
    if (display) XSelectInput(display, window, NoEventMask);
}

std::vector<Window> X11Display::frameWindows() {
    std::vector<Window> out;
    for (auto& [w, h] : handlers()) out.push_back(w);
    return out;
}

int X11Display::dispatchPending() {
    if (!display) return 0;
    int n = 0;
    while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (XFilterEvent(&ev, None)) continue; // taken by the input method
        if (dispatchEvent(ev)) ++n;
    }
    return n;
}

X11WindowHandler* X11Display::handlerFor(Window w) {
    auto it = handlers().find(w);
    return it == handlers().end() ? nullptr : it->second;
}

bool X11Display::dispatchEvent(XEvent& ev) {
    auto it = handlers().find(ev.xany.window);
    if (it != handlers().end()) {
        it->second->handleEvent(ev);
        return true;
    }
    auto w = watchers().find(ev.xany.window);
    if (w == watchers().end()) return false;
    // A handler may stop following windows while it takes the notice.
    const std::vector<X11WindowHandler*> list = w->second;
    for (X11WindowHandler* h : list) {
        auto now = watchers().find(ev.xany.window);
        if (now != watchers().end() && std::find(now->second.begin(), now->second.end(), h) != now->second.end())
            h->handleEvent(ev);
    }
    return true;
}

int X11Display::fileDescriptor() { return display ? ConnectionNumber(display) : -1; }

} // namespace VSTGUI::x11
