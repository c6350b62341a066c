#include "libsorvane/MasterRole.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sorvane {

namespace {

// A process that exited but was not reaped yet (state Z or X in /proc): it
// still answers kill(pid, 0), but it will never publish or deregister again.
bool processIsZombie(int32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // "pid (comm) S ...": the command may hold ')' itself, so the last one ends it.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

} // namespace

bool processAlive(int32_t pid) {
    if (pid <= 0) return false;  // kill() would address a process group
    int savedErrno = errno;
    bool alive = (kill(pid, 0) == 0 || errno == EPERM) && !processIsZombie(pid);
    errno = savedErrno;
    return alive;
}

bool claimMaster(SharedTuningState& s, int32_t self) {
    int32_t cur = s.masterPid.load(std::memory_order_acquire);
    for (;;) {
        if (cur == self) break;
        if (cur != 0 && processAlive(cur)) return false;
        // Free, or held by a process that is gone: take it unless someone was quicker.
        if (s.masterPid.compare_exchange_strong(cur, self, std::memory_order_acq_rel)) break;
    }
    s.retuneKey.fetch_add(1, std::memory_order_release);
    return true;
}

bool releaseDeadMaster(SharedTuningState& s, int32_t self) {
    int32_t pid = s.masterPid.load(std::memory_order_acquire);
    if (pid == 0 || pid == self || processAlive(pid)) return false;
    if (!s.masterPid.compare_exchange_strong(pid, 0, std::memory_order_acq_rel)) return false;
    s.retuneKey.fetch_add(1, std::memory_order_release);
    return true;
}

}  // namespace sorvane
