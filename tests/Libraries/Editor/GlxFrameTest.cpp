// OpenGL frames in GLX windows on a private Xvfb server, under the test's own
// top-level window. Skipped when Xvfb or its GLX is missing.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "platform/gui/opengl/GlxSurface.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"

using VSTGUI::CColor;
using VSTGUI::CRect;

namespace {

// An Xvfb of our own, killed with us; DISPLAY points at it while it runs.
class PrivateXvfb {
public:
    explicit PrivateXvfb(std::vector<std::string> extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets as one client leaves drops the next one connecting.
            std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until && poll(&p, 1, 200) >= 0) {
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return;
        const char* old = std::getenv("DISPLAY");
        savedDisplay = old ? old : "";
        hadDisplay = old != nullptr;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        dpy = XOpenDisplay(nullptr);
    }
    ~PrivateXvfb() {
        if (dpy) XCloseDisplay(dpy);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    bool hasGlx() const {
        int e = 0, v = 0;
        return dpy && glXQueryExtension(dpy, &e, &v);
    }
    // The test's own top-level window, standing in for the host's.
    Window topLevel(int w, int h) {
        Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
        XSelectInput(dpy, win, ButtonPressMask | PointerMotionMask | KeyPressMask);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        return win;
    }
    Display* dpy = nullptr;

private:
    pid_t pid = -1;
    std::string savedDisplay;
    bool hadDisplay = false;
};

struct Restore {
    ~Restore() {
        OpenGLView::setManualStepping(false);
        VSTGUI::setGlxTestHooks(nullptr);
        unsetenv("SORVANE_OPENGL_FRAME");
    }
};

class Filled : public VSTGUI::CView {
public:
    Filled(const CRect& r, CColor c) : VSTGUI::CView(r), colour(c) {}
    void draw(VSTGUI::CDrawContext* context) override {
        context->setFillColor(colour);
        context->drawRect(getViewSize(), VSTGUI::kDrawFilled);
        context->setFrameColor(CColor{255, 255, 255, 255});
        context->drawRect(getViewSize(), VSTGUI::kDrawStroked);
    }
    CColor colour;
};

constexpr int FW = 120, FH = 80;

void addScene(VSTGUI::CFrame* frame) {
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    frame->addView(new Filled(CRect(0, 0, FW, FH), CColor{20, 30, 40, 255}));
    frame->addView(new Filled(CRect(5, 6, 60, 50), CColor{200, 100, 50, 255}));
    frame->addView(new Filled(CRect(50, 30, 110, 75), CColor{40, 160, 90, 200}));
}

#define NEED_GLX(x)                                                                   \
    if (!(x).dpy) GTEST_SKIP() << "Xvfb could not be started";                        \
    if (!(x).hasGlx()) GTEST_SKIP() << "Xvfb has no GLX"

} // namespace

TEST(GlxFrame, WindowOnTheTestsTopLevelMatchesTheHeadlessRender) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    // With a software driver the surface draws into a pixmap of its own and
    // copies it to the window; drawing into the window is what other drivers do.
    for (std::optional<bool> software : {std::optional<bool>(), std::optional<bool>(false)}) {
        SCOPED_TRACE(software ? "drawing into the window" : "the driver's own way");
        VSTGUI::GlxTestHooks hooks;
        hooks.software = software;
        VSTGUI::setGlxTestHooks(&hooks);
        OpenGLView::setManualStepping(true);
        Window top = x.topLevel(FW + 20, FH + 20);
        CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), reinterpret_cast<void*>(top), 0);
        auto* ogl = dynamic_cast<OGLFrame*>(frame);
        ASSERT_TRUE(ogl && ogl->render) << "no GLX frame";
        const Window glWin = Window(VSTGUI::glxSurfaceWindow(ogl->render->getSurface()));
        ASSERT_NE(glWin, 0u);
        // A child of the parent that selects no input, so events reach the parent;
        // its exposes go to the drawing thread.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        ASSERT_TRUE(XQueryTree(x.dpy, glWin, &root, &parent, &children, &n));
        if (children) XFree(children);
        EXPECT_EQ(parent, top);
        XWindowAttributes wa{};
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, glWin, &wa));
        EXPECT_EQ(wa.your_event_mask, 0);
        EXPECT_EQ(wa.all_event_masks & ~(ButtonPressMask | PointerMotionMask | KeyPressMask | ExposureMask), 0);
        EXPECT_EQ(wa.width, FW);
        EXPECT_EQ(wa.height, FH);
        EXPECT_EQ(wa.map_state, IsViewable);
        EXPECT_FALSE(ogl->render->getSurface()->multisampled());

        addScene(ogl);
        ogl->render->stepFrame(); // renders and swaps
        XSync(x.dpy, False);
        XImage* img = XGetImage(x.dpy, glWin, 0, 0, FW, FH, AllPlanes, ZPixmap);
        ASSERT_TRUE(img);

        CGFrame* headless = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), nullptr, 0);
        auto* egl = dynamic_cast<OGLFrame*>(headless);
        ASSERT_TRUE(egl && egl->render);
        addScene(egl);
        egl->render->stepFrame();
        VSTGUI::CBitmap ref(FW, FH);
        ASSERT_TRUE(egl->render->readBack(ref));
        VSTGUI::CBitmap front(FW, FH);
        ASSERT_TRUE(ogl->render->readBack(front));
        int worst = 0, worstFront = 0;
        for (int y = 0; y < FH; ++y)
            for (int xx = 0; xx < FW; ++xx) {
                const unsigned long p = XGetPixel(img, xx, y);
                const uint8_t* r = ref.getPixels() + y * ref.getStride() + xx * 4;
                const uint8_t* f = front.getPixels() + y * front.getStride() + xx * 4;
                const int got[3] = {int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)};
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(got[c] - int(r[c])));
                    worstFront = std::max(worstFront, std::abs(int(f[c]) - int(r[c])));
                }
            }
        XDestroyImage(img);
        EXPECT_LE(worst, 2);
        EXPECT_LE(worstFront, 2);

        // A new size reaches the GL window at the render thread's next frame.
        ogl->setSize(FW / 2, FH / 2);
        ogl->render->stepFrame();
        XSync(x.dpy, False);
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, glWin, &wa));
        EXPECT_EQ(wa.width, FW / 2);
        headless->forget();
        frame->forget();
        XDestroyWindow(x.dpy, top);
        VSTGUI::setGlxTestHooks(nullptr);
    }
}

