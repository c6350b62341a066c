// The refresh queue under two producers and its one consumer.
#include "tuning-source/editor/RefreshQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zirade;

TEST(RefreshQueue, ManyProducersKeepTheirOwnOrder) {
    RefreshQueue queue;
    constexpr int kEach = 10000;
    // The flag holds back the first thread until the second one exists, so the two producers'
    // pushes can overlap.
    std::atomic<bool> go{false};
    auto produce = [&](int id) {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < kEach; ++i)
            ASSERT_TRUE(queue.push(id, i, RefreshQueue::kRecompute));
    };
    std::thread a(produce, 0), b(produce, 1);
    go = true;
    int next[2] = {0, 0};
    int taken = 0;
    RefreshCommand c;
    while (taken < 2 * kEach) {
        if (!queue.pop(c)) {
            std::this_thread::yield();
            continue;
        }
        // The value indexes next below, which has two elements.
        ASSERT_TRUE(c.harmonic == 0 || c.harmonic == 1);
        // A producer sends its id as harmonic and its counter as step, so each id's steps must
        // arrive as 0, 1, 2, however the two sequences interleave.
        EXPECT_EQ(c.step, next[c.harmonic]++);
        ++taken;
    }
    a.join();
    b.join();
    EXPECT_FALSE(queue.pop(c));
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}
