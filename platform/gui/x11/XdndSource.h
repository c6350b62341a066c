// One XDND drag out of the frame window, offering files as text/uri-list
// (plus XdndActionCopy). It is a state machine fed with pointer positions and
// X events, so a modal loop (run) and tests drive it alike; every wait for the
// target is bounded, and a target that vanishes counts as no drop.
// UI thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI::x11 {

class XdndSource {
public:
    // window: ours, owning XdndSelection for the drag.
    XdndSource(Display* display, Window window, std::vector<std::string> paths);
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // The pointer at a root position: finds the XdndAware window under it and
    // sends Leave/Enter/Position as needed.
    void moveTo(int rootX, int rootY);
    // Button released: drops on an accepting target, else leaves.
    void release();
    void cancel();
    // Status, Finished and requests for the data; true when it was ours.
    bool handleEvent(const XEvent& event);
    // Gives up on a target that does not answer a drop within finishMs.
    void tick();
    long finishMs = 3000;
    // When set, each request for the data gets the list it makes then.
    std::function<std::vector<std::string>()> onRequest;

    enum class State { dragging, dropping, dropped, refused };
    State state() const { return current; }
    Window currentTarget() const { return target; }
    bool targetAccepts() const { return accepted; }
    bool statusPending() const { return awaitingStatus; }

    // The modal drag with the pointer grabbed until release or Escape, at most
    // limitMs. Answers 2 (copied) when a target took the files, else 0.
    int run(long limitMs = 60000);

private:
    Display* display;
    Window window;
    std::string uriList;
    Window target = 0;
    int targetVersion = 0;
    bool accepted = false;
    bool awaitingStatus = false;
    bool pendingMove = false;
    int lastX = 0, lastY = 0;
    long dropSent = 0;
    State current = State::dragging;
    struct Atoms {
        Atom aware, enter, position, status, leave, drop, finished, selection, copy, uriList;
    } atom{};

    Window awareWindowAt(int rootX, int rootY, int& version) const;
    void send(Atom type, long l1, long l2, long l3, long l4);
    void sendPosition();
};

} // namespace VSTGUI::x11
