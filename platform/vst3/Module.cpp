/*
 * Holds the module handle, the GUI handle and the init flag in atomics, so they can be set and
 * read from different threads, and works out the folder the module was loaded from.
 */
#include "platform/vst3/Module.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>

#include "platform/os/ModuleFolder.h"

namespace sorvane {

namespace {
std::atomic<void*> moduleHandle{nullptr};
std::atomic<void*> guiHandle{nullptr};
std::atomic<bool> initDllCalled{false};
} // namespace

void* Module::handle() { return moduleHandle.load(); }
std::string Module::folder() {
    // "/a/b//" becomes "/a/b"; a lone "/" stays, as stripping it would leave the empty string that
    // means unknown.
    std::string f = module::folder();
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}
bool Module::hostCalledInitDll() { return initDllCalled.load(); }
void* Module::guiInstanceHandle() { return guiHandle.load(); }

void Module::setHandle(void* handle) { moduleHandle.store(handle); }
void Module::setGuiInstanceHandle(void* handle) { guiHandle.store(handle); }
void Module::setHostCalledInitDll(bool called) { initDllCalled.store(called); }

bool Module::recordFolderOf(const void* address) {
    Dl_info info{};
    // dladdr reports failure with 0. A false return here or below leaves the recorded folder as it
    // was.
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    // The loader may have been given a relative path; keep an absolute one.
    std::error_code ec;
    const auto path = std::filesystem::absolute(info.dli_fname, ec).lexically_normal();
    if (ec || !path.has_parent_path()) return false;
    module::setFolder(path.parent_path().string());
    return true;
}

} // namespace sorvane
