// A range of harmonics and subharmonics over a divisor. UPPER and LOWER are
// stored one closer to zero than the harmonic numbers shown.
#pragma once

#include "tuning-source/generators/ScaleCreator.h"

namespace zirade {

class HarmonicSeriesScaleCreator : public ScaleCreator {
public:
    HarmonicSeriesScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    void setParam(Scale& scale, int index, double value, double den = 1.0) override;
    std::string paramValueText(int index, bool alt, int precision) override;
    double parseValueText(int index, const char* text) override;
};

} // namespace zirade
