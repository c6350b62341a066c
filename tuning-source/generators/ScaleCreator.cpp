/*
 * Common ground for the scale creators: it maps parameter indexes to rows stored in a Scale,
 * formats their values, and supplies the arithmetic for generator chains. Reads and writes go
 * through rowOf, so an unmapped index yields a default value or no change. Changed and enabled
 * flags are atomics kept outside the Scale lock. On the scale side, generatorChain and
 * advancePower produce powers, and finishIntervals must run last, as it turns raw intervals into
 * an ordered list without repeats.
 */
#include "tuning-source/generators/ScaleCreator.h"

#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/model/LIMConvert.h"
#include "platform/os/NumberText.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace zirade {

using sorvane::numtext::formatFixed;
using sorvane::numtext::formatInt;

// "2.500" becomes "2.5" and "3.000" becomes "3". Text without a point, such as "100" or "3/2",
// returns untouched, so the zeros of whole numbers survive.
std::string trimTrailingZerosText(std::string text) {
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        --end;
    text.erase(end);
    return text;
}

ScaleCreator::ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups, std::string title,
                           std::vector<CreatorParam> params)
    : activeScale_(std::move(activeScale)), groups_(groups), title_(std::move(title)), params_(std::move(params)),
      changed_(new std::atomic<bool>[params_.size() + 1]), enabled_(new std::atomic<bool>[params_.size() + 1]) {
    // The flag arrays hold one element more than there are parameters, hence the <= bound.
    for (size_t i = 0; i <= params_.size(); ++i) {
        changed_[i] = false;
        enabled_[i] = true;
    }
}

ScaleCreator::~ScaleCreator() = default;

std::vector<CreatorGenerator> ScaleCreator::generators(Scale&) { return {}; }

int ScaleCreator::paramIndexInGroup(int index) const {
    return index >= 0 && index < numParams() ? params_[index].indexInGroup : -1;
}

int ScaleCreator::paramGroup(int index) const { return index >= 0 && index < numParams() ? params_[index].group : -1; }

CreatorParam ScaleCreator::param(int index) const {
    return index >= 0 && index < numParams() ? params_[index] : CreatorParam();
}

// The group decides which stored row the parameter reads and writes. A group outside the list
// makes rowOf return null, and the parameter then reads as a default and ignores writes.
void ScaleCreator::setParamGroup(int index, int group) {
    if (index >= 0 && index < numParams())
        params_[index].group = group;
}

double ScaleCreator::parseValueText(int, const char* text) { return text ? parseNumber(text) : 0.0; }

void ScaleCreator::buildParamMenu(int, CreatorMenuSink*) {}

bool ScaleCreator::isParamEnabled(int index, bool) {
    return index >= 0 && index < numParams() && enabled_[index].load(std::memory_order_relaxed);
}

bool ScaleCreator::takeParamChanged(int index) {
    if (index < 0 || index >= numParams())
        return false;
    // Reading and clearing in one step means a mark set by another thread at the same moment is
    // either returned now or kept for the next call.
    return changed_[index].exchange(false, std::memory_order_relaxed);
}

bool ScaleCreator::isActive(Scale& scale) const { return activeScale_ && activeScale_() == &scale; }

void ScaleCreator::markChanged(int index) {
    if (index >= 0 && index < numParams())
        changed_[index].store(true, std::memory_order_relaxed);
}

void ScaleCreator::setEnabled(int index, bool on) {
    if (index >= 0 && index < numParams())
        enabled_[index].store(on, std::memory_order_relaxed);
}

// Checks the index, then its group, then the row within the group; null means there is no such
// parameter. The result points into the group's rows, so it must not be kept across a change to
// them.
const CreatorParamDef* ScaleCreator::rowOf(int index) const {
    if (index < 0 || index >= numParams())
        return nullptr;
    const CreatorParam& p = params_[index];
    if (p.group < 0 || p.group >= static_cast<int>(groups_.size()))
        return nullptr;
    const auto& rows = groups_[p.group].rows;
    if (p.indexInGroup < 0 || p.indexInGroup >= static_cast<int>(rows.size()))
        return nullptr;
    return &rows[p.indexInGroup];
}

CreatorValue ScaleCreator::paramValue(Scale& scale, int index) const {
    if (!rowOf(index))
        return CreatorValue();
    std::lock_guard<Scale> lock(scale);
    return scale.creatorParamValue(params_[index].group, params_[index].indexInGroup);
}

