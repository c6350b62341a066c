/*
 * Runs OpenGL without a window: a surfaceless EGL context draws into a framebuffer object made of
 * a colour and a depth renderbuffer. The static factory sets up display, API, context and
 * framebuffer in that order, and hands the object back with the context released. Callers then
 * bracket drawing, resizing and reading with makeCurrent and doneCurrent. EglSurface at the end
 * wraps the same object in the GLSurface interface.
 */
#include "platform/gui/opengl/EglHeadless.h"
#include "platform/gui/opengl/GLSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace VSTGUI {

// Only the first character counts: "1.4" is refused, "2.1" and "4.6" pass, and null or an empty
// string is refused.
bool glVersionUsable(const char* version) { return version && version[0] > '1'; }

namespace {
void setReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}
} // namespace

std::unique_ptr<EglHeadless> EglHeadless::create(int width, int height, std::string* reason) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        setReason(reason, "bad framebuffer size");
        return nullptr;
    }
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) {
        setReason(reason, "no eglGetPlatformDisplayEXT");
        return nullptr;
    }
    EGLDisplay dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // Initialising a display that is already initialised is harmless in EGL, so repeated calls can
    // share the one display.
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        setReason(reason, "no surfaceless EGL display");
        return nullptr;
    }
    // From here each early return runs the destructor, which skips the EGL calls while context is
    // still null.
    std::unique_ptr<EglHeadless> gl(new EglHeadless);
    gl->display = dpy;
    // The bound API decides what kind of context eglCreateContext makes, and EGL's default is
    // OpenGL ES, so this has to come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        setReason(reason, "EGL cannot bind desktop OpenGL");
        return nullptr;
    }
    // Compatibility profile: the drawing uses the fixed-function pipeline.
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        setReason(reason, "eglCreateContext failed");
        return nullptr;
    }
    gl->context = ctx;
    if (!gl->makeCurrent()) {
        setReason(reason, "eglMakeCurrent failed");
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!glVersionUsable(version)) {
        gl->doneCurrent();
        setReason(reason, std::string("OpenGL version too old: ") + (version ? version : "(none)"));
        return nullptr;
    }
    bool ok = gl->makeFramebuffer(width, height);
    // Released on success and failure alike; after a failure the destructor binds the context
    // again to delete the partly built framebuffer.
    gl->doneCurrent();
    if (!ok) {
        setReason(reason, "framebuffer incomplete");
        return nullptr;
    }
    return gl;
}

EglHeadless::~EglHeadless() {
    // GL names can be deleted only with their context current. If binding fails they go with the
    // context, which shares its objects with no other.
    if (context && makeCurrent()) {
        freeFramebuffer();
        doneCurrent();
    }
    if (context) eglDestroyContext(display, context);
    // The display is shared by the process (EGL counts nothing): leave it initialised.
}

bool EglHeadless::makeCurrent() {
    return context && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context));
}

void EglHeadless::doneCurrent() {
    if (display) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Needs the context current. The framebuffer stays bound on return, and since that binding belongs
// to the context, drawing after a later makeCurrent lands in it without another bind.
bool EglHeadless::makeFramebuffer(int width, int height) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    w = width;
    h = height;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void EglHeadless::freeFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    // Zeroed names make a repeated call delete nothing and let readPixels return early.
    fbo = colour = depth = 0;
}

bool EglHeadless::resize(int width, int height) {
    // Refused before anything is freed, so a bad size leaves the present framebuffer intact.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    if (width == w && height == h) return true;
    freeFramebuffer();
    return makeFramebuffer(width, height);
}

void EglHeadless::readPixels(uint8_t* bgra, int stride, int width, int height) const {
    if (!fbo || !bgra || width <= 0 || height <= 0) return;
    // Holds the whole framebuffer even when the target is smaller; 800 x 600 takes 1,920,000
    // bytes.
    std::vector<uint8_t> rows(size_t(w) * h * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    const int cw = std::min(w, width), ch = std::min(h, height);
    // With h = 600 and a target height of 400, target row 0 gets GL row 599 and row 399 gets row
    // 200, so clipping drops the bottom of the picture.
    for (int y = 0; y < ch; ++y)
        std::memcpy(bgra + size_t(y) * size_t(stride), rows.data() + size_t(h - 1 - y) * size_t(w) * 4, size_t(cw) * 4);
}

bool eglHeadlessAvailable(std::string* reason) {
    static std::once_flag once;
    static bool available = false;
    static std::string why;
    // Threads arriving during the probe wait for it. Both statics are written only inside it, so
    // reading them afterwards needs no lock.
    std::call_once(once, [] { available = EglHeadless::create(1, 1, &why) != nullptr; });
    // After a successful probe this empties the caller's string.
    if (reason) *reason = why;
    return available;
}

} // namespace VSTGUI

namespace VSTGUI {
namespace {
// Swapping, exposure, visibility and multisampling keep the GLSurface defaults.
class EglSurface : public GLSurface {
public:
    explicit EglSurface(std::unique_ptr<EglHeadless> g) : gl(std::move(g)) {}
    bool makeCurrent() override { return gl->makeCurrent(); }
    void doneCurrent() override { gl->doneCurrent(); }
    bool resize(int width, int height) override { return gl->resize(width, height); }
    bool readPixels(uint8_t* bgra, int stride, int width, int height) override {
        gl->readPixels(bgra, stride, width, height);
        return true;
    }

private:
    std::unique_ptr<EglHeadless> gl;
};
} // namespace

// The sample count is ignored because the renderbuffers are single-sampled.
std::unique_ptr<GLSurface> makeEglSurface(int width, int height, int /*samples*/, std::string* reason) {
    auto gl = EglHeadless::create(width, height, reason);
    if (!gl) return nullptr;
    return std::make_unique<EglSurface>(std::move(gl));
}
} // namespace VSTGUI
