// The chosen steps and harmonic records the refresh queue keeps, on a
// 12-step just scale, checked against a small computation of their own.
#include "tuning-source/editor/HarmonicList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using namespace zirade;

namespace {

// Entry i holds the ratio of step i + 1. Steps 0 and 12 have no entry, so `expected` supplies 1/1
// and 2/1 for them itself.
const double kJust[11][2] = {{16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3}, {45, 32},
                             {3, 2},   {8, 5}, {5, 3}, {9, 5}, {15, 8}};
// Indices are zero-based: index n stands for harmonic n + 1, so 18 is the nineteenth. The nine
// entries are where the counts of 9 and 18 records per step come from.
const std::set<int> kMaskIndices = {0, 1, 2, 4, 6, 10, 12, 16, 18};

// Lets a test set the held and selected steps directly between ticks.
struct Choice : HarmonicChoice {
    std::set<int> held, selected;
    bool table = true;
    bool isHeld(int step) const override { return held.count(step) > 0; }
    bool hasTable() const override { return table; }
    bool isSelected(int step) const override { return selected.count(step) > 0; }
};

class HarmonicListTest : public ::testing::Test {
protected:
    HarmonicListTest() : scale(std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr)), list(records) {
        auto s = scale.lock();
        // `setStepRatio` counts from the first step above the root, so index 0 sets step 1. The
        // same shift applies wherever a test changes a ratio later.
        for (int i = 0; i < 11; ++i)
            s->setStepRatio(i, kJust[i][0], kJust[i][1], false);
        // Type 2 yields both kinds, hence 18 records per step unless a test picks another type.
        settings.harmonicType = 2;
    }

    bool tick() { return list.refresh(queue, scale, choice, settings, primeHarmonicMask()); }
    // Only queues the command; the chosen steps and records stay as they are until `tick`.
    void show(int step) { queue.push(-1, step, RefreshQueue::kShow); }
    // A set drops order and repeats, so the record counts checked beside it are what would reveal
    // a step listed twice.
    std::set<int> chosen() const { return {list.chosenSteps().begin(), list.chosenSteps().end()}; }
    int recordsOf(int step) const {
        return static_cast<int>(std::count_if(records.begin(), records.end(), [step](const Harmonic& h) {
            return h.step == step;
        }));
    }

    // The step's ratio as a number, times or over the harmonic number,
    // folded into 1..2 when asked (2/1 itself stays, as the period does).
    static double expected(const Harmonic& h, int size, bool folded) {
        // Step 7 with index 4 gives 3/2 times 5 = 7.5, folded to 1.875; as kind 1 it gives 1.5 / 5
        // = 0.3, folded to 1.2.
        double v = h.step == 0 ? 1.0 : h.step == size ? 2.0 : kJust[h.step - 1][0] / kJust[h.step - 1][1];
        v = h.kind == 0 ? v * (h.index + 1) : v / (h.index + 1);
        if (folded) {
            // The small margin keeps a product that rounding pushes just above 2 from being halved
            // to about 1.
            while (v > 2.0 + 1e-12)
                v /= 2.0;
            while (v < 1.0)
                v *= 2.0;
        }
        return v;
    }

    ScaleRef scale;
    // Must be declared before `list`, whose constructor takes it; members are built in declaration
    // order.
    std::vector<Harmonic> records;
    HarmonicList list;
    RefreshQueue queue;
    Choice choice;
    HarmonicSettings settings;
};

} // namespace

TEST_F(HarmonicListTest, MaskHoldsOneAndThePrimesUpToNineteen) {
    std::set<int> bits;
    const auto mask = primeHarmonicMask();
    // Scans well past index 18 so that a stray higher bit fails the comparison too.
    for (int n = 0; n < 99; ++n)
        if (mask.test(n))
            bits.insert(n);
    EXPECT_EQ(bits, kMaskIndices);
}

