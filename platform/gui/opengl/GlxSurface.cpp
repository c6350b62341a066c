#include "platform/gui/opengl/GlxSurface.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/gui/opengl/EglHeadless.h"
#include "platform/xlib/X11ErrorTrap.h"

namespace VSTGUI {

namespace {

std::atomic<const GlxTestHooks*> testHooks{nullptr};

bool hasExtension(const char* list, const char* name) {
    if (!list || !name) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

// X errors on our GL connections (a parent window that is not there, a window
// the host destroyed under the render thread) must not end the host: each
// connection is trapped for as long as it is open. The trap's handler is the
// one the UI connection uses, so the process's handler is swapped in one place.
struct GlDisplay {
    explicit GlDisplay(Display* d) : dpy(d), trap(std::in_place, d) {}
    ~GlDisplay() {
        trap.reset();
        XCloseDisplay(dpy);
    }
    Display* dpy;
    std::optional<x11::X11ErrorTrap> trap;
};

#ifndef GLX_RENDERER_ACCELERATED_MESA
#define GLX_RENDERER_ACCELERATED_MESA 0x8186
#endif

// Whether the current context draws with the CPU (Mesa says so when asked).
bool currentContextIsSoftware(Display* dpy, int screen) {
    if (!hasExtension(glXQueryExtensionsString(dpy, screen), "GLX_MESA_query_renderer")) return false;
    auto query = reinterpret_cast<Bool (*)(int, unsigned*)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    unsigned accelerated = 1;
    return query && query(GLX_RENDERER_ACCELERATED_MESA, &accelerated) && accelerated == 0;
}

struct Probe {
    std::string version;
    std::string renderer;
    bool software = false;
};

// What a throwaway context on a throwaway window says of itself.
Probe probeContext(Display* dpy, int screen) {
    Probe probe;
    const int attrs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, attrs, &n);
    if (!configs || n <= 0) {
        if (configs) XFree(configs);
        return probe;
    }
    GLXFBConfig cfg = configs[0];
    XFree(configs);
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, cfg);
    if (!vi) return probe;
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), vi->visual, AllocNone);
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, 1, 1, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap, &swa);
    XFree(vi);
    GLXContext ctx = glXCreateNewContext(dpy, cfg, GLX_RGBA_TYPE, nullptr, True);
    if (ctx && glXMakeContextCurrent(dpy, w, w, ctx)) {
        const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        probe.version = v ? v : "";
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        probe.renderer = r ? r : "";
        probe.software = currentContextIsSoftware(dpy, screen);
        glXMakeContextCurrent(dpy, None, None, nullptr);
    }
    if (ctx) glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, w);
    XFreeColormap(dpy, swa.colormap);
    return probe;
}

void runBeforeBind() {
    const GlxTestHooks* hooks = testHooks.load();
    if (hooks && hooks->beforeBind) hooks->beforeBind();
}

