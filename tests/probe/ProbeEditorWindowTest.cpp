// The probe bundle's editor in a host window under a private Xvfb, as a Linux
// host shows it: attached by the window's id, driven by the host's run loop,
// clicked with XTest, removed and attached again. Every case runs on the
// software frame and on the OpenGL frame (whose GLX window is a child of the
// frame's X window). Skips when Xvfb is missing, the OpenGL cases when GLX is.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/gui/PngImage.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"
#include "platform/os/AddressSanitizer.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

namespace {

// Records the thread of every component-handler call too.
class ThreadRecordingHandler : public testhost::RecordingComponentHandler {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override {
        threads.push_back(std::this_thread::get_id());
        return RecordingComponentHandler::beginEdit(id);
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
        threads.push_back(std::this_thread::get_id());
        return RecordingComponentHandler::performEdit(id, v);
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        threads.push_back(std::this_thread::get_id());
        return RecordingComponentHandler::endEdit(id);
    }
    std::vector<std::thread::id> threads;
};

std::vector<Window> childrenOf(Display* d, Window w);

// A popup is up. A popup destroyed between the two requests reads as not
// viewable (the suite ignores that BadWindow).
bool popupUp(Display* d) { return !sorvane::testing::shownPopups(d).empty(); }

std::vector<Window> childrenOf(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        out.assign(children, children + n);
        if (children) XFree(children);
    }
    return out;
}

enum class FrameKind { Software, OpenGL };

