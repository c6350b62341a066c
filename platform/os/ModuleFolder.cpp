#include "platform/os/ModuleFolder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/os/KnownFolders.h"

namespace sorvane::module {

namespace {

std::mutex gMutex;
std::string gFolder;
std::string gPath;
bool gSet = false;

void findLocked() {
    if (gSet) return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findLocked), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        std::string file = realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
        gPath = file;
        auto slash = file.rfind('/');
        gFolder = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    }
    gSet = true;
}

} // namespace

std::string folder() {
    std::lock_guard lock(gMutex);
    findLocked();
    return gFolder;
}

std::string path() {
    std::lock_guard lock(gMutex);
    findLocked();
    return gPath;
}

void setFolder(const std::string& p) {
    std::lock_guard lock(gMutex);
    gFolder = folders::withSlash(p);
    gSet = true;
}

std::string resourcesFolder() {
    std::string f = folder();
    const std::string arch = "/Contents/x86_64-linux/";
    if (f.size() > arch.size() && f.compare(f.size() - arch.size(), arch.size(), arch) == 0) {
        return f.substr(0, f.size() - arch.size()) + "/Contents/Resources/";
    }
    return f;
}

} // namespace sorvane::module
