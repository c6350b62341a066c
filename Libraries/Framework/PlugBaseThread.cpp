/*
 * Whether thread_ is joinable serves as the running state: startThread() launches threadLoop()
 * only when it is not, and stopThread() raises the flag and joins, after which a new start can
 * succeed.
 */
#include "Libraries/Framework/PlugBaseThread.h"

#include "platform/vst3/ModuleThreads.h"

#include <chrono>

PlugBaseThread::~PlugBaseThread() { stopThread(); }

bool PlugBaseThread::threadLoop() {
    // The flag is not looked at during the sleep, so stopping can take the current tick plus a
    // full interval.
    while (!stop_.load(std::memory_order_acquire)) {
        tick();
        sleepMs(interval());
    }
    return stop_.load(std::memory_order_acquire);
}

void PlugBaseThread::setInterval(int32_t milliseconds) {
    interval_.store(milliseconds < 0 ? 0 : milliseconds, std::memory_order_relaxed);
}

bool PlugBaseThread::startThread() {
    if (thread_.joinable())
        return false;
    // Cleared before the thread exists; a flag left from an earlier stop would end the new loop
    // before its first tick.
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { threadLoop(); });
    // Unloading the module stops a worker whose owner is still alive.
    moduleJoiner_ = sorvane::ModuleThreads::addJoiner([this] { stopThread(); });
    return true;
}

void PlugBaseThread::stopThread() {
    if (!thread_.joinable())
        return;
    sorvane::ModuleThreads::removeJoiner(moduleJoiner_);
    stop_.store(true, std::memory_order_release);
    thread_.join();
}

void PlugBaseThread::sleepMs(int32_t milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
