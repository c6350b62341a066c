#include "tools/editor-snapshot/DriverViews.h"

namespace zdriver {

// The stand-in editor keeps no child views.
std::vector<std::string> childViewLines(QuexEd*) { return {"views none"}; }

} // namespace zdriver
