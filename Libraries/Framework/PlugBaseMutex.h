#pragma once

#include <mutex>

// Mix-in giving a class one re-entrant critical section. Drawing code uses
// try_lock() and skips its work when the section is busy.
class PlugBaseMutex {
public:
    PlugBaseMutex() = default;
    PlugBaseMutex(const PlugBaseMutex&) = delete;
    PlugBaseMutex& operator=(const PlugBaseMutex&) = delete;
    virtual ~PlugBaseMutex() = default;

    void lock() { criticalSection.lock(); }
    bool try_lock() { return criticalSection.try_lock(); }
    void unlock() { criticalSection.unlock(); }

    std::recursive_mutex criticalSection;
};
