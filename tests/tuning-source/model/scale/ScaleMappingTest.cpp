/*
 * Checks that a scale keeps its keyboard map, step list, reference key and row order in agreement
 * while they are edited. The mapping tests compare the stored map with a second computation,
 * referenceAutoMap, or look for the expected slot or key after a repair. The step and order tests
 * edit a small scale and compare it with ratios or row lists worked out by hand. Each test builds
 * its own scale and holds the lock while touching it; several end in expectConsistent, which
 * recomputes the derived data.
 */
#include "tests/tuning-source/model/scale/ScaleTestSupport.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

using namespace zirade;

namespace {

// The remainder of a negative key is negative in C++, so 12 is added before the second modulo: key
// -2 gives 10, a black key.
bool black(int key) {
    int pc = ((key % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Map entries written by the automatic mappings, straight from their table.
std::array<int, 128> referenceAutoMap(int cmd, int M, int S, int T, std::array<int, 128> map) {
    // A slot whose key would pass 127 takes the key one map length lower: T=126, M=12, slot 3
    // gives 129, then 117.
    auto keyOf = [&](int slot) { return T + slot > 127 ? T + slot - M : T + slot; };
    // steps handed out c (first r: c + 1) per item, -1 once used up
    auto spread = [&](int count, int c, int r) {
        // With S=5, c=2, r=2 the list is 0 0 0 1 1 1 2 2 3 3 4 4, so the remainder goes to the
        // lowest steps.
        std::vector<int> out;
        for (int step = 0; step < S; ++step)
            for (int i = 0; i < c + (step < r ? 1 : 0); ++i)
                out.push_back(step);
        out.resize(std::max<size_t>(out.size(), count), -1);
        return out;
    };
    int next = 0;
    switch (cmd) {
    case 601: case 602:
        for (int i = 0; i < M; ++i) map[i] = i < S ? i : -1;
        break;
    case 603: case 607: case 611: {
        int O = std::clamp(M / 12, 1, 10);
        int cap = cmd == 603 ? 12 : cmd == 607 ? 7 : 5;
        // Where no clamp applies, each block gets b steps and the first r blocks one more: M=24,
        // S=19 under 603 gives b=9, r=1, so block 0 takes steps 0 to 9 and block 1 steps 10 to 18.
        int b = std::clamp(S / O, 1, cap);
        int r = S % O;
        const int W[] = {0, 2, 4, 5, 7, 9, 11}, B[] = {1, 3, 6, 8, 10};
        for (int blk = 0; blk < O; ++blk) {
            bool extra = false;
            for (int k = 0; k < 12; ++k) {
                int& e = map[12 * blk + k];
                if (cmd == 603) {
                    if (k < b) e = next++;
                    else if (k == b && r > 0) { e = next++; --r; }
                    else e = -1;
                    continue;
                }
                int key = T + 12 * blk + k;
                if (key > 127) key -= M;
                bool wantBlack = cmd == 611;
                // The limit is an offset inside the block, while the colour test uses the real
                // key, which depends on T. With M=24, S=7, T=60 under 607, b is 3 and the limit 4:
                // block 0 maps offsets 0, 2 and 4, then 5 as its extra, and block 1 gets steps 4
                // to 6.
                int limit = wantBlack ? B[b - 1] : W[b - 1];
                if (black(key) != wantBlack) e = -1;
                else if (k <= limit) e = next++;
                else if (r > 0 && !extra) { e = next++; --r; extra = true; }
                else e = -1;
            }
        }
        break;
    }
    case 604: {
        // M=31, S=12 gives c=2, r=7: seven steps fill three slots and five fill two, 31 in all.
        // With more steps than slots f is 0, so c becomes 1 and r 0, one slot per step.
        int f = M / S, c = std::clamp(f, 1, 128), r = f > 0 ? M % S : 0;
        auto steps = spread(M, c, r);
        for (int i = 0; i < M; ++i) map[i] = steps[i];
        break;
    }
    case 606: case 610:
        for (int i = 0; i < M; ++i)
            map[i] = (black(keyOf(i)) == (cmd == 610) && next < S) ? next++ : -1;
        break;
    case 608: case 612: {
        bool wantBlack = cmd == 612;
        int cap = wantBlack ? 53 : 75;
        // Estimates how many keys of the wanted colour the map holds, 14 white ones for M=24. With
        // S=5 that gives f=2, r=4: four steps cover three white keys each and the last covers two.
        int n = std::clamp((wantBlack ? 5 : 7) * M / 12, 1, cap);
        int f = n / S, c = std::clamp(f, 1, cap), r = f > 0 ? n % S : 0;
        // The list is padded to 128 because the real count can exceed n: M=5 from key 60 has three
        // white keys but n is 2, so the third reads -1.
        auto steps = spread(128, c, r);
        int j = 0;
        for (int i = 0; i < M; ++i)
            map[i] = black(keyOf(i)) == wantBlack ? steps[j++] : -1;
        break;
    }
    // Commands 605 and 609 have no case, so the grid expects them to leave the map unchanged.
    default:
        break;
    }
    return map;
}

TEST(ScaleAutoMapping, CommandsAgreeWithReferenceOverAGrid) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    for (int cmd = 601; cmd <= 612; ++cmd)
        for (int M : {1, 5, 7, 11, 12, 13, 24, 31, 60, 100, 127, 128})
            for (int S : {1, 2, 3, 5, 7, 12, 13, 19, 31, 53, 100, 400})
                for (int T : {0, 1, 55, 60, 126, 127}) {
                    s->scaleDef.mapsize = M;
                    s->scaleDef.octsize = S;
                    s->scaleDef.tonickey = T;
                    // The fill repeats -1, 1, 3, 0, 2 and is renewed for each combination, so
                    // slots a command leaves alone are compared with known values and not with the
                    // previous round's result.
                    for (int i = 0; i < 128; ++i)
                        s->scaleDef.mapping[i] = (i * 7) % 5 - 1;
                    auto expected = referenceAutoMap(cmd, M, S, T, s->scaleDef.mapping);
                    s->applyKeyboardMapping(cmd, true);
                    ASSERT_EQ(s->scaleDef.mapping, expected) << cmd << " M=" << M << " S=" << S << " T=" << T;
                }
}

TEST(ScaleAutoMapping, ReferenceSearchReachesKeyZero) {
    FakeCreators creators;
    auto s = makeScale(nullptr, &creators);
    std::lock_guard<Scale> lock(*s);
    s->beginScaleCreator(nullptr);
    s->setTonicLinked(false);
    s->scaleDef.tonickey = 0;
    s->scaleDef.refkey = 5;
    s->setAutoMapping(614, 10);  // chromatic over 120 keys
    s->setCreatorParamValue(0, 0, CreatorValue::ofInt(1));
    s->recalculate();  // size 1: keys 0 and 120 are mapped
    EXPECT_EQ(s->getSize(), 1);
    EXPECT_EQ(s->getMapSize(), 120);
    // Key 5 lies on an unmapped slot and the nearest mapped key below it is 0, so the downward
    // search must include the bottom key.
    EXPECT_EQ(s->getRefKey(), 0);
    expectConsistent(*s, "size 1");
}

TEST(ScaleAutoMapping, WhiteAndBlackTagsMoveTheStartKey) {
    FakeCreators creators;
    auto s = makeScale(nullptr, &creators);
    std::lock_guard<Scale> lock(*s);
    s->beginScaleCreator(nullptr);
    s->setTonicKey(61, true);
    s->setAutoMapping(619, 2);  // white restart
    s->reapplyAutoMapping(true);
    EXPECT_EQ(s->getTonicKey(), 62);
    EXPECT_EQ(s->getMapSize(), 24);
    s->setTonicKey(127, true);
    s->setAutoMapping(623, 1);  // black restart
    s->reapplyAutoMapping(true);
    // Key 127 is white and there is no key 128 to move up to, so a black start has to go down.
    EXPECT_EQ(s->getTonicKey(), 126);
    expectConsistent(*s, "black");
}

TEST(ScaleFixMapping, ShrinkingToOneStepKeepsOneMappedSlot) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    std::vector<int32_t> m(128, -1);
    m[5] = 7;
    m[9] = 9;
    s->setMapping(m, true);
    // Steps 7 and 9 do not exist in a scale of size 4. One of their slots must stay mapped, to the
    // highest step left; the test accepts either slot.
    s->setSize(4);
    int mapped = 0;
    for (int i = 0; i < s->getMapSize(); ++i)
        if (s->mappedStep(i) >= 0) {
            ++mapped;
            EXPECT_EQ(s->mappedStep(i), 3);
        }
    EXPECT_EQ(mapped, 1);
    expectConsistent(*s, "shrunk");
}

TEST(ScaleFixMapping, UnmappingSlotZeroUnlinksTheTonic) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setMappingEntry(0, -1, true);
    s->fixMapping(true);
    EXPECT_FALSE(s->isTonicLinked());
    EXPECT_EQ(s->getRefKey(), 59);  // nearest mapped key below
    s->setMappingEntry(0, 0, true);
    s->setTonicLinked(true);
    s->setTonicKey(50, true);
    EXPECT_EQ(s->getRefKey(), 50);
}

TEST(ScaleFixMapping, EmptyMapTakesAnEntryBeyondTheMapSize) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setMapSize(4);
    for (int i = 0; i < 4; ++i)
        s->setMappingEntry(i, -1, false);
    // The map has no mapped slot left, so the repair takes step 4 from slot 4 and puts it into
    // slot 3, the last one inside the map.
    s->fixMapping(true);
    EXPECT_EQ(s->mappedStep(3), 4);  // first entry of slots 4..127
    expectConsistent(*s, "repaired");
}

