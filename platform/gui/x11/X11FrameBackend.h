// The X11 back end of a frame: a child window of the host's window at (0, 0)
// with the frame's size, drawn by putting the frame's software pixels, and the
// translation of the window's events into the frame's entry points (each under
// the view lock). UI thread only.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/FrameBackend.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/FrameDropReceiver.h"
#include "platform/gui/x11/XdndTarget.h"


struct VstKeyCode;

namespace VSTGUI::x11 {

class X11FrameBackend : public FrameBackend, public X11WindowHandler {
public:
    X11FrameBackend() = default;
    ~X11FrameBackend() override;

    void attachFrame(CFrame* f) override {
        frame = f;
        frameDrop.setFrame(f);
    }
    // parent: the host's window id as a pointer; null puts the window on the root.
    bool open(void* parent, int width, int height) override;
    // Asks the server while the window was last seen viewable; once found
    // unmapped (itself or a window it sits in) or fully covered, answers false
    // without a round trip until an expose, map or visibility notice shows it.
    bool isViewable() override;
    // What the UI thread last learnt: the host's windows around ours are
    // followed, so an unmapped ancestor is known without asking. Any thread.
    bool knownHidden() const override { return hiddenNow.load(std::memory_order_acquire); }
    void close() override;
    void* getNativeWindow() const override;
    void setSize(int width, int height) override;
    void invalidate(const CRect& rect) override;
    void present(const CBitmap& pixels, const CRect& dirty) override;
    void setCursor(CCursorType type) override;
    void capturePointer(bool capture) override;
    // From the XRandR CRTC under the window's centre, else the screen, as
    // looked up on the UI thread at open and at each press and move: any
    // thread (the OpenGL frame's layout runs on its render thread) may ask.
    CRect getMonitorRect() const override;
    // xdg-open with the path as its one argument (never through a shell).
    bool showHelpTopic(const char* path) override;
    // CLIPBOARD as UTF8_STRING: we own it after a copy and answer requests;
    // a paste from another client waits at most a second for its answer.
    void setClipboardText(const std::string& text) override;
    std::string getClipboardText() override;
    // Root-window coordinates; hiding is XFixes on our window.
    bool getPointerPosition(CPoint& screen) override;
    long getModifierKeys() override;
    void setPointerPosition(const CPoint& screen) override;
    int showPointer(bool show) override;
    bool pointerHidden() const { return hidden; }
    // Ends the grab and shows a hidden pointer: nothing of a drag outlives it.
    void releasePointer();

    // Where drops on the window go; none: the frame's own drag handling.
    void setDropReceiver(DropReceiver* r) {
        dropReceiver = r ? r : &frameDrop;
        dnd.setReceiver(dropReceiver);
    }

    // A view's drag (X11DragSession): straight to frames of this process,
    // through XDND elsewhere.
    long doDrag(const CDropSource& source, const CPoint& offset, CBitmap* image) override;
    // A drag from another frame of this process, points in window pixels;
    // nothing while the frame takes no drops. Under the frame's view lock.
    long localDragEnter(CDragContainer* drag, const CPoint& where);
    long localDragMove(CDragContainer* drag, const CPoint& where);
    void localDragLeave(CDragContainer* drag, const CPoint& where);
    bool localDrop(CDragContainer* drag, const CPoint& where);

    void handleEvent(XEvent& event) override;
    void repaint() override;
    // The UI tick: queued UI work, due gesture ends, then drawing what is invalid.
    void tick();

    Window window() const { return win; }
    bool pointerGrabbed() const { return grabbed; }

    // Presenting through MIT-SHM when the server offers it (on by default;
    // tests switch it off to check the XPutImage path).
    static bool useSharedMemory;
    bool presentsThroughSharedMemory() const { return shm.image != nullptr; }

    // Translations, exposed for tests.
    static long buttonsFromState(unsigned state);
    static bool keyCodeFromEvent(XKeyEvent& event, XIC ic, VstKeyCode& out);

private:
    CFrame* frame = nullptr;
    Display* display = nullptr;
    Window win = 0;
    GC gc = nullptr;
    XIM im = nullptr;
    XIC ic = nullptr;
    Cursor cursor = 0;
    bool grabbed = false;
    bool ownsClipboard = false;
    bool hidden = false;
    bool unviewable = false;
    std::atomic<bool> hiddenNow{false};
    // The windows our window sits in, up to the root's child, whose structure
    // notices we follow (the host may unmap any of them).
    std::vector<Window> ancestors;
    void setUnviewable(bool now);
    bool askViewable(); // one round trip
    void followAncestors();
    void unfollowAncestors();
    void takeAncestorNotice(const XEvent& ev);
    struct SharedImage {
        XImage* image = nullptr;
        void* info = nullptr; // XShmSegmentInfo
        int width = 0, height = 0;
        bool failed = false; // not offered, or attaching failed: XPutImage from now on
    } shm;
    bool presentShared(const CBitmap& pixels, int x0, int y0, int x1, int y1);
    void releaseShared();
    void answerSelectionRequest(const XSelectionRequestEvent& request);
    const void* focusedEntry = nullptr; // the open entry the keyboard focus was taken for
    XdndTarget dnd;
    FrameDropReceiver frameDrop;
    DropReceiver* dropReceiver = &frameDrop;
    bool dirty = false;
    int lastX = 0, lastY = 0;
    std::atomic<int> monitorWidth{0}, monitorHeight{0};
    void lookUpMonitor();
    CRect queryMonitor() const;
};

} // namespace VSTGUI::x11
