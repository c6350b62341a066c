/*
 * Checks that LockedAccessPtr keeps its object's mutex locked while a proxy lives, and that it
 * destroys or hands over the object exactly once. The same pointer then wraps a LockableVector,
 * and AtomicFlag is tried from one thread before four threads share it as a spin lock. Locks are
 * probed from a second thread, because the holder's own attempt would prove nothing or be
 * undefined. Proxies unlock when they go out of scope, so the inner braces in these tests decide
 * when a mutex is free again.
 */
#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/LockableVector.h"
#include "Libraries/Framework/LockedAccessPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// A guarded object that records whether its mutex is held and when it dies.
struct Guarded {
    explicit Guarded(std::atomic<int>* deaths = nullptr) : deaths(deaths) {}
    ~Guarded() {
        if (deaths)
            ++*deaths;
    }
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    // A recursive mutex lets its owner lock it again, so the attempt runs on a fresh thread. The
    // join comes before got is read, and a lock that was obtained is given back, so the probe
    // leaves the mutex as it found it.
    bool heldElsewhere() {
        bool got = false;
        std::thread([&] {
            got = mutex.try_lock();
            if (got)
                mutex.unlock();
        }).join();
        return !got;
    }
    std::recursive_mutex mutex;
    std::atomic<int>* deaths;
    int value = 0;
};

TEST(LockedAccessPtr, ProxyHoldsTheMutexForItsLifetime) {
    LockedAccessPtr<Guarded> ptr(new Guarded);
    EXPECT_TRUE(ptr->heldElsewhere());  // locked for the whole call
    {
        auto proxy = ptr.lock();
        auto nested = ptr.lock();  // recursive mutex: same thread may nest
        proxy->value = 7;
        EXPECT_TRUE(proxy->heldElsewhere());
    }
    // After release the caller owns the object, hence the delete below.
    auto raw = ptr.release();
    EXPECT_FALSE(raw->heldElsewhere());
    EXPECT_EQ(raw->value, 7);
    delete raw;
}

TEST(LockedAccessPtr, ReleaseAndDestruction) {
    std::atomic<int> deaths{0};
    {
        LockedAccessPtr<Guarded> empty;
        EXPECT_FALSE(empty.isSet());
        EXPECT_EQ(empty.release(), nullptr);

        LockedAccessPtr<Guarded> ptr(new Guarded(&deaths));
        EXPECT_TRUE(ptr.isSet());
        Guarded* raw = ptr.release();
        ASSERT_NE(raw, nullptr);
        EXPECT_FALSE(ptr.isSet());
        EXPECT_EQ(ptr.release(), nullptr);
        delete raw;
        EXPECT_EQ(deaths, 1);

        LockedAccessPtr<Guarded> moved(new Guarded(&deaths));
        // If moved stayed set, both destructors would delete the same object at the closing brace.
        LockedAccessPtr<Guarded> target(std::move(moved));
        EXPECT_FALSE(moved.isSet());
        EXPECT_TRUE(target.isSet());
    }
    EXPECT_EQ(deaths, 2);  // the released one, then the moved one, once each
}

TEST(LockedAccessPtr, DestructionWaitsForAnAccessUnderWay) {
    std::atomic<int> deaths{0};
    auto ptr = std::make_unique<LockedAccessPtr<Guarded>>(new Guarded(&deaths));
    // The promise holds back ptr.reset() until the other thread has its proxy. Without it the
    // reset could run first, and the thread would call lock() through an empty pointer.
    std::promise<void> locked;
    std::atomic<bool> accessDone{false};
    std::thread user([&] {
        auto proxy = ptr->lock();
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        proxy->value = 1;
        // Set while the proxy still holds the mutex, so a reset that waits for the mutex can't
        // return before this is true.
        accessDone = true;
    });
    locked.get_future().wait();
    ptr.reset();
    EXPECT_TRUE(accessDone);
    EXPECT_EQ(deaths, 1);
    user.join();
}

TEST(LockableVector, PlainMutexGuardsThePairs) {
    LockedAccessPtr<LockableVector<std::pair<double, double>>> table(
        new LockableVector<std::pair<double, double>>);
    table->push_back({1.0, 2.0});
    {
        auto proxy = table.lock();
        bool free = true;
        std::thread([&] {
            free = proxy->try_lock();
            if (free)
                proxy->unlock();
        }).join();
        EXPECT_FALSE(free);
        EXPECT_EQ(proxy->size(), 1u);
    }
    // The proxy above has to be gone by now: with a mutex that is not recursive, locking again on
    // the same thread would block for good.
    EXPECT_EQ(table->at(0).second, 2.0);
}

TEST(AtomicFlag, TryLockUnlockAndIsSet) {
    AtomicFlag flag;
    EXPECT_FALSE(flag.isSet());
    EXPECT_FALSE(flag.unlock());  // free flag: nothing to unlock
    EXPECT_FALSE(flag.isSet());
    EXPECT_EQ(flag.tryLock(), 0);  // taken by this call
    EXPECT_TRUE(flag.isSet());
    EXPECT_TRUE(flag.isSet());     // testing does not change it
    EXPECT_EQ(flag.tryLock(), 1);  // already taken, stays taken
    EXPECT_TRUE(flag.isSet());
    EXPECT_TRUE(flag.unlock());
    EXPECT_FALSE(flag.isSet());
}

TEST(AtomicFlag, OnlyOneThreadHoldsIt) {
    AtomicFlag flag;
    // These counters are not atomic and rely on the flag alone. Two threads inside at once could
    // raise maxInside to 2 or lose an update, leaving total under 4 * 20000 = 80000.
    int inside = 0;
    int maxInside = 0;
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                while (flag.tryLock() != 0)
                    std::this_thread::yield();
                ++inside;
                maxInside = std::max(maxInside, inside);
                ++total;
                --inside;
                flag.unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(total, 80000);
}

}  // namespace