// 9 harmonics and/or 9 subharmonics per chosen step, only of the mask's
// numbers, sorted by ratio.
TEST_F(HarmonicListTest, RecordsPerStepByHarmonicType) {
    const struct {
        int type;
        int perStep;
        std::set<int> kinds;
    } cases[] = {{0, 9, {0}}, {1, 9, {1}}, {2, 18, {0, 1}}};
    for (const auto& c : cases) {
        settings.harmonicType = c.type;
        // Queued ahead of the shows, so each pass starts over under its new type instead of
        // keeping records of the previous one.
        queue.push(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
        show(3);
        show(5);
        EXPECT_TRUE(tick());
        EXPECT_EQ(chosen(), (std::set<int>{3, 5})) << c.type;
        EXPECT_EQ(recordsOf(3), c.perStep) << c.type;
        EXPECT_EQ(recordsOf(5), c.perStep) << c.type;
        // Together with the two counts per step, this total rules out records belonging to other
        // steps.
        ASSERT_EQ(records.size(), 2u * c.perStep) << c.type;
        std::set<int> indices, kinds;
        for (const Harmonic& h : records) {
            indices.insert(h.index);
            kinds.insert(h.kind);
        }
        EXPECT_EQ(indices, kMaskIndices) << c.type;
        EXPECT_EQ(kinds, c.kinds) << c.type;
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), [](const Harmonic& a, const Harmonic& b) {
            return a.num / a.den < b.num / b.den;
        })) << c.type;
    }
}

TEST_F(HarmonicListTest, RatiosMatchPlainAndFoldedComputation) {
    for (bool folded : {false, true}) {
        settings.octaveReduced = folded;
        queue.push(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild);
        for (int s : {0, 1, 3, 7, 11})
            show(s);
        tick();
        ASSERT_EQ(records.size(), 5u * 18u);
        for (const Harmonic& h : records)
            EXPECT_NEAR(h.num / h.den, expected(h, 12, folded), 1e-9)
                << "step " << h.step << " n " << h.index << " kind " << h.kind << " folded " << folded;
    }
    // Whole ratios come reduced: 6/5 times 5 is 6/1.
    settings.octaveReduced = false;
    // Step 3 is already chosen, so showing it again recomputes its records with folding now off.
    queue.push(RefreshQueue::kAllHarmonics, 3, RefreshQueue::kShow);
    tick();
    const auto it = std::find_if(records.begin(), records.end(), [](const Harmonic& h) {
        return h.step == 3 && h.index == 4 && h.kind == 0;
    });
    ASSERT_NE(it, records.end());
    // Numerator and denominator are compared separately because an unreduced 30/5 would pass a
    // check of the quotient alone.
    EXPECT_EQ(it->num, 6.0);
    EXPECT_EQ(it->den, 1.0);
}

// Show then hide of one step in one tick cancel out; a step already chosen
// has its records recomputed.
TEST_F(HarmonicListTest, ShowThenHideInOneTick) {
    // Step 3 is not chosen beforehand here, so the pair must leave nothing behind.
    show(3);
    queue.push(-1, 3, RefreshQueue::kHide);
    tick();
    EXPECT_TRUE(list.chosenSteps().empty());
    EXPECT_TRUE(records.empty());

    show(3);
    tick();
    ASSERT_EQ(recordsOf(3), 18);
    // Index 2 is step 3, which moves from 6/5 to 7/6 while its old records still exist.
    scale.lock()->setStepRatio(2, 7, 6, false);
    show(3);
    queue.push(-1, 3, RefreshQueue::kHide);
    EXPECT_TRUE(tick());
    EXPECT_EQ(list.chosenSteps(), std::vector<int>{3});
    ASSERT_EQ(recordsOf(3), 18);
    // Index 0 of kind 0 is the step's ratio times 1, so it shows directly whether the new ratio
    // was picked up. No step filter is needed, as only step 3 is chosen.
    const auto root = std::find_if(records.begin(), records.end(),
                                   [](const Harmonic& h) { return h.index == 0 && h.kind == 0; });
    ASSERT_NE(root, records.end());
    EXPECT_DOUBLE_EQ(root->num / root->den, 7.0 / 6.0);
}