TEST(ScaleSteps, InsertBetweenNeighbours) {
    struct Case { Ratio lower, upper; double num, den; };
    // The new step is the arithmetic mean of its neighbours, kept as a fraction: 9/8 and 5/4
    // average 19/16.
    const std::vector<Case> cases = {
        {{1, 1}, {9, 8}, 17, 16},
        {{9, 8}, {5, 4}, 19, 16},
        {{4, 3}, {3, 2}, 17, 12},
    };
    for (const auto& c : cases) {
        auto s = makeScale();
        std::lock_guard<Scale> lock(*s);
        s->setSize(3);
        s->setStepRatio(0, c.lower.num, c.lower.den, false);
        s->setStepRatio(1, c.upper.num, c.upper.den, true);
        ASSERT_TRUE(s->insertStepBetween(1, 0, false));
        EXPECT_EQ(s->stepNum(1), c.num);
        EXPECT_EQ(s->stepDen(1), c.den);
    }
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    ASSERT_TRUE(s->insertStepBetween(1, 0, false));
    EXPECT_DOUBLE_EQ(s->stepValue(1), (std::pow(2.0, 1 / 12.0) + std::pow(2.0, 2 / 12.0)) / 2);
    EXPECT_EQ(s->stepDen(1), 1);
    EXPECT_EQ(s->scaleDef.steps[1].name, "");
    EXPECT_EQ(s->scaleDef.steps[2].name, "D");
    // Index 0 has the unison as its lower neighbour, so the midpoint in cents is the square root
    // of the old first step.
    ASSERT_TRUE(s->insertStepBetween(0, 0, true));  // midpoint in cents
    EXPECT_NEAR(s->stepValue(0), std::pow(2.0, 0.5 / 12.0), 1e-12);
}

