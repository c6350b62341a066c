/*
 * Halves the range until x is found or lo counts the values below it, then picks the closer of the
 * two neighbours.
 */
#include "Libraries/Utils/FindNearestIndex.h"

int32_t findNearestIndex(const double* values, int32_t count, double x) {
    if (count <= 1)
        return 0;
    int32_t lo = 0;
    int32_t hi = count - 1;
    int32_t probe = (count - 1) / 2;
    while (lo <= hi) {
        if (values[probe] == x)
            return probe;
        if (values[probe] < x)
            lo = probe + 1;
        else
            hi = probe - 1;
        probe = lo + (hi - lo) / 2;
    }
    const int32_t below = lo;  // values below x
    if (below == 0)
        return 0;
    // An x above all values is clamped to the last pair. For {1, 2, 4} and x = 3, below is 2, the
    // distances tie at 1, and index 1 is returned.
    const int32_t c = below < count - 1 ? below : count - 1;
    return (values[c] - x >= x - values[c - 1]) ? c - 1 : c;
}