// Two ways to draw. With a hardware driver the context draws into the GL
// window and swaps (with the swap interval). Mesa's software rasteriser reads
// a window's size without checking the answer, so a window the host destroys
// between our check and its bind makes it write through a size it never got:
// with it the context draws into a pixmap of ours, which nobody else can
// destroy, and each frame is copied into the window (an error then, trapped,
// when the window is gone).
class GlxSurface : public GLSurface {
public:
    ~GlxSurface() override {
        if (!dpy) return;
        glXMakeContextCurrent(dpy, None, None, nullptr);
        if (ctx) glXDestroyContext(dpy, ctx);
        dropPixmap();
        if (copyGC) XFreeGC(dpy, copyGC);
        if (win && !lost) XDestroyWindow(dpy, win);
        if (colormap) XFreeColormap(dpy, colormap);
        connection.reset();
    }
    // The context is bound between makeCurrent and doneCurrent (one thread)
    // and around a swap, which happens outside the frame lock: a lock of the
    // surface's own keeps the two from binding it on two threads at once.
    bool makeCurrent() override {
        use.lock();
        if (!bindForDrawing()) {
            use.unlock();
            return false;
        }
        return true;
    }
    void doneCurrent() override {
        glXMakeContextCurrent(dpy, None, None, nullptr);
        use.unlock();
    }
    void swapBuffers() override {
        std::lock_guard<std::mutex> g(use);
        if (intoPixmap) {
            if (lost || !glxPixmap) return;
            runBeforeBind();
            if (!glXMakeContextCurrent(dpy, glxPixmap, glxPixmap, ctx)) return;
            glFinish(); // the frame is in the pixmap before it is copied
            glXMakeContextCurrent(dpy, None, None, nullptr);
            if (windowThere()) XCopyArea(dpy, pixmap, win, copyGC, 0, 0, unsigned(width), unsigned(height), 0, 0);
            XSync(dpy, False); // shown before the next frame starts
            return;
        }
        // Mesa swaps only a drawable that is current, so the context is bound
        // around it.
        if (!windowThere()) return;
        runBeforeBind();
        if (!glXMakeContextCurrent(dpy, win, win, ctx)) return;
        glXSwapBuffers(dpy, win);
        glXMakeContextCurrent(dpy, None, None, nullptr);
        XSync(dpy, False);
    }
    bool takeExposed() override {
        std::lock_guard<std::mutex> g(use);
        if (lost || !win) return false;
        bool exposed = false;
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy, win, Expose, &ev)) exposed = true;
        // Shown again: the next shown() asks the server at once.
        if (exposed) nextLook = {};
        return exposed;
    }
    // One round trip at most every 100 ms while shown (an unmapped ancestor
    // sends this window nothing) and every 250 ms while hidden; an expose
    // ends the wait.
    bool shown() override {
        std::lock_guard<std::mutex> g(use);
        if (lost || !win) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextLook) return !hidden;
        XWindowAttributes a{};
        hidden = !XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable;
        nextLook = now + std::chrono::milliseconds(hidden ? 250 : 100);
        return !hidden;
    }
    bool resize(int w, int h) override {
        wantW = w > 0 ? w : 1;
        wantH = h > 0 ? h : 1;
        return true;
    }
    // What the window shows, read through a connection of its own (the
    // surface's connection may be in use by the render thread).
    bool readPixels(uint8_t* bgra, int stride, int targetWidth, int targetHeight) override {
        const int cw = std::min(width, targetWidth), ch = std::min(height, targetHeight);
        if (cw <= 0 || ch <= 0) return false;
        Display* reader = XOpenDisplay(DisplayString(dpy));
        if (!reader) return false;
        GlDisplay trapped(reader); // closed on return
        XImage* img = XGetImage(reader, win, 0, 0, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
        if (img) {
            for (int y = 0; y < ch; ++y) {
                uint8_t* row = bgra + size_t(y) * size_t(stride);
                for (int x = 0; x < cw; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    row[x * 4 + 0] = uint8_t(p & 0xff);
                    row[x * 4 + 1] = uint8_t((p >> 8) & 0xff);
                    row[x * 4 + 2] = uint8_t((p >> 16) & 0xff);
                    row[x * 4 + 3] = 255;
                }
            }
            XDestroyImage(img);
        }
        return img != nullptr;
    }
    bool multisampled() const override { return samples > 0; }

    // Under use. A resize asked for is carried out here, before drawing.
    bool bindForDrawing() {
        const int w = wantW.load(), h = wantH.load();
        if (intoPixmap) {
            // The window's loss is learnt at the copy; drawing stops with it.
            if (lost || !pixmapOfSize(w, h)) return false;
            runBeforeBind();
            return glXMakeContextCurrent(dpy, glxPixmap, glxPixmap, ctx);
        }
        if (!windowThere()) return false;
        runBeforeBind();
        if (!glXMakeContextCurrent(dpy, win, win, ctx)) return false;
        if (w != width || h != height) {
            XResizeWindow(dpy, win, unsigned(w), unsigned(h));
            width = w;
            height = h;
        }
        return true;
    }

    // The pixmap the context draws into, made anew when the size changes.
    bool pixmapOfSize(int w, int h) {
        if (glxPixmap && w == width && h == height) return true;
        dropPixmap();
        pixmap = XCreatePixmap(dpy, root, unsigned(w), unsigned(h), unsigned(depth));
        if (!pixmap) return false;
        glxPixmap = glXCreatePixmap(dpy, config, pixmap, nullptr);
        if (!glxPixmap) return false;
        if (!copyGC) {
            XGCValues values{};
            values.graphics_exposures = False; // no NoExpose events pile up on this connection
            copyGC = XCreateGC(dpy, pixmap, GCGraphicsExposures, &values);
        }
        if (w != width || h != height) XResizeWindow(dpy, win, unsigned(w), unsigned(h));
        width = w;
        height = h;
        return true;
    }
    void dropPixmap() {
        if (glxPixmap) glXDestroyPixmap(dpy, glxPixmap);
        if (pixmap) XFreePixmap(dpy, pixmap);
        glxPixmap = 0;
        pixmap = 0;
    }

    // Whether the host's window (and ours with it) is still there: one round
    // trip; sticky once gone, so a vanished window is never bound or destroyed.
    bool windowThere() {
        if (lost) return false;
        Window r = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, d = 0;
        lost = !XGetGeometry(dpy, win, &r, &x, &y, &w, &h, &border, &d);
        return !lost;
    }
    bool lost = false; // under use
    bool hidden = false; // under use, with the time of the next look
    std::chrono::steady_clock::time_point nextLook{};

    std::unique_ptr<GlDisplay> connection;
    Display* dpy = nullptr;
    Window root = 0;
    Window win = 0;
    Colormap colormap = 0;
    GLXContext ctx = nullptr;
    GLXFBConfig config = nullptr;
    int depth = 0;
    bool intoPixmap = false;
    Pixmap pixmap = 0;
    GLXPixmap glxPixmap = 0;
    GC copyGC = nullptr;
    int width = 0, height = 0;
    std::atomic<int> wantW{0}, wantH{0};
    int samples = 0;
    bool swapIntervalSet = false;
    std::mutex use;
};