TEST(GlxFrame, ProbeAndConfigurationFailuresGiveSoftwareFrames) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    OpenGLView::setManualStepping(true);
    Window top = x.topLevel(64, 48);
    struct Case {
        const char* name;
        VSTGUI::GlxTestHooks hooks;
        bool gl;
    } cases[] = {
        {"real driver", {}, true},
        {"version 1.4", {[](const std::string&) { return std::string("1.4 Mesa"); }, false, false, {}, {}, {}}, false},
        {"no version", {[](const std::string&) { return std::string(); }, false, false, {}, {}, {}}, false},
        {"no configuration", {nullptr, true, false, {}, {}, {}}, false},
        {"no multisampled configuration", {nullptr, false, true, {}, {}, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VSTGUI::setGlxTestHooks(&c.hooks);
        CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 64, 48), reinterpret_cast<void*>(top), 0);
        auto* ogl = dynamic_cast<OGLFrame*>(frame);
        EXPECT_EQ(ogl != nullptr, c.gl);
        // Either way a working frame: it draws.
        addScene(frame);
        if (!ogl) {
            VSTGUI::CBitmap out(64, 48);
            frame->renderToDIB(out);
            EXPECT_EQ(out.getPixels()[10 * out.getStride() + 10 * 4 + 2], 200);
        }
        frame->forget();
        VSTGUI::setGlxTestHooks(nullptr);
    }
    // Samples asked for without a multisampled configuration: one retry without,
    // and GL_MULTISAMPLE stays off.
    for (bool refuse : {true, false}) {
        VSTGUI::GlxTestHooks hooks;
        hooks.noMultisampleConfig = refuse;
        VSTGUI::setGlxTestHooks(&hooks);
        std::string why;
        auto s = VSTGUI::makeGlxSurface(top, 0, 0, 32, 32, 4, &why);
        ASSERT_TRUE(s) << why;
        ASSERT_TRUE(s->makeCurrent());
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE) == GL_TRUE, s->multisampled());
        if (refuse) {
            EXPECT_FALSE(s->multisampled());
        }
        s->doneCurrent();
        VSTGUI::setGlxTestHooks(nullptr);
    }
    XDestroyWindow(x.dpy, top);
}

