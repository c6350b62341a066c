#include "tools/widget-gallery/GalleryWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/gui/PngImage.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "tools/widget-gallery/Fixture.h"

using namespace VSTGUI;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11FrameBackend;
using VSTGUI::x11::X11MenuDriver;

namespace gallery {

namespace {

Display* input = nullptr; // the host window and XTest
Window host = 0;
X11FrameBackend* backend = nullptr;

// Prints each popup as the headless driver records it, then runs it in X.
class WindowMenus : public X11MenuDriver {
public:
    explicit WindowMenus(Transcript& t) : out(t) {}
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override {
        out.add("popup " + std::to_string(menu.getTag()) + " \"" + describeMenuEntries(menu) + "\"");
        return X11MenuDriver::popup(menu, where);
    }

private:
    Transcript& out;
};

void pump(Gallery& g) {
    for (int i = 0; i < 5; ++i) {
        XSync(input, False);
        XSync(X11Display::get(), False);
        X11Display::dispatchPending();
        runPass(g);
        backend->tick();
        usleep(2000);
    }
}

// The first mapped override-redirect window (a popup), waiting up to 5 s.
bool waitForPopup(Display* d, XWindowAttributes& out) {
    for (int i = 0; i < 500; ++i) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        bool found = false;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned k = 0; k < n && !found; ++k) {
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
    const int w = std::max(popup.x + popup.width, 1), h = std::max(popup.y + popup.height, 1);
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            uint8_t* o = &bgra[(size_t(y) * size_t(w) + size_t(x)) * 4];
            o[0] = uint8_t(p & 0xFF);
            o[1] = uint8_t((p >> 8) & 0xFF);
            o[2] = uint8_t((p >> 16) & 0xFF);
            o[3] = 255;
        }
    XDestroyImage(img);
    PngImage png = PngImage::fromPremultipliedBGRA(bgra.data(), w, h, w * 4);
    std::string err;
    return writePngFile(path, png, &err);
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
    host = XCreateSimpleWindow(input, DefaultRootWindow(input), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(input, host);
    XSync(input, False);
    auto be = std::make_unique<X11FrameBackend>();
    backend = be.get();
    auto* f = new CFrame(CRect(0, 0, width, height), nullptr, nullptr, std::move(be), &g.clock);
    f->setBackgroundColor(CColor{uint8_t(g.background >> 16), uint8_t(g.background >> 8), uint8_t(g.background), 255});
    if (!f->open(reinterpret_cast<void*>(uintptr_t(host)))) {
        std::fprintf(stderr, "widget_gallery: the frame window did not open\n");
        f->forget();
        return nullptr;
    }
    return f;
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
    WindowMenus menus(g.transcript);
    setMenuDriver(&menus);
    // A popup nobody answers ends as a cancel instead of hanging the run.
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(4000));
    pump(g);
    std::vector<std::vector<long>> answers; // {} cancel
    std::thread chooser;
    std::string line;
    int number = 0, status = 0;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why.c_str());
        return 2;
    };
    while (status == 0 && std::getline(in, line)) {
        ++number;
        std::vector<std::string> w;
        std::string err;
        if (!splitWords(line, w, err)) {
            status = fail(err);
            break;
        }
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& op = w[0];
        if (op == "press" || op == "move" || op == "release") {
            if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "right")) {
                status = fail(op + " X Y [right]");
                break;
            }
            const int x = std::atoi(w[1].c_str()), y = std::atoi(w[2].c_str());
            const unsigned button = w.size() == 4 ? 3 : 1;
            if (op == "press" && !answers.empty()) {
                // The press opens a popup: answer it from another connection.
                if (chooser.joinable()) chooser.join();
                std::vector<long> answer = answers.front();
                answers.erase(answers.begin());
                chooser = std::thread([answer, shot] {
                    Display* d = XOpenDisplay(nullptr);
                    if (!d) return;
                    XWindowAttributes popup;
                    if (waitForPopup(d, popup)) {
                        usleep(50000); // drawn by now
                        if (!shot.empty() && !photograph(d, popup, shot))
                            std::fprintf(stderr, "%s: no screenshot\n", shot.c_str());
                        if (answer.empty()) {
                            key(d, XK_Escape, true);
                            key(d, XK_Escape, false);
                        } else {
                            const int ey = popup.y + 2 + int(answer[0]) * X11MenuDriver::kItemHeight +
                                           X11MenuDriver::kItemHeight / 2;
                            XTestFakeMotionEvent(d, -1, popup.x + 30, ey, CurrentTime);
                            XTestFakeButtonEvent(d, 1, True, CurrentTime);
                            XTestFakeButtonEvent(d, 1, False, CurrentTime);
                        }
                        XSync(d, False);
                    }
                    XCloseDisplay(d);
                });
            }
            XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
            if (op != "move") XTestFakeButtonEvent(input, button, op == "press" ? True : False, CurrentTime);
            pump(g);
        } else if (op == "key") {
            KeySym sym = NoSymbol;
            if (w.size() == 2) sym = XStringToKeysym(w[1] == "escape" ? "Escape" : w[1] == "return" ? "Return" : w[1].c_str());
            if (sym == NoSymbol) {
                status = fail("key NAME");
                break;
            }
            key(input, sym, true);
            key(input, sym, false);
            pump(g);
        } else if (op == "menu") {
            if (w.size() != 2) {
                status = fail("menu INDEX|cancel");
                break;
            }
            std::vector<long> answer;
            if (w[1] != "cancel") {
                char* end = nullptr;
                const long i = std::strtol(w[1].c_str(), &end, 10);
                if (w[1].empty() || *end || i < 0) {
                    status = fail("menu INDEX|cancel (one level in a window)");
                    break;
                }
                answer.push_back(i);
            }
            answers.push_back(answer);
        } else if (op == "wait") {
            if (w.size() != 2) {
                status = fail("wait MS");
                break;
            }
            for (long ms = std::atol(w[1].c_str()); ms > 0; ms -= 10) {
                g.clock.advance(uint64_t(std::min(ms, 10L)));
                pump(g);
            }
        } else if (op == "pointer") {
            Window root, child;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(input, DefaultRootWindow(input), &root, &child, &rx, &ry, &wx, &wy, &mask);
            g.transcript.add("pointer at " + std::to_string(rx) + " " + std::to_string(ry));
        } else {
            status = fail("not in a window: " + op);
        }
    }
    if (chooser.joinable()) chooser.join();
    for (int i = 0; i < 30; ++i) {
        g.clock.advance(10);
        pump(g);
    }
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
