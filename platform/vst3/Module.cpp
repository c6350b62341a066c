#include "Module.h"

#include <dlfcn.h>

#include <atomic>

namespace sorvane {

namespace {
std::atomic<void*> moduleHandle{nullptr};
std::atomic<void*> guiHandle{nullptr};
std::atomic<bool> initDllCalled{false};
std::string& folderText() {
    static std::string text;
    return text;
}
} // namespace

void* Module::handle() { return moduleHandle.load(); }
const std::string& Module::folder() { return folderText(); }
bool Module::hostCalledInitDll() { return initDllCalled.load(); }
void* Module::guiInstanceHandle() { return guiHandle.load(); }

void Module::setHandle(void* handle) { moduleHandle.store(handle); }
void Module::setGuiInstanceHandle(void* handle) { guiHandle.store(handle); }
void Module::setHostCalledInitDll(bool called) { initDllCalled.store(called); }

bool Module::recordFolderOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    folderText() = path.substr(0, slash);
    return true;
}

} // namespace sorvane
