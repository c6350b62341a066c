// A control whose pixels come from its own OpenGL surface, redrawn by a render
// thread of its own. Every round (roundMs(), 16 ms) the thread takes the frame's view lock,
// runs the idle work and, when frameWanted() says so, renders with the context
// current, leaves the lock and swaps; then it paces: to the end of the round,
// or, when roundEndsAtWake() says so, until a wake (DrawWake) comes first; a
// round may linger past its end until a wake (roundLingerMs()).
// The UI thread attaches, resizes and removes the view; destroyGL joins the
// thread (the thread gives up waiting for the lock once it is told to stop,
// so joining is safe even from under the lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/gui/CControl.h"
#include "platform/gui/Clock.h"
#include "platform/gui/DrawWake.h"
#include "platform/gui/ViewLock.h"
#include "platform/gui/opengl/GLSurface.h"

// Milliseconds to wait after a frame whose work took elapsedMs: the rest of
// the round (16 ms unless said), but at least 1.
int framePacingDelayMs(uint64_t elapsedMs, int roundMs = 16);

class OpenGLView : public VSTGUI::CControl {
public:
    OpenGLView(const VSTGUI::CRect& size, int multisampleCount);
    ~OpenGLView() override;

    void draw(VSTGUI::CDrawContext*) override {} // the GL surface shows the pixels
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    bool removed(VSTGUI::CView* parent) override;
    bool attached(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;

    virtual void render() {}
    // Lock held, after the idle work: whether this round must draw.
    virtual bool frameWanted() { return true; }
    // The render thread's round in milliseconds, asked after each (no lock).
    virtual int roundMs() { return 16; }
    // Asked with roundMs: whether a wake (a dirty mark, an invalidation, a new
    // size, a stop) ends the sleep after this round early.
    virtual bool roundEndsAtWake() { return false; }
    // Asked with roundMs: how much longer than the round the thread may sleep
    // after a round that does not end at a wake; a wake ends that part (0: none).
    virtual int roundLingerMs() { return 0; }
    virtual void initGL() {}
    virtual void releaseGL() {}
    virtual void swapBuffers();
    void setWindowPosition(int x, int y) { windowX = x; windowY = y; }
    void setViewportShift(float y) { viewportShift = y; }
    // Renders one frame now (UI thread), under the lock.
    void renderNow();

    bool createGL();
    // Stops and joins the thread, releases the context; any number of times.
    bool destroyGL();
    // One loop body of the render thread (tests drive frames with it).
    void stepFrame();

    // Surfaces come from here (the EGL one unless a test installs another).
    static void setSurfaceFactory(VSTGUI::GLSurfaceFactory factory);
    // Frames opened on a window get their surface from here (GLX unless a
    // test installs another); frames without one are headless.
    static void setWindowSurfaceFactory(VSTGUI::GLWindowSurfaceFactory factory);
    // Tests: no thread is started; frames run through stepFrame().
    static void setManualStepping(bool manual);
    // Work run each frame under the lock before rendering (the editor's idle).
    void setIdleWork(std::function<void()> work) { idleWork = std::move(work); }

    bool isGLCreated() const { return glCreated; }
    bool hasRenderThread() const { return renderThread.joinable(); }
    VSTGUI::GLSurface* getSurface() const { return surface.get(); }
    // Rounds the thread (or stepFrame) ran, and of those the ones that drew.
    uint64_t framesDrawn() const { return frames.load(); }
    uint64_t framesRendered() const { return rendered.load(); }
    uint64_t lastRenderMicros() const { return lastRenderUs.load(); }

    std::atomic<bool> stopRendering{false};
    int vsync = 1;
    int multisampleCount;
    float viewportScale = 1;
    float pixelScale = 1;
    float systemFactor = 1; // no DPI functions on Linux
    int windowX = 0, windowY = 0;
    float viewportShift = 0;

protected:
    // The lock shared with input dispatch: the frame's view lock.
    bool lockForFrame();
    void unlockFrame();

private:
    void threadBody();

    bool glCreated = false;
    std::unique_ptr<VSTGUI::GLSurface> surface;
    std::thread renderThread;
    std::function<void()> idleWork;
    VSTGUI::ViewLock ownLock;             // used while no frame is known
    VSTGUI::CFrame* lockFrame = nullptr; // frame whose lock is used while attached
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> rendered{0};
    std::atomic<uint64_t> lastRenderUs{0};
    uint32_t wakeTicket = 0; // render thread: taken before the round asks what is wanted
};
