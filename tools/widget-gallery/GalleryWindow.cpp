#include "tools/widget-gallery/GalleryWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "tests/platform/gui/WindowGrab.h"
#include "tools/widget-gallery/Fixture.h"
#include "tools/widget-gallery/GalleryFrame.h"
#include "tools/widget-gallery/GalleryScript.h"

using namespace VSTGUI;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11FrameBackend;
using VSTGUI::x11::X11MenuDriver;

namespace gallery {

namespace {

Display* input = nullptr; // the host window and XTest
// Where the window sits on the screen: away from the corner, so that a drag
// can leave it on every side. Script and transcript points are the window's.
constexpr int kLeft = 60, kTop = 60;
// Device pixels per view unit (--scale): script and transcript points stay in
// view units and are mapped as a host's content scale maps them.
float pixelScale = 1;
int toScreenX(double x) { return int(std::lround(x * pixelScale)) + kLeft; }
int toScreenY(double y) { return int(std::lround(y * pixelScale)) + kTop; }
// A screen coordinate in view units, written as the headless back end writes it.
std::string viewUnits(double screen, int origin) { return std::to_string(int((screen - origin) / pixelScale)); }
Window host = 0;
X11FrameBackend* backend = nullptr;

// The X11 back end, recording pointer warps, hides, shows and cursor changes
// as the headless one does.
class RecordingBackend : public X11FrameBackend {
public:
    void setCursor(CCursorType type) override {
        if (type != cursor) events.push_back("cursor " + std::to_string(int(type)));
        cursor = type;
        X11FrameBackend::setCursor(type);
    }
    void setPointerPosition(const CPoint& p) override {
        events.push_back("warp " + viewUnits(p.h, kLeft) + " " + viewUnits(p.v, kTop));
        X11FrameBackend::setPointerPosition(p);
    }
    int showPointer(bool show) override {
        const int before = count;
        count += show ? 1 : -1;
        if (before >= 0 && count < 0) events.push_back("hide");
        if (before < 0 && count >= 0) events.push_back("show");
        X11FrameBackend::showPointer(show);
        return count;
    }
    std::vector<std::string> events;

private:
    CCursorType cursor = kCursorDefault;
    int count = 0;
};

// The frame, keeping what its handlers last answered: the window's events
// come from the X server, so the script learns the answers here.
class AnsweringFrame : public CFrame {
public:
    using CFrame::CFrame;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override {
        return down = CFrame::onMouseDown(where, buttons);
    }
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override {
        return up = CFrame::onMouseUp(where, buttons);
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override {
        return moved = CFrame::onMouseMoved(where, buttons);
    }
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override {
        return wheel = CFrame::onWheel(where, axis, distance, buttons);
    }
    long onKeyDown(VstKeyCode& code) override { return key = CFrame::onKeyDown(code); }
    CMouseEventResult down = kMouseEventNotHandled, up = kMouseEventNotHandled, moved = kMouseEventNotHandled;
    bool wheel = false;
    long key = -1;
};

AnsweringFrame* answering = nullptr;
RecordingBackend* recording = nullptr;
SteadyClock realClock;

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

void key(Display* d, KeySym sym, bool down);
bool waitForPopup(Display* d, XWindowAttributes& out);
bool photograph(Display* d, const XWindowAttributes& popup, const std::string& path);

// Clicks the row of the topmost open level, where the popup ignores it, and
// brings the pointer back. A button still down from the press that opened
// the popup is let go on the row and pressed again there, so that it is down
// afterwards as the script left it. False when the row cannot be placed (a
// level that scrolls).
bool clickRow(Display* d, long row, long rows) {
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

// Prints each popup as the headless driver records it, then runs it in X
// while a helper thread on a connection of its own answers it.
class WindowMenus : public X11MenuDriver {
public:
    WindowMenus(Transcript& t, std::string photo) : out(t), shot(std::move(photo)) {}
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override {
        out.add("popup " + std::to_string(menu.getTag()) + " \"" + describeMenuEntries(menu) + "\"");
        std::vector<long> path; // nothing queued: a cancel, as headless
        if (!answers.empty()) {
            path = answers.front();
            answers.pop_front();
        }
        const MenuAnswer answer = answerFor(menu, path);
        const std::string photo = shotTaken ? std::string() : shot;
        shotTaken = true;
        bool placed = true;
        std::thread chooser([&answer, &placed, photo] {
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
                    placed = clickRow(d, answer.clickRow, answer.levelRows);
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
    void close(COptionMenu& menu) override {
        out.add("close " + std::to_string(menu.getTag()));
        X11MenuDriver::close(menu);
    }
    std::deque<std::vector<long>> answers;
    bool unreachable = false;

private:
    Transcript& out;
    std::string shot;
    bool shotTaken = false;
};

// Dispatches what the X server sent. Drawing passes run where the headless
// drive runs them (wait, pass): a pass clears the views' dirty marks, and
// some controls report a value only while it is unshown.
void pump(Gallery& g, bool draw = false) {
    for (int i = 0; i < 5; ++i) {
        XSync(input, False);
        XSync(X11Display::get(), False);
        X11Display::dispatchPending();
        if (draw) {
            runPass(g);
            backend->tick();
        }
        usleep(2000);
    }
}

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

} // namespace

CFrame* makeWindowFrame(Gallery& g, float width, float height) {
    input = XOpenDisplay(nullptr);
    if (!input) {
        std::fprintf(stderr, "widget_gallery: --window needs a display (run it under xvfb-run)\n");
        return nullptr;
    }
    pixelScale = g.choice.scale;
    const unsigned w = unsigned(std::lround(width * pixelScale)), h = unsigned(std::lround(height * pixelScale));
    host = XCreateSimpleWindow(input, DefaultRootWindow(input), kLeft, kTop, w, h, 0, 0, 0);
    XMapWindow(input, host);
    XSync(input, False);
    auto be = std::make_unique<RecordingBackend>();
    backend = recording = be.get();
    // The real clock: the X server's events come in real time.
    auto* f = answering = new AnsweringFrame(CRect(0, 0, width, height), nullptr, nullptr, std::move(be), &realClock);
    f->setBackgroundColor(CColor{uint8_t(g.background >> 16), uint8_t(g.background >> 8), uint8_t(g.background), 255});
    f->setPixelScale(pixelScale);
    if (!f->open(reinterpret_cast<void*>(uintptr_t(host)))) {
        std::fprintf(stderr, "widget_gallery: the frame window did not open\n");
        f->forget();
        return nullptr;
    }
    return f;
}

bool grabWindow(Gallery& g, const std::string& path) {
    // Settled: mapped, exposed and drawn, then a few rounds with nothing
    // invalid (at most two seconds).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < until;) {
        pump(g, true);
        std::lock_guard<ViewLock> lock(g.frame->viewLock());
        quiet = g.frame->getInvalidRect().isEmpty() ? quiet + 1 : 0;
    }
    XSync(X11Display::get(), False);
    XWindowAttributes wa{};
    if (!backend->window() || !XGetWindowAttributes(input, backend->window(), &wa)) {
        std::fprintf(stderr, "%s: the frame has no window\n", path.c_str());
        return false;
    }
    // The server only gives the pixels of a window wholly on the screen.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(input, backend->window(), wa.root, 0, 0, &x, &y, &child);
    if (x < 0 || y < 0 || x + wa.width > WidthOfScreen(wa.screen) || y + wa.height > HeightOfScreen(wa.screen)) {
        std::fprintf(stderr, "%s: the %dx%d window at %d,%d is not wholly on the screen\n", path.c_str(), wa.width,
                     wa.height, x, y);
        return false;
    }
    std::string err;
    if (!sorvane::testing::grabWindowPng(input, backend->window(), wa.width, wa.height, path, &err)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), err.c_str());
        return false;
    }
    return true;
}

void closeWindow() {
    if (!input) return;
    XDestroyWindow(input, host);
    XCloseDisplay(input);
    input = nullptr;
}


namespace {

// The modifier keys held through XTest, as frame modifiers.
long heldMods = 0;

void holdMods(long want) {
    static const std::pair<long, KeySym> keys[] = {
        {kShift, XK_Shift_L}, {kControl, XK_Control_L}, {kAlt, XK_Alt_L}, {kApple, XK_Super_L}};
    for (auto& [bit, sym] : keys)
        if ((want & bit) != (heldMods & bit)) key(input, sym, (want & bit) != 0);
    heldMods = want;
}

constexpr long kMods = kShift | kControl | kAlt | kApple;

unsigned buttonOf(long b) { return (b & kRButton) ? 3 : (b & kMButton) ? 2 : 1; }

// One character through XTest, with Shift when the keyboard needs it.
void typeChar(unsigned char c) {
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
void moveTo(double vx, double vy) {
    const int x = toScreenX(vx), y = toScreenY(vy);
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(input, DefaultRootWindow(input), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (rx != x || ry != y) XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
}

} // namespace

int driveWindow(Gallery& g, const std::string& path, const std::string& shot) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 2;
    }
    WindowMenus menus(g.transcript, shot);
    setMenuDriver(&menus);
    // A popup nobody answers ends as a cancel instead of hanging the run.
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(4000));
    Watch watch;
    watch.pointerEvents = &recording->events;
    pump(g, true);
    recording->events.clear(); // the window's first crossing is no part of the script
    std::string line;
    int number = 0, status = 0;
    long held = 0; // buttons and modifiers of the press in progress
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why.c_str());
        return 2;
    };
    // A command that needs something a real X server cannot give.
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: not in a window: %s\n", path.c_str(), number, why.c_str());
        return 3;
    };
    auto answer = [&](const char* r) {
        observe(g, watch);
        g.transcript.add(std::string("= ") + r);
    };
    while (status == 0 && std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w;
        std::string err;
        if (!splitWords(line, w, err)) {
            status = fail(err);
            break;
        }
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& op = w[0];
        bool ok = true;
        if (op == "press" || op == "move" || op == "release" || op == "dblclick") {
            if (w.size() < 3) {
                status = fail(op + " X Y [buttons] [mods]");
                break;
            }
            const double x = std::atof(w[1].c_str()), y = std::atof(w[2].c_str());
            const long b = modifiers(w, 3, kLButton, ok);
            if (!ok) {
                status = fail("unknown modifier");
                break;
            }
            if (op == "press" || op == "dblclick") {
                // The headless drive may press again without a release; a
                // real button must come up first.
                if (held) XTestFakeButtonEvent(input, buttonOf(held), False, CurrentTime);
                holdMods(b & kMods);
                moveTo(x, y);
                pump(g);
                const int clicks = op == "press" ? 1 : 2;
                for (int c = 0; c < clicks; ++c) {
                    XTestFakeButtonEvent(input, buttonOf(b), True, CurrentTime);
                    pump(g);
                    if (op == "dblclick") {
                        XTestFakeButtonEvent(input, buttonOf(b), False, CurrentTime);
                        pump(g);
                    }
                }
                held = op == "press" ? b : 0;
                if (!held) holdMods(0);
                answer(std::to_string(int(answering->down)).c_str());
            } else if (op == "move") {
                holdMods((w.size() > 3 ? b : held) & kMods);
                moveTo(x, y);
                pump(g);
                answer(std::to_string(int(answering->moved)).c_str());
            } else {
                holdMods((w.size() > 3 ? b : held) & kMods);
                moveTo(x, y);
                XTestFakeButtonEvent(input, buttonOf(held ? held : b), False, CurrentTime);
                pump(g);
                held = 0;
                holdMods(0);
                answer(std::to_string(int(answering->up)).c_str());
            }
        } else if (op == "wheel") {
            if (w.size() < 4) {
                status = fail("wheel X Y D [h] [mods]");
                break;
            }
            const bool horizontal = std::find(w.begin() + 4, w.end(), "h") != w.end();
            const long b = modifiers(w, 4, 0, ok);
            const double d = std::atof(w[3].c_str());
            if (!ok || d != std::trunc(d) || d == 0) {
                status = ok ? refuse("a wheel step other than whole clicks") : fail("unknown modifier");
                break;
            }
            holdMods(b & kMods);
            moveTo(std::atof(w[1].c_str()), std::atof(w[2].c_str()));
            pump(g);
            const unsigned button = horizontal ? (d > 0 ? 6 : 7) : (d > 0 ? 4 : 5);
            for (int c = 0; c < int(std::fabs(d)); ++c) {
                XTestFakeButtonEvent(input, button, True, CurrentTime);
                XTestFakeButtonEvent(input, button, False, CurrentTime);
            }
            pump(g);
            holdMods(held & kMods);
            answer(answering->wheel ? "1" : "0");
        } else if (op == "key") {
            const KeySym sym = w.size() >= 2 ? keySymOf(w[1]) : NoSymbol;
            const long m = modifiers(w, 2, 0, ok);
            if (sym == NoSymbol || !ok) {
                status = fail("key NAME [mods]");
                break;
            }
            holdMods(m & kMods);
            key(input, sym, true);
            key(input, sym, false);
            pump(g);
            holdMods(held & kMods);
            answer(answering->key == -1 ? "-1" : "1");
        } else if (op == "type") {
            if (w.size() != 2) {
                status = fail("type \"text\"");
                break;
            }
            for (unsigned char c : w[1]) typeChar(c);
            pump(g);
            observe(g, watch);
        } else if (op == "menu") {
            if (w.size() == 4 && w[2] == "after") {
                status = refuse("a popup held open on the gallery's clock (menu ... after)");
                break;
            }
            if (w.size() != 2) {
                status = fail("menu PATH|cancel");
                break;
            }
            std::vector<long> answerPath;
            if (w[1] != "cancel") {
                std::string item;
                std::istringstream parts(w[1]);
                while (std::getline(parts, item, '/')) {
                    char* end = nullptr;
                    const long i = std::strtol(item.c_str(), &end, 10);
                    if (item.empty() || *end || i < 0) {
                        ok = false;
                        break;
                    }
                    answerPath.push_back(i);
                }
            }
            if (!ok) {
                status = fail("menu PATH: entry indices from 0, joined by /");
                break;
            }
            menus.answers.push_back(answerPath);
        } else if (op == "wait") {
            if (w.size() != 2) {
                status = fail("wait MS");
                break;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(w[1].c_str()));
            do pump(g, true);
            while (std::chrono::steady_clock::now() < until);
            observe(g, watch);
        } else if (op == "pointer") {
            Window root, child;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(input, DefaultRootWindow(input), &root, &child, &rx, &ry, &wx, &wy, &mask);
            g.transcript.add("pointer at " + viewUnits(rx, kLeft) + " " + viewUnits(ry, kTop));
        } else if (op == "scroll") {
            status = refuse("scroll runs on a second thread");
        } else {
            const StateResult r = stateCommand(g, w, watch, false, err);
            if (r == StateResult::Bad) status = fail(err);
            else if (r == StateResult::OtherThread) status = refuse("text hands over from a second thread");
            else if (r == StateResult::NotOne) status = fail("unknown command " + op);
        }
        if (menus.unreachable) status = refuse("a menu answer on a row of a scrolling popup");
    }
    holdMods(0);
    // Due gesture ends run (real time); anything still open is unbalanced.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    do pump(g, true);
    while (std::chrono::steady_clock::now() < until);
    observe(g, watch);
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
    setMenuDriver(nullptr);
    if (status) return status;
    for (auto& [tag, n] : g.recorder.open)
        if (n != 0) {
            g.transcript.add("unbalanced " + std::to_string(tag));
            status = 1;
        }
    return status;
}

} // namespace gallery
