// Watches the shared segment from a thread of its own, away from every audio
// path. Every 100 ms it frees the role of a master whose process is gone and
// takes off the count the clients of processes that are gone; when the segment
// was cut short or its header overwritten, it replaces the mapping, at the same
// address, by private memory holding the default record, and sharing ends for
// this process.
#pragma once

namespace sorvane {

constexpr long kWatchIntervalMs = 100;

// Starts the watcher once per process while the segment is shared.
// Called by the load constructor and by the registration entry points.
void startSegmentWatch();

// In a child after fork: the watcher thread did not come along.
void segmentWatchForked();

}  // namespace sorvane
