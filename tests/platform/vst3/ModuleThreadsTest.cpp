/*
 * Checks the registry that keeps a module's threads from outliving it. Threads enter through
 * spawn, or are kept by their owner and stopped through a joiner callback; joinAll runs the
 * joiners and waits for the spawned threads. The registry is shared by the whole process, so the
 * tests drain it with joinAll before they end.
 */
#include "platform/vst3/ModuleThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using sorvane::ModuleThreads;

namespace {

TEST(ModuleThreads, JoinAllWaitsForSpawnedThreadsAndJoiners) {
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        ModuleThreads::spawn([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished.fetch_add(1);
        });
    }
    // A long-lived worker stopped through its joiner.
    std::atomic<bool> run{true};
    std::atomic<bool> workerEnded{false};
    std::thread worker([&] {
        while (run.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        workerEnded.store(true);
    });
    ModuleThreads::addJoiner([&] {
        // The flag must fall before the join, or the worker would loop on and the join would not
        // return.
        run.store(false);
        worker.join();
    });

    ModuleThreads::joinAll();
    EXPECT_EQ(finished.load(), 4);
    EXPECT_TRUE(workerEnded.load());
    EXPECT_EQ(ModuleThreads::joinerCount(), 0u);
    EXPECT_EQ(ModuleThreads::runningCount(), 0u);
    ModuleThreads::joinAll(); // nothing left: returns at once
}

TEST(ModuleThreads, JoinersRunNewestFirstAndRemovedOnesNever) {
    std::mutex m;
    std::vector<int> order;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(m);
            order.push_back(n);
        };
    };
    ModuleThreads::addJoiner(record(1));
    const auto removed = ModuleThreads::addJoiner(record(2));
    ModuleThreads::addJoiner(record(3));
    EXPECT_TRUE(ModuleThreads::removeJoiner(removed));
    EXPECT_FALSE(ModuleThreads::removeJoiner(removed));
    ModuleThreads::joinAll();
    // Joiner 2 was removed, so 3 and then 1 remain, in reverse order of adding.
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST(ModuleThreads, AThrowingThreadDoesNotEndTheProcess) {
    // An int is no std::exception, so a handler for that type alone would miss it, and an
    // exception leaving a thread function calls std::terminate.
    ModuleThreads::spawn([] { throw 42; });
    ModuleThreads::joinAll();
    EXPECT_EQ(ModuleThreads::runningCount(), 0u);
}

TEST(ModuleThreads, ThreadsSpawnedWhileJoiningAreJoinedToo) {
    std::atomic<bool> inner{false};
    ModuleThreads::addJoiner([&] {
        ModuleThreads::spawn([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            inner.store(true);
        });
    });
    // The inner thread does not exist until a joiner runs, so waiting for threads must also cover
    // those added by joiners.
    ModuleThreads::joinAll();
    EXPECT_TRUE(inner.load());
}

} // namespace

namespace {

TEST(ModuleThreadsDeathTest, UnloadWithoutModuleExitStillEndsThreadsCleanly) {
    // Runs the death test in a freshly started process instead of a plain fork, which would copy
    // only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second thread polls until its joiner sets the flag, so exit must run the joiners by
    // itself. Code 7 shows that the process neither hung nor aborted. The flag lives on the heap
    // and is not freed, so it outlasts both threads.
    EXPECT_EXIT(
        {
            std::atomic<bool>* stop = new std::atomic<bool>(false);
            ModuleThreads::spawn([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
            ModuleThreads::spawn([stop] {
                while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            ModuleThreads::addJoiner([stop] { stop->store(true); });
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
