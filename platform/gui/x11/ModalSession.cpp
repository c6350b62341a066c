/*
 * Holds the UI thread in a nested event loop while one window or dialog has the input. The
 * constructor claims the process-wide flag, ends what the frame was doing with the pointer and
 * gives up the view lock; run then pumps events until done, and the destructor takes the lock back
 * and clears the flag. Windows must be added before run can route their events to the handler.
 */
#include "platform/gui/x11/ModalSession.h"

#include <poll.h>

#include <algorithm>
#include <mutex>

#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"

namespace VSTGUI::x11 {

namespace {
bool running = false;
std::chrono::milliseconds deadlineForTests{0};
} // namespace

void ModalSession::setDeadlineForTests(std::chrono::milliseconds limit) { deadlineForTests = limit; }

bool ModalSession::active() { return running; }

ModalSession::ModalSession(CFrame* f) : frame(f) {
    // A refused session leaves ok false and touches neither flag nor frame, so run and the
    // destructor have nothing to do.
    if (running || !X11Display::get()) return;
    running = true;
    ok = true;
    if (frame) {
        // A drag in progress ends before the session takes the input.
        if (frame->getCapturedView()) {
            CPoint p;
            frame->onMouseUp(p, 0);
        }
        if (auto* x = dynamic_cast<X11FrameBackend*>(&frame->getBackend())) x->releasePointer();
        // This thread may hold the lock several times over. Held twice, released becomes 2 and the
        // destructor locks twice, so the caller's own unlocks still match.
        while (frame->viewLock().heldByCurrentThread()) {
            frame->viewLock().unlock();
            ++released;
        }
    }
}

ModalSession::~ModalSession() {
    if (!ok) return;
    if (frame) {
        for (int i = 0; i < released; ++i) frame->viewLock().lock();
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->onMouseLeft(); // the hover of before the session is stale
    }
    running = false;
}

void ModalSession::removeWindow(Window w) { own.erase(std::remove(own.begin(), own.end(), w), own.end()); }

bool ModalSession::run(const std::function<bool()>& done, const std::function<void(XEvent&)>& handler,
                       const std::function<void()>& idle) {
    if (!ok) return false;
    Display* d = X11Display::get();
    // The limit counts from this call, not from the constructor.
    const auto end = std::chrono::steady_clock::now() + deadlineForTests;
    while (!done()) {
        if (deadlineForTests.count() > 0 && std::chrono::steady_clock::now() >= end) return false;
        if (XPending(d) == 0) {
            if (idle) {
                idle();
                if (done()) break;
            }
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 20);
            // poll also returns on its timeout, with no event queued; XNextEvent would then block
            // and keep done, idle and the deadline from being checked.
            if (XPending(d) == 0) continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (std::find(own.begin(), own.end(), ev.xany.window) != own.end()) {
            handler(ev);
        } else if (ev.type == Expose) {
            // Frames under the session still repaint what was uncovered.
            if (X11Display::dispatchEvent(ev))
                if (X11WindowHandler* h = X11Display::handlerFor(ev.xany.window)) h->repaint();
        }
    }
    return true;
}

} // namespace VSTGUI::x11
