// One scale-generator parameter value: an integer, a float or a ratio by
// the parameter's kind.
#pragma once

#include "tuning-source/model/Ratio.h"

#include <cstdint>

namespace zirade {

enum CreatorParamKind : int32_t { kCreatorParamInt = 0, kCreatorParamFloat = 1, kCreatorParamRatio = 2 };

struct CreatorValue {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    Ratio ratio{0.0, 0.0};

    static CreatorValue ofInt(int32_t v) { CreatorValue c; c.intValue = v; return c; }
    static CreatorValue ofFloat(float v) { CreatorValue c; c.floatValue = v; return c; }
    static CreatorValue ofRatio(double n, double d) { CreatorValue c; c.ratio = Ratio(n, d); return c; }
};

} // namespace zirade
