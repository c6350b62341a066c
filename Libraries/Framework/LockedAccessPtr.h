#pragma once

#include "Libraries/Framework/LockingProxy.h"

#include <memory>
#include <utility>

// Owns an object that has its own mutex and hands it out only under that
// mutex: ptr->call() holds the lock for the whole call, ptr.lock() for a scope.
template <class T>
class LockedAccessPtr {
public:
    LockedAccessPtr() = default;
    explicit LockedAccessPtr(T* object) : object_(object) {}
    explicit LockedAccessPtr(std::unique_ptr<T> object) : object_(object.release()) {}
    ~LockedAccessPtr() { destroy(); }

    LockedAccessPtr(const LockedAccessPtr&) = delete;
    LockedAccessPtr& operator=(const LockedAccessPtr&) = delete;
    LockedAccessPtr(LockedAccessPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    LockedAccessPtr& operator=(LockedAccessPtr&& other) noexcept {
        if (this != &other) {
            destroy();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    LockingProxy<T> operator->() const { return LockingProxy<T>(object_); }
    LockingProxy<T> lock() const { return LockingProxy<T>(object_); }

    bool isSet() const noexcept { return object_ != nullptr; }
    explicit operator bool() const noexcept { return isSet(); }

    // Takes the object out under its mutex; the caller owns it. Null when empty.
    [[nodiscard]] T* release() {
        if (!object_)
            return nullptr;
        T* object = object_;
        object->lock();
        object_ = nullptr;
        object->unlock();
        return object;
    }

private:
    // Waits for any access still under way, then destroys the object.
    void destroy() {
        if (!object_)
            return;
        object_->lock();
        object_->unlock();
        delete std::exchange(object_, nullptr);
    }

    T* object_ = nullptr;
};
