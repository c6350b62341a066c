/*
 * Runs a worker thread that calls tick() again and again with a pause between rounds, and checks
 * starting, stopping and restarting it; a reentrant mutex is tried separately from two threads.
 * Ticker notes each tick's start time under its own mutex and counts finished ticks in an atomic,
 * so the test thread can watch while the worker runs.
 */
#include "Libraries/Framework/PlugBaseMutex.h"
#include "Libraries/Framework/PlugBaseThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Ticker : public PlugBaseThread {
public:
    explicit Ticker(int tickMs = 0) : tickMs_(tickMs) {}
    // The worker must be stopped here, before mutex_ and starts_ are destroyed, because tick()
    // uses both. The restart test ends with its thread still running and depends on this.
    ~Ticker() override { stopThread(); }
    void tick() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            starts_.push_back(Clock::now());
        }
        // The sleep is outside the lock so that starts() need not wait for it.
        sleepMs(tickMs_);
        ++ticks;
    }
    std::vector<Clock::time_point> starts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }
    std::atomic<int> ticks{0};

private:
    int tickMs_;
    std::mutex mutex_;
    std::vector<Clock::time_point> starts_;
};

TEST(PlugBaseThread, StopWithoutThreadReturnsAtOnce) {
    Ticker t;
    EXPECT_FALSE(t.isThreadRunning());
    t.stopThread();
    t.stopThread();
    EXPECT_EQ(t.ticks, 0);
}

// Each round is the tick plus the interval; stop joins the worker, so no
// tick runs after stopThread returns.
TEST(PlugBaseThread, TicksEveryIntervalPlusTickAndStopsJoined) {
    Ticker t(2);
    t.setInterval(10);
    ASSERT_TRUE(t.startThread());
    EXPECT_FALSE(t.startThread());
    while (t.ticks < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    t.stopThread();
    EXPECT_FALSE(t.isThreadRunning());
    const int after = t.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(t.ticks, after);
    auto starts = t.starts();
    ASSERT_GE(starts.size(), 4u);
    // A 2 ms tick plus the 10 ms interval gives at least 12 ms between starts. There is no upper
    // limit, since the scheduler may add any delay.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(12));
    // Restart after a stop.
    ASSERT_TRUE(t.startThread());
    while (t.ticks == after)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PlugBaseMutex, ReentrantAndTriedFromOtherThreads) {
    PlugBaseMutex m;
    m.lock();
    EXPECT_TRUE(m.try_lock());  // same thread re-enters
    bool other = true;
    std::thread([&] { other = m.try_lock(); }).join();
    EXPECT_FALSE(other);
    // One unlock for lock() and one for the successful try_lock(); after just one, the mutex would
    // still belong to this thread.
    m.unlock();
    m.unlock();
    std::thread([&] {
        other = m.try_lock();
        if (other)
            m.unlock();
    }).join();
    EXPECT_TRUE(other);
}

}  // namespace
