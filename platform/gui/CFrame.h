// The root of a view tree: dispatches mouse, wheel and key events by the
// interaction rules (capture, focus, modal view, open text entry, hover,
// double-click), owns the view lock and the queue of work for the UI thread,
// and draws through a back end (headless or a window).
// Threading: UI thread holds viewLock() while dispatching and drawing; other
// threads only call runOnUi.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/Clock.h"
#include "platform/gui/DrawWake.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/FrameBackend.h"
#include "platform/gui/ViewLock.h"

namespace VSTGUI {

class CFrame : public CViewContainer {
public:
    // editor: the owning editor's VSTGUIEditorInterface face (returned by
    // getEditor), which receives the edit gestures, or null; backend: null
    // gives the headless back end.
    CFrame(const CRect& size, void* systemWindow, void* editor, std::unique_ptr<FrameBackend> backend = nullptr,
           Clock* clock = nullptr);
    ~CFrame() override;

    bool open(void* systemWindow = nullptr);
    void close();
    bool isOpen() const { return opened; }
    // The window follows the frame's size once open.
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    // Device pixels per view unit of the window and the back buffer (the
    // host's content scale). The view tree stays in view units: events are
    // divided by it, drawing and presents multiplied. A change resizes an
    // open window and redraws everything.
    void setPixelScale(float scale);
    float getPixelScale() const { return pixelScale; }
    // A length in view units as whole device pixels (rounded to nearest).
    int toDevice(CCoord v) const;
    // Device pixels of the window (events, exposes) to view units and back;
    // rectangles grow outwards to whole units or pixels.
    CPoint deviceToView(double x, double y) const;
    CRect deviceToView(const CRect& device) const;
    CRect viewToDevice(const CRect& view) const;
    // The window moved inside its parent (parent coordinates, as the window
    // system reports it). Screen positions are asked of the window system when
    // needed, so nothing placed on the screen relies on this.
    virtual bool setPosition(CCoord x, CCoord y);
    CPoint getPosition() const { return position; }
    void* getEditor() const override { return editor; }
    void* getSystemWindow() const { return systemWindow; }
    FrameBackend& getBackend() const { return *backend; }
    Clock& getClock() const { return *clock; }
    void setClock(Clock* c) { clock = c ? c : &SteadyClock::instance(); }

    ViewLock& viewLock() { return lock; }
    // Queues work for the UI thread; lock-free, callable from any thread.
    void runOnUi(std::function<void()> fn);
    // Runs the queued work under the view lock (UI thread). Returns how many ran.
    int processUiQueue();

    // Event entry points, frame coordinates.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    // The pointer left the frame.
    void onMouseLeft();

    bool setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }
    // Keyboard navigation on or off: while off, keys reach only the focus
    // view, an open text entry and the modal view (no container broadcast,
    // no Tab walk outside an open entry). View lock.
    void setKeysEnabled(bool on) { keysEnabled = on; }
    bool getKeysEnabled() const { return keysEnabled; }
    // The open text entry (a text field being typed into), or null.
    void setOpenEntry(CView* view) { openEntry = view; }
    CView* getOpenEntry() const { return openEntry; }
    CView* getMouseOverView() const { return mouseOverView; }
    CView* getCapturedView() const { return capturedView; }

    // Any thread: a view took work handed over by another thread (a pending
    // text, a new size); the next update() redraws every dirty view.
    void requestPass() {
        passRequested.store(true, std::memory_order_release);
        wakeDrawThreads();
    }
    bool passPending() const { return passRequested.load(std::memory_order_acquire); }

    // Invalid regions in frame coordinates. Any thread: the region has a
    // lock of its own, so a render thread may take it while the UI thread
    // invalidates. An invalidation wakes the drawing threads (DrawWake).
    void invalidFrameRect(const CRect& rect);
    // The bounding rectangle of the region, and the region's rectangles
    // (disjoint, at most a few; past that one rectangle holds them all).
    CRect getInvalidRect() const;
    std::vector<CRect> getInvalidRects() const;
    // Adds r to a region kept as getInvalidRects() describes.
    static void addInvalidRect(std::vector<CRect>& rects, CRect r);
    // Draws the whole tree into target at the pixel scale (device pixels per
    // view unit); the target must be size x scale large.
    void renderToDIB(CBitmap& target, float scale = 1.0f);
    // Draws the invalid region into the back buffer and presents it; nothing
    // while the back end's window cannot be seen (the region is kept).
    void update();
    // Render thread of a frame that draws the whole tree (OpenGL), view lock
    // held: whether anything was invalidated, a view marked dirty or a pass
    // requested since the last call. Clears the dirty marks and forgets the
    // region, so nothing piles up between calls.
    bool takeInvalid();
    // Passes of update() that drew (for tests and benchmarks).
    uint64_t drawingPasses() const { return drawnPasses.load(std::memory_order_relaxed); }
    // Views looked at by the search for dirty views of update() and
    // takeInvalid(), which runs only when a view may have been marked (see
    // DirtyMarks), a pass was requested or, for update(), something was
    // invalidated since it last ran (for tests).
    uint64_t dirtySearchVisits() const { return searchVisits.load(std::memory_order_relaxed); }

    // File drops from other programs: on or off, and the extensions taken
    // (compared without case; none registered takes every file).
    void setDropActive(bool active) { dropActive = active; }
    bool isDropActive() const { return dropActive; }
    void addDropType(const char* extension);
    // The paths a drop from outside may carry: nothing while drops are off,
    // else those with a registered extension, in order.
    std::vector<std::string> acceptedDropFiles(const std::vector<std::string>& paths) const;

