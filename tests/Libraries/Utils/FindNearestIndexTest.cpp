/*
 * Runs findNearestIndex over ascending arrays and checks the index it returns for exact hits,
 * midpoints, queries beyond either end and a one-element array.
 */
#include "Libraries/Utils/FindNearestIndex.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(FindNearestIndex, MatchesAndNearestValues) {
    struct Case {
        std::vector<double> values;
        double x;
        int32_t expected;
    };
    // Subtraction puts an infinite query equally far from every element, so the expected last or
    // first index has to come from order, not from distance alone.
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
    for (const auto& c : cases)
        EXPECT_EQ(findNearestIndex(c.values.data(), int32_t(c.values.size()), c.x), c.expected)
            << "x=" << c.x << " in " << c.values.size() << " values";
}

}  // namespace
