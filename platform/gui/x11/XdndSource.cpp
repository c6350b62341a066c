/*
 * Carries a drag to other clients' windows over XDND. Each move looks for the aware window under
 * the pointer and sends it enter, leave and position messages; its status replies decide whether a
 * release drops or cancels. The data travels separately, in answers to requests on the XDND
 * selection, so events must still be handled after the drop until the target reports finished or
 * time runs out. run() drives all this through the callbacks it hands to runDragLoop.
 */
#include "platform/gui/x11/XdndSource.h"

#include <X11/Xatom.h>

#include <thread>

#include "platform/gui/x11/DragLoop.h"
#include "platform/gui/x11/SteadyMs.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/XdndMessage.h"
#include "platform/gui/x11/XdndTarget.h"

namespace VSTGUI::x11 {

XdndSource::XdndSource(Display* d, Window w, std::vector<std::string> paths)
    : display(d), window(w), uriList(makeUriList(paths)) {
    // The order here must match the order of atom's members, since the results are copied over by
    // position.
    const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
                           "XdndDrop", "XdndFinished", "XdndSelection", "XdndActionCopy", "text/uri-list",
                           "UTF8_STRING", "text/plain"};
    Atom a[12];
    XInternAtoms(display, const_cast<char**>(names), 12, False, a);
    atom = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]};
}

XdndSource::~XdndSource() {
    if (current == State::dragging) cancel();
    // Given up only while still ours: another client may have claimed the selection since, and
    // clearing it would take it from that client.
    if (owning && XGetSelectionOwner(display, atom.selection) == window)
        XSetSelectionOwner(display, atom.selection, None, CurrentTime);
    XFlush(display);
}

Window xdndAwareWindowAt(Display* display, int rootX, int rootY, int& version) {
    const Atom aware = XInternAtom(display, "XdndAware", False);
    X11ErrorTrap trap(display);
    Window from = DefaultRootWindow(display), child = 0;
    // Down the tree to the deepest window; the innermost aware one wins.
    Window found = 0;
    // The first round, on the root, only finds the child under the point; each later one checks a
    // window before going below it. The depth limit bounds the walk.
    for (int depth = 0; depth < 32; ++depth) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (from != DefaultRootWindow(display) &&
            XGetWindowProperty(display, from, aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1 && format == 32) {
            found = from;
            // Xlib returns format 32 items as longs, so the value is read at Atom's width, not as
            // 32 bits.
            version = (int)*(const Atom*)data;
        }
        if (data) XFree(data);
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(display, DefaultRootWindow(display), from, rootX, rootY, &cx, &cy, &child) ||
            !child)
            break;
        from = child;
    }
    if (trap.failed() && !found) return 0;
    return found;
}

void XdndSource::send(Atom type, long l1, long l2, long l3, long l4) {
    if (!target) return;
    sendXdndMessage(display, target, window, type, l1, l2, l3, l4);
}

void XdndSource::sendPosition() {
    // Root x goes above the low 16 bits and y into them: (300, 200) packs as 300 * 65536 + 200 =
    // 19661000. The mask keeps a negative y from overwriting x.
    send(atom.position, 0, ((long)lastX << 16) | (lastY & 0xffff), CurrentTime, (long)atom.copy);
    awaitingStatus = true;
    pendingMove = false;
}