TEST(GlxFrame, SwapIntervalIsAskedForWhenTheExtensionExists) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    Window top = x.topLevel(32, 32);
    std::string why;
    auto s = VSTGUI::makeGlxSurface(top, 0, 0, 32, 32, 0, &why);
    ASSERT_TRUE(s) << why;
    const char* ext = glXQueryExtensionsString(x.dpy, DefaultScreen(x.dpy));
    const bool offered = ext && (std::strstr(ext, "GLX_EXT_swap_control") || std::strstr(ext, "GLX_MESA_swap_control"));
    // A pixmap has no swap to pace.
    EXPECT_EQ(VSTGUI::glxSurfaceSwapIntervalSet(s.get()), offered && !VSTGUI::glxSurfaceDrawsIntoPixmap(s.get()));
    // Without a display the surface is refused with a reason.
    s.reset();
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":4093", 1);
    EXPECT_FALSE(VSTGUI::makeGlxSurface(top, 0, 0, 32, 32, 0, &why));
    EXPECT_EQ(why, "no X display");
    setenv("DISPLAY", display.c_str(), 1);
    XDestroyWindow(x.dpy, top);
}

// The host destroys its window between the surface's look at it and the bind.
// A software driver bound to a vanished window writes through a size the
// server never sent, so with one the surface binds only its own pixmap; the
// copy then finds the window gone and drawing stops.
TEST(GlxFrame, WindowDestroyedJustBeforeABindIsNeverBound) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    Window top = x.topLevel(64, 48);
    std::string why;
    auto s = VSTGUI::makeGlxSurface(top, 0, 0, 64, 48, 0, &why);
    ASSERT_TRUE(s) << why;
    if (!VSTGUI::glxSurfaceDrawsIntoPixmap(s.get())) GTEST_SKIP() << "the driver draws into the window";
    const GLXDrawable glWin = VSTGUI::glxSurfaceWindow(s.get());
    bool destroyed = false;
    VSTGUI::GlxTestHooks hooks;
    hooks.beforeBind = [&] {
        if (destroyed) return;
        XDestroyWindow(x.dpy, top);
        XSync(x.dpy, False);
        destroyed = true;
    };
    VSTGUI::setGlxTestHooks(&hooks);
    int drawn = 0;
    for (int frame = 0; frame < 20; ++frame) {
        if (s->makeCurrent()) {
            EXPECT_NE(glXGetCurrentDrawable(), glWin) << "the vanished window is bound";
            glClearColor(0.2f, 0.4f, 0.6f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            s->doneCurrent();
            ++drawn;
        }
        s->swapBuffers();
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(drawn, 1); // the frame under way when the window went
    s.reset();
    VSTGUI::setGlxTestHooks(nullptr);
    // The connection is still good.
    Window probe = x.topLevel(8, 8);
    XWindowAttributes wa{};
    EXPECT_TRUE(XGetWindowAttributes(x.dpy, probe, &wa));
}

TEST(GlxFrame, ServerWithoutGlxGivesASoftwareFrame) {
    Restore restore;
    PrivateXvfb x({"-extension", "GLX"});
    if (!x.dpy) GTEST_SKIP() << "Xvfb could not be started";
    ASSERT_FALSE(x.hasGlx());
    Window top = x.topLevel(64, 48);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 64, 48), reinterpret_cast<void*>(top), 0,
                                   [] { return std::make_unique<VSTGUI::x11::X11FrameBackend>(); });
    EXPECT_EQ(dynamic_cast<OGLFrame*>(frame), nullptr);
    addScene(frame);
    VSTGUI::CBitmap out(64, 48);
    frame->renderToDIB(out);
    EXPECT_EQ(out.getPixels()[10 * out.getStride() + 10 * 4 + 2], 200);
    // The failed OpenGL frame's window is gone; the software frame has its own.
    auto* backend = dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend());
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(top)));
    XSync(x.dpy, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(x.dpy, top, &root, &parent, &children, &n));
    std::vector<Window> kids(children, children + n);
    if (children) XFree(children);
    EXPECT_EQ(kids, std::vector<Window>{backend->window()});
    frame->forget();
    XDestroyWindow(x.dpy, top);
}

