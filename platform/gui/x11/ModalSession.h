// A modal session on the UI connection: one at a time per process, run on the
// UI thread with the frame's view lock released. It pumps only our Display:
// events of the session's own windows go to its handler, exposed frame windows
// are repainted, everything else for the frames is dropped. Ends a capture
// before it starts.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <vector>

namespace VSTGUI {
class CFrame;
}

namespace VSTGUI::x11 {

class ModalSession {
public:
    // frame: the frame whose lock is held by the caller (may be null).
    explicit ModalSession(CFrame* frame);
    ~ModalSession();
    ModalSession(const ModalSession&) = delete;
    ModalSession& operator=(const ModalSession&) = delete;

    // False when another session is running (the request answers "cancelled").
    bool started() const { return ok; }
    static bool active();
    // Tests: every session ends after this long (0: never), so a lost input can
    // not hang a test run.
    static void setDeadlineForTests(std::chrono::milliseconds limit);

    void addWindow(Window w) { own.push_back(w); }
    void removeWindow(Window w);
    // Runs until done() says so or the deadline passes (then false); handler
    // gets the events of the own windows; idle (optional) runs whenever the
    // queue is empty, at least every 20 ms.
    bool run(const std::function<bool()>& done, const std::function<void(XEvent&)>& handler,
             const std::function<void()>& idle = nullptr);

private:
    CFrame* frame;
    bool ok = false;
    int released = 0; // how deep the view lock was held
    std::vector<Window> own;
};

} // namespace VSTGUI::x11
