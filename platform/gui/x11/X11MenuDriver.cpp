#include "platform/gui/x11/X11MenuDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"

namespace VSTGUI::x11 {

namespace {

// One shown level of the menu. Its layout (width, height, rows) is in menu
// units; the window is that times the scale, placed at (x, y) on the root.
struct Level {
    COptionMenu* menu = nullptr;
    Window win = 0;
    int x = 0, y = 0, width = 0, height = 0;
    float scale = 1;
    int deviceWidth = 0, deviceHeight = 0;
    int toDevice(double units) const { return int(std::lround(units * scale)); }
    long hot = -1;
    // A level taller than the screen shows `rows` entries from `first`, with
    // a scroll arrow strip above and below them.
    bool scrolls = false;
    long first = 0, rows = 0;
    int entriesTop() const { return 2 + (scrolls ? X11MenuDriver::kArrowHeight : 0); }
    int rowTop(long entry) const { return entriesTop() + int(entry - first) * X11MenuDriver::kItemHeight; }
    bool shows(long entry) const { return entry >= first && entry < first + rows; }
};

bool selectable(COptionMenu* m, long i) {
    return i >= 0 && i < m->getNbEntries() && !m->isSeparator(i) && m->isEntryEnabled(i);
}

// A span of root pixels, [lo, hi).
struct Span {
    int lo = 0, hi = 0;
    int size() const { return hi - lo; }
};

// Where a level of `size` pixels goes on one axis: at pos, else at alt (a
// sub-menu's other side), else against the far end; always within the
// window's span when it fits there, else within the screen's.
int placeOnAxis(int pos, int size, Span window, Span screen, int alt = INT_MIN) {
    const Span in = size <= window.size() ? window : screen;
    if (pos + size > in.hi) pos = alt != INT_MIN && alt >= in.lo && alt + size <= in.hi ? alt : in.hi - size;
    return std::max(pos, in.lo);
}

class MenuRun {
public:
    // window: the frame's window on the root, which the levels keep within.
    MenuRun(Display* d, ModalSession& s, X11MenuDriver& drv, float sc, Span windowX, Span windowY)
        : display(d), session(s), driver(drv), scale(sc) {
        const int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
        screenX = Span{0, sw};
        screenY = Span{0, sh};
        // Only the part of the window on the screen counts.
        winX = Span{std::max(windowX.lo, 0), std::min(windowX.hi, sw)};
        winY = Span{std::max(windowY.lo, 0), std::min(windowY.hi, sh)};
    }
    ~MenuRun() {
        while (!levels.empty()) closeLevel();
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
    }

    // All input goes to the root window from before the first level shows:
    // nothing typed or clicked right after the popup appears gets lost, and a
    // press over a frame window counts as outside. Positions are root ones.
    void grabInput() {
        Window root = DefaultRootWindow(display);
        XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        session.addWindow(root);
    }