    // The modal drag of the owner's items through the back end; the frame
    // keeps the owner while it runs. 0 nothing dropped, 1 moved, 2 copied.
    long runDrag(CView* owner, const CDropSource& source, const CPoint& offset, CBitmap* dragBitmap);
    CView* getDragOwner() const { return dragOwner; }

    // A view leaves the tree: every reference the frame keeps to it goes (a
    // pending deferred gesture of it is ended first).
    void onViewRemoved(CView* view);

    // Tab traversal from the old focus: a container around it that keeps its
    // own traversal (a table) moves the focus, else the flat traversal of the
    // whole frame does; a container that the focus then enters is told.
    bool advanceNextFocusView(CView* oldFocus, bool reverse = false) override;
    // The same within root (the frame, or a modal container).
    bool advanceFocusWithin(CViewContainer* root, CView* oldFocus, bool reverse);

    // Edit gestures of a control's tag, passed to the editor (the frame's
    // editor pointer is a VSTGUIEditorInterface, or null).
    void beginEdit(long tag);
    void endEdit(long tag);
    // Deferred gestures (wheel steps), UI thread only. The first step begins the
    // gesture; its end stays pending until tick() finds kDeferredEndMs (clock)
    // passed since the last step ended. A begin on any control while an end is
    // pending ends that gesture at once first, so two never overlap; a step in
    // progress is never cut.
    void beginEditDeferred(CControl* control);
    void endEditDeferred(CControl* control);
    // Ends the deferred gesture now (unless a step of it is in progress).
    void endPendingEdit();
    // The UI tick: ends a deferred gesture that has been quiet long enough.
    void tick();
    CControl* getDeferredEditControl() const { return deferredControl; }
    static constexpr uint64_t kDeferredEndMs = 250;
    CMessageResult notify(CBaseObject* sender, const char* message) override;
    bool isTypeOf(const char* type) const override;
    void setCursor(CCursorType type) { backend->setCursor(type); }
    // The work area of the monitor under the frame's window, as (0, 0, width, height); empty without one.
    CRect getMonitorRect() const { return backend->getMonitorRect(); }
    // Opens a help file (the manual) in the desktop's viewer for the frame's window.
    bool showHelpTopic(const char* path) { return opened && backend->showHelpTopic(path); }

    // The pointer in screen coordinates (headless: the last event's point in
    // frame coordinates), moving it, and one ShowCursor step (see FrameBackend).
    CPoint getPointerPosition() const;
    // The point of the last mouse event, in frame coordinates on every back end.
    CPoint getLastPointer() const { return lastPointer; }
    void setPointerPosition(const CPoint& screen);
    int showPointer(bool show) { return backend->showPointer(show); }
    // The modifier keys held now, as the back end reads them (0 headless).
    long getModifierKeys() const { return backend->getModifierKeys(); }
    // A view that holds the mouse (or contains the one that does) is hidden
    // or removed: the holder gets its mouse-up now, at the last point.
    void releaseMouseFrom(CView* view);

    static constexpr uint64_t kDoubleClickMs = 500;
    static constexpr CCoord kDoubleClickDistance = 4;

private:
    void updateHover(const CPoint& where, long buttons);
    // Fills dirtyFound (see findDirty in CFrame.cpp), view lock held.
    void searchDirty();

    void* systemWindow;
    void* editor;
    std::unique_ptr<FrameBackend> backend;
    Clock* clock;
    ViewLock lock;
    struct UiQueue;
    std::unique_ptr<UiQueue> uiQueue;
    bool opened = false;
    CView* focusView = nullptr;
    CView* modalView = nullptr;
    CView* openEntry = nullptr;
    CView* mouseOverView = nullptr;
    CView* capturedView = nullptr; // the child chain root that took the press
    mutable std::mutex invalidMutex; // guards invalidArea only
    // A few disjoint rectangles: a marked control far from a redrawn graph
    // does not pull the page between them into the pass.
    std::vector<CRect> invalidArea;
    // The region update() draws, swapped with invalidArea under the view
    // lock: the two keep their room, so a pass allocates none.
    std::vector<CRect> drawnArea;
    // Set with every invalidation; kept apart from the region, which a host
    // loop's update() may draw and forget in software meanwhile.
    std::atomic<bool> invalidSinceTaken{false};
    // The same for update()'s dirty search: a child moved into its
    // container's box by a path that marks nothing is still found.
    std::atomic<bool> invalidSinceSearch{false};
    // The dirty-mark count at the last search of update() and of
    // takeInvalid() (none yet: every count differs).
    std::atomic<uint64_t> marksAtSearch{~uint64_t(0)};
    std::atomic<uint64_t> marksAtTake{~uint64_t(0)};
    std::atomic<uint64_t> searchVisits{0};
    std::vector<CView*> dirtyFound; // the last search's result, kept for its storage
    bool dropActive = true;
    bool keysEnabled = true;
    std::vector<std::string> dropTypes;
    CView* dragOwner = nullptr;
    std::atomic<bool> passRequested{false};
    std::atomic<uint64_t> drawnPasses{0};
    std::unique_ptr<CBitmap> backBuffer;
    float pixelScale = 1.0f;
    CControl* deferredControl = nullptr; // whose deferred gesture is open
    bool deferredStepOpen = false;       // between its step's begin and end
    uint64_t deferredLastStepEnd = 0;
    // The last press, for double-clicks.
    uint64_t lastDownTime = 0;
    CPoint lastDownPoint;
    CPoint lastPointer;
    CPoint position;
    long lastButtons = 0;
    long lastDownButtons = 0;
    bool hasLastDown = false;
};

} // namespace VSTGUI
