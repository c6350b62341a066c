/*
 * Runs removeDuplicateRatios over small candidate lists and checks both results: the records kept
 * in front of the returned end, and the dropped steps recorded in the log entry.
 */
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zirade;

namespace {

TEST(RemoveDuplicateRatios, KeepsTheFirstOfEachRunAndRecordsTheRest) {
    struct Case {
        const char* name;
        std::vector<RatioCandidate> in;
        std::vector<int32_t> keptSteps;
        std::vector<int32_t> droppedSteps;
    };
    // In "mixed", 6/4 equals the kept 3/2. In "drift", step 3 is 0.0000009 from its neighbour but
    // 0.0000018 from the kept step 1, so it stays. In "sameHugeTerms", a product of two terms
    // would overflow a double.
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
        std::vector<RatioCandidate> v = c.in;
        // Elements from end onwards are not read afterwards.
        RatioCandidate* end = removeDuplicateRatios(v.data(), v.data() + v.size(), *entry);
        std::vector<int32_t> kept;
        for (RatioCandidate* it = v.data(); it != end; ++it)
            kept.push_back(it->step);
        EXPECT_EQ(kept, c.keptSteps);
        std::vector<int32_t> dropped;
        for (const auto& r : entry->ratios) {
            dropped.push_back(r.step);
            // Dropped steps are recorded with the ratio 1/1, not with their old one.
            EXPECT_EQ(r.num, 1.0);
            EXPECT_EQ(r.den, 1.0);
        }
        EXPECT_EQ(dropped, c.droppedSteps);
    }
}

}  // namespace