// Open and close with the render threads drawing and swapping.
TEST(GlxFrame, OpenAndCloseFiftyTimes) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    Window top = x.topLevel(64, 48);
    for (int i = 0; i < 50; ++i) {
        CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 64, 48), reinterpret_cast<void*>(top), 0);
        auto* ogl = dynamic_cast<OGLFrame*>(frame);
        ASSERT_TRUE(ogl && ogl->render->hasRenderThread()) << i;
        addScene(frame);
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        frame->forget();
    }
    // Every GL window is gone again.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XSync(x.dpy, False);
    ASSERT_TRUE(XQueryTree(x.dpy, top, &root, &parent, &children, &n));
    if (children) XFree(children);
    EXPECT_EQ(n, 0u);
    XDestroyWindow(x.dpy, top);
}

namespace {

class WindowEditor : public QuexEd {
public:
    WindowEditor() : QuexEd(nullptr, kMidiClientEditor) {}
    void idleHook() override {
        if (std::this_thread::get_id() != uiThread) ++offUiRuns;
        ++runs;
    }
    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> runs{0}, offUiRuns{0};
};

} // namespace

// On a window, rounds with nothing changed draw nothing; while the host's
// window is unmapped a change is held back, and mapping it again draws it.
TEST(GlxFrame, NothingIsDrawnWhileTheHostWindowIsUnmapped) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    OpenGLView::setManualStepping(true);
    Window top = x.topLevel(FW + 20, FH + 20);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), reinterpret_cast<void*>(top), 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl && ogl->render) << "no GLX frame";
    addScene(ogl);
    auto* changing = new Filled(CRect(70, 5, 90, 20), CColor{250, 250, 0, 255});
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(changing);
    }
    auto rounds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ogl->render->stepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    auto change = [&] {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        changing->invalid();
    };
    rounds(10); // the first frame and the map's exposes
    uint64_t drawn = ogl->render->framesRendered();
    EXPECT_GT(drawn, 0u);
    rounds(10);
    EXPECT_EQ(ogl->render->framesRendered(), drawn) << "nothing changed";
    change();
    rounds(3);
    EXPECT_EQ(ogl->render->framesRendered(), ++drawn);

    XUnmapWindow(x.dpy, top);
    XSync(x.dpy, False);
    // Past the surface's next look at the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    change();
    rounds(20);
    EXPECT_EQ(ogl->render->framesRendered(), drawn) << "drawn while unmapped";

    XMapWindow(x.dpy, top);
    XSync(x.dpy, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ogl->render->framesRendered() == drawn && std::chrono::steady_clock::now() < until) rounds(1);
    EXPECT_GT(ogl->render->framesRendered(), drawn) << "not drawn once mapped again";
    rounds(10);
    EXPECT_LE(ogl->render->framesRendered(), drawn + 2) << "the held change and the map's expose";
    frame->forget();
}

TEST(GlxFrame, SoftwareRasterisersAreToldByTheirRendererString) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VSTGUI::rendererIsSoftware(c.renderer), c.software) << c.renderer;
}

