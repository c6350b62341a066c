#include "platform/gui/x11/X11Display.h"

#include <atomic>
#include <map>
#include <memory>

namespace VSTGUI::x11 {

namespace {
Display* display = nullptr;
int refCount = 0;
std::map<Window, X11WindowHandler*>& handlers() {
    static std::map<Window, X11WindowHandler*> m;
    return m;
}
// Xlib's error handler is one per process, shared with the host and its other
// plug-ins: while traps are active ours takes only errors of the trapped
// connections and hands every other one to the handler it replaced. Traps are
// made on the UI thread; the handler may run on any thread.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
constexpr int kTrapSlots = 4;
int slotDepth[kTrapSlots] = {};                       // UI thread
std::atomic<Display*> trapDisplays[kTrapSlots] = {};  // the connections the traps watch
std::atomic<unsigned> trapErrors{0};                  // their errors while trapped
std::atomic<ErrorHandler> chained{nullptr};           // what was installed before us
thread_local bool passingOn = false;
int trapHandler(Display* d, XErrorEvent* e) {
    for (auto& slot : trapDisplays)
        if (d && slot.load() == d) {
            ++trapErrors;
            return 0;
        }
    ErrorHandler next = chained.load();
    // A handler that passes errors back to us (it replaced ours) ends here.
    if (!next || next == trapHandler || passingOn) return 0;
    passingOn = true;
    const int r = next(d, e);
    passingOn = false;
    return r;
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
        lifetimeTrap.reset();
        XCloseDisplay(display);
        display = nullptr;
    }
}

Display* X11Display::get() { return display; }

void X11Display::registerWindow(Window window, X11WindowHandler* handler) { handlers()[window] = handler; }

void X11Display::unregisterWindow(Window window) { handlers().erase(window); }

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
    if (it == handlers().end()) return false;
    it->second->handleEvent(ev);
    return true;
}

int X11Display::fileDescriptor() { return display ? ConnectionNumber(display) : -1; }

X11ErrorTrap::X11ErrorTrap(Display* d) : display(d) {
    XSync(display, False);
    // The connection's slot (a free one when it has none yet); with every slot
    // taken its errors pass on, as without a trap.
    for (int i = 0; i < kTrapSlots && slot < 0; ++i)
        if (trapDisplays[i].load() == display) slot = i;
    for (int i = 0; i < kTrapSlots && slot < 0; ++i)
        if (!trapDisplays[i].load()) slot = i;
    if (slot >= 0 && slotDepth[slot]++ == 0) trapDisplays[slot] = display;
    // Ours goes in unless it is in place; what it replaced gets the errors
    // that are not ours, and comes back when this trap ends.
    ErrorHandler before = XSetErrorHandler(trapHandler);
    if (before != trapHandler) {
        replaced = before;
        chained = before;
    }
    errorsBefore = trapErrors.load();
}

bool X11ErrorTrap::failed() {
    XSync(display, False);
    return trapErrors.load() != errorsBefore;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display, False);
    if (slot >= 0 && --slotDepth[slot] == 0) trapDisplays[slot] = nullptr;
    if (!replaced) return;
    // Put back what we replaced, unless someone installed a handler of their
    // own meanwhile: theirs stays (and may still pass on to ours, which passes on).
    ErrorHandler now = XSetErrorHandler(replaced);
    if (now != trapHandler) XSetErrorHandler(now);
}

} // namespace VSTGUI::x11
