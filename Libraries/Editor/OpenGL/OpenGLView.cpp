#include "Libraries/Editor/OpenGL/OpenGLView.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/gui/CFrame.h"
#include "platform/gui/opengl/GlxSurface.h"

namespace {
std::mutex factoryMutex;
VSTGUI::GLSurfaceFactory surfaceFactory = VSTGUI::makeEglSurface;
VSTGUI::GLWindowSurfaceFactory windowSurfaceFactory = VSTGUI::makeGlxSurface;
std::atomic<bool> manualStepping{false};

void addMs(timespec& t, int ms) {
    t.tv_nsec += long(ms) * 1000000L;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}
} // namespace

int framePacingDelayMs(uint64_t elapsedMs, int roundMs) {
    return elapsedMs >= uint64_t(roundMs) ? 1 : int(uint64_t(roundMs) - elapsedMs);
}

void OpenGLView::setSurfaceFactory(VSTGUI::GLSurfaceFactory factory) {
    std::lock_guard<std::mutex> g(factoryMutex);
    surfaceFactory = factory ? std::move(factory) : VSTGUI::GLSurfaceFactory(VSTGUI::makeEglSurface);
}

void OpenGLView::setWindowSurfaceFactory(VSTGUI::GLWindowSurfaceFactory factory) {
    std::lock_guard<std::mutex> g(factoryMutex);
    windowSurfaceFactory = factory ? std::move(factory) : VSTGUI::GLWindowSurfaceFactory(VSTGUI::makeGlxSurface);
}

void OpenGLView::setManualStepping(bool manual) { manualStepping = manual; }

OpenGLView::OpenGLView(const VSTGUI::CRect& size, int samples)
    : VSTGUI::CControl(size, nullptr, 0, nullptr), multisampleCount(samples) {}

OpenGLView::~OpenGLView() { destroyGL(); }

bool OpenGLView::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "OpenGLView") == 0) || VSTGUI::CControl::isTypeOf(type);
}

void OpenGLView::setViewSize(const VSTGUI::CRect& rect, bool invalidate) {
    VSTGUI::CControl::setViewSize(rect, invalidate);
    if (!surface) return;
    std::lock_guard<VSTGUI::ViewLock> g(lockFrame ? lockFrame->viewLock() : ownLock);
    if (surface->makeCurrent()) {
        surface->resize(int(rect.width() * viewportScale), int(rect.height() * viewportScale));
        surface->doneCurrent();
    }
    VSTGUI::wakeDrawThreads();
}

bool OpenGLView::attached(VSTGUI::CView* parent) {
    if (isAttached()) return false;
    VSTGUI::CControl::attached(parent);
    lockFrame = getFrame();
    glCreated = createGL();
    return glCreated;
}

bool OpenGLView::removed(VSTGUI::CView* parent) {
    if (!isAttached()) return false;
    destroyGL(); // the thread is joined before the frame pointer goes
    lockFrame = nullptr;
    return VSTGUI::CControl::removed(parent);
}

bool OpenGLView::createGL() {
    if (surface || renderThread.joinable()) return false;
    VSTGUI::GLSurfaceFactory factory;
    VSTGUI::GLWindowSurfaceFactory windowFactory;
    {
        std::lock_guard<std::mutex> g(factoryMutex);
        factory = surfaceFactory;
        windowFactory = windowSurfaceFactory;
    }
    const VSTGUI::CRect& r = getViewSize();
    int w = std::max(1, int(r.width() * viewportScale)), h = std::max(1, int(r.height() * viewportScale));
    std::string reason;
    // A frame on a window gets a GL child window of it; one without is headless.
    // An open frame window takes the GL window as its child (the GL window
    // selects no input, so pointer and keys reach the frame window's handler).
    void* parentWindow = lockFrame ? lockFrame->getBackend().getNativeWindow() : nullptr;
    if (!parentWindow && lockFrame) parentWindow = lockFrame->getSystemWindow();
    const auto parent = reinterpret_cast<uintptr_t>(parentWindow);
    if (parent)
        surface = windowFactory ? windowFactory(parent, windowX, windowY, w, h, multisampleCount, &reason) : nullptr;
    else
        surface = factory ? factory(w, h, multisampleCount, &reason) : nullptr;
    if (!surface) {
        destroyGL();
        return false;
    }
    {
        std::lock_guard<VSTGUI::ViewLock> g(lockFrame ? lockFrame->viewLock() : ownLock);
        if (!surface->makeCurrent()) {
            surface.reset();
            return false;
        }
        initGL();
        surface->doneCurrent();
    }
    stopRendering = false;
    if (!manualStepping) {
        try {
            renderThread = std::thread([this] { threadBody(); });
        } catch (...) {
            destroyGL(); // no thread: the caller falls back to software
            return false;
        }
    }
    return true;
}

