// A stand-in for the tuning source's editor while the real one is not built
// into this tool: the framework editor on the tuning source's constants,
// registered with every Plug through the editor factory. UI thread.
#pragma once

namespace zdriver {

// Makes every Plug constructed from now on build the stand-in.
void installStandInEditor();

} // namespace zdriver