    // hot: the entry highlighted at first; with atHot it sits at y. altRight:
    // a sub-menu's right edge when it opens on its parent's left instead.
    void openLevel(COptionMenu* menu, int x, int y, long hot = -1, bool atHot = false, int altRight = INT_MIN) {
        Level l;
        l.menu = menu;
        l.scale = scale;
        const long n = menu->getNbEntries();
        const int sh = screenY.size();
        // The screen's height in menu units decides whether the level scrolls.
        const int unitsHigh = int(double(sh) / double(scale));
        l.rows = n;
        if (n * X11MenuDriver::kItemHeight + 4 > unitsHigh) {
            l.scrolls = true;
            l.rows = (unitsHigh - 4 - 2 * X11MenuDriver::kArrowHeight) / X11MenuDriver::kItemHeight;
            if (l.rows < 1) l.rows = 1;
        }
        if (selectable(menu, hot)) {
            l.hot = hot;
            if (l.scrolls) l.first = std::min(hot, n - l.rows);
            if (atHot) y -= l.toDevice(l.rowTop(hot));
        }
        CBitmap probe(1, 1);
        CDrawContext ctx(probe);
        int w = X11MenuDriver::kMinWidth;
        for (long i = 0; i < menu->getNbEntries(); ++i) {
            int tw = int(ctx.getStringWidth(menu->getEntry(i))) + 48;
            if (tw > w) w = tw;
        }
        l.width = w;
        l.height = int(l.rows) * X11MenuDriver::kItemHeight + 4 + (l.scrolls ? 2 * X11MenuDriver::kArrowHeight : 0);
        l.deviceWidth = std::max(1, l.toDevice(l.width));
        l.deviceHeight = std::max(1, l.toDevice(l.height));
        l.x = placeOnAxis(x, l.deviceWidth, winX, screenX,
                          altRight == INT_MIN ? INT_MIN : altRight - l.deviceWidth);
        l.y = placeOnAxis(y, l.deviceHeight, winY, screenY);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        l.win = XCreateWindow(display, DefaultRootWindow(display), l.x, l.y, unsigned(l.deviceWidth),
                              unsigned(l.deviceHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWEventMask, &a);
        session.addWindow(l.win);
        XMapRaised(display, l.win);
        levels.push_back(l);
        draw(levels.back());
        XSync(display, False);
        if (driver.shownHook) driver.shownHook(l.win);
    }

    void closeLevel() {
        session.removeWindow(levels.back().win);
        XDestroyWindow(display, levels.back().win);
        levels.pop_back();
    }

    void draw(Level& l) {
        CBitmap px(l.deviceWidth, l.deviceHeight);
        CDrawContext ctx(px, l.scale);
        ctx.setFillColor(CColor{240, 240, 240, 255});
        // The whole window, with the pixels rounding added at its edges.
        ctx.fillRect(CRect(0, 0, l.deviceWidth / l.scale, l.deviceHeight / l.scale));
        if (l.scrolls) {
            // Arrows, greyed at the ends of the list.
            const long n = l.menu->getNbEntries();
            const int cx = l.width / 2, a = X11MenuDriver::kArrowHeight;
            ctx.setFillColor(l.first > 0 ? CColor{0, 0, 0, 255} : CColor{180, 180, 180, 255});
            CPoint up[3] = {CPoint(cx - 5, 2 + a - 6), CPoint(cx + 5, 2 + a - 6), CPoint(cx, 2 + 5)};
            ctx.drawPolygon(up, 3, kDrawFilled);
            ctx.setFillColor(l.first + l.rows < n ? CColor{0, 0, 0, 255} : CColor{180, 180, 180, 255});
            const int b = l.height - 2 - a;
            CPoint down[3] = {CPoint(cx - 5, b + 6), CPoint(cx + 5, b + 6), CPoint(cx, b + a - 5)};
            ctx.drawPolygon(down, 3, kDrawFilled);
        }
        for (long i = l.first; i < l.first + l.rows; ++i) {
            CRect r(0, l.rowTop(i), l.width, l.rowTop(i) + X11MenuDriver::kItemHeight);
            if (l.menu->isSeparator(i)) {
                ctx.setFrameColor(CColor{160, 160, 160, 255});
                ctx.drawLine(CPoint(4, r.top + 9), CPoint(l.width - 4, r.top + 9));
                continue;
            }
            bool hot = i == l.hot;
            if (hot) {
                ctx.setFillColor(CColor{50, 100, 200, 255});
                ctx.fillRect(r);
            }
            bool enabled = l.menu->isEntryEnabled(i);
            ctx.setFontColor(hot ? CColor{255, 255, 255, 255}
                                 : enabled ? CColor{0, 0, 0, 255} : CColor{150, 150, 150, 255});
            CRect t(r.left + 20, r.top, r.right - 16, r.bottom);
            ctx.drawString(l.menu->getEntry(i), t, kLeftText);
            if (l.menu->isCheckEntry(i)) {
                // A tick in the left margin, in the text colour.
                ctx.setFrameColor(hot ? CColor{255, 255, 255, 255} : CColor{0, 0, 0, 255});
                ctx.setLineWidth(2);
                ctx.drawLine(CPoint(r.left + 5, r.top + 9), CPoint(r.left + 8, r.top + 13));
                ctx.drawLine(CPoint(r.left + 8, r.top + 13), CPoint(r.left + 15, r.top + 4));
                ctx.setLineWidth(1);
            }
            if (l.menu->getSubMenu(i)) ctx.drawString(">", CRect(r.right - 14, r.top, r.right - 2, r.bottom), kLeftText);
        }
        XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                     unsigned(DefaultDepth(display, DefaultScreen(display))), ZPixmap, 0,
                                     reinterpret_cast<char*>(px.getPixels()), unsigned(l.deviceWidth),
                                     unsigned(l.deviceHeight), 32, px.getStride());
        if (!image) return;
        image->byte_order = LSBFirst;
        GC gc = XCreateGC(display, l.win, 0, nullptr);
        XPutImage(display, l.win, gc, image, 0, 0, 0, 0, unsigned(l.deviceWidth), unsigned(l.deviceHeight));
        XFreeGC(display, gc);
        image->data = nullptr;
        XDestroyImage(image);
        XFlush(display);
    }

