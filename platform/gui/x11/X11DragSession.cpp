/*
 * Runs one drag that can end in a frame of this process or in another client. Both sides follow
 * the pointer: moveTo drives the XDND source, if there is one, and sends enter, move and leave
 * straight to the frame under the pointer. On release a local frame takes precedence; otherwise
 * the XDND source carries on and the loop waits for its final state. A negative outcome means
 * undecided, and once it is zero or more it settles both finished and result.
 */
#include "platform/gui/x11/X11DragSession.h"

#include "platform/gui/CDropSource.h"
#include "platform/gui/x11/DragLoop.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"

namespace VSTGUI::x11 {

namespace {
X11FrameBackend* frameWindow(Window w) { return w ? dynamic_cast<X11FrameBackend*>(X11Display::handlerFor(w)) : nullptr; }
} // namespace

X11DragSession::X11DragSession(Display* d, Window w, const CDropSource& s)
    : display(d), window(w), source(s), items(s) {
    bool hasFiles = false;
    std::string text;
    // A text without its closing 0 byte is skipped; "ab" and "cd", each with one, go out as
    // "abcd".
    for (const auto& e : source.all()) {
        hasFiles |= e.type == CDropSource::kFilePath || (e.type == CDropSource::kNamedBinary && !e.name.empty());
        // Texts end in a 0 byte; they go out joined, in item order.
        if (e.type == CDropSource::kText && !e.data.empty() && e.data.back() == 0)
            text.append(e.data.begin(), e.data.end() - 1);
    }
    // With xdnd left null the drag still works between our own frames, and a release elsewhere
    // gives 0.
    if (!hasFiles && text.empty()) return; // private items stay in the process
    // Files are written only when a target outside asks for them.
    xdnd = std::make_unique<XdndSource>(display, window, std::vector<std::string>{});
    xdnd->offerFiles = hasFiles;
    xdnd->text = text;
    xdnd->onRequest = [this] { return files.write(source); };
    xdnd->isLocal = [](Window under) { return frameWindow(under) != nullptr; };
}

X11DragSession::~X11DragSession() {
    if (!finished()) cancel();
}

void X11DragSession::leaveLocal() {
    if (!local) return;
    X11FrameBackend* was = local;
    // Cleared before the call out, so a cancel made from within the leave does not send a second
    // one.
    local = nullptr;
    localEffect = 0;
    was->localDragLeave(&items, localPoint);
}

void X11DragSession::moveTo(int rootX, int rootY) {
    if (finished()) return;
    int version = 0;
    // The same search XDND makes, so both sides agree on the window under the pointer.
    X11FrameBackend* under = frameWindow(xdndAwareWindowAt(display, rootX, rootY, version));
    if (xdnd) xdnd->moveTo(rootX, rootY);
    // The old frame hears its leave before the new one its enter. Crossing from one frame to
    // another does both in one call, and over no frame only the leave is sent.
    if (under != local) leaveLocal();
    if (!under) return;
    int x = rootX, y = rootY;
    Window child = 0;
    XTranslateCoordinates(display, DefaultRootWindow(display), under->window(), rootX, rootY, &x, &y, &child);
    localPoint = CPoint(x, y);
    if (under != local) {
        local = under;
        localEffect = local->localDragEnter(&items, localPoint);
    } else {
        localEffect = local->localDragMove(&items, localPoint);
    }
}

void X11DragSession::release() {
    if (finished()) return;
    if (local) {
        X11FrameBackend* target = local;
        const long effect = localEffect;
        local = nullptr;
        localEffect = 0;
        // The result is the effect the frame last answered, if the drop is also taken: effect 1
        // gives 1 when localDrop succeeds and 0 when it fails. With effect 0 the drop is not tried
        // and the frame gets a leave instead, so its drag state ends either way.
        outcome = effect != 0 && target->localDrop(&items, localPoint) ? effect : 0;
        if (effect == 0) target->localDragLeave(&items, localPoint);
        if (xdnd) xdnd->cancel();
        return;
    }
    // outcome stays negative here, so the loop goes on until the source reports dropped or
    // refused.
    if (xdnd) xdnd->release();
    else outcome = 0;
}

void X11DragSession::cancel() {
    leaveLocal();
    if (xdnd) xdnd->cancel();
    if (outcome < 0) outcome = 0;
}

bool X11DragSession::handleEvent(const XEvent& ev) { return xdnd && xdnd->handleEvent(ev); }

void X11DragSession::tick() {
    if (xdnd) xdnd->tick();
}

bool X11DragSession::finished() const {
    if (outcome >= 0) return true;
    if (!xdnd) return false;
    const XdndSource::State s = xdnd->state();
    return s == XdndSource::State::dropped || s == XdndSource::State::refused;
}

long X11DragSession::result() const {
    if (outcome >= 0) return outcome;
    return xdnd && xdnd->state() == XdndSource::State::dropped ? 2 : 0;
}

long X11DragSession::run(long limitMs) {
    runDragLoop(display, limitMs,
                {[this] { return !finished(); }, [this](const XEvent& ev) { return handleEvent(ev); },
                 [this](int x, int y) { moveTo(x, y); }, [this] { release(); }, [this] { cancel(); },
                 [this] { tick(); },
                 [this] {
                     // Reached undecided when the time limit passes; the cancel sets outcome to 0,
                     // so result has a settled answer.
                     if (!finished()) cancel();
                 }});
    return result();
}

} // namespace VSTGUI::x11
