#include "tools/sorvane-probe/ProbeEnvironment.h"
#include "platform/os/AddressSanitizer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace probe {

namespace {
std::atomic<bool> gOnlyWaited{false};
} // namespace

[[noreturn]] void exitAfterChild(int status) {
    gOnlyWaited.store(true);
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace probe

#if defined(SORVANE_ASAN)
// The leak checker scans the whole heap at exit; a parent that only started
// its child and waited has nothing to report that the child's own check misses.
extern "C" int __lsan_is_turned_off() { return probe::gOnlyWaited.load() ? 1 : 0; }
#endif

namespace probe {

// The library opens its segment before main(): the environment that gives
// this run its own segment, library and configuration is set, then the
// probe starts again.
bool prepareEnvironment(const char* command, const std::vector<std::string>& args) {
    if (std::getenv("SORVANE_PROBE_ENGINE_CHILD")) return true;
    const std::string tag = std::to_string(getpid());
    const bool ownSegment = !std::getenv("SORVANE_SHM_NAME");
    if (ownSegment) setenv("SORVANE_SHM_NAME", ("/sorvane-probe-" + tag).c_str(), 1);
    if (!std::getenv("SORVANE_LIBRARY_DIR")) setenv("SORVANE_LIBRARY_DIR", SORVANE_PROBE_LIBRARY_DIR, 1);
    char folder[] = "/tmp/sorvane-probe-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "sorvane-probe %s: cannot make a private folder: %s\n", command, std::strerror(errno));
        return false;
    }
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (std::string(folder) + "/state").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (std::string(folder) + "/Documents").c_str(), 1);
    setenv("SORVANE_PROBE_ENGINE_CHILD", folder, 1);
    std::vector<std::string> all = {"sorvane-probe", command};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr); // the child must not repeat what the parent buffered
    const pid_t child = fork();
    if (child == 0) {
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (ownSegment) shm_unlink(std::getenv("SORVANE_SHM_NAME"));
    exitAfterChild(status);
}

} // namespace probe
