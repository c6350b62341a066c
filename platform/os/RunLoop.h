// The UI thread's loop as a window needs it: a readable descriptor and
// periodic timers, each calling back on that thread. Implemented over a host's
// loop (the VST3 view) or by PollRunLoop (tools and tests). UI thread only;
// callbacks may add or remove entries, their own included.
#pragma once

#include <functional>

namespace sorvane::loop {

class RunLoop {
public:
    using Callback = std::function<void()>;
    virtual ~RunLoop() = default;
    // Ids are positive; 0 when the loop refused the entry.
    virtual int watchDescriptor(int fd, Callback onReadable) = 0;
    virtual int addTimer(int intervalMs, Callback onTimer) = 0;
    virtual void remove(int id) = 0;
};

} // namespace sorvane::loop
