// Converts between ratios and interval sizes in the chosen unit
// (cents, or commas of a chosen ratio).
#pragma once

#include "tuning-source/model/Ratio.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zirade {

class LIMConvert {
public:
    LIMConvert() { update(); }
    virtual ~LIMConvert() = default;

    // Refuses (returns false, nothing changed) a measuring period that is not
    // above 1/1 or a unit count that is not positive and finite.
    bool set(double unitsPerPeriod, double periodNum, double periodDen, const char* unitName);
    void update();

    double ratioToUnits(double ratio) const;
    double unitsToRatio(double units) const;
    Ratio ratioFromUnits(double units) const;

    double unitsPerPeriod = 1200.0;
    double periodNum = 2.0;
    double periodDen = 1.0;
    double periodRatio = 2.0;
    double logPeriodRatio = 0.0;
    std::string unitName = "cents";
    std::string unitNameUpper;
    std::string unitNameCapitalised;
};

// Same conversion under the name other code uses.
inline Ratio unitsToRatioRecord(const LIMConvert& c, double units) { return c.ratioFromUnits(units); }

// The converter that other threads read: an immutable object replaced whole
// by an atomic pointer. Converters are kept until this object goes away, so a
// pointer a reader holds stays valid; the unit changes only by user action.
class SharedLIMConvert {
public:
    SharedLIMConvert();
    SharedLIMConvert(const SharedLIMConvert&) = delete;
    SharedLIMConvert& operator=(const SharedLIMConvert&) = delete;

    // A pointer that does not own the converter: it stays valid while this lives.
    std::shared_ptr<const LIMConvert> get() const {
        return std::shared_ptr<const LIMConvert>(std::shared_ptr<const void>(), current_.load(std::memory_order_acquire));
    }
    // Builds a new converter; false (the old one stays) when it is refused.
    bool set(double unitsPerPeriod, double periodNum, double periodDen, const char* unitName);

private:
    std::mutex writeMutex_;
    std::vector<std::unique_ptr<const LIMConvert>> converters_;
    std::atomic<const LIMConvert*> current_;
};

} // namespace zirade
