// Helpers for tests that load the tuning library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Gives this test process its own shared-memory segment, removed at exit.
// Call before the library is first loaded.
inline void usePrivateSegment(const char* tag) {
    static std::string name;
    name = "/sorvane-test-" + std::string(tag) + "-" + std::to_string(getpid());
    setenv("SORVANE_SHM_NAME", name.c_str(), 1);
    shm_unlink(name.c_str());
    std::atexit([] { shm_unlink(name.c_str()); });
}

// Removes the segment named by $SORVANE_SHM_NAME when the test process ends.
inline void removeSegmentAtExit() {
    static std::string name;
    if (const char* env = std::getenv("SORVANE_SHM_NAME")) name = env;
    std::atexit([] {
        if (!name.empty()) shm_unlink(name.c_str());
    });
}

// Direct access to the entry points of a library file, beside a binding of the same file.
class RawLibrary {
public:
    explicit RawLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    ~RawLibrary() {
        if (handle_) dlclose(handle_);
    }
    RawLibrary(const RawLibrary&) = delete;
    RawLibrary& operator=(const RawLibrary&) = delete;

    bool ok() const { return handle_ != nullptr; }
    template <typename F>
    F get(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

#define SORVANE_RAW(lib, name) ((lib).get<decltype(&name)>(#name))