void ScaleCreator::setParamValue(Scale& scale, int index, double value, double den) {
    const CreatorParamDef* row = rowOf(index);
    if (!row)
        return;
    {
        // The value is read, altered and written back under one lock, so no other holder of the
        // lock can change it in between.
        std::lock_guard<Scale> lock(scale);
        const int group = params_[index].group, param = params_[index].indexInGroup;
        CreatorValue v = scale.creatorParamValue(group, param);
        switch (row->kind) {
        case kCreatorParamInt:
            // NaN passes through clamp unchanged and has no defined int conversion, so it is
            // refused. Clamping comes before the cast for a similar reason: with a maximum of 100,
            // 1e12 becomes 100 instead of overflowing. A value of 4.9 is cut to 4.
            if (std::isnan(value))
                return;
            v.intValue = static_cast<int32_t>(
                std::clamp(value, static_cast<double>(row->min.intValue), static_cast<double>(row->max.intValue)));
            break;
        case kCreatorParamFloat:
            if (std::isnan(value))
                return;
            v.floatValue = std::clamp(static_cast<float>(value), row->min.floatValue, row->max.floatValue);
            break;
        case kCreatorParamRatio:
            // Ratios are stored without a range check, and no other kind uses den.
            v.ratio.set(value, den);
            break;
        default:
            return;
        }
        scale.setCreatorParamValue(group, param, v);
    }
    // Flags describe the active scale, so editing another one leaves them alone.
    if (isActive(scale))
        markChanged(index);
}

void ScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    setParamValue(scale, index, value, den);
}

std::string ScaleCreator::paramValueText(int index, bool alt, int precision) { return baseText(index, alt, precision); }

std::string ScaleCreator::baseText(int index, bool alt, int precision) const {
    const CreatorParamDef* row = rowOf(index);
    Scale* scale = activeScale_ ? activeScale_() : nullptr;
    if (!row || !scale)
        return {};
    const CreatorValue v = paramValue(*scale, index);
    const std::string& unit = alt ? row->altUnit : row->unit;
    switch (row->kind) {
    case kCreatorParamInt: {
        std::string text = formatInt(v.intValue);
        return row->unit.empty() ? text : text + " " + unit;
    }
    case kCreatorParamFloat: {
        // A negative precision asks for the default decimals of the row.
        const int decimals = precision >= 0 ? precision : (alt ? row->altPrecision : row->precision);
        std::string text = formatFixed(v.floatValue, decimals);
        return row->unit.empty() ? text : text + " " + unit;
    }
    case kCreatorParamRatio: {
        std::string text;
        if (alt) {
            // The alternate form of a ratio is its size in the scale's units.
            text = formatFixed(scale->getLIMConvert()->ratioToUnits(v.ratio.value()), precision >= 0 ? precision : 2);
        } else if (v.ratio.isIntegral() && v.ratio.num >= 0 && v.ratio.den >= 0) {
            char buffer[256];
            // Two numbers of up to 20 digits and a slash fit easily. The sign test above keeps
            // negative values away from the unsigned casts; those are shown as decimals.
            std::snprintf(buffer, sizeof buffer, "%llu/%llu", static_cast<unsigned long long>(v.ratio.num),
                          static_cast<unsigned long long>(v.ratio.den));
            text = buffer;
        } else {
            text = formatFixed(v.ratio.value(), precision >= 0 ? precision : 3);
        }
        // Zeros are trimmed only for a caller that set a precision, so 1.5 shown as a decimal
        // keeps its default form "1.500".
        return precision >= 0 ? trimTrailingZerosText(text) : text;
    }
    default:
        return {};
    }
}

std::string ScaleCreator::unitsText(int index, int precision) const {
    Scale* scale = activeScale_ ? activeScale_() : nullptr;
    if (!scale || !rowOf(index))
        return {};
    const Ratio g = paramValue(*scale, index).ratio;
    auto c = scale->getLIMConvert();
    const double v = c->ratioToUnits(g.value());
    int decimals = precision;
    // Decimals are dropped when the value is whole to two places. 700.001 compares 70000 with
    // 70000 and shows none, while 701.955 compares 70200 with 70196 and shows two.
    if (decimals < 0)
        decimals = std::round(v) * 100.0 == std::round(v * 100.0) ? 0 : 2;
    std::string text = formatFixed(v, decimals);
    if (precision >= 0)
        text = trimTrailingZerosText(text);
    return text + " " + c->unitName;
}

