// Tells the user, once per process, why tuning is not shared with other
// processes: one line on stderr and, when the debug log is on, in the log.
// Called from the load constructor and the segment watcher; thread-safe.
#pragma once

namespace sorvane {

// cause: what is wrong; where: the segment's name or path (may be empty).
void reportNotShared(const char* cause, const char* where);

}  // namespace sorvane