class ProbeEditorWindow : public ::testing::TestWithParam<FrameKind> {
protected:
    // Room for the editor at content scale 2 with 100 pixels left free: on a
    // smaller screen the editor draws at a smaller scale.
    static void SetUpTestSuite() {
        server = sorvane::testing::XvfbServer::startForSuite(whyNot, "1280x800x24");
    }
    static void TearDownTestSuite() {
        unsetenv("SORVANE_SOFTWARE_FRAME");
        unsetenv("SORVANE_OPENGL_FRAME");
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
#if defined(SORVANE_ASAN)
        // Mesa loaded through the bundle keeps allocations the leak checker
        // cannot attribute to a library; the GL frame is checked under ASan
        // without a bundle in the editor's own GLX test.
        if (GetParam() == FrameKind::OpenGL) GTEST_SKIP() << "OpenGL through a loaded bundle is not checked under ASan";
#endif
        // OpenGL is asked for: Xvfb's renderer is a software rasteriser.
        if (GetParam() == FrameKind::Software)
            setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        else
            unsetenv("SORVANE_SOFTWARE_FRAME");
        setenv("SORVANE_OPENGL_FRAME", "1", 1);
        dpy = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 560, 240, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        ASSERT_TRUE(module.load(SORVANE_PROBE_BUNDLE)) << module.error();
        const auto classes = module.classes();
        ASSERT_EQ(classes.size(), 1u);
        TUID cid;
        std::memcpy(cid, classes[0].info.cid, sizeof cid);
        processor = module.create<IAudioProcessor>(cid);
        ASSERT_TRUE(processor);
        processor->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component));
        processor->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        ASSERT_TRUE(component && controller);
        ASSERT_EQ(component->initialize(&app), kResultOk);
        handler = owned(new ThreadRecordingHandler);
        controller->setComponentHandler(handler);
        frame = owned(new testhost::TestPlugFrame);
    }

    void TearDown() override {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view = nullptr;
        }
        if (controller) controller->setComponentHandler(nullptr);
        if (component) {
            component->terminate();
            component->release();
        }
        if (controller) controller->release();
        processor = nullptr;
        module.unload();
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }

    // scaleBefore > 0: the host sets that content scale before attaching.
    void attach(float scaleBefore = 0) {
        view = owned(controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        view->setFrame(frame);
        if (scaleBefore > 0) {
            FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
            ASSERT_TRUE(scaling);
            ASSERT_EQ(scaling->setContentScaleFactor(scaleBefore), kResultOk);
        }
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(host)), kPlatformTypeX11EmbedWindowID), kResultOk);
        // The frame's window is the host window's one child; an OpenGL frame
        // has its GL window (no input selected) inside it, a software one none.
        XSync(dpy, False);
        const auto kids = childrenOf(dpy, host);
        ASSERT_EQ(kids.size(), 1u);
        const auto inner = childrenOf(dpy, kids[0]);
        if (GetParam() == FrameKind::OpenGL) {
            int op = 0, ev = 0, err = 0;
            if (!XQueryExtension(dpy, "GLX", &op, &ev, &err)) GTEST_SKIP() << "the X server has no GLX";
            if (inner.empty()) {
                // Either GLX did not start here and the editor fell back to the
                // software frame, or the GL window hangs bare under the host's.
                XWindowAttributes wa{};
                ASSERT_TRUE(XGetWindowAttributes(dpy, kids[0], &wa));
                ASSERT_NE(wa.all_event_masks & ButtonPressMask, 0L) << "a window without input under the host's";
                GTEST_SKIP() << "GLX did not start: the editor fell back to the software frame";
            }
            ASSERT_EQ(inner.size(), 1u);
            XWindowAttributes wa{};
            ASSERT_TRUE(XGetWindowAttributes(dpy, inner[0], &wa));
            EXPECT_EQ(wa.all_event_masks & ~long(ExposureMask | StructureNotifyMask), 0L)
                << "only the frame window may take input";
            EXPECT_EQ(wa.do_not_propagate_mask, 0L);
            // A content scale reaches the window at the first idle.
            if (scaleBefore <= 0) {
                EXPECT_EQ(wa.width, 560);
                EXPECT_EQ(wa.height, 240);
            }
        } else {
            EXPECT_TRUE(inner.empty());
        }
    }

    // Runs the host's loop until the server has delivered what was sent.
    void pump(int ms = 60) {
        XSync(dpy, False);
        frame->pumpFor(std::chrono::milliseconds(ms));
        XSync(dpy, False);
        frame->pumpFor(std::chrono::milliseconds(10));
    }

    static inline sorvane::testing::XvfbServer* server = nullptr;
    static inline std::string whyNot;
    Display* dpy = nullptr;
    Window host = 0;
    PluginModule module;
    IPtr<IAudioProcessor> processor;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    testhost::TestHostApplication app;
    IPtr<ThreadRecordingHandler> handler;
    IPtr<testhost::TestPlugFrame> frame;
    IPtr<IPlugView> view;
};

