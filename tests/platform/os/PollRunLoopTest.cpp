// The poll loop tools and tests run windows on: readable descriptors, timers,
// and handlers that remove entries while the loop calls them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/os/PollRunLoop.h"

using sorvane::loop::PollRunLoop;

TEST(PollRunLoop, DescriptorsAndTimersCallBackAndMayRemoveThemselves) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PollRunLoop loop;
    int reads = 0, ticks = 0, oneShot = 0;
    int fdId = loop.watchDescriptor(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) ++reads;
    });
    int timerId = loop.addTimer(5, [&] { ++ticks; });
    int selfId = 0;
    selfId = loop.addTimer(1, [&] {
        ++oneShot;
        loop.remove(selfId);
    });
    EXPECT_GT(fdId, 0);
    EXPECT_GT(timerId, 0);
    EXPECT_EQ(loop.watchDescriptor(-1, [] {}), 0);
    EXPECT_EQ(loop.addTimer(0, [] {}), 0);

    EXPECT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(loop.runUntil([&] { return reads == 1 && ticks >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(loop.size(), 2u);

    // A handler that removes another entry: the removed one is not called.
    loop.remove(timerId);
    int other = loop.addTimer(1, [&] { ++ticks; });
    loop.remove(fdId);
    fdId = loop.watchDescriptor(fds[0], [&] {
        loop.remove(other);
        char c;
        if (read(fds[0], &c, 1) == 1) ++reads;
    });
    const int before = ticks;
    EXPECT_EQ(write(fds[1], "y", 1), 1);
    usleep(3000); // the timer is due too when the descriptor is served
    loop.runOnce(0);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(ticks, before);
    EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(30)));
    close(fds[0]);
    close(fds[1]);
}
