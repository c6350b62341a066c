#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Mix-in giving a class a periodic worker: tick(), then sleep for the
// interval, until stopThread(). The worker is a joinable thread, joined when
// stopped. A subclass must call stopThread() in its own destructor, since
// tick() cannot run once the subclass is gone.
class PlugBaseThread {
public:
    PlugBaseThread() = default;
    PlugBaseThread(const PlugBaseThread&) = delete;
    PlugBaseThread& operator=(const PlugBaseThread&) = delete;
    virtual ~PlugBaseThread();

    virtual void tick() = 0;
    // The worker's body; answers the stop flag.
    virtual bool threadLoop();
    virtual void setInterval(int32_t milliseconds);

    // Starts the worker once; false when it already runs.
    bool startThread();
    // Asks the loop to end and waits for it; does nothing without a thread.
    // Must not be called from the worker itself.
    void stopThread();
    bool isThreadRunning() const noexcept { return thread_.joinable(); }
    int32_t interval() const noexcept { return interval_.load(std::memory_order_relaxed); }

    static void sleepMs(int32_t milliseconds);

protected:
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> interval_{10};
    std::thread thread_;

private:
    uint64_t moduleJoiner_ = 0;
};
