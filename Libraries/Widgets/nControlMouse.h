// Mix-in of dragging widgets: hides the pointer during a drag and puts it back
// where the drag began. Calls the owning view's frame (its pointer calls).
// UI thread, under the view lock.
#pragma once

namespace VSTGUI {
class CFrame;
}

class nControlMouse {
public:
    virtual ~nControlMouse() = default;
    // The editor sets it from the "Hide Mouse" preference.
    virtual void setEnabled(bool on) { enabled = on; }
    // A capture (release false) or a release (true); with move the pointer is
    // saved on capture and put back on release. A request that does not match
    // the state (a second capture) does nothing.
    virtual void capture(bool release, bool move);
    virtual void savePointer();
    virtual void restorePointer();
    // Show: one ShowCursor step up; hide: steps down until the count is negative.
    virtual void showPointer(bool show);
    virtual void offsetSavedPoint(int dx, int dy) {
        savedX += dx;
        savedY += dy;
    }
    // The frame whose pointer this control moves; null leaves the pointer alone.
    virtual VSTGUI::CFrame* pointerFrame() const { return nullptr; }

    bool enabled = true;
    bool captured = false;
    int savedX = 0, savedY = 0; // screen coordinates
};