// Ratios written differently, such as 3/2 and 6/4, match through their values. The tolerance is an
// absolute difference of values, not a relative one.
bool ScaleCreator::sameInterval(const Ratio& a, const Ratio& b) {
    return (a.num == b.num && a.den == b.den) || std::fabs(a.value() - b.value()) < kRatioEqualTolerance;
}

// Multiplies current by a/b, with numerator and denominator kept apart so that 3/2 becomes 9/4. If
// either overflows, the power continues as value over 1: for 3/2 the numerator no longer fits at
// power 647, though the value is only about 10^114. A false result ends the chain, and current
// must not be used after it.
bool ScaleCreator::advancePower(Ratio& current, double a, double b) {
    const double n = current.num * a;
    const double d = current.den * b;
    if (!std::isfinite(n) || !std::isfinite(d)) {
        const double v = current.value() * (a / b);
        if (!std::isfinite(v))
            return false;
        current = Ratio(v, 1.0);
    } else {
        current = Ratio(n, d);
    }
    // A power whose value underflows to 0 or overflows would enter the scale as no interval.
    const double v = current.value();
    return current.num != 0.0 && current.den != 0.0 && v > 0.0 && std::isfinite(v);
}

// Element i is the i-th power, or its inverse when inverse is set, and element 0 is 1/1. A zero or
// non-finite generator, or a count of 0, returns just 1/1, so callers can rely on a non-empty
// list. It may be shorter than count + 1 when the cap is reached or a power fails.
std::vector<Ratio> ScaleCreator::generatorChain(int count, bool inverse, const Ratio& generator) {
    std::vector<Ratio> list{Ratio(1.0, 1.0)};
    const double a = inverse ? generator.den : generator.num;
    const double b = inverse ? generator.num : generator.den;
    if (a == 0.0 || b == 0.0 || !std::isfinite(a) || !std::isfinite(b))
        return list;
    Ratio g(a, b);
    for (int appended = 0; appended < count && static_cast<int>(list.size()) < kMaxCreatorIntervals; ++appended) {
        list.push_back(g);
        if (!advancePower(g, a, b))
            break;
    }
    return list;
}

// Orders the intervals from 1/1 toward the period, then removes repeats and both end points. With
// period 2/1, the values 3/2, 1/1, 2/1, 9/8, 3/2 become 9/8, 3/2. The input should hold finite
// ratios, since a NaN would break the sort order.
void ScaleCreator::finishIntervals(Scale& scale, std::vector<CreatorInterval>& intervals) {
    if (intervals.empty())
        return;
    Ratio period;
    {
        std::lock_guard<Scale> lock(scale);
        period = scale.scaleDef.period;
    }
    // A period below 1, such as 1/2, needs descending order, so that the period still lies at the
    // back, where it is removed.
    const bool ascending = period.value() >= 1.0;
    std::stable_sort(intervals.begin(), intervals.end(), [ascending](const CreatorInterval& x, const CreatorInterval& y) {
        return ascending ? x.ratio.value() < y.ratio.value() : x.ratio.value() > y.ratio.value();
    });
    std::vector<CreatorInterval> kept;
    kept.reserve(intervals.size());
    // The sort is stable, so of several exactly equal values the one added first survives with its
    // coordinates.
    for (auto& i : intervals)
        if (kept.empty() || !sameInterval(kept.back().ratio, i.ratio))
            kept.push_back(std::move(i));
    while (!kept.empty() && sameInterval(kept.back().ratio, period))
        kept.pop_back();
    size_t front = 0;
    while (front < kept.size() && std::fabs(kept[front].ratio.value() - 1.0) < kRatioEqualTolerance)
        ++front;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(front));
    intervals = std::move(kept);
}

// Skips the interval silently when the list is full or the ratio is zero or non-finite, so callers
// can pass raw products. The coordinates are stored as given; folding changes only the ratio.
void ScaleCreator::addPeriodReducedInterval(Scale& scale, std::vector<CreatorInterval>& intervals, Ratio ratio,
                                            std::vector<int32_t> coords) {
    if (static_cast<int>(intervals.size()) > kMaxCreatorIntervals - 1)
        return;
    if (!std::isfinite(ratio.num) || !std::isfinite(ratio.den) || ratio.num == 0.0 || ratio.den == 0.0)
        return;
    {
        std::lock_guard<Scale> lock(scale);
        scale.reduceToPeriod(ratio);
    }
    intervals.push_back({ratio, std::move(coords)});
}

} // namespace zirade
