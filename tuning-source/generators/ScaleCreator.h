// Base of the scale creators: parameter access on a scale, texts, menus,
// enabled and changed bits, and the interval helpers the creators share.
#pragma once

#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/model/Ratio.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zirade {

class Scale;

using ActiveScaleFn = std::function<Scale*()>;

class ScaleCreator {
public:
    ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups, std::string title,
                 std::vector<CreatorParam> params);
    virtual ~ScaleCreator();
    ScaleCreator(const ScaleCreator&) = delete;
    ScaleCreator& operator=(const ScaleCreator&) = delete;

    // The scale's steps without 1/1 and the period, with coordinates.
    virtual std::vector<CreatorInterval> generate(Scale& scale, bool relink) = 0;
    virtual std::vector<CreatorGenerator> generators(Scale& scale);
    // Value as two doubles: an integer or real in the first, a ratio as both.
    virtual void setParam(Scale& scale, int index, double value, double den = 1.0);
    const std::vector<CreatorParam>& params() const { return params_; }
    // Precision < 0 means the default.
    virtual std::string paramValueText(int index, bool alt, int precision);
    int numParams() const { return static_cast<int>(params_.size()); }
    int paramIndexInGroup(int index) const;
    int paramGroup(int index) const;
    CreatorParam param(int index) const;
    void setParamGroup(int index, int group);
    virtual double parseValueText(int index, const char* text);
    virtual void buildParamMenu(int index, CreatorMenuSink* menu);
    virtual bool isParamEnabled(int index, bool noRefresh);
    virtual void reset() {}

    const std::string& title() const { return title_; }
    const CreatorTableLayout* tableLayout() const { return layout_.get(); }
    // Returns the changed bit and clears it.
    bool takeParamChanged(int index);

    // The scale's value of a parameter, all zero when out of range.
    CreatorValue paramValue(Scale& scale, int index) const;
    // Stores a value clamped to its row's range.
    void setParamValue(Scale& scale, int index, double value, double den = 1.0);

    static std::vector<Ratio> generatorChain(int count, bool inverse, const Ratio& generator);
    static void finishIntervals(Scale& scale, std::vector<CreatorInterval>& intervals);
    static void addPeriodReducedInterval(Scale& scale, std::vector<CreatorInterval>& intervals, Ratio ratio,
                                         std::vector<int32_t> coords);
    // Equal within the creators' tolerance: same parts or values within 1e-6.
    static bool sameInterval(const Ratio& a, const Ratio& b);
    // Multiplies a chain's current power by a/b exactly, or in value form once
    // a part overflows; false when the chain ends.
    static bool advancePower(Ratio& current, double a, double b);

protected:
    const CreatorParamDef* rowOf(int index) const;
    int intParam(Scale& scale, int index) const { return paramValue(scale, index).intValue; }
    float floatParam(Scale& scale, int index) const { return paramValue(scale, index).floatValue; }
    Ratio ratioParam(Scale& scale, int index) const { return paramValue(scale, index).ratio; }
    bool isActive(Scale& scale) const;
    void markChanged(int index);
    void setEnabled(int index, bool on);
    std::string baseText(int index, bool alt, int precision) const;
    // A generator in the scale's units as "%.*f unit".
    std::string unitsText(int index, int precision) const;

    ActiveScaleFn activeScale_;
    const std::vector<CreatorParamGroup>& groups_;
    std::string title_;
    std::vector<CreatorParam> params_;
    std::unique_ptr<std::atomic<bool>[]> changed_;
    std::unique_ptr<std::atomic<bool>[]> enabled_;
    std::unique_ptr<CreatorTableLayout> layout_;
};

// Removes trailing zeros after a decimal point, then a bare point.
std::string trimTrailingZerosText(std::string text);
// Effective COEFF A of a stored value: s >= 1 is s, s <= 0 is s - 1.
inline int effectiveCoeffA(int stored) { return stored >= 1 ? stored : stored - 1; }

} // namespace zirade
