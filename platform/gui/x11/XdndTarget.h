// The frame window as an XDND drop target: it announces XdndAware, answers
// XdndEnter/Position/Leave/Drop with XdndStatus and XdndFinished, and reads the
// drag's text/uri-list at its first position (the status waits for it), so the
// receiver sees the local paths from the enter on, as views expect to.
// Nothing here waits on the source: the data arrives as a SelectionNotify like
// any other event, and a source that falls silent is dropped after a deadline.
// UI thread only (called from the frame window's event dispatch and tick).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"

namespace VSTGUI::x11 {

// What the frame does with a drag over it; points are window pixels. Enter
// is called once the paths are known; leave follows a refused drop.
class DropReceiver {
public:
    virtual ~DropReceiver() = default;
    // true: a drop here would be taken
    virtual bool dragEnter(const std::vector<std::string>& paths, const CPoint& where) = 0;
    virtual bool dragMove(const CPoint& where) = 0;
    virtual void dragLeave(const CPoint& where) = 0;
    virtual bool drop(const std::vector<std::string>& paths, const CPoint& where) = 0;
};

// A text/uri-list as local paths: comments and blank lines are skipped, only
// file: URIs on this host are kept (percent-decoded, absolute, no NUL); any
// other line is refused and counted.
struct UriListPaths {
    std::vector<std::string> paths;
    int refused = 0;
};
UriListPaths parseUriList(const std::string& list);
// Paths as a text/uri-list (file:// URIs, CRLF-terminated, percent-encoded).
std::string makeUriList(const std::vector<std::string>& paths);

class XdndTarget {
public:
    static constexpr int version = 5;

    void attach(Display* display, Window window, DropReceiver* receiver);
    void detach();
    void setReceiver(DropReceiver* r) { receiver = r; }

    // True when the event was XDND traffic for this window and was taken.
    bool handleEvent(const XEvent& event);
    // Forgets a drag whose source sent nothing for silenceMs (it vanished).
    void tick();
    long silenceMs = 5000;

    bool dragActive() const { return source != 0; }

private:
    Display* display = nullptr;
    Window window = 0;
    DropReceiver* receiver = nullptr;
    Window source = 0;
    int sourceVersion = 0;
    bool offersUris = false;
    bool accepting = false;
    bool entered = false;
    // The uri-list: asked for at the first position, then kept for the drag.
    enum class List { none, fetching, ready, refused } list = List::none;
    std::vector<std::string> paths;
    bool statusOwed = false;    // a position waits for the list
    bool dropRequested = false; // a drop came before the list
    CPoint last;
    long lastHeard = 0;

    struct Atoms {
        Atom aware, enter, position, status, leave, drop, finished, selection, copy, typeList, uriList, property;
    } atom{};

    void reset();
    void sendStatus();
    void sendFinished(bool accepted);
    void send(Atom type, long l1, long l2, long l3, long l4);
    CPoint toWindow(long packedRoot) const;
    void listArrived(const XSelectionEvent& ev);
    void answerPosition();
    void drop();
};

} // namespace VSTGUI::x11