// Editors on a window draw with OpenGL unless it is switched off, or the
// renderer is a software rasteriser and OpenGL was not asked for.
TEST(GlxFrame, EditorsOnAWindowDrawWithOpenGLUnlessSwitchedOffOrRasterisedInSoftware) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    Window top = x.topLevel(700, 400);
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const char* hardware = "AMD Radeon RX 6600 (radeonsi, navy_flounder, LLVM 15.0.6, DRM 3.49)";
    struct Case {
        const char* name;
        bool switchedOff;
        bool asked;
        const char* renderer; // null: the server's own
        unsigned long parent;
        bool gl;
    } cases[] = {
        {"asked for, on a window", false, true, nullptr, top, true},
        {"asked for, software rasteriser", false, true, llvmpipe, top, true},
        {"software rasteriser", false, false, llvmpipe, top, false},
        {"hardware renderer", false, false, hardware, top, true},
        {"switched off", true, false, hardware, top, false},
        {"switched off though asked for", true, true, nullptr, top, false},
        {"no such window", false, true, nullptr, 0x7ffff0, false},
        {"headless", false, true, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A test's renderer is asked at each open and never remembered.
        VSTGUI::GlxTestHooks hooks;
        if (c.renderer) hooks.renderer = [r = std::string(c.renderer)](const std::string&) { return r; };
        VSTGUI::setGlxTestHooks(c.renderer ? &hooks : nullptr);
        if (c.switchedOff) setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        if (c.asked)
            setenv("SORVANE_OPENGL_FRAME", "1", 1);
        else
            unsetenv("SORVANE_OPENGL_FRAME");
        auto* ed = new WindowEditor;
        unsetenv("SORVANE_SOFTWARE_FRAME");
        ed->open(reinterpret_cast<void*>(c.parent));
        VSTGUI::setGlxTestHooks(nullptr);
        setenv("SORVANE_OPENGL_FRAME", "1", 1);
        auto* ogl = dynamic_cast<OGLFrame*>(ed->getFrame());
        EXPECT_EQ(ogl != nullptr, c.gl);
        EXPECT_EQ(ed->isDrawnByOpenGL(), c.gl);
        if (c.gl) {
            // The render thread runs the idle work; the UI thread's idle does not.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (ed->offUiRuns < 3 && std::chrono::steady_clock::now() < until) {
                ed->idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GE(ed->offUiRuns.load(), 3);
            EXPECT_EQ(ed->runs.load(), ed->offUiRuns.load());
        } else {
            ed->idle();
            EXPECT_EQ(ed->offUiRuns.load(), 0);
            EXPECT_EQ(ed->runs.load(), 1);
        }
        ed->close();
        delete ed;
    }
    XDestroyWindow(x.dpy, top);
}

namespace {

// Records what reaches it, in its own coordinates.
class Recorder : public VSTGUI::CView {
public:
    explicit Recorder(const CRect& r) : VSTGUI::CView(r) {}
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override {
        events.push_back("down " + std::to_string(int(where.h)) + " " + std::to_string(int(where.v)) +
                         ((buttons & VSTGUI::kLButton) ? " left" : ""));
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const long&) override { return VSTGUI::kMouseEventHandled; }
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis&, const float& distance,
                 const long&) override {
        events.push_back("wheel " + std::to_string(int(where.h)) + " " + std::to_string(int(where.v)) + " " +
                         std::to_string(int(distance)));
        return true;
    }
    std::vector<std::string> events;
};

} // namespace

