// Finds, opens, checks and maps the shared segment when the library loads.
// Runs in the load constructor only (it may wait up to about a second).
#pragma once

#include <cstddef>
#include <cstdint>

#include "libsorvane/SharedTuningState.h"

namespace sorvane {

struct Segment {
    SharedTuningState* state = nullptr;  // null: unusable, see cause
    int fd = -1;                         // kept open while mapped, for size checks
    const char* cause = nullptr;
    char where[4352] = {};  // the shm name or the file's path
};

// Where the segment lives: $SORVANE_SHM_NAME (a POSIX shm name), else
// $XDG_RUNTIME_DIR/sorvane-v<N>.shm when that folder is ours alone, else the
// shm name /sorvane-<uid>-v<N>. False (cause set) when the name is unusable.
bool locateSegment(Segment& seg, bool& isShmName);

// The segment mapped read-write, its pages reserved, owner, mode, size and
// header checked; or state null with the cause.
Segment attachSegment();

// The first words of the segment, read from the file rather than the mapping:
// a read past the end of a cut file comes back short instead of faulting.
struct SegmentHeader {
    uint32_t initState = 0, magic = 0, version = 0, layoutSize = 0;
    uint64_t masterClaim = 0;

    bool matches() const {
        return initState == kStateReady && magic == kSorvaneStateMagic && version == kSorvaneStateVersion &&
               layoutSize == sizeof(SharedTuningState);
    }
};

// The file still has the segment's full size and its header could be read.
bool readSegmentHeader(int fd, SegmentHeader& h);

}  // namespace sorvane
