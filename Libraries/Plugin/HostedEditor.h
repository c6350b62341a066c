// What the VST3 view needs of an editor beyond the VST 2.4 kit (the frame
// link, the flagged open, zoom, the control under a point, the view lock, the
// run loop and the idle period), so that the adapter reaches it without
// linking the editor library. UI thread only.
#pragma once

#include "Libraries/Plugin/iVSTFrameCallbackInterface.h"

namespace sorvane::loop {
class RunLoop;
}

class HostedEditor {
public:
    virtual ~HostedEditor() = default;
    virtual void setFrameDelegate(iVSTFrameCallbackInterface* delegate) = 0;
    virtual bool openWithFrameFlag(void* parent, int flag) = 0;
    virtual void setZoom(float zoom) = 0;
    virtual float getZoom() const = 0;
    // The tag of the control under a frame point; tag is left alone for none.
    virtual void getTagAtPoint(int x, int y, int& tag) = 0;
    // Pixels of the editor's window (the host's view coordinates) per frame
    // unit: the content scale, times the free zoom where the frame draws its
    // views zoomed.
    virtual float windowPixelsPerUnit() const = 0;
    // True while this thread holds the open frame's view lock.
    virtual bool viewLockHeldHere() = 0;
    // The loop the open frame's window takes its events from; null takes them
    // off before the editor closes.
    virtual void setRunLoop(sorvane::loop::RunLoop* loop) = 0;
    // The frame's back end knows its window cannot be seen (unmapped, or in
    // an unmapped window of the host's). The editor sends frame message 4
    // when its window's events change this.
    virtual bool windowKnownHidden() const = 0;

    // The period of the host's idle calls: slower while nothing can be seen,
    // which still takes the engine's notices.
    static constexpr int kIdleMs = 10, kHiddenIdleMs = 100;
    int idlePeriodMs() const { return windowKnownHidden() ? kHiddenIdleMs : kIdleMs; }
};
