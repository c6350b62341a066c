/*
 * Tries a fixed order of folders for the library and hands back a dlopen handle, through which
 * entry points are then looked up by name. An empty string stands for a folder that is unset or
 * too long, so such a folder is passed over and the search goes on.
 */
#include "libsorvane/loader/SorvaneLoader.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// a + b into out, or false (out empty) when it does not fit.
bool join(const char* a, const char* b, char* out, size_t cap) {
    if (cap == 0) return false;
    out[0] = 0;
    size_t la = std::strlen(a), lb = std::strlen(b);
    // The 1 is for the NUL: with a cap of 4096, at most 4095 characters fit.
    if (la + lb + 1 > cap) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

}  // namespace

void SorvaneLoader::searchFolders(char folders[kNumFolders][kMaxPath]) {
    for (int i = 0; i < kNumFolders; ++i) folders[i][0] = 0;
    if (const char* env = std::getenv("SORVANE_LIBRARY_DIR")) join(env, "", folders[0], kMaxPath);
    const char* home = std::getenv("HOME");
    if (home && *home) join(home, "/.local/lib/Sorvane", folders[1], kMaxPath);
    join("/usr/local/lib/Sorvane", "", folders[2], kMaxPath);
    join("/usr/lib/Sorvane", "", folders[3], kMaxPath);
}

bool SorvaneLoader::buildPath(const char* dir, char* out, size_t cap) {
    if (cap) out[0] = 0;
    if (!dir || !*dir) return false;
    size_t len = std::strlen(dir);
    // "/opt/x" and "/opt/x/" both give "/opt/x/libsorvane.so".
    const char* sep = dir[len - 1] == '/' ? "" : "/";
    char folder[kMaxPath];
    if (!join(dir, sep, folder, sizeof folder)) return false;
    return join(folder, kFileName, out, cap);
}

void* SorvaneLoader::openFirst() {
    char folders[kNumFolders][kMaxPath];
    searchFolders(folders);
    char path[kMaxPath];
    for (auto& folder : folders) {
        if (!buildPath(folder, path, sizeof path)) continue;
        // A file that exists but fails to load does not end the search.
        if (void* handle = openFile(path)) return handle;
    }
    return nullptr;
}

void* SorvaneLoader::openFile(const char* path) {
    if (!path || !*path) return nullptr;
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* SorvaneLoader::symbol(void* handle, const char* name) {
    // On Linux a null handle means RTLD_DEFAULT: dlsym would search the whole process and could
    // bind a namesake.
    return handle ? dlsym(handle, name) : nullptr;
}

void SorvaneLoader::close(void* handle) {
    if (handle) dlclose(handle);
}
