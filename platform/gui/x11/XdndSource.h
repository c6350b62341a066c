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

// The innermost XdndAware window under a root position, with its version; 0 none.
Window xdndAwareWindowAt(Display* display, int rootX, int rootY, int& version);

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
    // What is offered: the files as text/uri-list (unless switched off) and,
    // when text is set, that text as UTF8_STRING and text/plain.
    bool offerFiles = true;
    std::string text;
    // When set, each request for the data gets the list it makes then.
    std::function<std::vector<std::string>()> onRequest;
    // Windows this source leaves alone (the process's own frames, which take
    // the drag directly): over them there is no XDND target.
    std::function<bool(Window)> isLocal;
    // Requests for the data answered so far; XdndSelection is only taken once
    // a target outside is entered.
    int requestsAnswered() const { return requests; }
    bool ownsSelection() const { return owning; }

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
    int requests = 0;
    bool owning = false;
    State current = State::dragging;
    struct Atoms {
        Atom aware, enter, position, status, leave, drop, finished, selection, copy, uriList, utf8, plain;
    } atom{};

    void send(Atom type, long l1, long l2, long l3, long l4);
    void sendPosition();
};

} // namespace VSTGUI::x11
