// Who holds the master role in a state: one atomic claim of the master's
// process id, and the liveness check that frees the role of a dead process.
// The liveness check makes a system call: it runs in registration calls and
// on the segment watcher's thread, never on a client's read path.
#pragma once

#include <cstdint>

#include "libsorvane/SharedTuningState.h"

namespace sorvane {

// True while process pid exists (EPERM: it exists, under another user) and
// has not exited: a zombie waiting to be reaped counts as gone.
bool processAlive(int32_t pid);

// Makes self the master unless a live other process holds the role; of two
// racing claims exactly one wins. True when self holds the role afterwards.
bool claimMaster(SharedTuningState& s, int32_t self);

// Frees the role of a master whose process is gone; true when it did.
bool releaseDeadMaster(SharedTuningState& s, int32_t self);

}  // namespace sorvane
