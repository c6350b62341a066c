// Macro settings addressed by GUI tag, and their 0..1 control values.
#include "tuning-source/macros/Macro.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

// This is the bottom of the range clampMacroInterval keeps; with 2.0 as the top,
// macroIntervalToNormalised maps the two ends to 0 and 1.
constexpr double kMinMacroInterval = 1.000005776243187;  // 0.01 cent
constexpr int kLastPrimeIndex = kPrimeTableSize - 1;

// Truncates toward zero after limiting, so 2.9 gives 2. The limit has to come before the cast,
// because converting a double outside the range of int is undefined. NaN needs its own test since
// std::clamp passes it through; it becomes lo.
int clampTrunc(double v, int lo, int hi) {
    if (std::isnan(v))
        return lo;
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

// Like clampTrunc, but limited only by the range of int, and NaN becomes 0. Both bounds are exact
// as doubles, so the cast stays defined.
int truncInt(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

// The pointer leads into this macro, so writing through it changes the setting, and it must not
// outlive the macro. The tags handled are those isMacroIntervalTag accepts with includeSnapError
// set; a new interval tag belongs in both switches.
Ratio* Macro::intervalForTag(int tag) {
    switch (tag) {
    case kMacroRefFreqRange: return &refFreqRange;
    case kMacroRefFreqStep: return &refFreqStep;
    case kMacroPAdjRange: return &adjusterRange;
    case kMacroScaleMorphShift: return &scaleMorphShift;
    case kMacroRandomRange: return &randomAmount;
    case kMacroExpandRange: return &expandRange;
    case kMacroCollapseRange: return &collapseRange;
    case kMacroSnapError: return &convertError;
    default: return nullptr;
    }
}

// Stores r as given, without limiting or reducing it; clampMacroInterval does that as a separate
// step. Null means that the tag names no interval and nothing was written.
Ratio* Macro::setIntervalForTag(int tag, const Ratio& r) {
    Ratio* target = intervalForTag(tag);
    if (target)
        *target = r;
    return target;
}

// Flags read as 1.0 or 0.0. An unknown tag also reads as 0.0, which looks like a real zero;
// isMacroSettingTag tells the two apart and must list the same tags as this switch and
// setParameter.
double Macro::getParameter(int tag) const {
    switch (tag) {
    case kMacroPAdjPriority: return priority;
    case kMacroPAdjPriorityNum: return priorityNum;
    case kMacroPAdjPickup: return pickup;
    case kMacroPAdjMode: return adjusterTemporary ? 1.0 : 0.0;
    case kMacroScaleMorphType: return scaleMorphType;
    case kMacroScaleMorphMode: return scaleMorphMode;
    case kMacroScaleMorphFixedScale: return fixedScale ? 1.0 : 0.0;
    case kMacroScaleMorphScale: return scaleIndex;
    case kMacroRandomMode: return randomMode;
    case kMacroSnapPrimeLimit: return primeLimit;
    case kMacroSnapTenneyHeight: return tenneyHeight;
    case kMacroSnapCompoundLimit: return compoundLimit;
    case kMacroTransposeType: return transposeType;
    case kMacroTransposeAdaptive: return modIntervals ? 1.0 : 0.0;
    case kMacroTransposeAllowDrift: return allowDrift ? 1.0 : 0.0;
    case kMacroTransposeDriftScale: return driftScale;
    default: return 0.0;
    }
}

// Values outside a setting's range are pulled to its nearest end rather than refused: a pickup of
// 7 is stored as 3. Unknown tags change nothing.
void Macro::setParameter(int tag, double v) {
    switch (tag) {
    case kMacroPAdjPriority: priority = clampTrunc(v, 0, 4); break;
    case kMacroPAdjPriorityNum: priorityNum = truncInt(v); break;
    case kMacroPAdjPickup: pickup = clampTrunc(v, 0, 3); break;
    case kMacroPAdjMode: adjusterTemporary = v != 0.0; break;
    case kMacroScaleMorphType: scaleMorphType = clampTrunc(v, 0, 2); break;
    case kMacroScaleMorphMode: scaleMorphMode = clampTrunc(v, 0, 2); break;
    case kMacroScaleMorphFixedScale: fixedScale = v != 0.0; break;
    case kMacroScaleMorphScale: scaleIndex = truncInt(v); break;
    case kMacroRandomMode: randomMode = clampTrunc(v, 0, 3); break;
    // The lower end is 2 because snapping compares primeLimit - 1 prime rows, which leaves at
    // least one row in reach.
    case kMacroSnapPrimeLimit: primeLimit = clampTrunc(v, 2, kLastPrimeIndex); break;
    case kMacroSnapTenneyHeight: tenneyHeight = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 100.0); break;
    case kMacroSnapCompoundLimit: compoundLimit = clampTrunc(v, 0, 10); break;
    case kMacroTransposeType: transposeType = clampTrunc(v, 0, 4); break;
    case kMacroTransposeAdaptive: modIntervals = v != 0.0; break;
    case kMacroTransposeAllowDrift: allowDrift = v != 0.0; break;
    case kMacroTransposeDriftScale: driftScale = truncInt(v); break;
    default: break;
    }
}

bool isMacroSettingTag(int tag) {
    switch (tag) {
    case kMacroPAdjPriority: case kMacroPAdjPriorityNum: case kMacroPAdjPickup: case kMacroPAdjMode:
    case kMacroScaleMorphType: case kMacroScaleMorphMode: case kMacroScaleMorphFixedScale: case kMacroScaleMorphScale:
    case kMacroRandomMode: case kMacroSnapPrimeLimit: case kMacroSnapTenneyHeight: case kMacroSnapCompoundLimit:
    case kMacroTransposeType: case kMacroTransposeAdaptive: case kMacroTransposeAllowDrift:
    case kMacroTransposeDriftScale:
        return true;
    default:
        return false;
    }
}

// Only the three snap limits among the macro settings have a scale in snapParamToNormalised, so
// the other settings answer 0.0 whatever they hold.
double Macro::normalisedParameter(int tag) const { return snapParamToNormalised(tag, getParameter(tag)); }

bool isMacroIntervalTag(int tag, bool includeSnapError) {
    switch (tag) {
    case kMacroRefFreqRange: case kMacroRefFreqStep: case kMacroPAdjRange: case kMacroScaleMorphShift:
    case kMacroRandomRange: case kMacroExpandRange: case kMacroCollapseRange:
        return true;
    case kMacroSnapError:
        return includeSnapError;
    default:
        return false;
    }
}

bool isSnapIntegerTag(int tag) {
    return tag == kMacroSnapPrimeLimit || tag == kMacroSnapTenneyHeight || tag == kMacroSnapCompoundLimit;
}

// Computed in double precision so that every setting reads back unchanged.
double snapParamToNormalised(int tag, double v) {
    const double last = kLastPrimeIndex;
    double n;
    switch (tag) {
    // The values 2 to last number last - 1, and dividing by that count gives each an equal cell of
    // 0..1. The highest value therefore lands just below 1.
    case kMacroSnapPrimeLimit: n = (std::clamp(v, 2.0, last) - 2.0) / (last - 1.0); break;
    case kMacroSnapTenneyHeight: n = std::clamp(v, 0.0, 100.0) / 100.0; break;
    // Eleven values share the range: 3 becomes 3/11, about 0.273, and 10 becomes 10/11, about
    // 0.909.
    case kMacroSnapCompoundLimit: n = std::clamp(v, 0.0, 10.0) / 11.0; break;
    case kMacroSnapPrimeTableMinExp: case kMacroSnapPrimeTableMaxExp:
    case kSetupPrimeTableMinExp: case kSetupPrimeTableMaxExp:
        // Shifts -2048..2048 to 0..4096 and divides by the 4097 possible values, so exponent 0
        // becomes 2048/4097, about 0.49988.
        n = (std::clamp(v, -2048.0, 2048.0) + 2048.0) / 4097.0;
        break;
    default:
        return 0.0;
    }
    // A NaN in v survives std::clamp and the arithmetic, so it is caught here for all the cases at
    // once.
    if (std::isnan(n))
        return 0.0;
    return std::clamp(n, 0.0, 1.0);
}

double snapParamFromNormalised(int tag, double x) {
    const double f = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    const double last = kLastPrimeIndex;
    switch (tag) {
    case kMacroSnapPrimeLimit:
        // At f = 1 the sum is last + 1, one past the highest value, so the outer clamp is needed.
        return std::clamp(std::floor(f * (last - 1.0) + 2.0 + 0.00001), 2.0, last);
    case kMacroSnapTenneyHeight:
        return std::clamp(100.0 * f, 0.0, 100.0);
    case kMacroSnapCompoundLimit:
        return std::clamp(std::floor(11.0 * f + 0.00001), 0.0, 10.0);
    case kMacroSnapPrimeTableMinExp: case kMacroSnapPrimeTableMaxExp:
    case kSetupPrimeTableMinExp: case kSetupPrimeTableMaxExp:
        // Floor rather than truncation keeps the cells equal below zero: f = 0.25 gives -1023.75
        // and so -1024, where a cast would give -1023.
        return std::clamp(std::floor(4097.0 * f - 2048.0 + 0.00001), -2048.0, 2048.0);
    default:
        return 0.0;
    }
}

double macroIntervalToNormalised(const Ratio& r) {
    // An unset ratio is shown as about 0.5 cent, which normalises to about 0.00041.
    const double value = r.isSet() ? r.value() : 1.000288853;
    const double cents = 1200.0 * std::log2(value);
    // Linear in cents from 0.01 to 1200: 3/2 is about 701.955 cents and gives about 0.585. The
    // result is not limited, so a ratio outside that range falls outside 0..1.
    return (cents - 0.01) / 1199.99;
}

// Limits num/den to 0.01 cent up to an octave. A zero den with a positive num gives infinity and
// so 2/1, 0/0 gives the minimum, and so does a negative quotient. Both numbers arrive by value, so
// they may be read from dest itself.
void clampMacroInterval(Ratio& dest, double num, double den) {
    const double v = num / den;
    if (std::isnan(v)) {
        dest = Ratio(kMinMacroInterval, 1.0);
        return;
    }
    if (v > 2.0) {
        dest = Ratio(2.0, 1.0);
        return;
    }
    if (v < kMinMacroInterval) {
        dest = Ratio(kMinMacroInterval, 1.0);
        return;
    }
    dest = Ratio(num, den);
    // Whole numbers are reduced, so 6/4 is stored as 3/2, while 1.5/1 stays as it is. The sign and
    // size tests must precede the casts, since converting a double that uint64_t cannot hold is
    // undefined.
    if (isIntegerValue(num) && isIntegerValue(den) && num >= 0.0 && den >= 0.0 && num < kTwoPow64 &&
        den < kTwoPow64) {
        uint64_t g = greatestCommonDivisor(static_cast<uint64_t>(num), static_cast<uint64_t>(den));
        if (g >= 2)
            dest = Ratio(num / static_cast<double>(g), den / static_cast<double>(g));
    }
}

} // namespace zirade
