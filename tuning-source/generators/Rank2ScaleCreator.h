// One generator stacked up and down, folded into the period.
#pragma once

#include "tuning-source/generators/ScaleCreator.h"

namespace zirade {

class Rank2ScaleCreator : public ScaleCreator {
public:
    Rank2ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    std::vector<CreatorGenerator> generators(Scale& scale) override;
    void setParam(Scale& scale, int index, double value, double den = 1.0) override;
    std::string paramValueText(int index, bool alt, int precision) override;

    // Up and down chains of a/b, reduced into the period, coordinates +-(i+1).
    static void addChains(Scale& scale, std::vector<CreatorInterval>& out, Ratio g, int up, int down);
};

} // namespace zirade
