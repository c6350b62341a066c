// Two generators, each chained up and down; every product of the chains
// folded into the period is a step.
#pragma once

#include "tuning-source/generators/LinkedGeneratorCreator.h"

namespace zirade {

class Rank3ScaleCreator : public LinkedGeneratorCreator {
public:
    enum Param { kUp1 = 2, kUp2 = 3, kDown1 = 4, kDown2 = 5 };

    Rank3ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    void setParam(Scale& scale, int index, double value, double den = 1.0) override;
    void applyGeneratorLink(Scale& scale, bool relink, int edited) override;

    static void addLatticeProduct(Scale& scale, std::vector<CreatorInterval>& intervals, const std::vector<Ratio>& first,
                                  const std::vector<Ratio>& second, size_t i, size_t j, bool swapped);
};

// The table layout both two-generator creators show.
CreatorTableLayout makeGeneratorTableLayout(const std::vector<std::string>& headings);

} // namespace zirade
