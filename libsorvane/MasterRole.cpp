#include "libsorvane/MasterRole.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sorvane {

namespace {

struct ProcStat {
    char state = 0;
    unsigned long flags = 0;
    uint32_t startTag = 0;
};

constexpr unsigned long kTaskExiting = 0x4;  // PF_EXITING: the task has begun to exit

unsigned long long parseNumber(const char*& p) {
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<unsigned>(*p - '0');
    return v;
}

// A small /proc file's text, cut to the buffer and NUL-terminated; false when
// it cannot be read or is empty. Only open, read and close: usable in a child
// right after fork.
template <size_t N>
bool readProcFile(const char* path, char (&text)[N]) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, N - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
}

// Parses "pid (comm) S f4 ... f22 ..." from a /proc stat file. The command may
// hold ')' and blanks itself, so the fields are counted from the last ')'.
bool readProcStat(const char* path, ProcStat& out) {
    char text[1024];
    if (!readProcFile(path, text)) return false;
    const char* p = std::strrchr(text, ')');
    if (!p || p[1] != ' ') return false;
    p += 2;
    out.state = *p;
    // From field 3 (the state) on to field 9 (the flags) and 22 (the start time).
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (!p) return true;  // no start time: state only
        ++p;
        if (field + 1 == 9) {
            const char* q = p;
            out.flags = static_cast<unsigned long>(parseNumber(q));
        }
    }
    const char* digits = p;
    const unsigned long long start = parseNumber(p);
    if (p != digits) out.startTag = static_cast<uint32_t>(start);
    return true;
}

void statPath(char (&path)[32], int32_t pid) {
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
}

// A SIGKILL is pending for the process (shared or its main thread's): it dies
// without running another instruction of its own, however long the kernel
// takes to tear it down. Only open, read and close.
bool killPending(int32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    char text[4096];
    if (!readProcFile(path, text)) return false;
    constexpr unsigned long long kKillBit = 1ull << (SIGKILL - 1);
    for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
        const char* p = std::strstr(text, field);
        if (!p) continue;
        p += std::strlen(field);
        while (*p == ' ' || *p == '\t') ++p;
        if (std::strtoull(p, nullptr, 16) & kKillBit) return true;
    }
    return false;
}

// The pid answers kill(pid, 0) (EPERM: it exists under another user).
bool pidExists(int32_t pid) {
    const int savedErrno = errno;
    const bool exists = kill(pid, 0) == 0 || errno == EPERM;
    errno = savedErrno;
    return exists;
}

} // namespace

uint32_t processStartTag(int32_t pid) {
    if (pid <= 0) return 0;
    char path[32];
    statPath(path, pid);
    ProcStat st;
    return readProcStat(path, st) ? st.startTag : 0;
}

uint32_t selfStartTag() {
    ProcStat st;
    return readProcStat("/proc/self/stat", st) ? st.startTag : 0;
}

bool claimAlive(uint64_t claim) {
    const int32_t pid = claimPid(claim);
    if (pid <= 0 || !pidExists(pid)) return false;
    char path[32];
    statPath(path, pid);
    ProcStat st;
    // Without /proc only the pid can be checked.
    if (!readProcStat(path, st)) return true;
    // A killed master counts as gone from the moment of the kill: a process
    // loading now must not find the role held by one being torn down.
    if (st.state == 'Z' || st.state == 'X' || (st.flags & kTaskExiting) || killPending(pid)) return false;
    const uint32_t recorded = claimStartTag(claim);
    return recorded == 0 || st.startTag == 0 || recorded == st.startTag;
}

bool isOwnClaim(uint64_t claim, uint64_t self) {
    if (claimPid(claim) != claimPid(self)) return false;
    const uint32_t a = claimStartTag(claim), b = claimStartTag(self);
    return a == 0 || b == 0 || a == b;
}

bool claimMaster(SharedTuningState& s, uint64_t self) {
    uint64_t cur = s.masterClaim.load(std::memory_order_acquire);
    for (;;) {
        if (cur == self) break;
        if (cur != 0 && !isOwnClaim(cur, self) && claimAlive(cur)) return false;
        // Free, held by a process that is gone, or our own claim without its
        // start time: take it unless someone was quicker.
        if (s.masterClaim.compare_exchange_strong(cur, self, std::memory_order_acq_rel)) {
            // A dead master may have died inside a publish.
            if (cur != 0 && !isOwnClaim(cur, self)) closePublishes(s);
            break;
        }
    }
    bumpPublish(s);
    return true;
}

bool releaseDeadMaster(SharedTuningState& s, uint64_t self) {
    uint64_t claim = s.masterClaim.load(std::memory_order_acquire);
    if (claim == 0 || isOwnClaim(claim, self) || claimAlive(claim)) return false;
    if (!s.masterClaim.compare_exchange_strong(claim, 0, std::memory_order_acq_rel)) return false;
    // It may have died inside a publish: readers would wait for its end for ever.
    closePublishes(s);
    return true;
}

}  // namespace sorvane
