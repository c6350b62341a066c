// This process's side of the tuning library: the state every entry point uses
// (the shared segment, or process memory), whether it is shared, and this
// process's id. Set up by the load constructor; read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "libsorvane/SharedTuningState.h"

namespace sorvane {

struct SharedClientTable;

struct ProcessState {
    // Never null and never moved: clients keep pointers into it for the life
    // of the process. Either the local state or the segment's mapping (which
    // the watcher may replace, at the same address, by private memory).
    SharedTuningState* state = nullptr;
    std::atomic<bool> sharing{false};
    int segmentFd = -1;
    // Behind the state in the segment's pages; null while the state is the local one.
    SharedClientTable* clientTable = nullptr;
    std::atomic<int32_t> selfPid{0};
    std::atomic<uint32_t> selfStartTag{0};  // see makeMasterClaim
    // What this process registered, carried over when the segment is dropped.
    std::atomic<bool> holdsMaster{false};
    std::atomic<int32_t> localMidiClients{0};
};

extern constinit ProcessState gProcess;

inline SharedTuningState& state() {
    return *gProcess.state;
}

inline int32_t selfPid() {
    return gProcess.selfPid.load(std::memory_order_relaxed);
}

// What this process writes as the master's claim.
inline uint64_t selfClaim() {
    return makeMasterClaim(selfPid(), gProcess.selfStartTag.load(std::memory_order_relaxed));
}

}  // namespace sorvane
