// Paces a race test's helper threads by the steps of the thread they race, so
// that each runs a fixed amount of work per step instead of a fixed rate: on a
// loaded machine the helpers slow down with the racing thread rather than pile
// up work it cannot keep up with. Thread-safe; one object per test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace racetest {

class RacePace {
public:
    // The racing thread begins its next step (the first step needs no call).
    void step() { steps_.fetch_add(1); }
    // The racing thread is done: waiting helpers stop.
    void finish() { done_.store(true); }
    bool finished() const { return done_.load(); }

    // Waits until round `round` (from 0) of a helper allowed `perStep` rounds
    // a step may start; false once the racing thread has finished.
    bool allow(long round, long perStep) const {
        while (!done_.load()) {
            if (round < (steps_.load() + 1) * perStep) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Waits while the engine's worker has `limit` or more entries queued: a
    // producer ahead of the worker waits for it. False once finished.
    template <class Engine>
    bool waitForWorker(const Engine& engine, std::size_t limit) const {
        while (!done_.load()) {
            if (engine.queuedEntryCount() < limit) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    std::atomic<long> steps_{0};
    std::atomic<bool> done_{false};
};

} // namespace racetest
