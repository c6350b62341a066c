// Process-wide state of this module (each plug-in .so has its own copy).
#pragma once

#include <string>

namespace sorvane {

class Module {
public:
    // The handle given to ModuleEntry (or InitDll's), null before.
    static void* handle();
    // Folder of the .so file, without a trailing '/'; empty when unknown.
    // The one lookup of sorvane::module::folder(), which the bank search uses too.
    static std::string folder();
    // True once the host called ModuleEntry (or InitDll).
    static bool hostCalledInitDll();
    // The handle the GUI library works under; null until ModuleEntry/InitDll.
    static void* guiInstanceHandle();

    // Used by the entry points.
    static void setHandle(void* handle);
    static void setGuiInstanceHandle(void* handle);
    static void setHostCalledInitDll(bool called);
    // Records the folder of the file that holds `address` (through dladdr) as the module folder.
    static bool recordFolderOf(const void* address);
};

} // namespace sorvane
