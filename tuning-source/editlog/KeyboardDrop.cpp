#include "tuning-source/editlog/KeyboardDrop.h"
#include "tuning-source/model/BlackKey.h"

#include <algorithm>

namespace zirade {

namespace {


} // namespace

KeyboardDropMap placeDroppedSteps(int32_t start, int32_t size, const std::array<int32_t, 128>& mapping,
                                  int32_t scaleSize, int32_t dragKey, bool altDown,
                                  const std::vector<int32_t>& steps) {
    KeyboardDropMap out{std::clamp(start, 0, 127), std::clamp(size, 1, 128), mapping};
    const int c = dragKey;
    const int t = out.start;
    const int n = out.size;
    auto& m = out.mapping;
    const bool wrapped = t + n > 128;
    // The map's wrapped slots cover keys 128 - n .. t - 1, so the whole map
    // covers 128 - n .. 127. A drag key below that: the map is laid out
    // again from the drag key to 127, each key keeping its entry.
    if (c < t && wrapped && c < 128 - n) {
        std::array<int32_t, 128> unwrapped;
        unwrapped.fill(-1);
        for (int k = 0; k < n; ++k) {
            const int key = t + k > 127 ? t + k - n : t + k;
            unwrapped[static_cast<size_t>(key - c)] = m[static_cast<size_t>(k)];
        }
        m = unwrapped;
        out.start = c;
        out.size = 128 - c;
    } else if (c < t && !wrapped) {
        // Extended downward to begin at the drag key.
        const int shift = t - c;
        for (int k = n - 1; k >= 0; --k) m[static_cast<size_t>(k + shift)] = m[static_cast<size_t>(k)];
        for (int k = 0; k < shift; ++k) m[static_cast<size_t>(k)] = -1;
        out.start = c;
        out.size = n + shift;
    }
    const bool colour = isBlackKey(c);
    int count = 0;
    if (out.start <= c) {
        // Slots the map grows over start unmapped, whatever they held beyond its end.
        const int before = out.size;
        std::array<bool, 128> placed{};
        // The map reaches the drag key even when nothing lands on it.
        out.size = std::max(out.size, c - out.start + 1);
        for (int32_t step : steps) {
            if (altDown)
                while (isBlackKey(c + count) != colour) ++count;
            const int slot = c + count - out.start;
            if (slot >= 128) break;
            m[static_cast<size_t>(slot)] = step;
            placed[static_cast<size_t>(slot)] = true;
            if (slot >= out.size) out.size = slot + 1;
            ++count;
        }
        for (int slot = before; slot < out.size; ++slot)
            if (!placed[static_cast<size_t>(slot)]) m[static_cast<size_t>(slot)] = -1;
    } else {
        // The drag key is one of the wrapped keys: each key takes its own slot.
        for (int32_t step : steps) {
            if (altDown)
                while (isBlackKey(c + count) != colour) ++count;
            const int key = c + count;
            if (key > 127) break;
            const int slot = key < t ? key - t + n : key - t;
            m[static_cast<size_t>(slot)] = step;
            ++count;
        }
    }
    for (int32_t& e : m)
        if (e < 0 || e >= scaleSize) e = -1;
    return out;
}

} // namespace zirade
