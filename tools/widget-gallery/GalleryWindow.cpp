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
#include "tools/script-input/WindowInput.h"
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

using AnsweringFrame = scriptinput::AnsweringFrame<CFrame>;

AnsweringFrame* answering = nullptr;
RecordingBackend* recording = nullptr;
SteadyClock realClock;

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


int driveWindow(Gallery& g, const std::string& path, const std::string& shot) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 2;
    }
    scriptinput::WindowMenus menus([&g](const std::string& l) { g.transcript.add(l); }, shot, pixelScale);
    setMenuDriver(&menus);
    // A popup nobody answers ends as a cancel instead of hanging the run.
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(4000));
    Watch watch;
    watch.pointerEvents = &recording->events;
    pump(g, true);
    recording->events.clear(); // the window's first crossing is no part of the script
    scriptinput::WindowTarget target;
    target.input = input;
    target.left = kLeft;
    target.top = kTop;
    target.pixelScale = pixelScale;
    target.answers = &answering->answers;
    target.menus = &menus;
    target.point = [](const std::vector<std::string>& w, size_t at, double& x, double& y, size_t& next,
                      std::string&) {
        if (w.size() < at + 2) return false;
        x = std::atof(w[at].c_str());
        y = std::atof(w[at + 1].c_str());
        next = at + 2;
        return true;
    };
    target.pump = [&g](bool draw) { pump(g, draw); };
    target.observe = [&g, &watch] { observe(g, watch); };
    target.add = [&g](const std::string& l) { g.transcript.add(l); };
    std::string line;
    int number = 0, status = 0;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why.c_str());
        return 2;
    };
    // A command that needs something a real X server cannot give.
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: not in a window: %s\n", path.c_str(), number, why.c_str());
        return 3;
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
        const scriptinput::WindowResult r = scriptinput::runWindowLine(target, w, err);
        if (r == scriptinput::WindowResult::Bad) status = fail(err);
        else if (r == scriptinput::WindowResult::Refused) status = refuse(err);
        else if (r == scriptinput::WindowResult::Done) {
        } else if (op == "scroll") {
            status = refuse("scroll runs on a second thread");
        } else {
            const StateResult sr = stateCommand(g, w, watch, false, err);
            if (sr == StateResult::Bad) status = fail(err);
            else if (sr == StateResult::OtherThread) status = refuse("text hands over from a second thread");
            else if (sr == StateResult::NotOne) status = fail("unknown command " + op);
        }
        if (menus.unreachable) status = refuse("a menu answer on a row of a scrolling popup");
    }
    scriptinput::releaseWindowInput(target);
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
