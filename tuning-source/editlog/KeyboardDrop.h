// Placement of scale steps dropped onto a key of the keyboard: the new map
// start, size and 128-entry map. A pure function; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zirade {

struct KeyboardDropMap {
    int32_t start;
    int32_t size;
    std::array<int32_t, 128> mapping;
};

// The map (start, size, mapping) of a scale of scaleSize steps after the
// steps are dropped on dragKey (0..127), of its colour only with altDown.
// The result covers dragKey, keeps 1..128 slots, and every entry is -1 or a
// step below scaleSize.
KeyboardDropMap placeDroppedSteps(int32_t start, int32_t size, const std::array<int32_t, 128>& mapping,
                                  int32_t scaleSize, int32_t dragKey, bool altDown,
                                  const std::vector<int32_t>& steps);

} // namespace zirade