bool OpenGLView::destroyGL() {
    stopRendering = true;
    VSTGUI::wakeDrawThreads(); // a quiet round's sleep ends now
    if (renderThread.joinable()) {
        if (renderThread.get_id() == std::this_thread::get_id())
            renderThread.detach(); // never join ourselves
        else
            renderThread.join();
    }
    if (surface) {
        std::lock_guard<VSTGUI::ViewLock> g(lockFrame ? lockFrame->viewLock() : ownLock);
        if (surface->makeCurrent()) {
            releaseGL();
            surface->doneCurrent();
        }
        surface.reset();
    }
    glCreated = false;
    return true;
}

bool OpenGLView::lockForFrame() {
    VSTGUI::ViewLock& lock = lockFrame ? lockFrame->viewLock() : ownLock;
    // Polled so that a stop request is seen even while the UI thread holds the
    // lock and waits for this thread.
    while (!lock.try_lock()) {
        if (stopRendering) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void OpenGLView::unlockFrame() { (lockFrame ? lockFrame->viewLock() : ownLock).unlock(); }

void OpenGLView::stepFrame() {
    if (!surface || !lockForFrame()) return;
    auto t0 = std::chrono::steady_clock::now();
    if (idleWork) idleWork();
    // After the idle work, whose own marks this round takes: any later one
    // wakes the sleep that follows.
    wakeTicket = VSTGUI::drawWakeTicket();
    const bool draw = frameWanted();
    if (draw && surface->makeCurrent()) {
        render();
        surface->doneCurrent();
        ++rendered;
    }
    lastRenderUs = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
    ++frames;
    unlockFrame();
    if (draw) swapBuffers();
}

void OpenGLView::swapBuffers() {
    if (surface) surface->swapBuffers();
}

void OpenGLView::renderNow() {
    if (!surface) return;
    std::lock_guard<VSTGUI::ViewLock> g(lockFrame ? lockFrame->viewLock() : ownLock);
    if (surface->makeCurrent()) {
        render();
        surface->doneCurrent();
    }
}

void OpenGLView::threadBody() {
    while (!stopRendering) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        wakeTicket = VSTGUI::drawWakeTicket(); // kept when the round cannot run
        stepFrame();
        timespec end{};
        clock_gettime(CLOCK_MONOTONIC, &end);
        uint64_t elapsed = uint64_t((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000);
        const int round = roundMs();
        const bool wakeable = roundEndsAtWake();
        const int linger = roundLingerMs();
        const int delay = framePacingDelayMs(elapsed, round);
        // Paced from the start of the frame's work, so the work time is absorbed.
        const bool over = elapsed >= uint64_t(round);
        timespec until = over ? end : start;
        addMs(until, over ? delay : round);
        if (wakeable) {
            // The ticket was taken before the stop flag is read here, and a
            // stop wakes after raising it: one of the two is seen.
            if (!stopRendering) VSTGUI::sleepUntilDrawWake(wakeTicket, until);
            continue;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR && !stopRendering) {
        }
        // A wake since the round's ticket (during the sleep above too) ends it at once.
        if (linger > 0 && !stopRendering) {
            addMs(until, linger);
            VSTGUI::sleepUntilDrawWake(wakeTicket, until);
        }
    }
}
