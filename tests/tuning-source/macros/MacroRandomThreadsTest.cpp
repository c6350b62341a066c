#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tests/tuning-source/macros/ReferenceRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using namespace zirade;

namespace {

// Draws from several threads together use up exactly the sequence's values.
TEST(UniformRandomThreads, ConcurrentDrawsShareOneSequence) {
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

// A macro parameter's triggers (from the audio or host thread) and the editor
// (holding the list's lock) touch the same control fields: the triggers take
// that lock too, so the sanitizer sees no race, and every crossing resets.
TEST(MacroTriggers, FollowTheControlUnderTheListLock) {
    Macros list(kScaleMacro0);
    list.insertNewMacro(0, kMacroKindTranspose);
    Macro* m = list.at(0);
    m->transposeType = 2;
    m->allowDrift = true;
    m->resetDriftTrigger = 1;
    constexpr int kMoves = 2000;
    int resets = 0;
    std::thread control([&] {
        for (int i = 0; i < kMoves; ++i)
            resets += list.followControlTriggers(0, i % 2 ? 1.0 : 0.0, i % 2 ? 127 : 0) ? 1 : 0;
    });
    for (int i = 0; i < kMoves; ++i) {
        std::lock_guard<Macros> held(list);
        m->lastControlValue = m->lastControlValue < 0 ? -1.0f : m->lastControlValue;
        m->driftOffset = 3;
    }
    control.join();
    // The first move only arms the trigger; each later one crosses 64.
    EXPECT_EQ(resets, kMoves - 1);
    EXPECT_FALSE(list.followControlTriggers(1, 0.0, 0)); // no such macro
}

} // namespace
