// A shared hold on one scale of the scale list: -> locks the scale's mutex
// for one call, lock() for a scope, macroList() / lockMacros() its macro list.
// Copies may be held on any thread; the scale lives while any copy does.
#pragma once

#include "Libraries/Framework/LockingProxy.h"
#include "tuning-source/macros/MacroListRef.h"
#include "tuning-source/model/Scale.h"

#include <memory>
#include <utility>

namespace zirade {

class ScaleRef {
public:
    ScaleRef() = default;
    explicit ScaleRef(std::shared_ptr<Scale> scale) : scale_(std::move(scale)) {}

    LockingProxy<Scale> operator->() const { return LockingProxy<Scale>(scale_.get()); }
    LockingProxy<Scale> lock() const { return LockingProxy<Scale>(scale_.get()); }
    // The scale's macro list, keeping the scale alive. The scale's lock covers
    // only the lookup; being recursive, a holder of it may call these too (the
    // scale's lock before its list's).
    MacroListRef macroList() const {
        Macros* list = nullptr;
        if (auto held = lock())
            list = &held->macros;
        return MacroListRef(list, scale_);
    }
    // The same list locked for the handle's scope.
    LockedMacros lockMacros() const { return macroList().lock(); }
    Scale* get() const { return scale_.get(); }
    const std::shared_ptr<Scale>& shared() const { return scale_; }
    explicit operator bool() const { return scale_ != nullptr; }
    bool operator==(const ScaleRef& other) const { return scale_ == other.scale_; }

private:
    std::shared_ptr<Scale> scale_;
};

} // namespace zirade
