// What a frame needs of a window system: a native window, presenting drawn
// pixels, the cursor and pointer capture. The headless back end keeps only
// records of the requests, for tests and offscreen rendering. UI thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"

namespace VSTGUI {

class CBitmap;
class CDropSource;
class CFrame;

enum CCursorType { kCursorDefault = 0, kCursorWait, kCursorHSize, kCursorVSize, kCursorSizeAll, kCursorNESWSize,
                   kCursorNWSESize, kCursorCopy, kCursorNotAllowed, kCursorHand, kCursorIBeam };

class FrameBackend {
public:
    virtual ~FrameBackend() = default;
    // The frame that owns this back end; events from a window go to it.
    virtual void attachFrame(CFrame*) {}
    // parent: the host's window (an X11 window id), or null for none. Sizes
    // are device pixels (the frame's size times its pixel scale).
    virtual bool open(void* parent, int width, int height) = 0;
    virtual void close() = 0;
    virtual void* getNativeWindow() const = 0;
    virtual void setSize(int width, int height) = 0;
    // A region needs drawing; the back end calls the frame's draw when it suits it.
    virtual void invalidate(const CRect& rect) = 0;
    // Shows drawn device pixels of the dirty rectangle (device pixels too).
    virtual void present(const CBitmap& pixels, const CRect& dirty) = 0;
    // Whether drawn pixels can be seen: false while the window (or a window it
    // sits in) is unmapped or fully covered. The frame keeps its invalid
    // region meanwhile and draws it once the back end shows the window again.
    virtual bool isViewable() { return true; }
    // Any thread, without asking the window system: true when the back end
    // already knows nothing drawn can be seen (a drawing thread asks). A back
    // end that answers from a window system wakes the drawing threads
    // (wakeDrawThreads) when its window shows again.
    virtual bool knownHidden() const { return false; }
    virtual void setCursor(CCursorType type) = 0;
    virtual void capturePointer(bool capture) = 0;
    // The monitor the window is on, less the desktop's panels (its work
    // area), as (0, 0, width, height); empty when there is no window.
    virtual CRect getMonitorRect() const { return CRect(); }
    // Opens a help file in the desktop's viewer; false when it could not.
    virtual bool showHelpTopic(const char* /*path*/) { return false; }
    // The desktop's clipboard as UTF-8 text (the frame's own store when headless).
    virtual void setClipboardText(const std::string& text) { clipboard = text; }
    virtual std::string getClipboardText() { return clipboard; }
    // The pointer in screen coordinates; false when the back end has none to
    // tell (the frame then answers with the last event's point).
    virtual bool getPointerPosition(CPoint&) { return false; }
    virtual void setPointerPosition(const CPoint&) {}
    // The modifier keys held now (kShift, kControl, kAlt bits); 0 when the
    // back end cannot tell.
    virtual long getModifierKeys() { return 0; }
    // One ShowCursor step: the display count goes up (show) or down (hide);
    // the pointer is hidden while it is negative. Returns the new count.
    virtual int showPointer(bool show) { return pointerCount += show ? 1 : -1; }
    int getPointerCount() const { return pointerCount; }
    // The modal drag of a view's items to wherever the user drops them:
    // 0 nothing dropped, 1 moved, 2 copied. Headless: nothing is dropped.
    virtual long doDrag(const CDropSource& /*source*/, const CPoint& /*offset*/, CBitmap* /*image*/) { return 0; }

protected:
    int pointerCount = 0;
    std::string clipboard;
};

class HeadlessBackend : public FrameBackend {
public:
    bool open(void*, int w, int h) override { width = w; height = h; opened = true; return true; }
    void close() override { opened = false; }
    void* getNativeWindow() const override { return nullptr; }
    void setSize(int w, int h) override { width = w; height = h; }
    void invalidate(const CRect& rect) override { invalid.unite(rect); }
    void present(const CBitmap&, const CRect&) override { ++presents; }
    bool isViewable() override { return viewable; }
    bool knownHidden() const override { return !viewable; }
    void setCursor(CCursorType type) override {
        if (type != cursor) pointerEvents.push_back("cursor " + std::to_string(int(type)));
        cursor = type;
    }
    void capturePointer(bool capture) override { captured = capture; }
    // Headless, screen coordinates are frame coordinates; warps, hides, shows
    // and cursor changes are recorded in order ("warp X Y", "hide", "show",
    // "cursor N") for tests and tools.
    void setPointerPosition(const CPoint& p) override {
        pointerEvents.push_back("warp " + std::to_string(int(p.h)) + " " + std::to_string(int(p.v)));
    }
    int showPointer(bool show) override {
        int before = pointerCount;
        int now = FrameBackend::showPointer(show);
        if (before >= 0 && now < 0) pointerEvents.push_back("hide");
        if (before < 0 && now >= 0) pointerEvents.push_back("show");
        return now;
    }

    std::vector<std::string> pointerEvents;
    bool opened = false;
    int width = 0, height = 0;
    CRect invalid;
    int presents = 0;
    std::atomic<bool> viewable{true}; // tests stand in for an unmapped window with false
    CCursorType cursor = kCursorDefault;
    bool captured = false;
};

} // namespace VSTGUI
