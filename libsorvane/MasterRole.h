// Who holds the master role in a state: one atomic claim of the master's
// process id and start time, and the liveness check that frees the role of a
// process that is gone. The liveness check reads /proc: it runs in
// registration calls and on the segment watcher's thread, never on a
// client's read path.
#pragma once

#include <cstdint>

#include "libsorvane/SharedTuningState.h"

namespace sorvane {

// The low 32 bits of a process's start time (clock ticks since boot, field 22
// of /proc/PID/stat); 0 when it cannot be read.
uint32_t processStartTag(int32_t pid);
// The same for the calling process; safe in a child right after fork.
uint32_t selfStartTag();

// The claim still belongs to a live process: its pid exists (EPERM: under
// another user), has not exited (a zombie waiting to be reaped counts as
// gone) and, when both
// start times are known, the process under that pid started when the claimer
// did (otherwise the pid was reused and the claimer is gone).
bool claimAlive(uint64_t claim);

// The claim names the process whose own claim is self (same pid; the same
// start time when both are known).
bool isOwnClaim(uint64_t claim, uint64_t self);

// Makes self the master unless a live other process holds the role; of two
// racing claims exactly one wins. True when self holds the role afterwards.
bool claimMaster(SharedTuningState& s, uint64_t self);

// Frees the role of a master whose process is gone; true when it did.
bool releaseDeadMaster(SharedTuningState& s, uint64_t self);

}  // namespace sorvane
