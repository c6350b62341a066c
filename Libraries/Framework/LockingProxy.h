#pragma once

#include <utility>

// Scoped access to an object that has its own mutex: the object's lock() is
// called on construction and unlock() when the proxy goes away. The guarded
// type provides lock() and unlock() (a recursive mutex allows nested proxies).
template <class T>
class LockingProxy {
public:
    explicit LockingProxy(T* object) : object_(object) {
        if (object_)
            object_->lock();
    }
    ~LockingProxy() {
        if (object_)
            object_->unlock();
    }
    LockingProxy(const LockingProxy&) = delete;
    LockingProxy& operator=(const LockingProxy&) = delete;
    LockingProxy(LockingProxy&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    LockingProxy& operator=(LockingProxy&&) = delete;

    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_;
};