    // The level and entry under a root position; false when outside every
    // level. arrow: -1 or 1 over a scroll arrow strip (item is then -1), else 0.
    bool hit(int rx, int ry, size_t& level, long& item, int* arrow = nullptr) {
        if (arrow) *arrow = 0;
        for (size_t i = levels.size(); i-- > 0;) {
            const Level& l = levels[i];
            if (rx >= l.x && rx < l.x + l.deviceWidth && ry >= l.y && ry < l.y + l.deviceHeight) {
                level = i;
                item = -1;
                // In menu units: the pixel's middle, so a row's first pixel is in it.
                const double ly = (ry - l.y + 0.5) / double(l.scale);
                if (l.scrolls && ly < l.entriesTop()) {
                    if (arrow) *arrow = -1;
                } else if (l.scrolls && ly >= l.height - 2 - X11MenuDriver::kArrowHeight) {
                    if (arrow) *arrow = 1;
                } else if (ly >= l.entriesTop()) {
                    long it = l.first + long((ly - l.entriesTop()) / X11MenuDriver::kItemHeight);
                    if (l.shows(it)) item = it;
                }
                return true;
            }
        }
        return false;
    }

    // Moves the shown entries of a scrolling level; its sub-menus close, as
    // the rows they hang from move. False when it could not move.
    bool scroll(size_t level, long delta) {
        Level& l = levels[level];
        if (!l.scrolls) return false;
        long first = std::clamp(l.first + delta, 0L, l.menu->getNbEntries() - l.rows);
        if (first == l.first) return false;
        while (levels.size() > level + 1) closeLevel();
        levels[level].first = first;
        draw(levels[level]);
        return true;
    }

    // Called between events: resting on a scroll arrow keeps scrolling.
    void idle() {
        if (!hoverArrow || hoverLevel >= levels.size()) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAutoScroll < std::chrono::milliseconds(X11MenuDriver::kAutoScrollMs)) return;
        lastAutoScroll = now;
        scroll(hoverLevel, hoverArrow);
    }

    void setHot(size_t level, long item) {
        while (levels.size() > level + 1 && levels[level].hot != item) closeLevel();
        Level& l = levels[level];
        if (l.hot == item) return;
        l.hot = item;
        draw(l);
    }

    void openSubOfHot() {
        Level& l = levels.back();
        COptionMenu* sub = selectable(l.menu, l.hot) ? l.menu->getSubMenu(l.hot) : nullptr;
        if (!sub || sub->getNbEntries() == 0) return;
        openLevel(sub, l.x + l.deviceWidth, l.y + l.toDevice(l.rowTop(l.hot)), -1, false, l.x);
    }

    void choose() {
        Level& l = levels.back();
        if (!selectable(l.menu, l.hot) || l.menu->getSubMenu(l.hot)) return;
        for (const Level& each : levels) result.push_back(each.hot);
        finished = true;
    }

    void moveHot(int step) {
        Level& l = levels.back();
        long n = l.menu->getNbEntries();
        long i = l.hot;
        for (long k = 0; k < n; ++k) {
            i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
            if (selectable(l.menu, i)) break;
        }
        if (selectable(l.menu, i)) {
            l.hot = i;
            if (l.scrolls && !l.shows(i)) l.first = i < l.first ? i : i - l.rows + 1;
            draw(l);
        }
    }

