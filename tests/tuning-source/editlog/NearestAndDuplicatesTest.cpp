/*
 * Runs tables of inputs through two routines: a nearest-value search, and an in-place removal of
 * equal ratios that hands what it drops to an edit-log entry. Results are checked by index or by
 * step number, so the order of the records matters as well as their number.
 */
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/editlog/findNearestIndex.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace zirade;

namespace {

TEST(FindNearestIndex, MatchesAndNearestValues) {
    struct Case {
        std::vector<double> values;
        double x;
        int32_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {{1, 1.5, 2}, 1.25, 0},  // tie goes to the lower index
        {{1, 1.5, 2}, 1.3, 1},
        {{1, 1.5, 2}, 5, 2},
        {{1, 1.5, 2}, 0.5, 0},
        {{1, 1.5, 2}, 1.5, 1},
        {{1, 1.5, 2}, 2, 2},
        {{1, 1.5, 2}, 1.75, 1},
        {{1, 1.5, 2}, 1.76, 2},
        {{7}, 100, 0},
        {{7}, -100, 0},
        {{1, 2}, 1.5, 0},
        {{1, 2}, 1.6, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 7},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 6.4, 5},
        {{1, 2, 3, 4, 5, 6, 7, 8}, inf, 7},
        {{1, 2, 3, 4, 5, 6, 7, 8}, -inf, 0},
    };
    // For both infinities the distance to every value is infinite, so distance alone cannot
    // choose; the table wants the last index for inf and the first for -inf.
    for (const auto& c : cases)
        EXPECT_EQ(findNearestIndex(c.values.data(), int32_t(c.values.size()), c.x), c.expected)
            << "x=" << c.x << " in " << c.values.size() << " values";
}

TEST(RemoveDuplicateRatios, KeepsTheFirstOfEachRunAndRecordsTheRest) {
    struct Case {
        const char* name;
        std::vector<RatioCandidate> in;
        std::vector<int32_t> keptSteps;
        std::vector<int32_t> droppedSteps;
    };
    // In "drift" the third ratio is 0.0000009 from its neighbour but 0.0000018 from the kept 1.0,
    // so it stays. With terms of 1e300, cross-multiplying would overflow to infinity.
    const std::vector<Case> cases = {
        {"mixed", {{5, 4, 1}, {3, 2, 2}, {6, 4, 3}, {1.5000001, 1, 4}}, {1, 2}, {3, 4}},
        {"empty", {}, {}, {}},
        {"distinct", {{9, 8, 1}, {5, 4, 2}, {4, 3, 3}}, {1, 2, 3}, {}},
        {"allEqual", {{2, 1, 1}, {4, 2, 2}, {2, 1, 3}}, {1}, {2, 3}},
        {"twoRuns", {{9, 8, 1}, {18, 16, 2}, {5, 4, 3}, {10, 8, 4}, {3, 2, 5}}, {1, 3, 5}, {2, 4}},
        // Compared with the last kept record, not with the neighbour.
        {"drift", {{1.0, 1, 1}, {1.0000009, 1, 2}, {1.0000018, 1, 3}}, {1, 3}, {2}},
        {"sameHugeTerms", {{1e300, 1e300, 1}, {1e300, 1e300, 2}}, {1}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = makeTuningTableEDLEntryBare(TuningTableEDLEntry::kInsertUndo, 0);
        // The removal rewrites its array, so it gets a copy; the kept records are those before the
        // returned end.
        std::vector<RatioCandidate> v = c.in;
        RatioCandidate* end = removeDuplicateRatios(v.data(), v.data() + v.size(), *entry);
        std::vector<int32_t> kept;
        for (RatioCandidate* it = v.data(); it != end; ++it)
            kept.push_back(it->step);
        EXPECT_EQ(kept, c.keptSteps);
        std::vector<int32_t> dropped;
        for (const auto& r : entry->ratios) {
            dropped.push_back(r.step);
            // Dropped records are stored as 1/1, so only the step tells them apart.
            EXPECT_EQ(r.num, 1.0);
            EXPECT_EQ(r.den, 1.0);
        }
        EXPECT_EQ(dropped, c.droppedSteps);
    }
}

}  // namespace
