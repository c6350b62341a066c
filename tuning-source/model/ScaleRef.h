// A shared hold on one scale of the scale list: -> locks the scale's mutex
// for one call, lock() for a scope. Copies may be held on any thread; the
// scale lives while any copy does.
#pragma once

#include "Libraries/Framework/LockingProxy.h"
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
    Scale* get() const { return scale_.get(); }
    const std::shared_ptr<Scale>& shared() const { return scale_; }
    explicit operator bool() const { return scale_ != nullptr; }
    bool operator==(const ScaleRef& other) const { return scale_ == other.scale_; }

private:
    std::shared_ptr<Scale> scale_;
};

} // namespace zirade
