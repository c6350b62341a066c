#include "libsorvane/SegmentAttach.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr size_t kShmNameMax = 200;
constexpr long kInitWaitMs = 1000;

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A folder only this user can enter: ours, a directory, no group or other bits.
bool privateFolder(const char* dir) {
    struct stat st {};
    return dir[0] == '/' && lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

int openSegment(const char* where, bool isShmName, int flags) {
    // shm_open adds O_NOFOLLOW and O_CLOEXEC itself.
    if (isShmName) return shm_open(where, flags, 0600);
    return open(where, flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void removeSegment(const char* where, bool isShmName) {
    if (isShmName)
        shm_unlink(where);
    else
        unlink(where);
}

Segment failed(Segment& seg, const char* cause) {
    seg.state = nullptr;
    if (seg.fd >= 0) close(seg.fd);
    seg.fd = -1;
    seg.cause = cause;
    return seg;
}

// Waits, by the monotonic clock, for the process that made the segment to fill
// it; takes over when it died doing so. False (cause set) when it is unusable.
// The wait reads the file, not the mapping, so a cut meanwhile cannot fault.
bool awaitReady(SharedTuningState& s, int fd, const char*& cause) {
    const int64_t deadline = monotonicMs() + kInitWaitMs;
    for (;;) {
        SegmentHeader h;
        if (!readSegmentHeader(fd, h)) {
            cause = "the segment was cut short";
            return false;
        }
        uint32_t v = h.initState;
        if (v == kStateReady) return true;
        if (v != kStateInitialising) {
            cause = "the segment's header is damaged";
            return false;
        }
        if (monotonicMs() >= deadline) {
            initialiseState(s);
            return true;
        }
        timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

}  // namespace

bool readSegmentHeader(int fd, SegmentHeader& h) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSorvaneSegmentBytes)) return false;
    uint32_t words[6];
    if (pread(fd, words, sizeof words, 0) != static_cast<ssize_t>(sizeof words)) return false;
    h.initState = words[0];
    h.magic = words[1];
    h.version = words[2];
    h.layoutSize = words[3];
    h.masterClaim = uint64_t{words[5]} << 32 | words[4];
    return true;
}

bool locateSegment(Segment& seg, bool& isShmName) {
    const size_t cap = sizeof seg.where;
    int n;
    if (const char* env = std::getenv("SORVANE_SHM_NAME")) {
        isShmName = true;
        size_t len = std::strlen(env);
        const char* body = env[0] == '/' ? env + 1 : env;
        if (len == 0 || len > kShmNameMax || *body == 0 || std::strchr(body, '/')) {
            std::snprintf(seg.where, cap, "SORVANE_SHM_NAME=%.*s", static_cast<int>(kShmNameMax), env);
            seg.cause = "the segment name is not usable";
            return false;
        }
        n = std::snprintf(seg.where, cap, "/%s", body);
    } else if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && privateFolder(dir) &&
                                                                  std::strlen(dir) < cap - 32) {
        // A folder other users cannot create files in: nobody can plant a segment for us.
        isShmName = false;
        n = std::snprintf(seg.where, cap, "%s/sorvane-v%u.shm", dir, kSorvaneStateVersion);
    } else {
        // One per user and layout version: an older layout's segment is left alone.
        isShmName = true;
        n = std::snprintf(seg.where, cap, "/sorvane-%u-v%u", static_cast<unsigned>(getuid()), kSorvaneStateVersion);
    }
    return n > 0 && static_cast<size_t>(n) < cap;
}

Segment attachSegment() {
    Segment seg;
    bool isShmName = true;
    if (!locateSegment(seg, isShmName)) return failed(seg, seg.cause ? seg.cause : "the segment name is not usable");

    bool created = true;
    seg.fd = openSegment(seg.where, isShmName, O_RDWR | O_CREAT | O_EXCL);
    if (seg.fd < 0 && errno == EEXIST) {
        created = false;
        seg.fd = openSegment(seg.where, isShmName, O_RDWR);
    }
    if (seg.fd < 0)
        return failed(seg, errno == EACCES || errno == EPERM ? "the segment belongs to another user"
                                                             : "the segment cannot be opened");

    struct stat st {};
    if (fstat(seg.fd, &st) != 0 || !S_ISREG(st.st_mode)) return failed(seg, "the segment is not a plain file");
    if (st.st_uid != geteuid()) return failed(seg, "the segment belongs to another user");
    if ((st.st_mode & 077) != 0) return failed(seg, "the segment is open to other users");
    if (st.st_size != 0 && st.st_size != static_cast<off_t>(kSorvaneSegmentBytes))
        return failed(seg, "the segment has another size");

    // Reserve every page now: a store into a page a full tmpfs cannot supply
    // would kill the process with SIGBUS. Also for a segment another process
    // made, which may have been sized without reserving. fallocate (unlike the
    // glibc emulation of posix_fallocate) never writes into live data.
    if (fallocate(seg.fd, 0, 0, static_cast<off_t>(kSorvaneSegmentBytes)) != 0) {
        const char* cause = errno == ENOSPC ? "no room for the segment" : "the segment's pages cannot be reserved";
        if (created) removeSegment(seg.where, isShmName);
        return failed(seg, cause);
    }
    if (fstat(seg.fd, &st) != 0 || st.st_size != static_cast<off_t>(kSorvaneSegmentBytes))
        return failed(seg, "the segment has another size");

    void* p = mmap(nullptr, kSorvaneSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, seg.fd, 0);
    if (p == MAP_FAILED) return failed(seg, "the segment cannot be mapped");
    auto* s = static_cast<SharedTuningState*>(p);
    auto unmapped = [&](const char* cause) {
        munmap(p, kSorvaneSegmentBytes);
        return failed(seg, cause);
    };
    SegmentHeader h;
    if (!readSegmentHeader(seg.fd, h)) return unmapped("the segment was cut short");

    uint32_t expected = kStateFresh;
    const char* cause = nullptr;
    if (h.initState == kStateFresh &&
        s->initState.compare_exchange_strong(expected, kStateInitialising, std::memory_order_acq_rel))
        initialiseState(*s);
    else if (!awaitReady(*s, seg.fd, cause))
        return unmapped(cause);

    if (!readSegmentHeader(seg.fd, h)) return unmapped("the segment was cut short");
    if (h.magic != kSorvaneStateMagic) return unmapped("the segment holds something else");
    if (!h.matches()) return unmapped("the segment holds another version of the layout");
    seg.state = s;  // never unmapped: clients keep pointers into it
    return seg;
}

}  // namespace sorvane
