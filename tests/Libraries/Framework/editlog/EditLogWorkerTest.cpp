#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts its own destruction.
struct CountedEntry : EDLEntry {
    explicit CountedEntry(std::atomic<int>& deaths) : EDLEntry(ScriptLog::kTouch, 0), deaths(deaths) {}
    ~CountedEntry() override { ++deaths; }
    std::atomic<int>& deaths;
};

// Slot edits take a while, so a test can stop the worker in the middle of one.
class SlowLog : public ScriptLog {
public:
    SlowLog() { startWorker(); }
    ~SlowLog() override { stopWorker(); }
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (entry && entry->kind == kSetSlot) {
            inside = true;
            std::this_thread::sleep_for(50ms);
            ScriptLog::applyEntry(entry, target);
            finished = true;
            return;
        }
        ScriptLog::applyEntry(entry, target);
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
};

// Records, for every slot edit, whether another entry follows it.
class LookAheadLog : public ScriptLog {
public:
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (entry && entry->kind == kSetSlot)
            followed += nextEntry() ? '1' : '0';
        ScriptLog::applyEntry(entry, target);
    }
    std::string followed;
};

TEST(EditLogWorker, AppliesPushedEntries) {
    ScriptLog log;
    log.startWorker();
    ASSERT_TRUE(log.push("[ e0=1 e1=2 ] e2=3"));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(log.mutex());
        return log.slots[2] == 3;
    }));
    std::lock_guard<std::mutex> lock(log.mutex());
    EXPECT_EQ(log.undoText(), "S e0=0 e1=0 E e2=0");
}

// While blocked, pushes do not wake the worker; its 100 ms deadline applies them.
TEST(EditLogWorker, BlockedPushesAppliedAtTheDeadline) {
    ScriptLog log;
    log.startWorker();
    std::condition_variable editorWaiter;
    {
        std::unique_lock<std::mutex> lock(log.mutex());
        log.setBlocked(true, &editorWaiter);
        editorWaiter.wait_for(lock, 10ms, [&] { return !log.isBusy(); });
    }
    EXPECT_TRUE(log.isBlocked());
    {
        std::lock_guard<std::mutex> lock(log.mutex());
        EXPECT_FALSE(log.nextEntry());  // nothing to look at while blocked and idle
    }
    const auto pushed = Clock::now();
    ASSERT_TRUE(log.push("e0=7"));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(log.mutex());
        return log.slots[0] == 7;
    }));
    EXPECT_LT(Clock::now() - pushed, 1000ms);
    log.setBlocked(false, nullptr);
    ASSERT_TRUE(log.push("e1=8"));
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(log.mutex());
        return log.slots[1] == 8;
    }));
}

// stopWorker waits for the entry being applied and the loop's end; what is
// still queued stays queued and is destroyed with the log.
TEST(EditLogWorker, StopWorkerReturnsAfterTheLoopEnded) {
    std::atomic<int> deaths{0};
    {
        SlowLog log;
        ASSERT_TRUE(log.push("e0=1"));
        ASSERT_TRUE(waitUntil([&] { return log.inside.load(); }));
        log.stopWorker();
        EXPECT_TRUE(log.finished);
        EXPECT_FALSE(log.isRunning());
        log.stopWorker();  // again: nothing to do
        EXPECT_FALSE(log.startWorker());
        log.pushEntry(std::make_unique<CountedEntry>(deaths));
        ASSERT_TRUE(log.push("e1=2"));
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(log.slots[1], 0);
        EXPECT_EQ(deaths, 0);
        EXPECT_TRUE(log.hasQueuedEntries());
    }
    EXPECT_EQ(deaths, 1);
}

// The applier sees whether another entry follows, also inside an entry group.
TEST(EditLogWorker, LookAheadShowsTheFollowingEntry) {
    LookAheadLog log;
    ASSERT_TRUE(log.push("e0=1 e1=2 { e2=3 e3=4 } e0=5"));
    log.run();
    EXPECT_EQ(log.followed, "11110");
    ASSERT_TRUE(log.push("{ e0=1 e1=1 }"));
    log.run();
    EXPECT_EQ(log.followed, "11110" "10");
    ASSERT_TRUE(log.push("u"));
    log.run();
    EXPECT_EQ(log.followed, "11110" "10" "10");
}

TEST(EditLogWorker, EditorQueueHandsEntriesOnInOrder) {
    ScriptLog log;
    EXPECT_FALSE(log.takeEditorEntry());
    for (int i = 0; i < 3; ++i) {
        EDLEntryPtr entry = std::make_unique<ScriptLog::SetSlotEntry>(0, i);
        EXPECT_TRUE(log.postToEditorQueue(entry));
        EXPECT_FALSE(entry);
    }
    for (int i = 0; i < 3; ++i) {
        auto entry = log.takeEditorEntry();
        ASSERT_TRUE(entry);
        EXPECT_EQ(static_cast<ScriptLog::SetSlotEntry&>(*entry).value, i);
    }
    EXPECT_FALSE(log.takeEditorEntry());
}

}  // namespace

namespace {

// Counts the entries applied before the one entry of slot 1.
class ArrivalLog : public ScriptLog {
public:
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (entry && entry->kind == kSetSlot && static_cast<SetSlotEntry&>(*entry).slot == 1 && markerAt < 0)
            markerAt = appliedCount;
        ++appliedCount;
        ScriptLog::applyEntry(entry, target);
    }
    int appliedCount = 0;
    int markerAt = -1;
};

} // namespace

// A thread that pushes a lot must not hold back a lone entry of another
// thread (a state load's park waits on its entry being reached).
TEST(EditLogWorker, ABusyPusherDoesNotStarveAnotherThread) {
    constexpr int kFlood = 5000;
    ArrivalLog log;
    std::thread flood([&] {
        for (int i = 0; i < kFlood; ++i)
            log.pushEntry(std::make_unique<ScriptLog::SetSlotEntry>(0, i));
    });
    flood.join();
    log.pushEntry(std::make_unique<ScriptLog::SetSlotEntry>(1, 1));
    log.run();
    EXPECT_EQ(log.appliedCount, kFlood + 1);
    ASSERT_GE(log.markerAt, 0);
    EXPECT_LT(log.markerAt, 1000) << "the lone entry waited for the busy thread's whole backlog";
}
