// A hold on a macro list that keeps whatever owns it (the scale holding it)
// alive and reaches the list only through lock(). Copies may be held on any
// thread; the list itself is read and changed under the handle lock() gives.
#pragma once

#include "tuning-source/macros/LockedMacros.h"

#include <memory>
#include <utility>

namespace zirade {

class MacroListRef {
public:
    MacroListRef() = default;
    // owner: what keeps the list alive (none for a list that outlives every copy).
    explicit MacroListRef(Macros* list, std::shared_ptr<const void> owner = {}) : owner_(std::move(owner)), list_(list) {}

    LockedMacros lock() const { return LockedMacros(list_, owner_); }
    // The list without its lock, for a reader that keeps its writers out by
    // other means (inside the engine's write, with the worker held).
    Macros* unlocked() const noexcept { return list_; }
    // The list as JSON, written under its lock (the list takes it itself).
    JsonNode* toJson() const { return list_ ? list_->toJson() : nullptr; }
    // Frees what the list handed over in deferred clears; no handle needed (the
    // list takes a lock of its own, and none when nothing is handed over).
    void releaseDeferred() const {
        if (list_) list_->releaseDeferred();
    }
    explicit operator bool() const noexcept { return list_ != nullptr; }
    bool operator==(const MacroListRef& other) const noexcept { return list_ == other.list_; }

private:
    std::shared_ptr<const void> owner_;
    Macros* list_ = nullptr;
};

} // namespace zirade
