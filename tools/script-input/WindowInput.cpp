#include "tools/script-input/WindowInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "tests/platform/gui/WindowGrab.h"
#include "tools/script-input/ScriptWords.h"

using namespace VSTGUI;
using VSTGUI::x11::X11MenuDriver;

namespace scriptinput {

namespace {

// The topmost mapped override-redirect window (the deepest open level of a
// popup), waiting up to 5 s for one.
bool waitForPopup(Display* d, XWindowAttributes& out) {
    for (int i = 0; i < 500; ++i) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        bool found = false;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned k = 0; k < n; ++k) { // bottom to top
                XWindowAttributes wa;
                if (XGetWindowAttributes(d, children[k], &wa) && wa.override_redirect && wa.map_state == IsViewable) {
                    out = wa;
                    found = true;
                }
            }
            if (children) XFree(children);
        }
        if (found) return true;
        usleep(10000);
    }
    return false;
}

// The screen from the top-left corner to the popup's far corner, as PNG.
bool photograph(Display* d, const XWindowAttributes& popup, const std::string& path) {
    std::string err;
    return sorvane::testing::grabWindowPng(d, DefaultRootWindow(d), std::max(popup.x + popup.width, 1),
                                           std::max(popup.y + popup.height, 1), path, &err);
}

void key(Display* d, KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
}

bool selectableEntry(COptionMenu* m, long i) {
    return i >= 0 && i < m->getNbEntries() && !m->isSeparator(i) && m->isEntryEnabled(i);
}

// How the window gives a popup the script's answer: keys (Down from the
// entry highlighted at first, Right into a sub-menu, Return; Escape for a
// cancel). An answer the menu refuses (a separator, a disabled entry, a
// sub-menu's own entry) is a cancel headless; here the pointer goes to that
// row of the deepest open level and clicks it, which the popup ignores too,
// then comes back, and Escape cancels. A path no input can give (past the
// entries, or on through an entry without a sub-menu) is Escape alone.
struct MenuAnswer {
    std::vector<KeySym> keys;
    long clickRow = -1;  // the row clicked after the keys, then Escape
    long levelRows = 0;  // entries of the level clicked in
};

MenuAnswer answerFor(COptionMenu& menu, const std::vector<long>& path) {
    MenuAnswer a;
    if (path.empty()) {
        a.keys.push_back(XK_Escape);
        return a;
    }
    COptionMenu* m = &menu;
    long hot = menu.opensAtCurrent() && selectableEntry(m, menu.getCurrent()) ? menu.getCurrent() : -1;
    for (size_t level = 0; level < path.size(); ++level) {
        const long want = path[level], n = m->getNbEntries();
        const bool last = level + 1 == path.size();
        COptionMenu* sub = want >= 0 && want < n ? m->getSubMenu(want) : nullptr;
        if (want >= n || (!sub && !last)) {
            a.keys.push_back(XK_Escape);
            return a;
        }
        if (!selectableEntry(m, want) || (sub && last)) {
            a.clickRow = want;
            a.levelRows = n;
            return a;
        }
        for (long guard = 0; hot != want && guard <= n; ++guard) {
            long i = hot;
            for (long k = 0; k < n; ++k) {
                i = i < 0 ? 0 : (i + 1) % n;
                if (selectableEntry(m, i)) break;
            }
            hot = i;
            a.keys.push_back(XK_Down);
        }
        if (!last) {
            a.keys.push_back(XK_Right);
            m = sub;
            hot = -1;
        }
    }
    a.keys.push_back(XK_Return);
    return a;
}


// Clicks the row of the topmost open level, where the popup ignores it, and
// brings the pointer back. A button still down from the press that opened
// the popup is let go on the row and pressed again there, so that it is down
// afterwards as the script left it. False when the row cannot be placed (a
// level that scrolls).
bool clickRow(Display* d, long row, long rows, float pixelScale) {
    XWindowAttributes level;
    // The popup is drawn at the frame's pixel scale, its rows in menu units.
    const double s = pixelScale;
    if (!waitForPopup(d, level) || level.height != int(std::lround((rows * X11MenuDriver::kItemHeight + 4) * s)))
        return false;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const bool held = (mask & Button1Mask) != 0;
    auto step = [d](auto&& send) {
        send();
        XSync(d, False);
        usleep(20000);
    };
    // Rows start 2 pixels down (the level's border) when it does not scroll.
    const int x = level.x + level.width / 2;
    const int y = level.y + int(std::lround((2 + row * X11MenuDriver::kItemHeight + X11MenuDriver::kItemHeight / 2) * s));
    step([&] { XTestFakeMotionEvent(d, -1, x, y, CurrentTime); });
    step([&] { XTestFakeButtonEvent(d, 1, held ? False : True, CurrentTime); });
    step([&] { XTestFakeButtonEvent(d, 1, held ? True : False, CurrentTime); });
    step([&] { XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime); });
    return true;
}

} // namespace

