/*
 * Plays the host for an editor or layout: opens a top-level X window, pumps events and idle calls,
 * and saves the frame's pixels. After open succeeds, parent() gives the id to build the frame on,
 * run lets it draw, and writePng grabs it. The window has its own X connection beside the UI's, so
 * the code syncs where one must see the other's work.
 */
#include "tools/editor-snapshot/WindowMode.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11Display.h"
#include "tests/platform/gui/WindowGrab.h"

using namespace VSTGUI;

// Compacts argv in place: kept never passes i, so no unread argument is overwritten. "prog --hold
// 2.5 --scene text" becomes "prog --scene text" with argc 3 and holdMs 2500. On false, argc is
// unchanged, but argv and out may already be partly altered.
bool takeWindowOptions(int& argc, char** argv, WindowOptions& out) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            out.window = true;
        } else if (std::strcmp(argv[i], "--print-window") == 0) {
            out.printWindow = true;
        } else if (std::strcmp(argv[i], "--hold") == 0) {
            char* end = nullptr;
            const double s = i + 1 < argc ? std::strtod(argv[i + 1], &end) : -1;
            // The missing-value test comes first because end is still null then. Writing the range
            // as a negated condition also refuses NaN, and the 3600 limit keeps the milliseconds
            // well inside an int.
            if (i + 1 >= argc || *end || !(s >= 0 && s <= 3600)) return false;
            out.holdMs = int(s * 1000);
            ++i;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

SnapshotWindow::~SnapshotWindow() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

bool SnapshotWindow::open(int width, int height, std::string& why) {
    display = XOpenDisplay(nullptr);
    if (!display) {
        why = "no X server answers (DISPLAY is not set or not reachable)";
        return false;
    }
    // X refuses a window with a zero side, hence the minimum of 1.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width < 1 ? 1 : width),
                                 unsigned(height < 1 ? 1 : height), 0, 0, 0);
    XStoreName(display, window, "editor_snapshot");
    Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Asks the window manager to send a message on close, which run looks for, instead of cutting
    // the connection.
    XSetWMProtocols(display, window, &del, 1);
    deleteAtom = del;
    XMapWindow(display, window);
    // Requests on separate connections have no common order, so the window must exist on the
    // server before its id is used elsewhere.
    XSync(display, False);
    return true;
}

void* SnapshotWindow::parent() const { return reinterpret_cast<void*>(uintptr_t(window)); }

void SnapshotWindow::fitTo(CFrame* frame) {
    if (!display || !frame) return;
    int w = 1, h = 1;
    {
        // The frame's window in pixels (a software frame zooms its view units).
        std::lock_guard<ViewLock> g(frame->viewLock());
        const CRect& r = frame->getViewSize();
        w = std::max(1, frame->toDevice(r.getWidth()));
        h = std::max(1, frame->toDevice(r.getHeight()));
    }
    // run calls this every round; remembering the last size avoids a resize request each time. The
    // initial 0 x 0 makes the first call go through.
    if (w == fittedWidth && h == fittedHeight) return;
    fittedWidth = w;
    fittedHeight = h;
    XResizeWindow(display, window, unsigned(w), unsigned(h));
    XSync(display, False);
}

void SnapshotWindow::size(int& width, int& height) const {
    width = height = 0;
    XWindowAttributes wa{};
    if (!display || !XGetWindowAttributes(display, window, &wa)) return;
    width = wa.width;
    height = wa.height;
}

// frame may be null only with holdMs above 0, since the settling test uses it. closed is not
// reset, so a later run returns at once.
void SnapshotWindow::run(CFrame* frame, const std::function<void()>& idle, int holdMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto limit = std::chrono::milliseconds(holdMs > 0 ? holdMs : 2000);
    int quiet = 0;
    while (!closed && Clock::now() - start < limit) {
        // Syncing both connections brings events already caused by earlier requests into the
        // queues before they are dispatched.
        XSync(display, False);
        if (Display* ui = x11::X11Display::get()) XSync(ui, False);
        const int events = x11::X11Display::dispatchPending();
        if (idle) idle();
        fitTo(frame);
        // The window manager's close button ends a hold.
        XEvent ev;
        while (XCheckTypedWindowEvent(display, window, ClientMessage, &ev))
            if (Atom(ev.xclient.data.l[0]) == Atom(deleteAtom)) closed = true;
        if (holdMs <= 0) {
            // Settled: a few rounds in a row with no events and nothing invalid.
            bool invalid;
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                invalid = !frame->getInvalidRect().isEmpty();
            }
            // Any activity restarts the count: event counts 0, 0, 4, 0, 0, 0 with nothing invalid
            // give 1, 2, 0, 1, 2, 3, ending in the sixth round.
            quiet = events == 0 && !invalid ? quiet + 1 : 0;
            if (quiet >= 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SnapshotWindow::writePng(CFrame* frame, const std::string& path) {
    // Reverses the cast in parent(). Window ids are server-wide, so this connection can read a
    // window made on another.
    const Window w = Window(reinterpret_cast<uintptr_t>(frame->getBackend().getNativeWindow()));
    if (!display || !w) {
        std::fprintf(stderr, "editor_snapshot: the frame has no window\n");
        return false;
    }
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(display, w, &wa)) return false;
    // The server only gives the pixels of a window wholly on the screen.
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent window; the screen test needs it
    // relative to the root.
    XTranslateCoordinates(display, w, wa.root, 0, 0, &x, &y, &child);
    const int sw = WidthOfScreen(wa.screen), sh = HeightOfScreen(wa.screen);
    // An 800 pixel wide window at x 1200 ends at 2000, so a 1920 wide screen refuses it.
    if (wa.map_state != IsViewable || x < 0 || y < 0 || x + wa.width > sw || y + wa.height > sh) {
        std::fprintf(stderr, "editor_snapshot: the window (%dx%d at %d,%d) is not wholly on the %dx%d screen\n",
                     wa.width, wa.height, x, y, sw, sh);
        return false;
    }
    std::string err;
    if (!sorvane::testing::grabWindowPng(display, w, wa.width, wa.height, path, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}
