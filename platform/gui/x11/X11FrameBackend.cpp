/*
 * Ties one CFrame to an X11 window: finished bitmaps are copied into the window, X events become
 * frame calls, and clipboard text and drags pass to and from other clients. open sets win and
 * display and close clears them; many methods test win before they talk to the server. Input
 * enters through handleEvent, which takes the frame's view lock around its frame calls, while tick
 * runs queued work and has the frame update what is invalid. The window's own events and notices
 * from its ancestors feed one hidden state. X11ErrorTrap guards requests that may name a vanished
 * window, since Xlib's default error handler ends the process.
 */
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11DragSession.h"
#include "platform/gui/x11/XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/DrawWake.h"
#include "platform/os/ChildProcess.h"
#include "platform/vst2/VstStructs.h"

namespace VSTGUI::x11 {

namespace {
// StructureNotifyMask brings the map, unmap, reparent and configure notices that handleEvent uses
// to follow visibility and position. Selection events and client messages have no mask bit and
// arrive without being listed.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                            FocusChangeMask | VisibilityChangeMask;
} // namespace

// close returns at once when win is zero, so a backend that was not opened, or was closed by hand,
// passes through here without touching the server.
X11FrameBackend::~X11FrameBackend() { close(); }

// parent carries an X window id in the pointer's value; null means the root window. A second call
// keeps the existing window and ignores its arguments. On a false return win and display are both
// empty again, with the acquired connection given back.
bool X11FrameBackend::open(void* parent, int width, int height) {
    if (win) return true;
    display = X11Display::acquire();
    if (!display) return false;
    Window p = parent ? Window(reinterpret_cast<uintptr_t>(parent)) : DefaultRootWindow(display);
    int screen = DefaultScreen(display);
    XSetWindowAttributes a{};
    a.event_mask = kEventMask;
    // Without a background the server leaves exposed areas as they are instead of clearing them,
    // so nothing flashes before the next present draws over them.
    a.background_pixmap = None;
    a.border_pixel = 0;
    {
        // The host's window may already be gone: the request fails, the host lives.
        X11ErrorTrap trap(display);
        // X refuses a window of zero width or height, and a negative size would turn into a huge
        // unsigned one, so anything below 1 becomes 1.
        win = XCreateWindow(display, p, 0, 0, unsigned(width < 1 ? 1 : width), unsigned(height < 1 ? 1 : height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap | CWBorderPixel,
                            &a);
        // XCreateWindow hands out an id before the server has answered, so a nonzero id proves
        // nothing. The trap tells whether the window exists.
        if (trap.failed()) win = 0;
    }
    if (!win) {
        X11Display::release();
        display = nullptr;
        return false;
    }
    (void)screen;
    gc = XCreateGC(display, win, 0, nullptr);
    XSetLocaleModifiers("");
    im = XOpenIM(display, nullptr, nullptr, nullptr);
    // When the configured input method cannot be opened, Xlib's built-in one is tried. If that
    // fails too, ic is not created and keyCodeFromEvent works with XLookupString instead.
    if (!im) {
        XSetLocaleModifiers("@im=none");
        im = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    if (im)
        ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win, XNFocusWindow, win,
                       nullptr);
    // isViewable believes a set flag without asking the server, so one left from an earlier window
    // would keep a reopened window hidden until some event cleared it.
    setUnviewable(false);
    X11Display::registerWindow(win, this);
    dnd.attach(display, win, dropReceiver);
    XMapWindow(display, win);
    followAncestors();
    XFlush(display);
    lookUpMonitor();
    return true;
}

// The two states are treated differently. A set flag is answered at once, until an event clears
// it. A clear flag is checked with the server, because the window or an ancestor may have been
// unmapped while the notice still waits in the queue.
bool X11FrameBackend::isViewable() {
    if (!win || !display) return false;
    if (unviewable) return false;
    return askViewable();
}

// The server says IsViewable when the window and all its ancestors are mapped; a mapped window
// inside an unmapped parent is IsUnviewable and counts as hidden. Being covered by other windows
// does not show in this answer: that comes through VisibilityNotify. win and display must be set.
bool X11FrameBackend::askViewable() {
    XWindowAttributes a{};
    X11ErrorTrap trap(display);
    const Status ok = XGetWindowAttributes(display, win, &a);
    // The window gone under us: nothing to show either.
    setUnviewable(trap.failed() || !ok || a.map_state != IsViewable);
    return !unviewable;
}

// hiddenNow is the atomic copy of the flag. exchange returns the old value in the same step, so
// the drawing threads are woken on the change from hidden to shown, and repeated Expose events,
// which pass false again, wake nobody.
void X11FrameBackend::setUnviewable(bool now) {
    unviewable = now;
    const bool was = hiddenNow.exchange(now, std::memory_order_acq_rel);
    // Shown again: a drawing thread lingering on the hidden window looks now.
    if (was && !now) wakeDrawThreads();
}

// Walks from our window up to the one just below the root and watches those windows, since
// unmapping any of them hides ours. The new chain is compared with the old: going from A, B to B,
// C, A is unwatched and both B and C are passed to watchWindow, B for a second time. Must run
// again after a reparent.
void X11FrameBackend::followAncestors() {
    std::vector<Window> chain;
    {
        X11ErrorTrap trap(display);
        Window at = win;
        // Bounded: a window tree is never this deep, a broken answer might loop.
        for (int depth = 0; depth < 64; ++depth) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            // Xlib allocates the list of children although the parent is what is wanted here, so
            // the list is freed. A zero answer, as for a window destroyed meanwhile, ends the walk
            // with the ancestors found so far.
            if (!XQueryTree(display, at, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (!parent || parent == root) break;
            // Our own windows get their notices already, with their own mask.
            if (!X11Display::handlerFor(parent)) chain.push_back(parent);
            at = parent;
        }
    }
    for (Window w : ancestors)
        if (std::find(chain.begin(), chain.end(), w) == chain.end()) X11Display::unwatchWindow(w, this);
    for (Window w : chain) X11Display::watchWindow(w, this);
    ancestors = std::move(chain);
}

void X11FrameBackend::unfollowAncestors() {
    for (Window w : ancestors) X11Display::unwatchWindow(w, this);
    ancestors.clear();
}

// Gets the events whose window is not ours, which handleEvent passes on before it looks at the
// frame or takes the view lock.
void X11FrameBackend::takeAncestorNotice(const XEvent& ev) {
    switch (ev.type) {
    case UnmapNotify:
        // One unmapped ancestor is enough to hide our window, so the server need not be asked,
        // unlike on a map.
        setUnviewable(true);
        break;
    case MapNotify:
        // Another window around ours may still be unmapped.
        askViewable();
        break;
    case ReparentNotify:
        // Followed again, then asked: a window mapped meanwhile is seen either way.
        followAncestors();
        askViewable();
        break;
    case DestroyNotify:
        // Its id may come back for another window.
        X11Display::unwatchWindow(ev.xdestroywindow.window, this);
        ancestors.erase(std::remove(ancestors.begin(), ancestors.end(), ev.xdestroywindow.window), ancestors.end());
        break;
    default:
        break;
    }
}

// The order matters. The pointer, drag and drop and the watched ancestors are let go while win and
// display are still valid, and the window is unregistered before it is destroyed so that later
// events do not reach this object. The input context goes before the input method it belongs to,
// and the connection is given back last because the steps before it use it.
void X11FrameBackend::close() {
    if (!win) return;
    releasePointer();
    dnd.detach();
    unfollowAncestors();
    X11Display::unregisterWindow(win);
    if (ic) XDestroyIC(ic);
    if (im) XCloseIM(im);
    ic = nullptr;
    im = nullptr;
    if (cursor) XFreeCursor(display, cursor);
    cursor = 0;
    releaseShared();
    // A refusal of shared memory is remembered while the window is open; after a new open it is
    // tried again.
    shm.failed = false;
    XFreeGC(display, gc);
    gc = nullptr;
    {
        // Destroying the host's window destroys ours with it first.
        X11ErrorTrap trap(display);
        XDestroyWindow(display, win);
    }
    win = 0;
    // With win already zero this stores a size of 0 by 0 without a query, so getMonitorRect is
    // empty after closing.
    lookUpMonitor();
    X11Display::release();
    display = nullptr;
}

void* X11FrameBackend::getNativeWindow() const { return reinterpret_cast<void*>(uintptr_t(win)); }

void X11FrameBackend::setSize(int width, int height) {
    if (!win) return;
    X11ErrorTrap trap(display);
    XResizeWindow(display, win, unsigned(width < 1 ? 1 : width), unsigned(height < 1 ? 1 : height));
}

// Records that something changed, not where: the next tick calls the frame's update even if the
// frame reports no invalid rectangle.
void X11FrameBackend::invalidate(const CRect&) { dirty = true; }

// One switch for all backends. Turned off, the next present of each one frees its segment and
// sends the pixels with XPutImage.
bool X11FrameBackend::useSharedMemory = true;

// The server detaches first, while info still describes the segment. The data pointer is cleared
// before XDestroyImage because the pixels belong to the segment, which shmdt gives back. The
// segment was marked for removal when it was made, so it disappears once both sides have let go.
void X11FrameBackend::releaseShared() {
    if (!shm.image) return;
    auto* info = static_cast<XShmSegmentInfo*>(shm.info);
    {
        X11ErrorTrap trap(display);
        XShmDetach(display, info);
    }
    shm.image->data = nullptr;
    XDestroyImage(shm.image);
    shmdt(info->shmaddr);
    delete info;
    shm.image = nullptr;
    shm.info = nullptr;
}

// Returns true when the pixels were drawn; false sends present to XPutImage. The image covers the
// whole bitmap and is kept between frames, to be rebuilt when the bitmap's size changes. The
// rectangle must already be clipped to the bitmap, as present does, because the row copy checks no
// bounds.
bool X11FrameBackend::presentShared(const CBitmap& pixels, int x0, int y0, int x1, int y1) {
    if (!useSharedMemory) releaseShared();
    if (!useSharedMemory || shm.failed) return false;
    const int w = pixels.getWidth(), h = pixels.getHeight();
    if (shm.image && (shm.width != w || shm.height != h)) releaseShared();
    if (!shm.image) {
        int major = 0, minor = 0;
        Bool sharedPixmaps = False;
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        // The bitmap's bytes are copied unconverted, so the visual has to match them. Bytes B=01,
        // G=02, R=03, A=04 read as the little-endian word 0x04030201, where the mask 0xFF0000
        // picks out 03, the red. Another layout turns this path off until close.
        if (!XShmQueryVersion(display, &major, &minor, &sharedPixmaps) || depth < 24 || visual->red_mask != 0xFF0000) {
            shm.failed = true;
            return false;
        }
        auto* info = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, info, unsigned(w), unsigned(h));
        // Depth 24 may also be stored in 3 bytes a pixel, which the copy of 4 bytes a pixel below
        // would not fit.
        if (!image || image->bits_per_pixel != 32) {
            if (image) XDestroyImage(image);
            delete info;
            shm.failed = true;
            return false;
        }
        info->shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        // shmat reports failure as -1, not as null. A failed shmget is given the same value, so
        // one test below covers both.
        info->shmaddr = info->shmid >= 0 ? static_cast<char*>(shmat(info->shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
        bool attached = false;
        if (info->shmaddr != reinterpret_cast<char*>(-1)) {
            image->data = info->shmaddr;
            info->readOnly = False;
            // A remote server cannot attach our memory: the error is ours to catch.
            X11ErrorTrap trap(display);
            XShmAttach(display, info);
            // The server's answer has to be known before the segment is marked for removal, since
            // some systems let nobody attach a marked segment.
            attached = !trap.failed();
        }
        // Marked for removal now; it goes when the server and we have let go.
        if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
        // shm is not filled in yet and releaseShared would find no image, so the half-built one is
        // taken apart here. The failed flag keeps later frames from repeating the attempt.
        if (!attached) {
            if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            delete info;
            shm.failed = true;
            return false;
        }
        shm.image = image;
        shm.info = info;
        shm.width = w;
        shm.height = h;
    }
    // For x0 = 10 and x1 = 30 each row copies 80 bytes starting at byte 40. Source and target step
    // by their own row lengths, which may differ.
    const size_t rowBytes = size_t(x1 - x0) * 4;
    for (int y = y0; y < y1; ++y)
        std::memcpy(shm.image->data + size_t(y) * size_t(shm.image->bytes_per_line) + size_t(x0) * 4,
                    pixels.getPixels() + size_t(y) * size_t(pixels.getStride()) + size_t(x0) * 4, rowBytes);
    X11ErrorTrap trap(display);
    XShmPutImage(display, win, gc, shm.image, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), False);
    // The server reads the segment later: wait before the next frame writes it.
    XSync(display, False);
    return true;
}

void X11FrameBackend::present(const CBitmap& pixels, const CRect& rect) {
    if (!win || !pixels.isLoaded()) return;
    // Rounded outward so that partly covered pixels are sent too: a left of 10.2 becomes 10, a
    // right of 20.3 becomes 21.299 and then 21, while a whole 20 stays 20. Clipping to the bitmap
    // keeps both copying paths inside its memory.
    int x0 = int(rect.left) < 0 ? 0 : int(rect.left), y0 = int(rect.top) < 0 ? 0 : int(rect.top);
    int x1 = int(rect.right + 0.999f), y1 = int(rect.bottom + 0.999f);
    if (x1 > pixels.getWidth()) x1 = pixels.getWidth();
    if (y1 > pixels.getHeight()) y1 = pixels.getHeight();
    if (x1 <= x0 || y1 <= y0) return;
    if (presentShared(pixels, x0, y0, x1, y1)) return;
    // The shared path declined, so the pixels travel over the connection. The XImage borrows the
    // bitmap's memory and lives for this one call.
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    int depth = DefaultDepth(display, DefaultScreen(display));
    // The pixels are BGRA bytes, which is a 32-bit little-endian TrueColor image.
    XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.getPixels()), unsigned(pixels.getWidth()),
                                 unsigned(pixels.getHeight()), 32, pixels.getStride());
    if (!image) return;
    // XCreateImage assumes the server's byte order. Naming the order of the bitmap lets XPutImage
    // swap the bytes for a server that differs.
    image->byte_order = LSBFirst;
    // Our window dies with the host's; a late present must not end the host.
    X11ErrorTrap trap(display);
    XPutImage(display, win, gc, image, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
    image->data = nullptr; // the bitmap owns the pixels
    XDestroyImage(image);
}

void X11FrameBackend::setCursor(CCursorType type) {
    if (!win) return;
    // Zero stands for no cursor of our own, in which case the window shows its parent's. In the
    // cursor font 0 is a real shape, XC_X_cursor, so that one cannot be chosen through this
    // variable.
    unsigned shape = 0;
    switch (type) {
    case kCursorHSize: shape = XC_sb_h_double_arrow; break;
    case kCursorVSize: shape = XC_sb_v_double_arrow; break;
    case kCursorSizeAll: shape = XC_fleur; break;
    case kCursorHand: shape = XC_hand2; break;
    case kCursorIBeam: shape = XC_xterm; break;
    case kCursorWait: shape = XC_watch; break;
    default: break;
    }
    X11ErrorTrap trap(display);
    // The old cursor may be freed while the window still shows it: the server keeps it until
    // XDefineCursor puts another in its place.
    if (cursor) XFreeCursor(display, cursor);
    cursor = shape ? XCreateFontCursor(display, shape) : 0;
    XDefineCursor(display, win, cursor ? cursor : None);
}

// grabbed holds what the server granted, not what was asked. After a refused grab it stays false,
// so the next call with true tries again and a call with false has nothing to undo. While grabbed,
// pointer events are reported relative to our window even when the pointer is outside it.
void X11FrameBackend::capturePointer(bool capture) {
    if (!win || capture == grabbed) return;
    X11ErrorTrap trap(display);
    if (capture) {
        grabbed = XGrabPointer(display, win, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    } else {
        XUngrabPointer(display, CurrentTime);
        grabbed = false;
    }
}

// Answers from the size that lookUpMonitor stored, so asking costs no round trip. The origin is 0,
// 0 whichever monitor the window is on.
CRect X11FrameBackend::getMonitorRect() const { return CRect(0, 0, monitorWidth.load(), monitorHeight.load()); }

void X11FrameBackend::lookUpMonitor() {
    CRect found = win ? queryMonitor() : CRect();
    monitorWidth = int(found.width());
    monitorHeight = int(found.height());
}

namespace {

// The desktop's work area (the root's _NET_WORKAREA for the current desktop,
// in root coordinates): the screen less panels and docks. Empty when the
// window manager publishes none.
CRect workArea(Display* display) {
    const Window root = DefaultRootWindow(display);
    // Leaves out empty when the property is absent or of another type. The atom is looked up
    // without creating it, so None means no client has used that name yet. Xlib returns 32-bit
    // items as an array of long, even where long has 64 bits, hence the cast.
    auto cardinals = [&](const char* name, long count, std::vector<long>& out) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(display, name, True);
        out.clear();
        if (atom == None || XGetWindowProperty(display, root, atom, 0, count, False, XA_CARDINAL, &type, &format,
                                               &items, &after, &data) != Success)
            return;
        if (data && type == XA_CARDINAL && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
        if (data) XFree(data);
    };
    std::vector<long> desktop, areas;
    cardinals("_NET_CURRENT_DESKTOP", 1, desktop);
    cardinals("_NET_WORKAREA", 4 * 64, areas);
    std::size_t d = desktop.empty() || desktop[0] < 0 ? 0 : std::size_t(desktop[0]);
    // Each desktop has four numbers: x, y, width and height. Desktop 2 uses items 8 to 11 and so
    // needs 12 of them; if fewer were published, the first desktop's area is used.
    if (4 * d + 4 > areas.size()) d = 0;
    if (areas.size() < 4) return CRect();
    const long* a = &areas[4 * d];
    if (a[2] <= 0 || a[3] <= 0) return CRect();
    return CRect(a[0], a[1], a[0] + a[2], a[1] + a[3]);
}

} // namespace

// Starts from the whole screen, narrows it to the monitor under the window's centre and then to
// the work area, and returns the size alone. With a second monitor from 1920 to 3840, 1080 high,
// and a work area of 3840 by 1050 from 0, 0, the part kept is 1920 to 3840 by 0 to 1050, giving
// 1920 by 1050.
CRect X11FrameBackend::queryMonitor() const {
    int screen = DefaultScreen(display);
    X11ErrorTrap trap(display);
    // The monitor in root coordinates: the CRTC under the window's centre,
    // else the whole screen.
    CRect found(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    XWindowAttributes wa;
    Window child;
    int cx = 0, cy = 0, event = 0, error = 0;
    if (XGetWindowAttributes(display, win, &wa) &&
        XTranslateCoordinates(display, win, DefaultRootWindow(display), wa.width / 2, wa.height / 2, &cx, &cy, &child) &&
        XRRQueryExtension(display, &event, &error)) {
        // The Current variant returns what the server already knows instead of probing the outputs
        // again, which matters because this runs on each button press.
        if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
            for (int i = 0; i < res->ncrtc; ++i) {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, res, res->crtcs[i]);
                if (!crtc) continue;
                // Right and bottom edges are exclusive, so a centre at x = 1920 belongs to the
                // monitor starting there and not to its left neighbour. A CRTC without a mode is
                // switched off.
                const bool inside = crtc->mode != None && cx >= crtc->x && cy >= crtc->y &&
                                    cx < crtc->x + int(crtc->width) && cy < crtc->y + int(crtc->height);
                if (inside) found = CRect(crtc->x, crtc->y, crtc->x + int(crtc->width), crtc->y + int(crtc->height));
                XRRFreeCrtcInfo(crtc);
                if (inside) break;
            }
            XRRFreeScreenResources(res);
        }
    }
    // Panels and docks are no room for the editor: the work area spans every
    // monitor, so its part on this one is kept.
    const CRect area = workArea(display);
    if (!area.isEmpty()) {
        CRect kept(std::max(found.left, area.left), std::max(found.top, area.top), std::min(found.right, area.right),
                   std::min(found.bottom, area.bottom));
        // If the work area does not overlap this monitor, the full monitor is kept rather than an
        // empty rectangle.
        if (kept.width() > 0 && kept.height() > 0) found = kept;
    }
    return CRect(0, 0, found.width(), found.height());
}

// Only a path that exists on disk is handed to xdg-open; a web address fails the stat and gives
// false.
bool X11FrameBackend::showHelpTopic(const char* path) {
    struct stat st;
    if (!win || !path || !*path || stat(path, &st) != 0) return false;
    return sorvane::process::launchDetached({"xdg-open", path});
}

// X stores no clipboard text itself: the owner keeps it and hands it out on request, which
// answerSelectionRequest does. XSetSelectionOwner reports no refusal, so the owner is read back.
// Without a window the text still serves getClipboardText.
void X11FrameBackend::setClipboardText(const std::string& text) {
    clipboard = text;
    if (!win) return;
    X11ErrorTrap trap(display);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), win, CurrentTime);
    ownsClipboard = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == win;
}

