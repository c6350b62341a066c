// The X11 frame under a private Xvfb: presenting a full 992 x 702 frame
// through MIT-SHM and through XPutImage (each until the server has the
// pixels), and dispatching one motion event through a 300-view tree. Each
// benchmark skips with a message when Xvfb is missing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11FrameBackend;

namespace {

constexpr int kWidth = 992, kHeight = 702;

// One server for the run; null with the reason when it did not come up.
sorvane::testing::XvfbServer* server(std::string& why) {
    static std::string reason;
    static sorvane::testing::XvfbServer* s = [] {
        auto* x = new sorvane::testing::XvfbServer;
        if (!x->start(reason, "1024x768x24")) {
            delete x;
            return static_cast<sorvane::testing::XvfbServer*>(nullptr);
        }
        return x;
    }();
    why = reason;
    return s;
}

// A frame on a mapped top-level window (the host's) at the screen's origin.
struct Scene {
    Display* dpy = nullptr;
    Window host = 0;
    X11FrameBackend* backend = nullptr;
    std::unique_ptr<CFrame> frame;

    bool open(std::string& why) {
        if (!server(why)) return false;
        dpy = sorvane::testing::XvfbServer::connect();
        if (!dpy) {
            why = "no connection to Xvfb";
            return false;
        }
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        auto be = std::make_unique<X11FrameBackend>();
        backend = be.get();
        frame = std::make_unique<CFrame>(CRect(0, 0, kWidth, kHeight), nullptr, nullptr, std::move(be));
        return true;
    }
    bool show(std::string& why) {
        if (!frame->open(reinterpret_cast<void*>(uintptr_t(host)))) {
            why = "the frame did not open";
            return false;
        }
        XSync(X11Display::get(), False);
        return true;
    }
    ~Scene() {
        frame.reset();
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }
};

// Pixels that differ row by row, so nothing can be skipped as unchanged.
void fill(CBitmap& bitmap) {
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        uint8_t* row = bitmap.getPixels() + size_t(y) * size_t(bitmap.getStride());
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            row[x * 4] = uint8_t(x);
            row[x * 4 + 1] = uint8_t(y);
            row[x * 4 + 2] = uint8_t(x ^ y);
            row[x * 4 + 3] = 255;
        }
    }
}

void presentFullFrame(benchmark::State& state, bool shared) {
    std::string why;
    Scene scene;
    X11FrameBackend::useSharedMemory = shared;
    if (!scene.open(why) || !scene.show(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    CBitmap pixels(kWidth, kHeight);
    fill(pixels);
    const CRect all(0, 0, kWidth, kHeight);
    Display* ui = X11Display::get();
    scene.backend->present(pixels, all);
    XSync(ui, False);
    if (scene.backend->presentsThroughSharedMemory() != shared) {
        state.SkipWithError(shared ? "the server offers no MIT-SHM" : "MIT-SHM could not be switched off");
        X11FrameBackend::useSharedMemory = true;
        return;
    }
    for (auto _ : state) {
        scene.backend->present(pixels, all);
        // Until the server has taken the pixels (the shared path waits itself).
        if (!shared) XSync(ui, False);
    }
    X11FrameBackend::useSharedMemory = true;
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_PresentFullFrameSharedMemory(benchmark::State& state) { presentFullFrame(state, true); }
BENCHMARK(BM_PresentFullFrameSharedMemory)->Unit(benchmark::kMicrosecond);

void BM_PresentFullFramePutImage(benchmark::State& state) { presentFullFrame(state, false); }
BENCHMARK(BM_PresentFullFramePutImage)->Unit(benchmark::kMicrosecond);

// 20 rows of 14 views, each row a container of its own: 300 views.
void BM_DispatchMotionThrough300Views(benchmark::State& state) {
    std::string why;
    Scene scene;
    if (!scene.open(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    int views = 0;
    {
        std::lock_guard<ViewLock> g(scene.frame->viewLock());
        for (int row = 0; row < 20; ++row) {
            auto* line = new CViewContainer(CRect(0, row * 35, kWidth, row * 35 + 34), scene.frame.get());
            ++views;
            for (int col = 0; col < 14; ++col, ++views)
                line->addView(new CView(CRect(col * 70, 2, col * 70 + 66, 32)));
            scene.frame->addView(line);
        }
    }
    if (!scene.show(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    XEvent ev{};
    ev.type = MotionNotify;
    ev.xmotion.display = X11Display::get();
    ev.xmotion.window = scene.backend->window();
    ev.xmotion.same_screen = True;
    int i = 0;
    for (auto _ : state) {
        // Across the rows and columns, so the hovered view changes each time.
        ev.xmotion.x = 5 + (i * 73) % (kWidth - 10);
        ev.xmotion.y = 5 + (i * 37) % (20 * 35);
        scene.backend->handleEvent(ev);
        ++i;
    }
    state.counters["views"] = views;
}
BENCHMARK(BM_DispatchMotionThrough300Views)->Unit(benchmark::kMicrosecond);

} // namespace
