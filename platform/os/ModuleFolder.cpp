/*
 * Finds the file this code was loaded from and keeps its path and folder in fixed buffers guarded
 * by one mutex. The first call to folder, path or setFolder does the lookup; later ones reuse it.
 */
#include "platform/os/ModuleFolder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/os/KnownFolders.h"

namespace sorvane::module {

namespace {

// Fixed storage: nothing owned by the heap outlives an unload of the module.
std::mutex gMutex;
char gFolder[PATH_MAX + 2] = {};
char gPath[PATH_MAX + 1] = {};
bool gSet = false;

void copyInto(char* dst, std::size_t size, const std::string& text) {
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(dst, n);
    dst[n] = 0;
}

// The caller must hold gMutex. The address of this very function tells dladdr which module to
// report.
void findLocked() {
    if (gSet) return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findLocked), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        const std::string file = realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
        copyInto(gPath, sizeof gPath, file);
        const auto slash = file.rfind('/');
        copyInto(gFolder, sizeof gFolder, slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1));
    }
    // Set even when dladdr fails, so the lookup is not repeated and the buffers stay empty.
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
    // Looking up first fills gPath and sets gSet, so a later call can't overwrite the folder given
    // here.
    findLocked();
    copyInto(gFolder, sizeof gFolder, folders::withSlash(p));
}

std::string resourcesFolder() {
    std::string f = folder();
    const std::string arch = "/Contents/x86_64-linux/";
    // The strict '>' asks for some text before the suffix.
    if (f.size() > arch.size() && f.compare(f.size() - arch.size(), arch.size(), arch) == 0) {
        return f.substr(0, f.size() - arch.size()) + "/Contents/Resources/";
    }
    return f;
}

} // namespace sorvane::module
