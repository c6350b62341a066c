// What a scale needs of the scale generators: their count, the shared
// parameter table and generation. A scale without a table has no generator.
#pragma once

#include "tuning-source/model/CreatorValue.h"
#include "tuning-source/model/Ratio.h"

#include <string>
#include <vector>

namespace zirade {

class Scale;

class ScaleCreatorTable {
public:
    virtual ~ScaleCreatorTable() = default;

    virtual int creatorCount() const = 0;
    virtual int groupCount() const = 0;
    virtual std::string groupName(int group) const = 0;
    virtual int paramCount(int group) const = 0;
    virtual int paramKind(int group, int index) const = 0;
    virtual CreatorValue defaultValue(int group, int index) const = 0;
    // Brings a value read from a file into its row's range.
    virtual void clampValue(int /*group*/, int /*index*/, CreatorValue& /*value*/) const {}

    // Fills `steps` with the generated ratios of steps 1..n (period excluded)
    // and the scale's generator list with the generator's own; an invalid
    // index leaves `steps` empty. The caller holds the scale's (recursive) lock.
    virtual void buildScale(std::vector<Ratio>& steps, Scale& scale, int creator, bool generate, bool reset) = 0;
};

} // namespace zirade
