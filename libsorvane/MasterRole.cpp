#include "libsorvane/MasterRole.h"

#include <cerrno>
#include <signal.h>

namespace sorvane {

bool processAlive(int32_t pid) {
    if (pid <= 0) return false;  // kill() would address a process group
    int savedErrno = errno;
    bool alive = kill(pid, 0) == 0 || errno == EPERM;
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
