#include "libsorvane/SegmentWatch.h"

#include <atomic>
#include <ctime>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "libsorvane/ClientRegistry.h"
#include "libsorvane/MasterRole.h"
#include "libsorvane/ProcessState.h"
#include "libsorvane/SegmentAttach.h"
#include "libsorvane/SharingNotice.h"

namespace sorvane {

namespace {

std::atomic<bool> gWatching{false};

// Private memory holding the default record, moved over the mapping in one
// step: every pointer a client fetched stays valid.
bool replaceSegmentByPrivateState() {
    void* fresh = mmap(nullptr, kSorvaneSegmentBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return false;
    auto* s = new (fresh) SharedTuningState;
    initialiseState(*s);
    // The segment's values cannot be read any more; only what this process knows carries over.
    if (gProcess.holdsMaster.load(std::memory_order_relaxed)) s->masterClaim.store(selfClaim(), std::memory_order_relaxed);
    s->numMidiClients.store(gProcess.localMidiClients.load(std::memory_order_relaxed), std::memory_order_relaxed);
    bumpPublish(*s);
    void* at = mremap(fresh, kSorvaneSegmentBytes, kSorvaneSegmentBytes, MREMAP_MAYMOVE | MREMAP_FIXED,
                      static_cast<void*>(gProcess.state));
    if (at == MAP_FAILED) {
        munmap(fresh, kSorvaneSegmentBytes);
        return false;
    }
    gProcess.sharing.store(false, std::memory_order_release);
    close(gProcess.segmentFd);
    gProcess.segmentFd = -1;
    return true;
}

void sleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void* watch(void*) {
    while (gProcess.sharing.load(std::memory_order_acquire)) {
        sleepMs(kWatchIntervalMs);
        // Checked through the file: the mapping is touched only to free a dead master's role or client slot.
        SegmentHeader h;
        if (!readSegmentHeader(gProcess.segmentFd, h) || !h.matches()) {
            if (replaceSegmentByPrivateState()) {
                reportNotShared("the segment was cut short or overwritten by another process", "");
                break;
            }
            continue;
        }
        const uint64_t self = selfClaim();
        if (h.masterClaim != 0 && !isOwnClaim(h.masterClaim, self) && !claimAlive(h.masterClaim))
            releaseDeadMaster(state(), self);
        if (gProcess.clientTable) reapDeadClients(state(), *gProcess.clientTable, gProcess.segmentFd, self);
    }
    return nullptr;
}

}  // namespace

void startSegmentWatch() {
    if (!gProcess.sharing.load(std::memory_order_acquire) || gWatching.exchange(true)) return;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        gWatching.store(false);
        return;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    // The host's signal handlers never run on this thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    if (pthread_create(&thread, &attr, watch, nullptr) != 0) gWatching.store(false);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
}

void segmentWatchForked() {
    gWatching.store(false, std::memory_order_relaxed);
}

}  // namespace sorvane
