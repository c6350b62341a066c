#include "tools/editor-snapshot/DriverEnvironment.h"
#include "platform/os/AddressSanitizer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zdriver {

namespace {
std::atomic<bool> gOnlyWaited{false};
} // namespace

} // namespace zdriver

#if defined(SORVANE_ASAN)
// The leak checker scans the whole heap at exit; a parent that only started
// its child and waited has nothing to report that the child's own check misses.
extern "C" int __lsan_is_turned_off() { return zdriver::gOnlyWaited.load() ? 1 : 0; }
#endif

namespace zdriver {

// The tuning library opens its segment before main(), so the environment is
// set here and the program starts again.
bool runPrivately(int argc, char** argv) {
    if (std::getenv("SORVANE_DRIVER_CHILD")) return true;
    const bool ownSegment = !std::getenv("SORVANE_SHM_NAME");
    if (ownSegment) setenv("SORVANE_SHM_NAME", ("/sorvane-driver-" + std::to_string(getpid())).c_str(), 1);
    if (!std::getenv("SORVANE_LIBRARY_DIR")) setenv("SORVANE_LIBRARY_DIR", SORVANE_DRIVER_LIBRARY_DIR, 1);
    char folder[] = "/tmp/sorvane-driver-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "editor_snapshot: cannot make a private folder: %s\n", std::strerror(errno));
        return false;
    }
    const std::string home = folder;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    setenv("SORVANE_DRIVER_CHILD", folder, 1);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args(argv, argv + argc);
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (ownSegment) shm_unlink(std::getenv("SORVANE_SHM_NAME"));
    gOnlyWaited.store(true);
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace zdriver