TEST(ScaleSteps, FullScaleRefusesInsertion) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(2048);
    EXPECT_FALSE(s->insertStep(5, 3, 2));
    EXPECT_FALSE(s->insertStepBetween(5, 0, false));
    s->setSize(2049);
    EXPECT_EQ(s->getSize(), 2048);
    s->setSize(0);
    EXPECT_EQ(s->getSize(), 2048);
    EXPECT_FALSE(s->insertStep(-1, 3, 2));
    EXPECT_FALSE(s->insertStep(2048, 3, 2));
}

TEST(ScaleSteps, DeleteInCustomOrderKeepsEveryStepOnce) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(6);
    s->setSortOrder(kSortPitch, true);
    s->scaleDef.steps[0] = ScaleStep(1.9, 1);  // breaks the pitch order
    s->checkPitchSort();
    ASSERT_EQ(s->getSortMode(), kSortCustom);
    s->deleteStep(2);
    s->setSize(5);
    // A size of 5 uses six rows, from 0 for the unison to 5 for the period. A multiset reveals a
    // step listed twice as well as a missing one.
    std::multiset<int> rows(s->displayOrder().begin(), s->displayOrder().begin() + 6);
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(rows.count(k), 1u) << k;
    s->insertStep(1, 11, 10);
    s->setSize(6);
    std::multiset<int> after(s->displayOrder().begin(), s->displayOrder().begin() + 7);
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(after.count(k), 1u) << k;
}

TEST(ScaleSteps, DeleteRenumbersTheMap) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->deleteStep(3);  // step 4
    // The unison is not stored, so index 3 holds step 4. Slot 4 pointed at it and becomes
    // unmapped, slot 5 drops from step 5 to 4, and slot 3 lies below the gap.
    EXPECT_EQ(s->mappedStep(4), -1);
    EXPECT_EQ(s->mappedStep(5), 4);
    EXPECT_EQ(s->mappedStep(3), 3);
    EXPECT_EQ(s->scaleDef.steps[10].num, 1);
}

TEST(ScaleSteps, RotateKeepsEqualTemperament) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->rotateToStep(2);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(s->stepValue(i), std::pow(2.0, (i + 1) / 12.0), 1e-12) << i;
        EXPECT_EQ(s->scaleDef.steps[i].name, "");
        EXPECT_EQ(s->scaleDef.steps[i].col, 0xffffff);
    }
    EXPECT_EQ(s->periodValue(), 2);
}

