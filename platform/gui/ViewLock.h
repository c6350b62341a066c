// The one view lock of a frame: recursive, and able to tell whether the calling
// thread holds it (debug checks around tree changes).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace VSTGUI {

class ViewLock {
public:
    void lock() {
        mutex.lock();
        if (depth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex.try_lock()) return false;
        if (depth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        if (--depth == 0) owner.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }
    bool heldByCurrentThread() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> owner{};
    int depth = 0; // guarded by mutex
};

} // namespace VSTGUI
