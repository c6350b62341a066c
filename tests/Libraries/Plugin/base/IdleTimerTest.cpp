// The shared idle thread: order of idles, and its life with the instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/Plugin/IdleTimer.h"
#include "tests/Libraries/Plugin/base/TestPlug.h"

namespace {

// Guards order, which idle() fills on the timer's thread while the test body reads it.
std::mutex orderMutex;
std::vector<int> order;

class IdlePlug : public TestPlug {
public:
    explicit IdlePlug(int id) : id(id) {}
    // Counts before it takes the lock, so a waiter may see idles rise a moment before the id is in
    // order.
    void idle() override {
        ++idles;
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(id);
    }
    int idlePeriodMs() const override { return period; }
    int id;
    int period = IdleTimer::kPeriodMs;
    std::atomic<int> idles{0};
};

// Polls every 2 ms for at least 5 s (2500 rounds), then asks once more, so a condition met during
// the last sleep still counts.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

TEST(IdleTimer, IdlesLiveInstancesInOrderAndStopsWithTheLast) {
    EXPECT_FALSE(IdleTimer::isRunning());
    IdlePlug first(1), second(2);
    IdleTimer::addInstance(&first);
    EXPECT_TRUE(IdleTimer::isRunning());
    IdleTimer::addInstance(&second);
    ASSERT_TRUE(waitFor([&] { return second.idles >= 3; }));
    {
        // Once both are listed, every tick idles the first made, then the second.
        std::lock_guard<std::mutex> lock(orderMutex);
        // Finds the first idle of the second plug; the entry before it must be a 1, and from there
        // the ids alternate. With 1 1 1 2 1 2 the find gives index 3, from is 2, and the check
        // runs over 1 2 1 2. A leading 2 is ruled out first, since the subtraction would wrap.
        auto it = std::find(order.begin(), order.end(), 2);
        ASSERT_NE(it, order.begin());
        const size_t from = static_cast<size_t>(it - order.begin()) - 1;
        for (size_t k = from; k < order.size(); ++k) EXPECT_EQ(order[k], (k - from) % 2 == 0 ? 1 : 2) << k;
    }
    IdleTimer::removeInstance(&first);
    EXPECT_TRUE(IdleTimer::isRunning());
    // Read after the removal has returned, so the later comparison also fails if an idle of the
    // first plug is still counted afterwards.
    const int firstIdles = first.idles;
    // The second plug joined later and so trails the first. With first at 7 and second at 5,
    // second has to reach 12, which gives the removed plug several passes in which to show up
    // wrongly.
    ASSERT_TRUE(waitFor([&] { return second.idles >= firstIdles + 5; }));
    EXPECT_EQ(first.idles, firstIdles); // removed: no longer idled
    IdleTimer::removeInstance(&second);
    EXPECT_FALSE(IdleTimer::isRunning());
    EXPECT_EQ(IdleTimer::instanceCount(), 0u);
}

// Instances without a period sleep until woken; one with a long period is idled at its pace only.
TEST(IdleTimer, SleepsUntilWokenOrAnInstanceIsDue) {
    IdlePlug sleeper(1), slow(2);
    sleeper.period = -1;
    slow.period = 400;
    IdleTimer::addInstance(&sleeper);
    IdleTimer::addInstance(&slow);
    ASSERT_TRUE(waitFor([&] { return sleeper.idles >= 1 && slow.idles >= 1; })) << "a new instance is idled at once";
    const int sleeperIdles = sleeper.idles;
    const size_t passes = IdleTimer::passCount();
    // 300 ms is shorter than the slow plug's 400 ms period, so at most one pass can fall due in
    // this window, while the sleeper must not be idled by it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sleeper.idles, sleeperIdles);
    EXPECT_LE(IdleTimer::passCount() - passes, 1u) << "no polling while nothing is due";
    IdleTimer::wake();
    ASSERT_TRUE(waitFor([&] { return sleeper.idles > sleeperIdles; }));
    const int slowIdles = slow.idles;
    ASSERT_TRUE(waitFor([&] { return slow.idles > slowIdles; })) << "the slow period still comes round";
    IdleTimer::removeInstance(&slow);
    IdleTimer::removeInstance(&sleeper);
    EXPECT_FALSE(IdleTimer::isRunning());
}

// Four threads make 80 short lives in all, so the instance count can fall to zero and rise again
// many times. Each plug lives on the stack of its loop round, hence removeInstance must be done
// with it on return.
TEST(IdleTimer, InstancesComeAndGoFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                IdlePlug plug(t);
                IdleTimer::addInstance(&plug);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                IdleTimer::removeInstance(&plug);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(IdleTimer::instanceCount(), 0u);
    EXPECT_FALSE(IdleTimer::isRunning());
}

} // namespace