TEST_P(ProbeEditorWindow, OpensInTheHostWindowDrawsAndTakesAClickOnTheUiThread) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    ASSERT_FALSE(frame->resizes.empty());
    EXPECT_EQ(frame->resizes[0].getWidth(), 560);
    EXPECT_EQ(frame->resizes[0].getHeight(), 240);
    EXPECT_EQ(frame->eventHandlerCount(), 1u); // the window's connection
    EXPECT_GE(frame->timerCount(), 1u);        // the UI tick
    pump(150);

    std::vector<Window> kids = childrenOf(dpy, host);
    ASSERT_EQ(kids.size(), 1u);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, kids[0], &wa));
    EXPECT_EQ(wa.x, 0);
    EXPECT_EQ(wa.y, 0);
    EXPECT_EQ(wa.width, 560);
    EXPECT_EQ(wa.height, 240);
    EXPECT_EQ(wa.map_state, IsViewable);
    // The screen's pixels, GL child included; the render thread may need a moment.
    XImage* shot = nullptr;
    std::set<unsigned long> colours;
    for (int attempt = 0; attempt < 40 && colours.size() <= 2; ++attempt) {
        if (shot) {
            XDestroyImage(shot);
            pump(50);
        }
        shot = XGetImage(dpy, kids[0], 0, 0, 560, 240, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        colours.clear();
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 560; x += 2) colours.insert(XGetPixel(shot, x, y) & 0xFFFFFF);
    }
    if (const char* dir = std::getenv("SORVANE_SCREENSHOT_DIR")) {
        std::vector<uint8_t> bgra;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 560; ++x) {
                unsigned long px = XGetPixel(shot, x, y);
                bgra.insert(bgra.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), 255});
            }
        VSTGUI::writePngFile(std::string(dir) + (GetParam() == FrameKind::OpenGL ? "/probe-editor-window-gl.png"
                                                                                  : "/probe-editor-window.png"),
                             VSTGUI::PngImage::fromPremultipliedBGRA(bgra.data(), 560, 240, 560 * 4));
    }
    XDestroyImage(shot);
    EXPECT_GT(colours.size(), 2u) << "the editor drew nothing";

    // The Bypass switch, found through the view's parameter finder.
    FUnknownPtr<IParameterFinder> finder(view);
    ASSERT_TRUE(finder);
    ParamID tag = ParamID(-1);
    ASSERT_EQ(finder->findParameter(150, 70, tag), kResultOk);
    ASSERT_NE(tag, ParamID(-1));
    XTestFakeMotionEvent(dpy, -1, 150, 70, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    pump();
    for (int i = 0; i < 50 && handler->calls.size() < 3; ++i) pump(20);
    ASSERT_GE(handler->calls.size(), 3u);
    using Kind = testhost::RecordingComponentHandler::Kind;
    EXPECT_EQ(handler->calls[0].kind, Kind::Begin);
    EXPECT_EQ(handler->calls[1].kind, Kind::Perform);
    EXPECT_EQ(handler->calls.back().kind, Kind::End);
    EXPECT_EQ(handler->calls[1].id, tag);
    for (auto t : handler->threads) EXPECT_EQ(t, std::this_thread::get_id());

    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(frame->eventHandlerCount(), 0u);
    EXPECT_EQ(frame->timerCount(), 0u);
    XSync(dpy, False);
    EXPECT_TRUE(childrenOf(dpy, host).empty());
    view->setFrame(nullptr);
    view = nullptr;
}