TEST_F(HarmonicListTest, ShrunkScaleDropsStepsBeyondItWithoutACommand) {
    for (int s : {2, 7, 9})
        show(s);
    tick();
    ASSERT_EQ(records.size(), 3u * 18u);
    scale.lock()->setSize(7);
    // The queue is empty, yet dropping steps counts as work done. Step 7 goes as well as 9: a step
    // equal to the new size is already out of range.
    EXPECT_TRUE(tick());
    EXPECT_EQ(list.chosenSteps(), std::vector<int>{2});
    EXPECT_EQ(recordsOf(2), 18);
    EXPECT_EQ(records.size(), 18u);
    EXPECT_FALSE(tick()); // nothing left to do: one failed dequeue
}

TEST_F(HarmonicListTest, ReevaluateFollowsHeldSelectedAndMarkedSteps) {
    settings.showPlayed = settings.showSelected = true;
    // Takes the step number itself, unlike `setStepRatio`: marking 2 is what keeps step 2 below.
    scale.lock()->setHarmonicsDisplayed(2, true);
    for (int s : {2, 8})
        show(s);
    tick();
    // Steps 4 and 6 were never shown, so only the re-evaluation can bring them in.
    choice.held = {4};
    choice.selected = {6};
    queue.push(-1, -1, RefreshQueue::kReevaluate);
    tick();
    EXPECT_EQ(chosen(), (std::set<int>{2, 4, 6})); // 8 neither held, selected nor marked
    EXPECT_EQ(records.size(), 3u * 18u);

    // Without a tuning table nothing is re-evaluated.
    choice.table = false;
    // Releasing step 4 would drop it if the re-evaluation ran, so its staying proves the command
    // was ignored.
    choice.held = {};
    queue.push(-1, -1, RefreshQueue::kReevaluate);
    tick();
    EXPECT_EQ(chosen(), (std::set<int>{2, 4, 6}));
}

TEST_F(HarmonicListTest, RebuildsWithAndWithoutTheSelection) {
    settings.showPlayed = settings.showSelected = true;
    scale.lock()->setHarmonicsDisplayed(1, true);
    choice.held = {4};
    choice.selected = {6};
    // Step 9 is neither held, selected nor marked, which gives the first rebuild something to
    // remove.
    show(9);
    tick();
    // The rebuild without the selection runs first, so step 6 has to be added by the full one
    // rather than merely survive it.
    for (int kind : {RefreshQueue::kRebuildWithoutSelection, RefreshQueue::kRebuild}) {
        for (int selector : {-1, RefreshQueue::kAllHarmonics}) {
            queue.push(selector, -1, kind);
            tick();
            const std::set<int> want = kind == RefreshQueue::kRebuild ? std::set<int>{1, 4, 6} : std::set<int>{1, 4};
            EXPECT_EQ(chosen(), want) << kind << " " << selector;
            EXPECT_EQ(records.size(), want.size() * 18u) << kind << " " << selector;
        }
    }
}

// A harmonic selector recomputes that harmonic's records for every chosen step.
TEST_F(HarmonicListTest, SelectorRecomputesOneHarmonic) {
    // Starts with kind 0 only, 9 records for each of two steps, so that the later switch to type 2
    // shows which harmonics were recomputed.
    settings.harmonicType = 0;
    show(3);
    show(4);
    tick();
    ASSERT_EQ(records.size(), 18u);
    settings.harmonicType = 2;
    queue.push(2, -1, RefreshQueue::kShow); // step -1: no step lists change
    queue.push(3, -1, RefreshQueue::kShow); // harmonic 4 is not prime: no records
    tick();
    // Only index 2 gains its kind 1 record, one per step: 18 + 2 = 20. Recomputing everything
    // under type 2 would give 36.
    EXPECT_EQ(records.size(), 20u);
    // Two steps times two kinds; a higher count would mean the old records were not replaced.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Harmonic& h) { return h.index == 2; }), 4);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Harmonic& h) { return h.index == 3; }), 0);
}
