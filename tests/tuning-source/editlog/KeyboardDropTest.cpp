// Placement of dropped steps: the cases of a map that starts above, below or
// around the drag key, with and without the colour rule, and 10,000 random
// drops that must keep the map whole and cover the drag key.
#include "tuning-source/editlog/KeyboardDrop.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace zirade;

namespace {

// Slot k holds entry k below size and -1 above it, so identity(4) is 0, 1, 2, 3, -1 and so on.
// After a drop, the entry in a slot then tells which slot it came from.
std::array<int32_t, 128> identity(int size) {
    std::array<int32_t, 128> m;
    m.fill(-1);
    for (int k = 0; k < 128; ++k) m[static_cast<size_t>(k)] = k < size ? k : -1;
    return m;
}

// slots names just the slots worth checking in a case; the rest of the mapping is not compared. An
// entry of -1 means unmapped.
struct DropCase {
    const char* name;
    int start, size, scaleSize, dragKey;
    bool altDown;
    std::vector<int32_t> steps;
    int wantStart, wantSize;
    std::vector<std::pair<int, int>> slots;  // slot -> entry after the drop
};

TEST(KeyboardDrop, PlacesStepsFromTheDragKey) {
    const DropCase cases[] = {
        {"on 62 of a map from 60", 60, 12, 12, 62, false, {7, 8, 9}, 60, 12, {{0, 0}, {1, 1}, {2, 7}, {3, 8}, {4, 9}, {5, 5}}},
        {"on 62 with altDown: white keys 62, 64, 65", 60, 12, 12, 62, true, {7, 8, 9}, 60, 12,
         {{2, 7}, {3, 3}, {4, 8}, {5, 9}}},
        {"on black 61 with altDown: 61, 63, 66", 60, 12, 12, 61, true, {7, 8, 9}, 60, 12, {{1, 7}, {3, 8}, {6, 9}, {4, 4}}},
        {"on 58 extends the map down to start there", 60, 12, 12, 58, false, {5, 6}, 58, 14,
         {{0, 5}, {1, 6}, {2, 0}, {3, 1}, {13, 11}}},
        {"past the map's end grows it", 60, 12, 12, 70, false, {1, 2, 3}, 60, 13, {{10, 1}, {11, 2}, {12, 3}}},
        {"with altDown past the end: keys 65, 67, 69; the black ones grown over are unmapped", 60, 4, 12, 65, true,
         {1, 2, 3}, 60, 10, {{3, 3}, {4, -1}, {5, 1}, {6, -1}, {7, 2}, {8, -1}, {9, 3}}},
        {"an empty drop beyond the map still covers the drag key", 60, 4, 12, 66, false, {}, 60, 7,
         {{3, 3}, {4, -1}, {6, -1}}},
        {"near 127 stops at slot 127", 0, 120, 12, 125, false, {1, 2, 3, 4, 5}, 0, 128,
         {{125, 1}, {126, 2}, {127, 3}}},
        {"steps at or above the scale's size and negative ones unmap", 60, 12, 12, 60, false, {12, -2, 40, 3}, 60, 12,
         {{0, -1}, {1, -1}, {2, -1}, {3, 3}}},
        // The map wraps: start 100, size 40 covers keys 88..127; keys 88..99 are slots 28..39.
        {"on a wrapped key takes that key's slot", 100, 40, 40, 98, false, {5, 6, 7, 8}, 100, 40,
         {{38, 5}, {39, 6}, {0, 7}, {1, 8}}},
        {"below a wrapped map: unwrapped to start at the drag key", 100, 40, 40, 80, false, {5}, 80, 48,
         {{0, 5}, {1, -1}, {8, 28}, {20, 0}, {47, 27}}},
    };
    // The expected numbers follow from the shift of the start. Dropping on 58 moves the start from
    // 60 down by 2, so the size becomes 14 and old slot 11 is found at 13. Dropping on 80 under
    // the wrapped map gives 128 - 80 = 48 slots: keys 81 to 87 are new and unmapped, key 88 brings
    // old slot 28 to slot 8, and key 100 brings old slot 0 to slot 20.
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = placeDroppedSteps(c.start, c.size, identity(c.size), c.scaleSize, c.dragKey, c.altDown, c.steps);
        EXPECT_EQ(result.start, c.wantStart);
        EXPECT_EQ(result.size, c.wantSize);
        for (auto [slot, entry] : c.slots) EXPECT_EQ(result.mapping[static_cast<size_t>(slot)], entry) << "slot " << slot;
    }
}

// The key a slot of a map belongs to.
int keyOfSlot(int start, int size, int slot) {
    // Keys past 127 fold back by the map's size: with start 100 and size 40, slot 28 gives 128 and
    // so key 88. The slot must be below size.
    const int key = start + slot;
    return key > 127 ? key - size : key;
}

TEST(KeyboardDrop, RandomDropsKeepTheMapWholeAndCoverTheDragKey) {
    std::mt19937 rng(20261214u);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int i = 0; i < 10000; ++i) {
        const int start = pick(0, 127), size = pick(1, 128), scaleSize = pick(1, 2048);
        std::array<int32_t, 128> map;
        // Entries from -3 to 3000 include many outside the scale, so the range check on the result
        // also covers entries that were bad before the drop.
        for (auto& e : map) e = pick(-3, 3000);
        // 128 of these 501 values are on the keyboard, so roughly 2,550 of the 10,000 drops get as
        // far as being placed.
        const int dragKey = pick(-200, 300);
        const bool altDown = pick(0, 1) != 0;
        std::vector<int32_t> steps(static_cast<size_t>(pick(0, 140)));
        for (auto& s : steps) s = pick(-50, 3000);
        SCOPED_TRACE("drop " + std::to_string(i) + ": start " + std::to_string(start) + " size " +
                     std::to_string(size) + " key " + std::to_string(dragKey));
        // The handler refuses a drag key off the keyboard before placing anything.
        if (dragKey < 0 || dragKey > 127) continue;
        const auto r = placeDroppedSteps(start, size, map, scaleSize, dragKey, altDown, steps);
        ASSERT_GE(r.start, 0);
        ASSERT_LE(r.start, 127);
        ASSERT_GE(r.size, 1);
        ASSERT_LE(r.size, 128);
        for (int32_t e : r.mapping) ASSERT_TRUE(e >= -1 && e < scaleSize) << e;
        bool covered = false;
        for (int slot = 0; slot < r.size; ++slot) covered = covered || keyOfSlot(r.start, r.size, slot) == dragKey;
        // Must stay ahead of the search below, which has no bound of its own: a failed ASSERT
        // leaves the test, so the loop runs only when a matching slot exists.
        ASSERT_TRUE(covered);
        // The first dropped step lands on the drag key's slot.
        if (!steps.empty()) {
            int slot = 0;
            while (keyOfSlot(r.start, r.size, slot) != dragKey) ++slot;
            // A step outside the scale unmaps the slot: with scaleSize 12, step 11 is kept and
            // step 12 becomes -1.
            const int32_t first = steps[0] >= 0 && steps[0] < scaleSize ? steps[0] : -1;
            ASSERT_EQ(r.mapping[static_cast<size_t>(slot)], first);
        }
    }
}

} // namespace
