#include "tuning-source/macros/Macro.h"
#include "tests/tuning-source/macros/ReferenceRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace zirade;

namespace {

// Draws from several threads together use up exactly the sequence's values.
TEST(UniformRandom, ConcurrentDrawsShareOneSequence) {
    constexpr int kThreads = 4, kDraws = 5000;
    std::vector<std::vector<double>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(uniformRandom());
        });
    for (auto& th : threads)
        th.join();
    std::vector<double> all;
    for (auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    ReferenceRandom ref;
    std::vector<double> expected;
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(ref.next());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_NEAR(all[i], expected[i], 1e-15) << i;
}

} // namespace