TEST(ScaleSteps, RotateJustScale) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(4);
    s->setStepRatio(0, 5, 4, false);
    s->setStepRatio(1, 3, 2, false);
    s->setStepRatio(2, 15, 8, true);
    s->rotateToStep(1);
    // Values are divided by the new root 5/4: 3/2 gives 6/5, 15/8 gives 3/2, and the old unison,
    // raised by the period to 2/1, gives 8/5.
    const double expected[][2] = {{6, 5}, {3, 2}, {8, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->stepNum(i), expected[i][0]) << i;
        EXPECT_EQ(s->stepDen(i), expected[i][1]) << i;
    }
}

TEST(ScaleSteps, SortRebasesOnAStepBelowUnison) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(4);
    s->setStepRatio(0, 5, 4, false);
    s->setStepRatio(1, 15, 16, false);
    s->setStepRatio(2, 3, 2, true);
    s->sortSteps();
    // intervals over 15/16: 1/1 -> 16/15, 5/4 -> 4/3, 3/2 -> 8/5, 2/1 -> 32/15
    const double expected[][2] = {{16, 15}, {4, 3}, {8, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->stepNum(i), expected[i][0]) << i;
        EXPECT_EQ(s->stepDen(i), expected[i][1]) << i;
    }
    EXPECT_EQ(s->periodNum(), 32);
    EXPECT_EQ(s->periodDen(), 15);
    EXPECT_EQ(s->getSortMode(), kSortPitch);
}

TEST(ScaleSteps, SortOfSingleStepScaleInvertsPeriodBelowUnison) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(1);
    s->setPeriodRatio(2, 3, true);
    s->sortSteps();
    // Only 1/1 and the period 2/3 are compared; the lower one becomes the root, and 1 divided by
    // 2/3 is 3/2.
    EXPECT_EQ(s->periodNum(), 3);
    EXPECT_EQ(s->periodDen(), 2);
}

TEST(ScaleOrder, SortModesFillTheRows) {
    CountingOwner owner;
    auto s = makeScale(&owner);
    std::lock_guard<Scale> lock(*s);
    s->setSize(5);
    s->setStepRatio(0, 3, 2, false);
    s->setStepRatio(1, 5, 4, false);
    s->setStepRatio(2, 9, 8, true);
    s->setSortOrder(kSortPitch, false);
    std::vector<int> rows(s->displayOrder().begin(), s->displayOrder().begin() + 6);
    // Step 4 still has its default value 2^(4/12), about 1.26, which puts it between step 2 at 5/4
    // and step 1 at 3/2.
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 2, 4, 1, 5}));
    EXPECT_TRUE(s->checkPitchSort());
    s->setSortOrder(kSortPitch, true);
    EXPECT_EQ(s->displayOrder()[0], 5);
    EXPECT_TRUE(s->checkPitchSort());

    std::vector<int32_t> m(128, -1);
    m[0] = 0;
    m[1] = 2;
    s->setMapSize(3);
    s->setMapping(m, true);
    owner.transpose = 1;
    s->setSortOrder(kSortKeyboard, false);
    // mapped slots (entry - 1) mod 5: 4, 1; then unnamed steps by value: 0, 3 (9/8), 2 (5/4); then 5
    rows.assign(s->displayOrder().begin(), s->displayOrder().begin() + 6);
    EXPECT_EQ(rows, (std::vector<int>{4, 1, 0, 3, 2, 5}));
    EXPECT_EQ(s->rowCount(), 2 + 3 + 1);
    s->setSortOrder(kSortStep, false);
    EXPECT_EQ(s->rowCount(), 6);
}

TEST(ScaleOrder, KeyboardRowsNeverPassTheList) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(2048);
    s->setMapSize(128);
    std::vector<int32_t> m(128, 0);
    s->setMapping(m, true);
    s->setSortOrder(kSortKeyboard, true);
    // Unbounded, there would be 128 slot rows, 2047 steps without a key and the period, 2176 in
    // all.
    EXPECT_EQ(s->rowCount(), 2050);
}

TEST(ScaleOrder, CustomOrderFollowsSizeChanges) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setSize(4);
    s->setSortOrder(kSortPitch, true);  // rows 4 3 2 1 0
    s->scaleDef.steps[0] = ScaleStep(1.9, 1);
    s->checkPitchSort();
    ASSERT_EQ(s->getSortMode(), kSortCustom);
    s->setSize(6);  // 5 and 6 go in after the row holding 4
    std::vector<int> rows(s->displayOrder().begin(), s->displayOrder().begin() + 7);
    EXPECT_EQ(rows, (std::vector<int>{4, 5, 6, 3, 2, 1, 0}));
    s->setSize(3);
    rows.assign(s->displayOrder().begin(), s->displayOrder().begin() + 5);
    // Size 3 uses four rows, 0 to 3. The fifth is read too, to show that the dropped 4 moved
    // behind the rows in use.
    EXPECT_EQ(rows, (std::vector<int>{3, 2, 1, 0, 4}));
}

} // namespace
