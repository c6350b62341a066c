/*
 * Waits on descriptors and timers with one poll call and runs their callbacks on the calling
 * thread. Both kinds share one list and one id sequence, so remove works for either. Each runOnce
 * handles readable descriptors first and due timers after; runFor and runUntil repeat it until
 * their end time.
 */
#include "platform/os/PollRunLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace sorvane::loop {

int PollRunLoop::watchDescriptor(int fd, Callback onReadable) {
    // Ids start at 1, so 0 can mean that nothing was added.
    if (fd < 0 || !onReadable) return 0;
    entries.push_back({nextId, fd, std::chrono::milliseconds(0), Clock::time_point{}, std::move(onReadable)});
    return nextId++;
}

int PollRunLoop::addTimer(int intervalMs, Callback onTimer) {
    if (intervalMs <= 0 || !onTimer) return 0;
    const auto interval = std::chrono::milliseconds(intervalMs);
    entries.push_back({nextId, -1, interval, Clock::now() + interval, std::move(onTimer)});
    return nextId++;
}

void PollRunLoop::remove(int id) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; }),
                  entries.end());
}

bool PollRunLoop::has(int id) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
}

int PollRunLoop::runOnce(int timeoutMs) {
    auto now = Clock::now();
    std::vector<pollfd> fds;
    std::vector<int> fdIds;
    for (const Entry& e : entries) {
        if (e.fd >= 0) {
            fds.push_back({e.fd, POLLIN, 0});
            fdIds.push_back(e.id);
        } else {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.due - now).count();
            // The wait shrinks to the nearest due time: with timers due in 30 and 5 ms and a
            // timeout of 20, poll waits 5. An overdue timer makes it 0.
            if (left < timeoutMs) timeoutMs = left < 0 ? 0 : int(left);
        }
    }
    int ready = poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0 && errno != EINTR) ready = 0;
    // Callbacks may change the list: copy each callback out and check the id
    // is still there before calling.
    int ran = 0;
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        // A handler that ran earlier in this pass may have removed this id.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !has(fdIds[i])) continue;
        for (const Entry& e : entries)
            if (e.id == fdIds[i]) {
                // The copy keeps the function alive if it removes its own entry while running.
                Callback cb = e.callback;
                cb();
                ++ran;
                // Leaving at once matters: the callback may have changed the list, and the loop's
                // iterators with it.
                break;
            }
    }
    now = Clock::now();
    std::vector<int> due;
    for (Entry& e : entries)
        if (e.fd < 0 && e.due <= now) {
            due.push_back(e.id);
            // The next due time counts from now, so missed ticks are not made up: a 10 ms timer
            // held up for 35 ms runs once.
            e.due = now + e.interval;
        }
    for (int id : due)
        for (const Entry& e : entries)
            if (e.id == id) {
                Callback cb = e.callback;
                cb();
                ++ran;
                break;
            }
    return ran;
}

void PollRunLoop::runFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now())
        runOnce(int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
}

bool PollRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= end) return false;
        // Slices of at most 20 ms let done() be asked again even when no event arrives.
        runOnce(int(std::min<long long>(20, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count())));
    }
    return true;
}

} // namespace sorvane::loop
