// File items of a drag as the views judge them: the extension after the last
// '.' of the file name, compared without regard to case. Pure; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace VSTGUI {
class CDragContainer;
}

namespace zirade::dropfiles {

bool hasExtension(const std::string& path, const char* ext);
bool hasAnyExtension(const std::string& path, std::initializer_list<const char*> exts);
// The paths of the drag's file items with one of the extensions, in item order.
std::vector<std::string> filesWith(VSTGUI::CDragContainer* drag, std::initializer_list<const char*> exts);

} // namespace zirade::dropfiles