void XdndSource::moveTo(int rootX, int rootY) {
    if (current != State::dragging) return;
    lastX = rootX;
    lastY = rootY;
    int version = 0;
    Window under = xdndAwareWindowAt(display, rootX, rootY, version);
    // A window isLocal claims counts as no target, so a previous target still gets its leave.
    if (under && isLocal && isLocal(under)) under = 0;
    if (under != target) {
        if (target) send(atom.leave, 0, 0, 0, 0);
        target = under;
        targetVersion = version < XdndTarget::version ? version : XdndTarget::version;
        // The old target's answer must not carry over: a release before the new window's first
        // status then cancels instead of dropping.
        accepted = false;
        awaitingStatus = false;
        if (!target) return;
        // Claimed before the enter goes out, as the target may request the data once it knows of
        // the drag. Ownership is then kept until destruction.
        if (!owning) {
            XSetSelectionOwner(display, atom.selection, window, CurrentTime);
            owning = true;
        }
        // At most three types, so they all fit in the message.
        long types[3] = {0, 0, 0};
        int n = 0;
        if (offerFiles) types[n++] = (long)atom.uriList;
        if (!text.empty()) {
            types[n++] = (long)atom.utf8;
            types[n++] = (long)atom.plain;
        }
        // The version sits in the top byte, so 5 becomes 0x05000000.
        send(atom.enter, (long)targetVersion << 24, types[0], types[1], types[2]);
    }
    if (!target) return;
    // One position at a time; the newest waits for the status of the last.
    if (awaitingStatus)
        pendingMove = true;
    else
        sendPosition();
}

void XdndSource::release() {
    if (current != State::dragging) return;
    if (target && accepted) {
        send(atom.drop, 0, CurrentTime, 0, 0);
        current = State::dropping;
        dropSent = steadyMs();
    } else {
        cancel();
    }
}

void XdndSource::cancel() {
    if (target) send(atom.leave, 0, 0, 0, 0);
    target = 0;
    current = State::refused;
}

bool XdndSource::handleEvent(const XEvent& ev) {
    if (ev.type == SelectionRequest && owning && ev.xselectionrequest.selection == atom.selection) {
        const XSelectionRequestEvent& r = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // None stays as the refusal when the type is not offered or no property is named; the
        // requestor gets a reply either way.
        reply.xselection.property = None;
        X11ErrorTrap trap(display);
        if (r.target == atom.uriList && offerFiles && r.property != None) {
            if (onRequest) uriList = makeUriList(onRequest());
            ++requests;
            XChangeProperty(display, r.requestor, r.property, atom.uriList, 8, PropModeReplace,
                            (const unsigned char*)uriList.data(), (int)uriList.size());
            reply.xselection.property = r.property;
        } else if ((r.target == atom.utf8 || r.target == atom.plain) && !text.empty() && r.property != None) {
            ++requests;
            XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                            (const unsigned char*)text.data(), (int)text.size());
            reply.xselection.property = r.property;
        }
        XSendEvent(display, r.requestor, False, NoEventMask, &reply);
        XFlush(display);
        trap.failed();
        return true;
    }
    if (ev.type != ClientMessage || ev.xclient.window != window) return false;
    // A late status from a window already left is swallowed without touching accepted.
    if ((Window)ev.xclient.data.l[0] != target || !target) return ev.xclient.message_type == atom.status;
    if (ev.xclient.message_type == atom.status) {
        accepted = (ev.xclient.data.l[1] & 1) != 0;
        awaitingStatus = false;
        // Moves made meanwhile collapse into the newest: with A sent, then B and C, only C
        // follows.
        if (pendingMove && current == State::dragging) sendPosition();
        return true;
    }
    if (ev.xclient.message_type == atom.finished && current == State::dropping) {
        // Version 5 targets say whether they took it; older ones finish only after taking it.
        const bool took = targetVersion < 5 || (ev.xclient.data.l[1] & 1) != 0;
        current = took ? State::dropped : State::refused;
        return true;
    }
    return false;
}

void XdndSource::tick() {
    // Without this, a target that never answers the drop would leave the state at dropping.
    if (current == State::dropping && steadyMs() - dropSent > finishMs) current = State::refused;
}

int XdndSource::run(long limitMs) {
    runDragLoop(display, limitMs,
                {[this] { return current == State::dragging || current == State::dropping; },
                 [this](const XEvent& ev) { return handleEvent(ev); }, [this](int x, int y) { moveTo(x, y); },
                 [this] { release(); }, [this] { cancel(); }, [this] { tick(); },
                 [this] {
                     // cancel() already sets refused, so the second test only catches a drop still
                     // waiting for its finished.
                     if (current == State::dragging) cancel();
                     if (current == State::dropping) current = State::refused;
                 }});
    return current == State::dropped ? 2 : 0;
}

} // namespace VSTGUI::x11