TEST(GlxFrame, FrameWindowTakesTheInputOfItsGLWindowAndFollowsTheFrameSize) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    OpenGLView::setManualStepping(true);
    Window top = x.topLevel(FW * 2 + 20, FH * 2 + 20);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), reinterpret_cast<void*>(top), 0,
                                   [] { return std::make_unique<VSTGUI::x11::X11FrameBackend>(); });
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl && ogl->render) << "no GLX frame";
    auto* backend = dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&ogl->getBackend());
    ASSERT_TRUE(backend && backend->window());
    ASSERT_TRUE(ogl->isOpen());
    // host window > frame window > GL window
    const Window glWin = Window(VSTGUI::glxSurfaceWindow(ogl->render->getSurface()));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(x.dpy, glWin, &root, &parent, &children, &n));
    if (children) XFree(children);
    EXPECT_EQ(parent, backend->window());
    ASSERT_TRUE(XQueryTree(x.dpy, backend->window(), &root, &parent, &children, &n));
    if (children) XFree(children);
    EXPECT_EQ(parent, top);

    auto* rec = new Recorder(CRect(0, 0, FW, FH));
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(rec);
    }
    ogl->setZoom(2); // window pixels are twice the view units
    ogl->setSize(FW * 2, FH * 2);
    ogl->render->stepFrame(); // the GL window's resize is applied at its next frame
    XSync(x.dpy, False);
    for (Window w : {backend->window(), glWin}) {
        XWindowAttributes wa{};
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &wa));
        EXPECT_EQ(wa.width, FW * 2) << "window " << w;
        EXPECT_EQ(wa.height, FH * 2) << "window " << w;
    }

    // The pointer over the GL window: presses and the wheel land in the frame
    // window's translation, in view units.
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(x.dpy, glWin, DefaultRootWindow(x.dpy), 100, 60, &rx, &ry, &child);
    XTestFakeMotionEvent(x.dpy, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(x.dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(x.dpy, 1, False, CurrentTime);
    XTestFakeButtonEvent(x.dpy, 5, True, CurrentTime);
    XTestFakeButtonEvent(x.dpy, 5, False, CurrentTime);
    XSync(x.dpy, False);
    for (int i = 0; i < 100 && rec->events.size() < 2; ++i) {
        VSTGUI::x11::X11Display::dispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rec->events, (std::vector<std::string>{"down 50 30 left", "wheel 50 30 -1"}));
    frame->forget();
}

namespace {
// Keeps the anchor each popup was asked for, and cancels.
struct AnchorDriver : VSTGUI::MenuDriver {
    std::vector<long> popup(VSTGUI::COptionMenu&, const VSTGUI::CPoint& where) override {
        anchors.push_back(where);
        return {};
    }
    std::vector<VSTGUI::CPoint> anchors;
};

VSTGUI::CPoint popupAnchor(VSTGUI::CFrame* frame, AnchorDriver& driver) {
    auto* menu = new VSTGUI::COptionMenu(CRect(20, 30, 60, 40), nullptr, 1);
    menu->addEntry("one");
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    frame->addView(menu);
    driver.anchors.clear();
    menu->takeFocus();
    frame->removeView(menu, true);
    return driver.anchors.empty() ? VSTGUI::CPoint(-1, -1) : driver.anchors.front();
}
} // namespace

// Popups of a zoomed OpenGL frame open at window pixels: the anchor (the
// menu's bottom left in view units) times the zoom and the pixel scale.
TEST(GlxFrame, PopupAnchorIsScaledByTheFramesZoomAndPixelScale) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    OpenGLView::setManualStepping(true);
    Window top = x.topLevel(FW * 2, FH * 2);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), reinterpret_cast<void*>(top), 0,
                                   [] { return std::make_unique<VSTGUI::x11::X11FrameBackend>(); });
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl && ogl->render) << "no GLX frame";
    ASSERT_EQ(ogl->render->systemFactor, 1.0f);
    AnchorDriver driver;
    VSTGUI::setMenuDriver(&driver);
    struct Case {
        float zoom, pixelScale;
        VSTGUI::CPoint anchor;
    };
    const Case cases[] = {{1, 1, {20, 40}}, {2, 1, {40, 80}}, {1.5f, 1, {30, 60}}, {1, 2, {40, 80}},
                          {1.5f, 2, {60, 120}}};
    for (const Case& c : cases) {
        ogl->render->pixelScale = c.pixelScale;
        ogl->pixelScaleCopy = c.pixelScale;
        ogl->setZoom(c.zoom);
        EXPECT_EQ(popupAnchor(ogl, driver), c.anchor) << "zoom " << c.zoom << " pixel scale " << c.pixelScale;
    }
    // A software frame's view units are window pixels already.
    CGFrame software(CRect(0, 0, FW, FH), nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(popupAnchor(&software, driver), VSTGUI::CPoint(20, 40));
    VSTGUI::setMenuDriver(nullptr);
    frame->forget();
}

