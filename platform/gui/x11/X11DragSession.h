// One drag of a view's items out of a frame window. Over a frame window of
// this process the items go straight to that frame's drag handling (private
// items included, no X selection or message involved); anywhere else they go
// out through XDND as files, the named binaries written afresh into a private
// temporary folder for each request and removed when the drag ends. Like
// XdndSource it is a state machine, so the modal loop (run) and tests drive
// it alike. UI thread only.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/gui/CDragContainer.h"
#include "platform/gui/DragTempFolder.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/x11/XdndSource.h"

namespace VSTGUI::x11 {

class X11FrameBackend;

class X11DragSession {
public:
    // window: the frame window the drag starts from.
    X11DragSession(Display* display, Window window, const CDropSource& source);
    ~X11DragSession();
    X11DragSession(const X11DragSession&) = delete;
    X11DragSession& operator=(const X11DragSession&) = delete;

    void moveTo(int rootX, int rootY);
    void release();
    void cancel();
    bool handleEvent(const XEvent& event);
    void tick();
    bool finished() const;
    // 0 nothing dropped, 1 moved, 2 copied.
    long result() const;
    // The modal drag: pointer and keyboard grabbed until release or Escape,
    // at most limitMs.
    long run(long limitMs = 60000);

    // The XDND side, or null when nothing of the drag can leave the process.
    XdndSource* outside() const { return xdnd.get(); }
    X11FrameBackend* localTarget() const { return local; }

private:
    Display* display;
    Window window;
    const CDropSource& source;
    DragTempFolder files;
    std::unique_ptr<XdndSource> xdnd;
    CDragContainer items;
    X11FrameBackend* local = nullptr;
    CPoint localPoint;
    long localEffect = 0;
    long outcome = -1; // set once the drag ended locally or was cancelled

    void leaveLocal();
};

} // namespace VSTGUI::x11