std::vector<long> WindowMenus::popup(COptionMenu& menu, const CPoint& where) {
    add("popup " + std::to_string(menu.getTag()) + " \"" + describeMenuEntries(menu) + "\"");
    std::vector<long> path; // nothing queued: a cancel, as headless
    if (!answers.empty()) {
        path = answers.front();
        answers.pop_front();
    }
    const MenuAnswer answer = answerFor(menu, path);
    const std::string photo = shotTaken ? std::string() : shot;
    shotTaken = true;
    bool placed = true;
    const float scale = pixelScale;
    std::thread chooser([&answer, &placed, photo, scale] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        XWindowAttributes popup;
        if (waitForPopup(d, popup)) {
            usleep(50000); // drawn by now
            if (!photo.empty() && !photograph(d, popup, photo))
                std::fprintf(stderr, "%s: no screenshot\n", photo.c_str());
            auto press = [d](KeySym k) {
                key(d, k, true);
                key(d, k, false);
                XSync(d, False);
                usleep(20000); // a sub-menu maps before its first key
            };
            for (KeySym k : answer.keys) press(k);
            if (answer.clickRow >= 0) {
                placed = clickRow(d, answer.clickRow, answer.levelRows, scale);
                press(XK_Escape);
            }
        }
        XCloseDisplay(d);
    });
    std::vector<long> r = X11MenuDriver::popup(menu, where);
    chooser.join();
    if (!placed) unreachable = true;
    return r;
}

void WindowMenus::close(COptionMenu& menu) {
    add("close " + std::to_string(menu.getTag()));
    X11MenuDriver::close(menu);
}