namespace {
// The answer to our paste request: CLIPBOARD converted to UTF8_STRING into our
// property (or refused). Answers about other selections (PRIMARY, XDND's) or
// other targets stay queued for whoever asked for them.
struct PasteAnswer {
    Window window;
    Atom selection, target, property;
};
// Xlib calls this on queued events while it holds the display, so no Xlib function may be called
// from here. The selection fields are compared after the type test has passed.
Bool isPasteAnswer(Display*, XEvent* ev, XPointer arg) {
    const auto* want = reinterpret_cast<const PasteAnswer*>(arg);
    const XSelectionEvent& s = ev->xselection;
    return ev->type == SelectionNotify && s.requestor == want->window && s.selection == want->selection &&
           s.target == want->target && (s.property == want->property || s.property == None);
}
} // namespace

// Gives an empty string when nobody owns the clipboard, when the owner refuses and when no answer
// comes within a second. Our own text is returned directly: a request to ourselves would wait for
// an answer that this same thread has to give.
std::string X11FrameBackend::getClipboardText() {
    if (!win) return clipboard;
    const Atom selection = XInternAtom(display, "CLIPBOARD", False);
    Window owner = XGetSelectionOwner(display, selection);
    if (owner == win) return clipboard;
    if (owner == None) return {};
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "SORVANE_CLIPBOARD", False);
    PasteAnswer want{win, selection, utf8, property};
    XEvent ev;
    // A late answer to an earlier request that timed out is not this one's.
    while (XCheckIfEvent(display, &ev, isPasteAnswer, reinterpret_cast<XPointer>(&want))) {
    }
    // A late answer may also have left its text in the property, which must not be taken for the
    // new one.
    XDeleteProperty(display, win, property);
    XConvertSelection(display, selection, utf8, property, win, CurrentTime);
    XFlush(display);
    // Only the answer is taken off the queue; other events wait their turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!XCheckIfEvent(display, &ev, isPasteAnswer, reinterpret_cast<XPointer>(&want))) {
        if (std::chrono::steady_clock::now() >= deadline) return {};
        // Sleeps at most 10 ms at a time on the connection's socket, so arriving data ends the
        // wait early and the deadline is still checked when nothing comes.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
        XEventsQueued(display, QueuedAfterReading);
    }
    if (ev.xselection.property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // At most 64 KiB: an entry keeps 255 bytes of it anyway.
    if (XGetWindowProperty(display, win, property, 0, 16384, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // With 8-bit items count is a number of bytes. Other types leave the text empty, among
        // them INCR, with which an owner announces that it will send its data in pieces.
        if (format == 8 && (type == utf8 || type == XA_STRING)) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}


// A reply goes out whether or not the request can be met, since the requestor waits for one. Its
// property starts as None, which means refused, and is set after the data has been written, so the
// text is in place when the notice arrives. The copied request fields let the requestor match the
// answer to its question.
void X11FrameBackend::answerSelectionRequest(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom property = r.property != None ? r.property : r.target; // obsolete clients name none
    // The requestor is another client's window: it may be gone already.
    X11ErrorTrap trap(display);
    if (ownsClipboard && r.selection == XInternAtom(display, "CLIPBOARD", False)) {
        if (r.target == targets) {
            Atom list[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 3);
            reply.xselection.property = property;
        } else if (r.target == utf8 || r.target == XA_STRING) {
            XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboard.data()), int(clipboard.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(display, r.requestor, False, NoEventMask, &reply);
}

// Gives root coordinates. XQueryPointer fails when the pointer is on another X screen, and screen
// is then left unchanged.
bool X11FrameBackend::getPointerPosition(CPoint& screen) {
    if (!win) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    screen = CPoint(rx, ry);
    return true;
}

// Asks the server for the state at this moment, whereas buttonsFromState decodes the state stored
// in an event. Buttons and Mod4 are left out.
long X11FrameBackend::getModifierKeys() {
    if (!win) return 0;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    long keys = 0;
    if (mask & ShiftMask) keys |= kShift;
    if (mask & ControlMask) keys |= kControl;
    if (mask & Mod1Mask) keys |= kAlt;
    return keys;
}

void X11FrameBackend::setPointerPosition(const CPoint& screen) {
    if (!win) return;
    X11ErrorTrap trap(display);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, int(screen.h), int(screen.v));
}

// The base class keeps the count and the pointer is hidden while it is negative. The server is
// told on a crossing only: for counts 0, -1, -2, -1, 0 it hides at the first -1 and shows again at
// the last 0.
int X11FrameBackend::showPointer(bool show) {
    const int count = FrameBackend::showPointer(show);
    const bool hide = count < 0;
    if (win && hide != hidden) {
        int event = 0, error = 0;
        if (XFixesQueryExtension(display, &event, &error)) {
            X11ErrorTrap trap(display);
            if (hide) XFixesHideCursor(display, win);
            else XFixesShowCursor(display, win);
        }
    }
    hidden = hide;
    return count;
}

// Ends the grab and any nested hides together, for the moments when the matching calls may not
// come: closing, losing the focus and starting a drag.
void X11FrameBackend::releasePointer() {
    capturePointer(false);
    if (hidden) {
        // The count goes back to "shown" so the next hide hides again.
        while (showPointer(true) < 0) {
        }
    }
}

// For a button event X gives the state from just before it, so a press does not yet include its
// own button and a release still does. handleEvent adds or removes that button itself.
long X11FrameBackend::buttonsFromState(unsigned state) {
    long b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    if (state & Mod4Mask) b |= kApple;
    return b;
}

// Named keys give a virtual code, other keys a character, and false means there is nothing to pass
// on, as for Shift pressed alone. The modifiers are filled in either way. ic may be null, and has
// to be for releases, because Xutf8LookupString is defined for presses.
bool X11FrameBackend::keyCodeFromEvent(XKeyEvent& event, XIC ic, VstKeyCode& out) {
    char text[16] = {};
    KeySym sym = NoSymbol;
    int n = 0;
    if (ic) {
        Status status = 0;
        n = Xutf8LookupString(ic, &event, text, int(sizeof text) - 1, &sym, &status);
        // On overflow n is the size that would have been needed, and the buffer holds no usable
        // text.
        if (status == XBufferOverflow) n = 0;
    } else {
        n = XLookupString(&event, text, int(sizeof text) - 1, &sym, nullptr);
    }
    out = VstKeyCode{0, 0, 0};
    if (event.state & ShiftMask) out.modifier |= MODIFIER_SHIFT;
    if (event.state & ControlMask) out.modifier |= MODIFIER_CONTROL;
    if (event.state & Mod1Mask) out.modifier |= MODIFIER_ALTERNATE;
    if (event.state & Mod4Mask) out.modifier |= MODIFIER_COMMAND;
    switch (sym) {
    case XK_Tab: case XK_ISO_Left_Tab: out.virt = VKEY_TAB; return true;
    case XK_Return: out.virt = VKEY_RETURN; return true;
    case XK_KP_Enter: out.virt = VKEY_ENTER; return true;
    case XK_Escape: out.virt = VKEY_ESCAPE; return true;
    case XK_BackSpace: out.virt = VKEY_BACK; return true;
    case XK_Delete: case XK_KP_Delete: out.virt = VKEY_DELETE; return true;
    case XK_Left: case XK_KP_Left: out.virt = VKEY_LEFT; return true;
    case XK_Right: case XK_KP_Right: out.virt = VKEY_RIGHT; return true;
    case XK_Up: case XK_KP_Up: out.virt = VKEY_UP; return true;
    case XK_Down: case XK_KP_Down: out.virt = VKEY_DOWN; return true;
    case XK_Home: case XK_KP_Home: out.virt = VKEY_HOME; return true;
    case XK_End: case XK_KP_End: out.virt = VKEY_END; return true;
    case XK_Page_Up: out.virt = VKEY_PAGEUP; return true;
    case XK_Page_Down: out.virt = VKEY_PAGEDOWN; return true;
    case XK_space: out.virt = VKEY_SPACE; out.character = ' '; return true;
    default: break;
    }
    // With Control held the text is a control character: shortcuts want the letter.
    if ((event.state & ControlMask) && ((sym >= XK_a && sym <= XK_z) || (sym >= XK_A && sym <= XK_Z))) {
        // Upper case is folded to lower: for Control+Shift+S the symbol 0x53 becomes 0x53 - 0x41 +
        // 0x61 = 0x73, an s. Shift remains visible in the modifier.
        out.character = int32_t(sym >= XK_a ? sym : sym - XK_A + XK_a);
        return true;
    }
    if (n <= 0) return false;
    // One UTF-8 character into a code point; anything malformed is dropped.
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    // The lead byte gives the length and the first bits, each following byte adds six. For C3 A9,
    // C3 >> 5 is 6, so the length is 2; the mask 3F >> 1 = 1F leaves 3, and 3 << 6 | 29 gives E9.
    uint32_t c = u[0];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || len > n) return false;
    if (len > 1) {
        c &= 0x3Fu >> (len - 1);
        for (int i = 1; i < len; ++i) {
            if ((u[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (u[i] & 0x3F);
        }
    }
    // Control codes are not text; keys such as Return and Backspace have already left above with a
    // virtual code.
    if (c < 32 || c == 127) return false;
    out.character = int32_t(c);
    return true;
}

// The order of the tests decides who gets an event: ancestors' notices first, then clipboard
// traffic, then drag and drop, and what remains goes to the frame under its view lock. Nothing
// before the lock may rely on it being held.
void X11FrameBackend::handleEvent(XEvent& ev) {
    if (ev.xany.window != win) {
        takeAncestorNotice(ev);
        return;
    }
    if (!frame) return;
    // Clipboard traffic needs no view lock.
    if (ev.type == SelectionRequest) {
        answerSelectionRequest(ev.xselectionrequest);
        return;
    }
    if (ev.type == SelectionClear) {
        ownsClipboard = false;
        return;
    }
    // Drag and drop: the receiver takes the view lock itself when it needs it.
    if (dnd.handleEvent(ev)) return;
    // A press may start a resize or a zoom, and the window may have moved to
    // another monitor: looked up before the view lock (these are round trips).
    if (ev.type == ButtonPress || (ev.type == ConfigureNotify && ev.xconfigure.window == win)) lookUpMonitor();
    std::lock_guard<ViewLock> g(frame->viewLock());
    switch (ev.type) {
    // The window is in device pixels; the frame takes view units.
    case Expose:
        setUnviewable(false);
        frame->invalidFrameRect(frame->deviceToView(CRect(ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                                          ev.xexpose.y + ev.xexpose.height)));
        break;
    case ButtonPress: {
        CPoint p = frame->deviceToView(ev.xbutton.x, ev.xbutton.y);
        lastX = ev.xbutton.x;
        lastY = ev.xbutton.y;
        // Other buttons already down are masked out, so onMouseDown is given the button that went
        // down and the modifiers.
        long mods = buttonsFromState(ev.xbutton.state) & (kShift | kControl | kAlt | kApple);
        unsigned b = ev.xbutton.button;
        // X reports wheel steps as presses of buttons 4 to 7: 4 and 5 are up and down, 6 and 7
        // left and right. Their releases are dropped under ButtonRelease.
        if (b >= 4 && b <= 7) {
            float d = (b == 4 || b == 6) ? 1.0f : -1.0f;
            frame->onWheel(p, b <= 5 ? CMouseWheelAxis(kMouseWheelAxisY) : CMouseWheelAxis(kMouseWheelAxisX), d, mods);
            break;
        }
        long which = b == 1 ? long(kLButton) : b == 2 ? long(kMButton) : b == 3 ? long(kRButton) : 0L;
        if (!which) break;
        if (ic) XSetICFocus(ic);
        frame->onMouseDown(p, which | mods);
        break;
    }
    case ButtonRelease: {
        unsigned b = ev.xbutton.button;
        if (b < 1 || b > 3) break;
        CPoint p = frame->deviceToView(ev.xbutton.x, ev.xbutton.y);
        // The state still holds the released button; the frame wants what stays down.
        long which = b == 1 ? long(kLButton) : b == 2 ? long(kMButton) : long(kRButton);
        frame->onMouseUp(p, buttonsFromState(ev.xbutton.state) & ~which);
        break;
    }
    case MotionNotify: {
        lastX = ev.xmotion.x;
        lastY = ev.xmotion.y;
        CPoint p = frame->deviceToView(ev.xmotion.x, ev.xmotion.y);
        frame->onMouseMoved(p, buttonsFromState(ev.xmotion.state));
        break;
    }
    case LeaveNotify:
        // A view that has captured the mouse goes on following it outside the window, so the leave
        // is not reported to it.
        if (!frame->getCapturedView()) frame->onMouseLeft();
        break;
    case EnterNotify: {
        CPoint p = frame->deviceToView(ev.xcrossing.x, ev.xcrossing.y);
        frame->onMouseMoved(p, buttonsFromState(ev.xcrossing.state));
        break;
    }
    case FocusOut:
        // Losing the keyboard ends a drag and its grab.
        if (frame->getCapturedView() || grabbed || hidden) {
            // FocusOut carries no position, so the drag ends where the last press or motion was,
            // with no buttons down.
            CPoint p = frame->deviceToView(lastX, lastY);
            if (frame->getCapturedView()) frame->onMouseUp(p, 0);
            releasePointer();
        }
        break;
    case MapNotify:
        // The windows around ours may still be unmapped.
        if (ev.xmap.window == win) askViewable();
        break;
    case UnmapNotify:
        if (ev.xunmap.window == win) setUnviewable(true);
        break;
    case VisibilityNotify:
        // A window wholly covered by others counts as hidden; one partly covered is still shown.
        if (ev.xvisibility.window == win) setUnviewable(ev.xvisibility.state == VisibilityFullyObscured);
        break;
    case ReparentNotify:
        // The host moved our window into another of its windows.
        if (ev.xreparent.window == win) {
            followAncestors();
            askViewable();
        }
        break;
    case ConfigureNotify:
        // Our window moved within the host's (parent coordinates); a window
        // manager's synthetic notice is in root coordinates and is left out.
        if (ev.xconfigure.window == win && !ev.xconfigure.send_event) {
            frame->setPosition(ev.xconfigure.x, ev.xconfigure.y);
        }
        break;
    case KeyPress: {
        VstKeyCode key;
        if (keyCodeFromEvent(ev.xkey, ic, key)) frame->onKeyDown(key);
        break;
    }
    case KeyRelease: {
        VstKeyCode key;
        // Releases carry no text; look up without the input context.
        if (keyCodeFromEvent(ev.xkey, nullptr, key)) frame->onKeyUp(key);
        break;
    }
    default:
        break;
    }
    // An entry that opens takes the keyboard, wherever the host had it.
    const CView* entry = frame->getOpenEntry();
    // Comparing with the last entry asks for the focus once per opened entry instead of on every
    // event. win is tested again because display is null if a frame call above closed the backend.
    // The server refuses the focus to a window that is not viewable, and the trap catches that.
    if (entry && entry != focusedEntry && win) {
        X11ErrorTrap trap(display);
        XSetInputFocus(display, win, RevertToParent, CurrentTime);
    }
    focusedEntry = entry;
}

// Blocks until the drag is over and returns the session's result. Our own grab and hidden pointer
// are given up first, because the session grabs the pointer itself. The session keeps a reference
// to source, which must live until run returns.
long X11FrameBackend::doDrag(const CDropSource& source, const CPoint&, CBitmap*) {
    if (!win || source.count() == 0) return 0;
    releasePointer();
    X11DragSession session(display, win, source);
    return session.run();
}

// Serves drags that stay within this process. where is in device pixels of this window and is
// converted to view units; a frame that takes no drops answers kDropNone without the lock being
// taken.
long X11FrameBackend::localDragEnter(CDragContainer* drag, const CPoint& where) {
    if (!frame || !frame->isDropActive()) return CView::kDropNone;
    std::lock_guard<ViewLock> g(frame->viewLock());
    return frame->onDragEnter(drag, frame->deviceToView(where.h, where.v));
}

long X11FrameBackend::localDragMove(CDragContainer* drag, const CPoint& where) {
    if (!frame || !frame->isDropActive()) return CView::kDropNone;
    std::lock_guard<ViewLock> g(frame->viewLock());
    return frame->onDragMove(drag, frame->deviceToView(where.h, where.v));
}

// Does not ask whether drops are active, so a frame that turned them off during the drag is still
// told that it ended.
void X11FrameBackend::localDragLeave(CDragContainer* drag, const CPoint& where) {
    if (!frame) return;
    std::lock_guard<ViewLock> g(frame->viewLock());
    frame->onDragLeave(drag, frame->deviceToView(where.h, where.v));
}

bool X11FrameBackend::localDrop(CDragContainer* drag, const CPoint& where) {
    if (!frame || !frame->isDropActive()) return false;
    std::lock_guard<ViewLock> g(frame->viewLock());
    return frame->onDrop(drag, frame->deviceToView(where.h, where.v));
}

void X11FrameBackend::repaint() {
    if (frame) frame->update();
}

// Drag and drop and the queued work run before the view lock is taken. Updating comes last, so
// what they and the frame's own tick changed is painted in the same round.
void X11FrameBackend::tick() {
    if (!frame) return;
    dnd.tick();
    frame->processUiQueue();
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    if (dirty || !frame->getInvalidRect().isEmpty()) {
        // Cleared before the update, so an invalidate made during it is kept for the next tick.
        dirty = false;
        frame->update();
    }
}

} // namespace VSTGUI::x11
