/*
 * Converts between frequency ratios and a logarithmic unit defined by a period and its number of
 * units, and shares the current converter between threads. Changing the unit never edits a shared
 * converter: a new one is filled in, stored and then published through the atomic pointer.
 */
#include "tuning-source/model/LIMConvert.h"

#include <cctype>
#include <algorithm>
#include <cmath>

namespace zirade {

bool LIMConvert::set(double units, double num, double den, const char* name) {
    double ratio = num / den;
    // The period must exceed 1/1 so that its logarithm, a divisor later, is positive. All checks
    // precede the first assignment.
    if (!std::isfinite(units) || units <= 0.0 || !std::isfinite(ratio) || !(ratio > 1.0))
        return false;
    unitsPerPeriod = units;
    periodNum = num;
    periodDen = den;
    unitName = name ? name : "";
    update();
    return true;
}

// Must follow any change to the period or name, because ratioToUnits and unitsToRatio read only
// the derived fields.
void LIMConvert::update() {
    periodRatio = periodNum / periodDen;
    logPeriodRatio = std::log(periodRatio);
    unitNameUpper = unitName;
    for (char& c : unitNameUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unitNameCapitalised = unitName;
    if (!unitNameCapitalised.empty())
        unitNameCapitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(unitNameCapitalised[0])));
}

double LIMConvert::ratioToUnits(double ratio) const {
    // With 1200 units to 2/1, a ratio of 3/2 gives about 701.955.
    return std::log(ratio) * unitsPerPeriod / logPeriodRatio;
}

double LIMConvert::unitsToRatio(double units) const {
    return std::pow(periodRatio, units / unitsPerPeriod);
}

Ratio LIMConvert::ratioFromUnits(double units) const {
    Ratio r;
    // Counting whole periods allows a true fraction: two units of 81/80 give 6561/6400 instead of
    // a decimal over 1.
    if (unitsPerPeriod == 1.0 && isIntegerValue(units) && isIntegerValue(periodNum) && isIntegerValue(periodDen)) {
        double n = std::pow(periodNum, units);
        double d = std::pow(periodDen, units);
        if (std::isfinite(n) && std::isfinite(d)) {
            r.set(n, d);
            return r;
        }
    }
    // An overflowing power is still a ratio above the range, not a non-number.
    r.set(std::min(std::pow(periodRatio, units / unitsPerPeriod), 2.0 * kRatioMax), 1.0);
    return r;
}

SharedLIMConvert::SharedLIMConvert() {
    converters_.push_back(std::make_unique<const LIMConvert>());
    current_.store(converters_.back().get(), std::memory_order_release);
}

bool SharedLIMConvert::set(double units, double num, double den, const char* name) {
    auto next = std::make_unique<LIMConvert>();
    if (!next->set(units, num, den, name))
        return false;
    std::lock_guard<std::mutex> guard(writeMutex_);
    // Growing the vector moves only the owning pointers, so converters that readers hold stay
    // where they are.
    converters_.push_back(std::move(next));
    current_.store(converters_.back().get(), std::memory_order_release);
    return true;
}

} // namespace zirade
