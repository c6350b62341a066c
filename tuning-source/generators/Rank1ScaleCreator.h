// Equal divisions of the period.
#pragma once

#include "tuning-source/generators/ScaleCreator.h"

namespace zirade {

// Works from the period and the division count on each call, so the relink flag has no stored
// generator to refit.
class Rank1ScaleCreator : public ScaleCreator {
public:
    Rank1ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    std::vector<CreatorGenerator> generators(Scale& scale) override;
};

} // namespace zirade
