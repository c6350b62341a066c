// The folder of the shared object this code is linked into, found with
// dladdr, and the bundle folders beside it.
#pragma once

#include <string>

namespace sorvane::module {

// Folder of the module holding this code, ending in '/'; the executable's
// folder when linked into a program. ModuleEntry may set it explicitly.
std::string folder();
void setFolder(const std::string& path);

// For NAME.vst3/Contents/x86_64-linux/NAME.so: NAME.vst3/Contents/Resources/.
// Outside a bundle: the module folder itself.
std::string resourcesFolder();

// Full path of the module file ("" when unknown).
std::string path();

} // namespace sorvane::module
