// Periodicity blocks: the lattice points of two generators inside a
// parallelogram (or hexagon) spanned by two unison vectors.
#pragma once

#include "tuning-source/generators/LinkedGeneratorCreator.h"

namespace zirade {

class Rank3PBScaleCreator : public LinkedGeneratorCreator {
public:
    enum Param {
        kPos1 = 2,
        kPos2 = 3,
        kMult1 = 4,
        kMult2 = 5,
        kShape = 12,
        kTemper = 13,
        kSkew = 14,
        kHexPosition = 15
    };

    Rank3PBScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    void setParam(Scale& scale, int index, double value, double den = 1.0) override;
    std::string paramValueText(int index, bool alt, int precision) override;
    void applyGeneratorLink(Scale& scale, bool relink, int edited) override;

private:
    void updateShapeControls(int shape);
};

} // namespace zirade
