// Millisecond time source of the GUI layer (double-clicks, carets, blinking,
// tooltips, gestures, pacing). Tests inject a ManualClock. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace VSTGUI {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    uint64_t nowMs() const override {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    static SteadyClock& instance() {
        static SteadyClock clock;
        return clock;
    }
};

class ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t start = 0) : now(start) {}
    uint64_t nowMs() const override { return now.load(); }
    void set(uint64_t ms) { now.store(ms); }
    void advance(uint64_t ms) { now.fetch_add(ms); }

private:
    std::atomic<uint64_t> now;
};

} // namespace VSTGUI
