// An OpenGL frame in its own X window on a private Xvfb server, driven by XTest
// input from another connection while its render thread presents: the UI
// thread dispatches clicks, motion, wheel, typed text, a popup menu's session,
// an alert's session and a resize, and each step must both arrive and leave
// the render thread drawing. Also the X error traps of the UI and GL
// connections on threads of their own. Built for ThreadSanitizer: a race
// between the UI thread's dispatch and the render thread fails the run. Skips
// without Xvfb or its GLX. Nothing is timed: waits are generous bounds, the
// assertions are on states and counts.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/GuiText.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/StockControls.h"
#include "platform/gui/opengl/GlxSurface.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Alert.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11FrameBackend;
using VSTGUI::x11::X11MenuDriver;
using namespace sorvane::testing;

namespace {

constexpr auto kThreadsPatience = std::chrono::seconds(30);

bool waitForThreads(const std::function<bool()>& done) {
    return waitUntil(done, kThreadsPatience, std::chrono::milliseconds(2));
}

// Red when off, green when on: a value change shows in the GL window's pixels.
class Toggle : public COnOffButton {
public:
    using COnOffButton::COnOffButton;
    void draw(CDrawContext* context) override {
        context->setFillColor(getValue() > 0.5f ? CColor{20, 220, 40, 255} : CColor{220, 30, 20, 255});
        context->drawRect(getViewSize(), kDrawFilled);
        setDirty(false);
    }
};

// What reaches it, in order (UI thread).
class Probe : public CView {
public:
    Probe(const CRect& r, std::vector<std::string>& log) : CView(r), log(log) {}
    CMouseEventResult onMouseEntered(CPoint&, const long&) override {
        log.push_back("enter");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const long&) override {
        log.push_back("exit");
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance, const long&) override {
        log.push_back(std::string(axis == kMouseWheelAxisX ? "hwheel " : "wheel ") + std::to_string(int(distance)));
        return true;
    }
    std::vector<std::string>& log;
};

struct Listener : CControlListener {
    explicit Listener(std::vector<std::string>& log) : log(log) {}
    void valueChanged(CControl* c) override {
        log.push_back("changed " + std::to_string(c->getTag()));
        if (std::this_thread::get_id() != ui) log.push_back("off the UI thread");
    }
    std::vector<std::string>& log;
    std::thread::id ui = std::this_thread::get_id();
};

// An editor on the window: its idle work runs on the render thread, and the
// host's timer calls its idle on the UI thread.
class WindowEditor : public QuexEd {
public:
    WindowEditor() : QuexEd(nullptr, kMidiClientEditor) {}
    void idleHook() override { ++renderIdles; }
    std::atomic<int> renderIdles{0};
};

enum Tag { kToggle = 1, kEdit = 2, kMenu = 3 };
constexpr int W = 300, H = 160;

// The frame alone, or an editor's frame with the views added to its layout.
class GlxInputThreads : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { server = XvfbServer::startForSuite(whyNot, "1024x768x24"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
        dpy = XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        int e = 0, v = 0;
        if (!glXQueryExtension(dpy, &e, &v)) GTEST_SKIP() << "Xvfb has no GLX";
        ASSERT_NE(getFont("Montserrat-Bold"), nullptr);
        installGuiTextRenderer();
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 720, 400, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        if (GetParam()) {
            // Asked for: Xvfb's renderer is a software rasteriser.
            setenv("SORVANE_OPENGL_FRAME", "1", 1);
            editor = std::make_unique<WindowEditor>();
            editor->open(reinterpret_cast<void*>(host));
            frame = dynamic_cast<OGLFrame*>(editor->getFrame());
        } else {
            CGFrame* made = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), reinterpret_cast<void*>(host), 0,
                                          [] { return std::make_unique<X11FrameBackend>(); });
            frame = dynamic_cast<OGLFrame*>(made);
            if (!frame) made->forget();
        }
        ASSERT_TRUE(frame && frame->render && frame->render->hasRenderThread()) << "no OpenGL frame on GLX";
        backend = dynamic_cast<X11FrameBackend*>(&frame->getBackend());
        ASSERT_NE(backend, nullptr);
        {
            std::lock_guard<ViewLock> building(frame->viewLock());
            toggle = new Toggle(CRect(10, 10, 60, 40), &listener, kToggle, nullptr);
            frame->addView(toggle);
            probe = new Probe(CRect(70, 10, 150, 40), log);
            frame->addView(probe);
            edit = new CTextEdit(CRect(10, 60, 150, 80), &listener, kEdit);
            frame->addView(edit);
            menu = new COptionMenu(CRect(170, 10, 250, 30), &listener, kMenu);
            for (const char* entry : {"zero", "one", "two", "three"}) menu->addEntry(entry);
            frame->addView(menu);
        }
        setMenuDriver(&driver);
        // Only a bound against a lost input; the session here ends by input.
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(60000));
        ASSERT_TRUE(waitForThreads([&] { return frame->render->framesDrawn() > 2; }));
        keepGlDriversMapped();
    }
    void TearDown() override {
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
        setMenuDriver(nullptr);
        if (editor) {
            editor->close();
            editor.reset();
        } else if (frame) {
            frame->forget();
        }
        frame = nullptr;
        if (dpy) {
            if (host) XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }

    // The UI thread's loop: the server delivers, the UI connection's events
    // are dispatched (each under the view lock) and the UI tick runs, until
    // `done` or the bound.
    bool serveUntil(const std::function<bool()>& done) {
        return waitForThreads([&] {
            XSync(dpy, False);
            if (Display* ui = X11Display::get()) XSync(ui, False);
            X11Display::dispatchPending();
            if (editor)
                editor->idle();
            else
                backend->tick();
            return done();
        });
    }
    // Serves until the render thread has presented `n` more frames.
    bool framesGoOn(uint64_t n = 3) {
        const uint64_t f0 = frame->render->framesDrawn();
        return serveUntil([&] { return frame->render->framesDrawn() >= f0 + n; });
    }
    void click(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        XSync(dpy, False);
    }
    void key(KeySym sym) {
        const KeyCode k = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        XSync(dpy, False);
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    // The GL window's pixel at (x, y), read back from the last frame shown.
    uint32_t pixel(int x, int y) {
        CBitmap shot(int(frame->getViewSize().width()), int(frame->getViewSize().height()));
        if (!frame->render->readBack(shot)) return 0;
        const uint8_t* p = shot.getPixels() + y * shot.getStride() + x * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Serves until the toggle's pixels show `rgb`.
    bool toggleShows(uint32_t rgb) {
        return serveUntil([&] { return pixel(35, 25) == rgb; });
    }

    static inline XvfbServer* server = nullptr;
    static inline std::string whyNot;
    Display* dpy = nullptr;
    Window host = 0;
    std::unique_ptr<WindowEditor> editor;
    OGLFrame* frame = nullptr;
    X11FrameBackend* backend = nullptr;
    std::vector<std::string> log;
    Listener listener{log};
    Toggle* toggle = nullptr;
    Probe* probe = nullptr;
    CTextEdit* edit = nullptr;
    COptionMenu* menu = nullptr;
    X11MenuDriver driver;
};

constexpr uint32_t kRed = 0xDC1E14, kGreen = 0x14DC28;

TEST_P(GlxInputThreads, UiThreadDispatchesInputWhileTheRenderThreadPresents) {
    ASSERT_TRUE(toggleShows(kRed));

    // A click changes the toggle's value; the render thread draws the change.
    click(35, 25);
    ASSERT_TRUE(serveUntil([&] { return logged("changed 1"); }));
    EXPECT_TRUE(toggleShows(kGreen)) << "the render thread did not draw the new value";

    // Hover and motion, then the wheel over the probe.
    XTestFakeMotionEvent(dpy, -1, 80, 25, CurrentTime);
    XTestFakeMotionEvent(dpy, -1, 120, 30, CurrentTime);
    XSync(dpy, False);
    EXPECT_TRUE(serveUntil([&] { return logged("enter"); })) << "no hover";
    for (unsigned button : {5u, 4u, 6u}) {
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    }
    XSync(dpy, False);
    EXPECT_TRUE(serveUntil([&] { return logged("hwheel 1"); }));
    EXPECT_TRUE(framesGoOn());

    // Typed text into the entry; Return commits.
    click(80, 70);
    ASSERT_TRUE(serveUntil([&] { return frame->getOpenEntry() == edit; })) << "the entry did not open";
    EXPECT_TRUE(framesGoOn()); // the caret and the field are drawn by the render thread
    for (KeySym k : {XK_0, XK_period, XK_2, XK_5}) key(k);
    key(XK_Return);
    ASSERT_TRUE(serveUntil([&] { return logged("changed 2"); }));
    EXPECT_STREQ(edit->getText(), "0.25");
    EXPECT_EQ(frame->getOpenEntry(), nullptr);

    // A popup answered from another connection while its modal session runs
    // on this thread; the render thread keeps presenting meanwhile.
    std::atomic<bool> answered{false}, up{false};
    std::atomic<uint64_t> framesWhileUp{0};
    std::thread user([&] {
        if (Display* d = XvfbServer::connect()) {
            std::vector<PopupWindow> shown;
            if (waitForThreads([&] { return (shown = shownPopups(d)).size() == 1; })) {
                up = true;
                const uint64_t f0 = frame->render->framesDrawn();
                waitForThreads([&] { return frame->render->framesDrawn() >= f0 + 5; });
                framesWhileUp = frame->render->framesDrawn() - f0;
                // Hover down the entries, then choose "two".
                for (int entry = 0; entry <= 2; ++entry)
                    XTestFakeMotionEvent(d, -1, shown[0].x + 30,
                                         shown[0].y + 2 + entry * X11MenuDriver::kItemHeight + 9, CurrentTime);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XSync(d, False);
            }
            XCloseDisplay(d);
        }
        answered = true;
    });
    click(200, 20);
    serveUntil([&] { return answered.load() && !ModalSession::active(); });
    user.join();
    ASSERT_TRUE(up.load()) << "no popup window";
    EXPECT_GE(framesWhileUp.load(), 5u);
    EXPECT_EQ(menu->getLastResult(), 2);
    EXPECT_TRUE(logged("changed 3"));
    EXPECT_TRUE(serveUntil([&] { return shownPopups(dpy).empty(); }));

    // An alert's modal session over the frame, closed by Return from another
    // connection; the render thread keeps presenting under it.
    std::atomic<bool> alertShown{false};
    std::atomic<uint64_t> framesUnderAlert{0};
    x11::setAlertShownHook([&](unsigned long) { alertShown = true; });
    std::thread closer([&] {
        if (Display* d = XvfbServer::connect()) {
            if (waitForThreads([&] { return alertShown.load(); })) {
                const uint64_t f0 = frame->render->framesDrawn();
                waitForThreads([&] { return frame->render->framesDrawn() >= f0 + 5; });
                framesUnderAlert = frame->render->framesDrawn() - f0;
                const KeyCode k = XKeysymToKeycode(d, XK_Return);
                XTestFakeKeyEvent(d, k, True, CurrentTime);
                XTestFakeKeyEvent(d, k, False, CurrentTime);
                XSync(d, False);
            }
            XCloseDisplay(d);
        }
    });
    EXPECT_TRUE(x11::showAlert(*frame, "Note", "Input reached the frame"));
    closer.join();
    x11::setAlertShownHook(nullptr);
    EXPECT_TRUE(alertShown.load()) << "no alert window";
    EXPECT_GE(framesUnderAlert.load(), 5u);
    EXPECT_FALSE(ModalSession::active());

    // A resize: both windows follow, and the next click is drawn at the new size.
    frame->setSize(W - 60, H - 40);
    const Window glWin = Window(glxSurfaceWindow(frame->render->getSurface()));
    ASSERT_NE(glWin, 0u);
    EXPECT_TRUE(serveUntil([&] {
        XWindowAttributes a{}, b{};
        return XGetWindowAttributes(dpy, glWin, &a) && XGetWindowAttributes(dpy, backend->window(), &b) &&
               a.width == W - 60 && a.height == H - 40 && b.width == W - 60 && b.height == H - 40;
    }));
    click(35, 25);
    EXPECT_TRUE(toggleShows(kRed)) << "the click after the resize was not drawn";

    // Every callback came on the UI thread, and the transcript is in order;
    // hover came before the wheel (and comes again as the pointer returns).
    EXPECT_FALSE(logged("off the UI thread"));
    std::vector<std::string> order;
    for (const auto& l : log)
        if (l != "exit" && l != "enter") order.push_back(l);
    EXPECT_EQ(order, (std::vector<std::string>{"changed 1", "wheel -1", "wheel 1", "hwheel 1", "changed 2",
                                               "changed 3", "changed 1"}));
    EXPECT_LT(std::find(log.begin(), log.end(), "enter"), std::find(log.begin(), log.end(), "wheel -1"));
    if (editor) {
        EXPECT_GT(editor->renderIdles.load(), 0) << "the editor's idle work did not run";
    }
    EXPECT_TRUE(framesGoOn());
}

// The error traps of the UI connection and of the GL connections on threads of
// their own, at once: each keeps its own connection's errors, the host's
// errors reach the host's handler, and the host's handler is back at the end.
std::atomic<int> hostErrors{0};
int hostHandler(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

void badRequest(Display* d) {
    XWindowAttributes wa;
    XGetWindowAttributes(d, Window(0x3fffff0), &wa);
    XSync(d, False);
}

TEST(GlxErrorTraps, TrapsOnTwoThreadsKeepTheirOwnConnectionsErrors) {
    std::string why;
    std::unique_ptr<XvfbServer> server(XvfbServer::startForSuite(why));
    if (!server) GTEST_SKIP() << why;
    Display* hostConnection = XvfbServer::connect();
    ASSERT_NE(hostConnection, nullptr);
    int e = 0, v = 0;
    if (!glXQueryExtension(hostConnection, &e, &v)) GTEST_SKIP() << "Xvfb has no GLX";
    Window top = XCreateSimpleWindow(hostConnection, DefaultRootWindow(hostConnection), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(hostConnection, top);
    XSync(hostConnection, False);
    {
        std::string reason;
        auto first = makeGlxSurface(top, 0, 0, 8, 8, 0, &reason);
        ASSERT_TRUE(first) << reason;
        keepGlDriversMapped();
    }
    auto before = XSetErrorHandler(hostHandler);
    {
        // The plug-in has trapped a connection before: it knows the host's
        // handler from then on (the very first trap cannot know it until
        // Xlib hands it over, a moment after ours is in).
        x11::X11ErrorTrap once(hostConnection);
    }
    hostErrors = 0;
    constexpr int kRounds = 20;
    std::atomic<int> uiMissed{0}, glMissed{0};
    std::thread ui([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        for (int i = 0; i < kRounds; ++i) {
            x11::X11ErrorTrap trap(d);
            if (trap.failed()) ++uiMissed; // nothing failed yet
            badRequest(d);
            if (!trap.failed()) ++uiMissed;
        }
        XCloseDisplay(d);
    });
    // The host's errors come from a thread of its own, the GL connections
    // are made on this one.
    std::thread hostThread([&] {
        for (int i = 0; i < kRounds; ++i) badRequest(hostConnection);
    });
    std::string reason;
    for (int i = 0; i < kRounds; ++i) {
        if (!makeGlxSurface(top, 0, 0, 8, 8, 0, &reason)) ++glMissed;
        if (makeGlxSurface(0x3fffff0, 0, 0, 8, 8, 0, &reason) || reason != "cannot create the OpenGL window")
            ++glMissed;
    }
    ui.join();
    hostThread.join();
    EXPECT_EQ(uiMissed.load(), 0);
    EXPECT_EQ(glMissed.load(), 0);
    EXPECT_EQ(hostErrors.load(), kRounds) << "the host's errors went elsewhere, or ours reached the host";
    EXPECT_EQ(x11::X11ErrorTrap::trappedConnections(), 0);
    EXPECT_EQ(XSetErrorHandler(before), hostHandler);
    XDestroyWindow(hostConnection, top);
    XCloseDisplay(hostConnection);
}

std::string frameName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "EditorFrame" : "BareFrame";
}
INSTANTIATE_TEST_SUITE_P(Frames, GlxInputThreads, ::testing::Values(false, true), frameName);

} // namespace