bool fail(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return false;
}

} // namespace

void setGlxTestHooks(const GlxTestHooks* hooks) { testHooks = hooks; }

bool rendererIsSoftware(const std::string& renderer) {
    std::string lower(renderer);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

namespace {
std::mutex rendererMutex;
std::map<std::string, bool> softwareByDisplay; // under rendererMutex
std::atomic<bool> softwareSeen{false};
} // namespace

bool glxRendererIsSoftware(const char* displayName) {
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    const std::string key = name ? name : "";
    const GlxTestHooks* hooks = testHooks.load();
    // A test's renderer is asked each time and never remembered.
    const bool remember = !(hooks && hooks->renderer);
    if (remember) {
        std::lock_guard<std::mutex> g(rendererMutex);
        if (auto it = softwareByDisplay.find(key); it != softwareByDisplay.end()) return it->second;
    }
    bool software = false;
    if (Display* opened = XOpenDisplay(displayName)) {
        GlDisplay trapped(opened); // closed on return
        int errorBase = 0, eventBase = 0;
        if (glXQueryExtension(opened, &errorBase, &eventBase)) {
            std::string renderer = probeContext(opened, DefaultScreen(opened)).renderer;
            if (hooks && hooks->renderer) renderer = hooks->renderer(renderer);
            software = rendererIsSoftware(renderer);
        }
    }
    if (remember) {
        std::lock_guard<std::mutex> g(rendererMutex);
        softwareByDisplay[key] = software;
        if (software) softwareSeen = true;
    }
    return software;
}

bool glxSoftwareRendererSeen() { return softwareSeen.load(); }

std::unique_ptr<GLSurface> makeGlxSurface(unsigned long parent, int x, int y, int width, int height, int samples,
                                          std::string* reason) {
    if (!parent) return fail(reason, "no parent window"), nullptr;
    const GlxTestHooks* hooks = testHooks.load();
    auto s = std::make_unique<GlxSurface>();
    Display* opened = XOpenDisplay(nullptr);
    if (!opened) return fail(reason, "no X display"), nullptr;
    s->connection = std::make_unique<GlDisplay>(opened);
    s->dpy = opened;
    Display* dpy = s->dpy;
    const int screen = DefaultScreen(dpy);
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    if (!glXQueryExtension(dpy, &errorBase, &eventBase) || !glXQueryVersion(dpy, &major, &minor) ||
        (major == 1 && minor < 3))
        return fail(reason, "no GLX 1.3 on the display"), nullptr;

    const Probe probe = probeContext(dpy, screen);
    std::string version = probe.version;
    if (hooks && hooks->version) version = hooks->version(version);
    if (!glVersionUsable(version.c_str())) return fail(reason, "OpenGL below version 2"), nullptr;
    s->intoPixmap = hooks && hooks->software ? *hooks->software : probe.software;

    // A pixmap has no back buffer: its configuration is single-buffered.
    int attrs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, s->intoPixmap ? GLX_PIXMAP_BIT : GLX_WINDOW_BIT,
                   GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                   GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24, GLX_DOUBLEBUFFER, s->intoPixmap ? False : True,
                   // cut here when no samples are asked for, or on the retry
                   GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples, None};
    constexpr int kSampleStart = 18;
    auto choose = [&](bool withSamples) -> GLXFBConfig {
        attrs[kSampleStart] = withSamples ? GLX_SAMPLE_BUFFERS : None;
        if (hooks && (hooks->noConfig || (withSamples && hooks->noMultisampleConfig))) return nullptr;
        int n = 0;
        GLXFBConfig* list = glXChooseFBConfig(dpy, screen, attrs, &n);
        GLXFBConfig found = list && n > 0 ? list[0] : nullptr;
        if (list) XFree(list);
        return found;
    };
    GLXFBConfig cfg = choose(samples > 0);
    s->samples = samples;
    if (!cfg && samples > 0) {
        cfg = choose(false); // one retry, without multisampling
        s->samples = 0;
    }
    if (!cfg) return fail(reason, "no framebuffer configuration"), nullptr;

    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, cfg);
    if (!vi) return fail(reason, "no visual for the configuration"), nullptr;
    s->config = cfg;
    s->root = RootWindow(dpy, screen);
    s->depth = vi->depth;
    XSetWindowAttributes swa{};
    s->colormap = swa.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), vi->visual, AllocNone);
    swa.border_pixel = 0;
    // No input (events go to the parent); exposes only, read by the drawing thread.
    swa.event_mask = ExposureMask;
    s->width = width > 0 ? width : 1;
    s->height = height > 0 ? height : 1;
    s->wantW = s->width;
    s->wantH = s->height;
    std::optional<x11::X11ErrorTrap> creating(dpy);
    s->win = XCreateWindow(dpy, Window(parent), x, y, unsigned(s->width), unsigned(s->height), 0, vi->depth,
                           InputOutput, vi->visual, CWColormap | CWBorderPixel | CWEventMask, &swa);
    XFree(vi);
    const bool refused = creating->failed();
    creating.reset();
    if (!s->win || refused) {
        s->win = 0; // refused by the server (no such parent): nothing to destroy
        return fail(reason, "cannot create the OpenGL window"), nullptr;
    }
    XMapWindow(dpy, s->win);
    s->ctx = glXCreateNewContext(dpy, cfg, GLX_RGBA_TYPE, nullptr, True);
    if (!s->ctx) return fail(reason, "cannot create the OpenGL context"), nullptr;
    if (s->intoPixmap ? !s->pixmapOfSize(s->width, s->height) ||
                            !glXMakeContextCurrent(dpy, s->glxPixmap, s->glxPixmap, s->ctx)
                      : !glXMakeContextCurrent(dpy, s->win, s->win, s->ctx))
        return fail(reason, "cannot create the OpenGL context"), nullptr;
    // On by default in GL: off unless the configuration has samples.
    if (s->samples > 0)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    const char* ext = s->intoPixmap ? nullptr : glXQueryExtensionsString(dpy, screen);
    if (hasExtension(ext, "GLX_EXT_swap_control")) {
        auto fn = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (fn) {
            fn(dpy, s->win, 1);
            s->swapIntervalSet = true;
        }
    } else if (hasExtension(ext, "GLX_MESA_swap_control")) {
        auto fn = reinterpret_cast<int (*)(unsigned)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (fn) s->swapIntervalSet = fn(1) == 0;
    }
    glXMakeContextCurrent(dpy, None, None, nullptr);
    XSync(dpy, False);
    return s;
}

unsigned long glxSurfaceWindow(const GLSurface* surface) {
    auto* s = dynamic_cast<const GlxSurface*>(surface);
    return s ? s->win : 0;
}

bool glxSurfaceSwapIntervalSet(const GLSurface* surface) {
    auto* s = dynamic_cast<const GlxSurface*>(surface);
    return s && s->swapIntervalSet;
}

bool glxSurfaceDrawsIntoPixmap(const GLSurface* surface) {
    auto* s = dynamic_cast<const GlxSurface*>(surface);
    return s && s->intoPixmap;
}

} // namespace VSTGUI
