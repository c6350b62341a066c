// A host double for the macro evaluation: parameter values by id, an active
// scale built from step ratios, and the cents converter.
#pragma once

#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleOwner.h"
#include "tuning-source/model/ScaleRef.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace zirade::testing {

struct EvalHost : ScaleOwner, MacroHost {
    std::map<int, double> plain;  // plain values 0..127 by parameter id
    ScaleRef active;
    std::shared_ptr<const LIMConvert> converter = std::make_shared<const LIMConvert>();

    void postGraphUpdate(Scale*) override {}
    void scaleEdited(Scale*) override {}
    MacroHost* macroHost() override { return this; }
    double macroParameterValue(int parameter) const override { return macroParameterPlain(parameter) / 127.0; }
    double macroParameterPlain(int parameter) const override {
        auto it = plain.find(parameter);
        return it == plain.end() ? 0.0 : it->second;
    }
    ScaleRef macroActiveScale() const override { return active; }
    std::shared_ptr<const LIMConvert> macroConverter() const override { return converter; }

    // A scale of the given step ratios (the last one the period), mapped one key a step from key 60.
    ScaleRef makeScale(const std::vector<double>& ratios) {
        auto conv = converter;
        auto s = std::make_shared<Scale>(this, [conv] { return conv; }, nullptr);
        const int n = static_cast<int>(ratios.size());
        s->scaleDef.octsize = n;
        s->scaleDef.mapsize = n;
        for (int i = 0; i + 1 < n; ++i) s->scaleDef.steps[static_cast<size_t>(i)] = ScaleStep(ratios[static_cast<size_t>(i)], 1.0);
        s->scaleDef.period = Ratio{ratios.back(), 1.0};
        for (int i = 0; i < n; ++i) s->scaleDef.mapping[static_cast<size_t>(i)] = i;
        s->recalculate();
        return ScaleRef(s);
    }
    void useScale(const std::vector<double>& ratios) { active = makeScale(ratios); }
};

inline std::vector<double> equalSteps(int n, double period = 2.0) {
    std::vector<double> r;
    for (int i = 1; i <= n; ++i) r.push_back(std::pow(period, double(i) / n));
    r.back() = period;
    return r;
}

} // namespace zirade::testing
