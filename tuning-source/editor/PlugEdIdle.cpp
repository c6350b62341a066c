// The editor's idle tick, handed to its idle part. It runs on the UI thread
// with a software frame and on the render thread, inside the view lock, with OpenGL.
#include "tuning-source/editor/PlugEd.h"

#include "tuning-source/editor/EditorIdle.h"

namespace zirade {

void PlugEd::doIdleStuff() { idle_->run(); }

void PlugEd::postEntry(EDLEntryPtr entry) { idle_->postEntry(std::move(entry)); }

void PlugEd::queueCommand(int harmonic, int step, int kind) { idle_->queueCommand(harmonic, step, kind); }

} // namespace zirade
