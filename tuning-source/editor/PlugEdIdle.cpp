// The editor's share of each idle run. It runs on the UI thread with a
// software frame and on the render thread, inside the view lock, with OpenGL.
#include "tuning-source/editor/PlugEd.h"

#include "tuning-source/engine/Plug.h"

namespace zirade {

void PlugEd::idleHook() {
    // The engine forwards every applied entry while the editor is open; the
    // queue is emptied each run so that it never grows with the session.
    while (EDLEntryPtr entry = plug_.takeEditorEntry()) entry.reset();
    // While an editor is open the engine leaves the removed scales to it.
    plug_.drainRemovedScales();
}

} // namespace zirade