// Xlib reads whatever events have arrived whenever it waits for a reply, such
// as the sync after a shared-memory present at the UI tick. Those events sit
// in its queue, the descriptor is no longer readable, and a host loop that
// calls back only on readable descriptors would never hand them over: the UI
// tick takes them.
TEST_P(ProbeEditorWindow, EventsReadDuringTheUiTickAreNotLeftWaiting) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    FUnknownPtr<IParameterFinder> finder(view);
    ParamID bypass = ParamID(-1);
    ASSERT_EQ(finder->findParameter(150, 70, bypass), kResultOk);
    // A click reaches the server before the host's loop first runs; the first
    // tick draws the whole editor, and its present waits for the server.
    XTestFakeMotionEvent(dpy, -1, 150, 70, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    usleep(20000);
    frame->fireTimers();
    // Nothing new arrives on the descriptor from here on.
    for (int i = 0; i < 30 && handler->calls.size() < 3; ++i) pump(10);
    using Kind = testhost::RecordingComponentHandler::Kind;
    ASSERT_GE(handler->calls.size(), 3u) << "the click waits in the connection's queue";
    EXPECT_EQ(handler->calls[0].kind, Kind::Begin);
    EXPECT_EQ(handler->calls[1].kind, Kind::Perform);
    EXPECT_EQ(handler->calls[1].id, bypass);
    EXPECT_EQ(handler->calls.back().kind, Kind::End);
    for (auto t : handler->threads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_P(ProbeEditorWindow, PopupMenuInTheHostLoopReportsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    pump(100);
    FUnknownPtr<IParameterFinder> finder(view);
    ParamID steps = ParamID(-1);
    ASSERT_EQ(finder->findParameter(190, 160, steps), kResultOk);
    ASSERT_NE(steps, ParamID(-1));
    // The popup runs a modal session inside the host loop's callback; a second
    // connection picks entry 3 once the popup window is up.
    std::thread chooser([] {
        Display* d = sorvane::testing::XvfbServer::connect();
        if (!d) return;
        for (int i = 0; i < 500; ++i) {
            const auto popups = sorvane::testing::shownPopups(d);
            if (!popups.empty()) {
                const auto& wa = popups.front();
                XTestFakeMotionEvent(d, -1, wa.x + 30, wa.y + 2 + 3 * 18 + 9, CurrentTime);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XSync(d, False);
                // Should the click miss, Escape ends the session rather than the test hanging.
                for (int k = 0; k < 200; ++k) {
                    usleep(10000);
                    if (!popupUp(d)) break;
                    if (k == 199) {
                        KeyCode esc = XKeysymToKeycode(d, XK_Escape);
                        XTestFakeKeyEvent(d, esc, True, CurrentTime);
                        XTestFakeKeyEvent(d, esc, False, CurrentTime);
                        XSync(d, False);
                    }
                }
                break;
            }
            usleep(10000);
        }
        XCloseDisplay(d);
    });
    XTestFakeMotionEvent(dpy, -1, 190, 160, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    for (int i = 0; i < 50 && handler->calls.size() < 3; ++i) pump(20);
    chooser.join();
    bool found = false;
    for (const auto& c : handler->calls)
        if (c.kind == testhost::RecordingComponentHandler::Kind::Perform && c.id == steps) {
            found = true;
            EXPECT_DOUBLE_EQ(c.value, 0.75);
        }
    EXPECT_TRUE(found) << "no performEdit for the menu's parameter";
    for (auto t : handler->threads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_P(ProbeEditorWindow, AttachAndRemoveFiftyTimesLeavesNothingBehind) {
    for (int i = 0; i < 50; ++i) {
        ASSERT_NO_FATAL_FAILURE(attach()) << "cycle " << i;
        if (IsSkipped()) return;
        frame->pump();
        ASSERT_EQ(childrenOf(dpy, host).size(), 1u) << "cycle " << i;
        ASSERT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view = nullptr;
        ASSERT_EQ(frame->eventHandlerCount() + frame->timerCount(), 0u) << "cycle " << i;
    }
    XSync(dpy, False);
    EXPECT_TRUE(childrenOf(dpy, host).empty());
}

TEST_P(ProbeEditorWindow, HostWindowDestroyedBeforeRemovedLeavesTheHostRunning) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    pump();
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    pump(); // the editor's window is gone with it: drawing and events go nowhere
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view = nullptr;
    host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
}

TEST_P(ProbeEditorWindow, TypedTextInAFieldReachesTheParameter) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    pump(100);
    FUnknownPtr<IParameterFinder> finder(view);
    ParamID cutoff = ParamID(-1);
    ASSERT_EQ(finder->findParameter(150, 100, cutoff), kResultOk);
    ASSERT_NE(cutoff, ParamID(-1));
    // A click opens the field; the keys go to the window under the pointer and,
    // on the OpenGL frame, on up from the GL window to the frame's window.
    XTestFakeMotionEvent(dpy, -1, 150, 100, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    pump();
    auto key = [&](KeySym sym, bool control = false) {
        KeyCode ctl = XKeysymToKeycode(dpy, XK_Control_L), k = XKeysymToKeycode(dpy, sym);
        if (control) XTestFakeKeyEvent(dpy, ctl, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        if (control) XTestFakeKeyEvent(dpy, ctl, False, CurrentTime);
    };
    key(XK_a, true);
    key(XK_5);
    key(XK_0);
    key(XK_0);
    key(XK_Return);
    bool found = false;
    for (int i = 0; i < 50 && !found; ++i) {
        pump(20);
        for (const auto& c : handler->calls)
            if (c.kind == testhost::RecordingComponentHandler::Kind::Perform && c.id == cutoff) found = true;
    }
    EXPECT_TRUE(found) << "no performEdit for the typed field";
    for (auto t : handler->threads) EXPECT_EQ(t, std::this_thread::get_id());
}

// Content scale: the host is asked, once per change, for the scale times the
// editor's own size, on both frames; the host's points for findParameter are
// in the scaled pixels. Where the desktop's work area is too small for the
// scale, the editor draws at the scale that leaves 100 pixels of it free.
TEST_P(ProbeEditorWindow, ContentScaleAsksTheHostForTheScaledSizeOncePerChange) {
    struct Case {
        float before, after; // 0: not set
        std::vector<std::pair<int, int>> asked;
        long workHeight = 0; // 0: no work area published
        float drawn = 0;     // the scale drawn at; 0: the host's
    };
    const Case cases[] = {
        {0, 0, {{560, 240}}},
        {2, 0, {{1120, 480}}},
        {0, 2, {{560, 240}, {1120, 480}}},
        {0, 1.5f, {{560, 240}, {840, 360}}},
        {2, 1, {{1120, 480}, {560, 240}}},
        {2, 2, {{1120, 480}}},
        {0, 2, {{560, 240}, {840, 360}}, 460, 1.5f},
        {2, 0, {{840, 360}}, 460, 1.5f},
    };
    const Atom workarea = XInternAtom(dpy, "_NET_WORKAREA", False);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " after " << c.after << " work area height "
                                        << c.workHeight);
        if (c.workHeight > 0) {
            const long area[4] = {0, 0, 1280, c.workHeight};
            XChangeProperty(dpy, DefaultRootWindow(dpy), workarea, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(area), 4);
        } else {
            XDeleteProperty(dpy, DefaultRootWindow(dpy), workarea);
        }
        XSync(dpy, False);
        frame = owned(new testhost::TestPlugFrame);
        ASSERT_NO_FATAL_FAILURE(attach(c.before));
        if (IsSkipped()) return;
        pump(100);
        if (c.after > 0) {
            FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
            ASSERT_TRUE(scaling);
            ASSERT_EQ(scaling->setContentScaleFactor(c.after), kResultOk);
            pump(100);
        }
        std::vector<std::pair<int, int>> asked;
        for (const ViewRect& r : frame->resizes) asked.emplace_back(r.getWidth(), r.getHeight());
        EXPECT_EQ(asked, c.asked);
        // The mix control's point at scale 1 is (450, 70).
        const float scale = c.drawn > 0 ? c.drawn : c.after > 0 ? c.after : c.before > 0 ? c.before : 1.f;
        FUnknownPtr<IParameterFinder> finder(view);
        ParamID atScaled = ParamID(-1), atUnscaled = ParamID(-1);
        ASSERT_EQ(finder->findParameter(int32(450 * scale), int32(70 * scale), atScaled), kResultOk);
        EXPECT_NE(atScaled, ParamID(-1));
        if (scale >= 2) {
            // The unscaled point is off the mix control at scale 2.
            ASSERT_EQ(finder->findParameter(450, 70, atUnscaled), kResultOk);
            EXPECT_NE(atUnscaled, atScaled);
        }
        // The frame's window has the size the host was asked for last.
        const auto kids = childrenOf(dpy, host);
        ASSERT_EQ(kids.size(), 1u);
        XWindowAttributes wa{};
        ASSERT_TRUE(XGetWindowAttributes(dpy, kids[0], &wa));
        if (!asked.empty()) {
            EXPECT_EQ(std::make_pair(wa.width, wa.height), asked.back());
        }
        view->removed();
        view->setFrame(nullptr);
        view = nullptr;
    }
    XDeleteProperty(dpy, DefaultRootWindow(dpy), workarea);
    XSync(dpy, False);
}

TEST_P(ProbeEditorWindow, RightClickOnALearnableControlMapsTheLearnMenu) {
    ASSERT_NO_FATAL_FAILURE(attach());
    if (IsSkipped()) return;
    pump(100);
    FUnknownPtr<IParameterFinder> finder(view);
    ParamID mix = ParamID(-1);
    ASSERT_EQ(finder->findParameter(450, 70, mix), kResultOk);
    ASSERT_NE(mix, ParamID(-1));
    // The menu's modal session runs inside the host loop's callback; a second
    // connection photographs the popup once it is up, then dismisses it.
    struct Seen {
        bool mapped = false, drawn = false;
        int width = 0, height = 0;
    } seen;
    std::atomic<bool> done{false};
    const std::string png = std::string(SORVANE_TEST_BUILD_DIR) +
                            (GetParam() == FrameKind::OpenGL ? "/probe-learn-menu-gl.png" : "/probe-learn-menu.png");
    std::thread watcher([&seen, &done, png] {
        Display* d = sorvane::testing::XvfbServer::connect();
        if (!d) {
            done = true;
            return;
        }
        for (int i = 0; i < 500 && !seen.mapped; ++i) {
            for (Window w : childrenOf(d, DefaultRootWindow(d))) {
                XWindowAttributes wa{};
                if (!XGetWindowAttributes(d, w, &wa) || !wa.override_redirect || wa.map_state != IsViewable) continue;
                seen.mapped = true;
                seen.width = wa.width;
                seen.height = wa.height;
                usleep(100000); // let the menu draw
                if (XImage* shot = XGetImage(d, w, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap)) {
                    std::vector<uint8_t> bgra;
                    std::set<unsigned long> colours;
                    for (int y = 0; y < wa.height; ++y)
                        for (int x = 0; x < wa.width; ++x) {
                            const unsigned long px = XGetPixel(shot, x, y);
                            colours.insert(px & 0xFFFFFF);
                            bgra.insert(bgra.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), 255});
                        }
                    seen.drawn = colours.size() > 2;
                    VSTGUI::writePngFile(png, VSTGUI::PngImage::fromPremultipliedBGRA(bgra.data(), wa.width, wa.height,
                                                                                      wa.width * 4));
                    XDestroyImage(shot);
                }
                break;
            }
            if (!seen.mapped) usleep(10000);
        }
        // Escape leaves the menu without a choice.
        for (int k = 0; k < 200 && popupUp(d); ++k) {
            if (k % 50 == 0) {
                KeyCode esc = XKeysymToKeycode(d, XK_Escape);
                XTestFakeKeyEvent(d, esc, True, CurrentTime);
                XTestFakeKeyEvent(d, esc, False, CurrentTime);
                XSync(d, False);
            }
            usleep(10000);
        }
        XCloseDisplay(d);
        done = true;
    });
    XTestFakeMotionEvent(dpy, -1, 450, 70, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
    for (int i = 0; i < 400 && !done; ++i) pump(20);
    watcher.join();
    pump();
    EXPECT_TRUE(seen.mapped) << "no menu window was mapped";
    EXPECT_TRUE(seen.drawn) << "the menu window is blank";
    // One entry, "Learn MIDI CC...", for a control with no controller yet.
    EXPECT_GT(seen.height, 0);
    EXPECT_LT(seen.height, 2 * 18);
    EXPECT_FALSE(popupUp(dpy));
    // The right-click edited nothing.
    for (const auto& c : handler->calls) EXPECT_NE(c.id, mix) << "the right-click edited the parameter";
}

INSTANTIATE_TEST_SUITE_P(BothFrames, ProbeEditorWindow, ::testing::Values(FrameKind::Software, FrameKind::OpenGL),
                         [](const ::testing::TestParamInfo<FrameKind>& i) {
                             return i.param == FrameKind::OpenGL ? "OpenGL" : "Software";
                         });

} // namespace