    void handle(XEvent& ev) {
        switch (ev.type) {
        case Expose:
            for (Level& l : levels)
                if (l.win == ev.xexpose.window) draw(l);
            break;
        case MotionNotify: {
            size_t level;
            long item;
            int arrow = 0;
            const bool inside = hit(ev.xmotion.x_root, ev.xmotion.y_root, level, item, &arrow);
            if (arrow != hoverArrow || (arrow && level != hoverLevel)) lastAutoScroll = {};
            hoverArrow = arrow;
            hoverLevel = inside ? level : 0;
            if (!inside || arrow) break;
            setHot(level, item);
            if (levels.size() == level + 1) openSubOfHot();
            break;
        }
        case ButtonPress: {
            size_t level;
            long item;
            int arrow = 0;
            const bool inside = hit(ev.xbutton.x_root, ev.xbutton.y_root, level, item, &arrow);
            const unsigned b = ev.xbutton.button;
            if (b == 4 || b == 5) {
                // The wheel scrolls a level taller than the screen; it never cancels.
                if (inside) scroll(level, b == 4 ? -X11MenuDriver::kWheelRows : X11MenuDriver::kWheelRows);
                break;
            }
            if (b > 5) break;
            if (!inside) finished = true; // a press outside cancels
            else if (arrow) scroll(level, arrow);
            break;
        }
        case ButtonRelease: {
            if (ev.xbutton.button > 3) break;
            size_t level;
            long item;
            // The release of the press that opened the menu lands outside it.
            int arrow = 0;
            if (!hit(ev.xbutton.x_root, ev.xbutton.y_root, level, item, &arrow) || arrow) break;
            setHot(level, item);
            if (levels.size() == level + 1) choose();
            break;
        }
        case KeyPress: {
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            switch (sym) {
            case XK_Up: moveHot(-1); break;
            case XK_Down: moveHot(1); break;
            case XK_Right: openSubOfHot(); break;
            case XK_Left:
                if (levels.size() > 1) closeLevel();
                break;
            case XK_Return:
            case XK_KP_Enter:
                if (levels.back().menu->getSubMenu(levels.back().hot)) openSubOfHot();
                else choose();
                break;
            case XK_Escape: finished = true; break;
            default: break;
            }
            break;
        }
        default:
            break;
        }
    }

    std::vector<long> result;
    bool finished = false;

private:
    Display* display;
    ModalSession& session;
    X11MenuDriver& driver;
    float scale; // window pixels per menu unit, for every level
    Span screenX, screenY, winX, winY;
    std::vector<Level> levels;
    int hoverArrow = 0; // the scroll arrow the pointer rests on (-1 up, 1 down)
    size_t hoverLevel = 0;
    std::chrono::steady_clock::time_point lastAutoScroll{};
};

} // namespace

std::vector<long> X11MenuDriver::popup(COptionMenu& menu, const CPoint& where) {
    Display* d = X11Display::get();
    CFrame* frame = menu.getFrame();
    if (!d || !frame || menu.getNbEntries() == 0) return {};
    Window fw = Window(reinterpret_cast<uintptr_t>(frame->getBackend().getNativeWindow()));
    if (!fw) return {};
    int rx = int(where.h), ry = int(where.v), wx = 0, wy = 0;
    Window child;
    XTranslateCoordinates(d, fw, DefaultRootWindow(d), int(where.h), int(where.v), &rx, &ry, &child);
    XTranslateCoordinates(d, fw, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(d, fw, &wa)) wa.width = wa.height = 0;
    ModalSession session(frame);
    if (!session.started()) return {};
    std::vector<long> out;
    COptionMenu* outerMenu = openMenu;
    bool outerClose = closeRequested;
    openMenu = &menu;
    closeRequested = false;
    {
        MenuRun run(d, session, *this, menu.getPopupScale(), Span{wx, wx + wa.width}, Span{wy, wy + wa.height});
        run.grabInput();
        if (menu.opensAtCurrent()) run.openLevel(&menu, rx, ry, menu.getCurrent(), true);
        else run.openLevel(&menu, rx, ry);
        session.run([&] { return run.finished || closeRequested; }, [&](XEvent& ev) { run.handle(ev); },
                    [&] { run.idle(); });
        if (!closeRequested) out = run.result;
    }
    openMenu = outerMenu;
    closeRequested = outerClose;
    return out;
}

void X11MenuDriver::close(COptionMenu& menu) {
    if (&menu == openMenu) closeRequested = true;
}

} // namespace VSTGUI::x11
