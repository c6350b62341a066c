// Nearest-value search in a sorted table. Pure function, any thread.
#pragma once

#include <cstdint>

// The index of x, or of the value nearest to x, in values[0..count-1]
// (sorted ascending, count >= 1); a tie goes to the lower index.
int32_t findNearestIndex(const double* values, int32_t count, double x);
