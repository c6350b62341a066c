// Per scale degree, the factors the last tuning update's macro chain applied:
// (the global macro list's, the active scale's list's). A value type.
#pragma once

#include <utility>
#include <vector>

namespace zirade {

using DegreeFactors = std::vector<std::pair<double, double>>;

} // namespace zirade
