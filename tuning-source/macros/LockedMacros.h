// Scoped access to a macro list: the list's mutex is held from construction
// until the handle goes away, and whatever owns the list (the scale holding
// it) stays alive as long. Any thread. The list's mutex is not recursive:
// never take a second handle on a list while one is held on this thread.
#pragma once

#include "tuning-source/macros/Macros.h"

#include <memory>
#include <utility>

namespace zirade {

class LockedMacros {
public:
    LockedMacros() = default;
    // owner: what keeps the list alive (none for a list that outlives the handle).
    explicit LockedMacros(Macros* list, std::shared_ptr<const void> owner = {}) : owner_(std::move(owner)), list_(list) {
        if (list_)
            list_->lock();
    }
    ~LockedMacros() {
        if (list_)
            list_->unlock();
    }
    LockedMacros(const LockedMacros&) = delete;
    LockedMacros& operator=(const LockedMacros&) = delete;
    LockedMacros(LockedMacros&& other) noexcept
        : owner_(std::move(other.owner_)), list_(std::exchange(other.list_, nullptr)) {}
    LockedMacros& operator=(LockedMacros&&) = delete;

    Macros* operator->() const noexcept { return list_; }
    Macros& operator*() const noexcept { return *list_; }
    Macros* get() const noexcept { return list_; }
    explicit operator bool() const noexcept { return list_ != nullptr; }

private:
    // Released after the destructor's unlock.
    std::shared_ptr<const void> owner_;
    Macros* list_ = nullptr;
};

} // namespace zirade