namespace {

constexpr long kMods = kShift | kControl | kAlt | kApple;

void holdMods(WindowTarget& t, long want) {
    static const std::pair<long, KeySym> keys[] = {
        {kShift, XK_Shift_L}, {kControl, XK_Control_L}, {kAlt, XK_Alt_L}, {kApple, XK_Super_L}};
    for (auto& [bit, sym] : keys)
        if ((want & bit) != (t.heldMods & bit)) key(t.input, sym, (want & bit) != 0);
    t.heldMods = want;
}

unsigned buttonOf(long b) { return (b & kRButton) ? 3 : (b & kMButton) ? 2 : 1; }

// One character through XTest, with Shift when the keyboard needs it.
void typeChar(Display* input, unsigned char c) {
    const KeySym sym = c == '\n' ? XK_Return : KeySym(c); // printable Latin-1 keysyms are their codes
    const KeyCode code = XKeysymToKeycode(input, sym);
    if (!code) return;
    const bool shifted = XkbKeycodeToKeysym(input, code, 0, 0) != sym;
    if (shifted) key(input, XK_Shift_L, true);
    XTestFakeKeyEvent(input, code, True, CurrentTime);
    XTestFakeKeyEvent(input, code, False, CurrentTime);
    if (shifted) key(input, XK_Shift_L, false);
}

KeySym keySymOf(const std::string& name) {
    static const std::pair<const char*, KeySym> names[] = {
        {"return", XK_Return}, {"enter", XK_KP_Enter}, {"escape", XK_Escape}, {"tab", XK_Tab},
        {"back", XK_BackSpace}, {"space", XK_space},   {"left", XK_Left},     {"right", XK_Right},
        {"up", XK_Up},         {"down", XK_Down},      {"home", XK_Home},     {"end", XK_End}};
    for (auto& [n, sym] : names)
        if (name == n) return sym;
    if (name.size() == 1 && name[0] > ' ' && (unsigned char)name[0] < 0x7f) return KeySym((unsigned char)name[0]);
    return NoSymbol;
}

// A motion to a point in view units; none when the pointer is there already,
// as a mouse that does not move sends nothing.
void moveTo(WindowTarget& t, double vx, double vy) {
    const int x = int(std::lround(vx * t.pixelScale)) + t.left, y = int(std::lround(vy * t.pixelScale)) + t.top;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(t.input, DefaultRootWindow(t.input), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (rx != x || ry != y) XTestFakeMotionEvent(t.input, -1, x, y, CurrentTime);
}

// A screen coordinate in view units, written as the headless back end writes it.
std::string viewUnits(double screen, int origin, float scale) { return std::to_string(int((screen - origin) / scale)); }

WindowResult mouse(WindowTarget& t, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    double x = 0, y = 0;
    size_t next = 0;
    if (w.size() < 2 || !t.point(w, 1, x, y, next, error)) {
        if (error.empty()) error = op + " X Y [buttons] [mods]";
        return WindowResult::Bad;
    }
    bool ok = true;
    const long b = modifiers(w, next, kLButton, ok);
    if (!ok) {
        error = "unknown modifier";
        return WindowResult::Bad;
    }
    const bool given = w.size() > next;
    auto answer = [&t](CMouseEventResult r) {
        t.observe();
        t.add("= " + std::to_string(int(r)));
    };
    if (op == "press" || op == "dblclick") {
        // The headless drive may press again without a release; a real
        // button must come up first.
        if (t.held) XTestFakeButtonEvent(t.input, buttonOf(t.held), False, CurrentTime);
        holdMods(t, b & kMods);
        moveTo(t, x, y);
        t.pump(false);
        const int clicks = op == "press" ? 1 : 2;
        for (int c = 0; c < clicks; ++c) {
            XTestFakeButtonEvent(t.input, buttonOf(b), True, CurrentTime);
            t.pump(false);
            if (op == "dblclick") {
                XTestFakeButtonEvent(t.input, buttonOf(b), False, CurrentTime);
                t.pump(false);
            }
        }
        t.held = op == "press" ? b : 0;
        if (!t.held) holdMods(t, 0);
        answer(t.answers->down);
    } else if (op == "move") {
        holdMods(t, (given ? b : t.held) & kMods);
        moveTo(t, x, y);
        t.pump(false);
        answer(t.answers->moved);
    } else {
        holdMods(t, (given ? b : t.held) & kMods);
        moveTo(t, x, y);
        XTestFakeButtonEvent(t.input, buttonOf(t.held ? t.held : b), False, CurrentTime);
        t.pump(false);
        t.held = 0;
        holdMods(t, 0);
        answer(t.answers->up);
    }
    return WindowResult::Done;
}

} // namespace

WindowResult runWindowLine(WindowTarget& t, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    bool ok = true;
    if (op == "press" || op == "move" || op == "release" || op == "dblclick") return mouse(t, w, error);
    if (op == "wheel") {
        double x = 0, y = 0;
        size_t next = 0;
        if (w.size() < 2 || !t.point(w, 1, x, y, next, error) || next >= w.size()) {
            if (error.empty()) error = "wheel X Y D [h] [mods]";
            return WindowResult::Bad;
        }
        const bool horizontal = std::find(w.begin() + long(next) + 1, w.end(), "h") != w.end();
        const long b = modifiers(w, next + 1, 0, ok);
        const double d = std::atof(w[next].c_str());
        if (!ok) {
            error = "unknown modifier";
            return WindowResult::Bad;
        }
        if (d != std::trunc(d) || d == 0) {
            error = "a wheel step other than whole clicks";
            return WindowResult::Refused;
        }
        holdMods(t, b & kMods);
        moveTo(t, x, y);
        t.pump(false);
        const unsigned button = horizontal ? (d > 0 ? 6 : 7) : (d > 0 ? 4 : 5);
        for (int c = 0; c < int(std::fabs(d)); ++c) {
            XTestFakeButtonEvent(t.input, button, True, CurrentTime);
            XTestFakeButtonEvent(t.input, button, False, CurrentTime);
        }
        t.pump(false);
        holdMods(t, t.held & kMods);
        t.observe();
        t.add(t.answers->wheel ? "= 1" : "= 0");
        return WindowResult::Done;
    }
    if (op == "key") {
        const KeySym sym = w.size() >= 2 ? keySymOf(w[1]) : NoSymbol;
        const long m = modifiers(w, 2, 0, ok);
        if (sym == NoSymbol || !ok) {
            error = "key NAME [mods]";
            return WindowResult::Bad;
        }
        holdMods(t, m & kMods);
        key(t.input, sym, true);
        key(t.input, sym, false);
        t.pump(false);
        holdMods(t, t.held & kMods);
        t.observe();
        t.add(t.answers->key == -1 ? "= -1" : "= 1");
        return WindowResult::Done;
    }
    if (op == "type") {
        if (w.size() != 2) {
            error = "type \"text\"";
            return WindowResult::Bad;
        }
        for (unsigned char c : w[1]) typeChar(t.input, c);
        t.pump(false);
        t.observe();
        return WindowResult::Done;
    }
    if (op == "menu") {
        if (w.size() == 4 && w[2] == "after") {
            error = "a popup held open on the script's clock (menu ... after)";
            return WindowResult::Refused;
        }
        std::vector<long> path;
        if (w.size() != 2) {
            error = "menu PATH|cancel";
            return WindowResult::Bad;
        }
        if (!menuPath(w[1], path)) {
            error = "menu PATH: entry indices from 0, joined by /";
            return WindowResult::Bad;
        }
        t.menus->answers.push_back(path);
        return WindowResult::Done;
    }
    if (op == "wait") {
        if (w.size() != 2) {
            error = "wait MS";
            return WindowResult::Bad;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(w[1].c_str()));
        do t.pump(true);
        while (std::chrono::steady_clock::now() < until);
        t.observe();
        return WindowResult::Done;
    }
    if (op == "pointer") {
        Window root, child;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(t.input, DefaultRootWindow(t.input), &root, &child, &rx, &ry, &wx, &wy, &mask);
        t.add("pointer at " + viewUnits(rx, t.left, t.pixelScale) + " " + viewUnits(ry, t.top, t.pixelScale));
        return WindowResult::Done;
    }
    return WindowResult::NotOne;
}

void releaseWindowInput(WindowTarget& t) { holdMods(t, 0); }

} // namespace scriptinput
