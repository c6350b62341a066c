// The editor's idle tick, handed to its idle part. It runs on the UI thread
// with a software frame and on the render thread, inside the view lock, with OpenGL.
#include "tuning-source/editor/PlugEd.h"

#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "platform/gui/CFrame.h"

#include <mutex>

namespace zirade {

void PlugEd::doIdleStuff() {
    // The views' tables expect the view lock; the software frame's idle comes
    // without it, the OpenGL render thread already holds it (the lock is recursive).
    if (frame) {
        std::lock_guard<VSTGUI::ViewLock> hold(frame->viewLock());
        adoptLoadedViewStates();
        prefs_->idle();
        idle_->run();
        return;
    }
    adoptLoadedViewStates();
    prefs_->idle();
    idle_->run();
}

void PlugEd::idle() {
    // Not in doIdleStuff: with OpenGL that runs on the render thread, and a
    // move is applied where it was made.
    if (frame && !isClosed() && dispatch_->hasQueuedMoves()) {
        std::lock_guard<VSTGUI::ViewLock> hold(frame->viewLock());
        dispatch_->applyQueuedMoves(false);
    }
    QuexEd::idle();
}

void PlugEd::postEntry(EDLEntryPtr entry) { idle_->postEntry(std::move(entry)); }

void PlugEd::queueCommand(int harmonic, int step, int kind) { idle_->queueCommand(harmonic, step, kind); }

} // namespace zirade