namespace {
std::vector<Display*> hostErrors;
int hostHandler(Display* d, XErrorEvent*) {
    hostErrors.push_back(d);
    return 0;
}
} // namespace

// The GL side's error handler keeps its own connections' errors (a parent
// window that is not there) and hands the host's on to the host's handler.
TEST(GlxFrame, ErrorsOfOtherConnectionsReachTheHostsHandler) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    auto before = XSetErrorHandler(hostHandler);
    hostErrors.clear();
    std::string why;
    EXPECT_EQ(VSTGUI::makeGlxSurface(0x3fffff0, 0, 0, 10, 10, 0, &why), nullptr);
    EXPECT_EQ(why, "cannot create the OpenGL window");
    EXPECT_TRUE(hostErrors.empty());
    // A request of the host's about a window that does not exist.
    XWindowAttributes wa;
    XGetWindowAttributes(x.dpy, Window(0x3fffff0), &wa);
    XSync(x.dpy, False);
    EXPECT_EQ(hostErrors, std::vector<Display*>{x.dpy});
    XSetErrorHandler(before);
}

namespace {
void badRequest(Display* d) {
    XWindowAttributes wa;
    XGetWindowAttributes(d, Window(0x3fffff0), &wa);
    XSync(d, False);
}
} // namespace

// The UI connection and the GL connections share one handler and one chain,
// whatever order they open and close in: their errors stay ours and are
// counted by the connection's own traps, the host's errors reach the host's
// handler, and the host's handler is back once the last of ours is closed.
TEST(GlxFrame, UiAndGlConnectionsShareOneChainInAnyOrder) {
    Restore restore;
    PrivateXvfb x;
    NEED_GLX(x);
    Window top = x.topLevel(32, 32);
    struct Case {
        const char* name;
        bool uiFirst, uiClosedFirst;
    } cases[] = {{"ui, gl; gl closed first", true, false},
                 {"ui, gl; ui closed first", true, true},
                 {"gl, ui; gl closed first", false, false},
                 {"gl, ui; ui closed first", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = XSetErrorHandler(hostHandler);
        hostErrors.clear();
        std::unique_ptr<VSTGUI::GLSurface> gl;
        Display* ui = nullptr;
        std::string why;
        auto openGl = [&] {
            gl = VSTGUI::makeGlxSurface(top, 0, 0, 16, 16, 0, &why);
            ASSERT_TRUE(gl) << why;
        };
        if (!c.uiFirst) openGl();
        ui = VSTGUI::x11::X11Display::acquire();
        ASSERT_NE(ui, nullptr);
        if (c.uiFirst) openGl();
        {
            VSTGUI::x11::X11ErrorTrap trap(ui);
            badRequest(x.dpy);
            EXPECT_FALSE(trap.failed()) << "the host's error counted as the UI connection's";
            // A GL connection's error is not the UI trap's either.
            EXPECT_EQ(VSTGUI::makeGlxSurface(0x3fffff0, 0, 0, 10, 10, 0, &why), nullptr);
            EXPECT_EQ(why, "cannot create the OpenGL window");
            EXPECT_FALSE(trap.failed()) << "a GL connection's error counted as the UI connection's";
            badRequest(ui);
            EXPECT_TRUE(trap.failed());
        }
        badRequest(ui); // kept by the connection's lifetime trap
        badRequest(x.dpy);
        EXPECT_EQ(hostErrors, (std::vector<Display*>{x.dpy, x.dpy}));
        if (c.uiClosedFirst) VSTGUI::x11::X11Display::release();
        badRequest(x.dpy);
        gl.reset();
        if (!c.uiClosedFirst) VSTGUI::x11::X11Display::release();
        EXPECT_EQ(hostErrors, (std::vector<Display*>{x.dpy, x.dpy, x.dpy}));
        EXPECT_EQ(VSTGUI::x11::X11ErrorTrap::trappedConnections(), 0);
        EXPECT_EQ(XSetErrorHandler(before), hostHandler);
    }
    XDestroyWindow(x.dpy, top);
}
