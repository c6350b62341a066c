// The scale a "Scale" or "Morph Scale" parameter value selects: the nearest
// index, held inside the list. Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace zirade {

inline int scaleIndexForParameter(double plain, int numScales) {
    if (numScales <= 1 || std::isnan(plain)) return 0;
    return static_cast<int>(std::lround(std::clamp(plain, 0.0, static_cast<double>(numScales - 1))));
}

} // namespace zirade
