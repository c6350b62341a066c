#pragma once

#include <mutex>
#include <vector>

// A growable array with a plain (non-recursive) mutex, for LockedAccessPtr.
template <class T>
class LockableVector : public std::vector<T> {
public:
    using std::vector<T>::vector;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};
