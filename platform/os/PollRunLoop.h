// A RunLoop of our own on poll(2), for tools and tests that have no host loop.
// Runs on the thread that calls runFor / runUntil.
#pragma once

#include <chrono>
#include <vector>

#include "platform/os/RunLoop.h"

namespace sorvane::loop {

class PollRunLoop : public RunLoop {
public:
    int watchDescriptor(int fd, Callback onReadable) override;
    int addTimer(int intervalMs, Callback onTimer) override;
    void remove(int id) override;

    // Waits at most timeoutMs (less when a timer is due), then calls the
    // handlers of readable descriptors and due timers once. Returns how many ran.
    int runOnce(int timeoutMs);
    void runFor(std::chrono::milliseconds duration);
    // Runs until done() or the timeout; says whether done() became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    size_t size() const { return entries.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int id;
        int fd; // -1 for a timer
        std::chrono::milliseconds interval;
        Clock::time_point due;
        Callback callback;
    };
    bool has(int id) const;
    std::vector<Entry> entries;
    int nextId = 1;
};

} // namespace sorvane::loop
