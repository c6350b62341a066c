// Four threads push while the worker applies and a reader drains the editor
// queue; the editor is blocked and released now and then.

#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

// Sends a copy of each applied slot edit to the editor queue, so that the reader sees what the
// worker did and in which order.
class ForwardingLog : public ScriptLog {
public:
    // The worker calls the virtual applyEntry, so it may run only while this class is fully there:
    // it starts after the base is built and stops before the base is destroyed.
    ForwardingLog() { startWorker(); }
    ~ForwardingLog() override { stopWorker(); }
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (entry && entry->kind == kSetSlot) {
            auto& set = static_cast<SetSlotEntry&>(*entry);
            EDLEntryPtr copy = std::make_unique<SetSlotEntry>(set.slot, set.value);
            // The copy is posted before the base class gets the entry, because the base may move
            // it onto the target stack.
            postToEditorQueue(copy);
        }
        ScriptLog::applyEntry(entry, target);
    }
};

// Each pusher owns one slot and counts from 1 to 3000 in it. A value that is not one more than the
// last for its slot therefore reveals a loss, a repeat or a swap.
TEST(EditLogConcurrency, FourPushersWorkerAndEditorReader) {
    constexpr int kPerThread = 3000;
    ForwardingLog log;
    std::atomic<bool> pushing{true};
    std::atomic<int> seen{0};
    std::atomic<bool> outOfOrder{false};

    std::thread reader([&] {
        int last[ScriptLog::kSlots] = {};
        while (seen < ScriptLog::kSlots * kPerThread) {
            EDLEntryPtr entry = log.takeEditorEntry();
            if (!entry) {
                std::this_thread::yield();
                continue;
            }
            auto& set = static_cast<ScriptLog::SetSlotEntry&>(*entry);
            if (set.value != last[set.slot] + 1)
                outOfOrder = true;
            last[set.slot] = set.value;
            ++seen;
        }
    });
    std::vector<std::thread> pushers;
    for (int t = 0; t < ScriptLog::kSlots; ++t)
        pushers.emplace_back([&, t] {
            for (int v = 1; v <= kPerThread; ++v) {
                // Every tenth value travels in a group of one. It counts as one undo step like a
                // plain edit, so the expected stack size stays the same.
                if (v % 10 == 0) {
                    auto group = makeEDLGroupEntry();
                    group->entries.push_back(std::make_unique<ScriptLog::SetSlotEntry>(t, v));
                    log.pushEntry(std::move(group));
                } else {
                    log.pushEntry(std::make_unique<ScriptLog::SetSlotEntry>(t, v));
                }
                if (v % 500 == 0)
                    log.pushEntry(makeEDLEntry(EDLEntry::kNone, 0));
            }
        });
    std::thread editor([&] {
        std::condition_variable waiter;
        while (pushing) {
            {
                std::unique_lock<std::mutex> lock(log.mutex());
                log.setBlocked(true, &waiter);
                // Waiting releases the mutex, so the worker can finish its entry. After 10 ms the
                // loop goes on even if the worker is still busy.
                waiter.wait_for(lock, std::chrono::milliseconds(10), [&] { return !log.isBusy(); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            log.setBlocked(false, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto& p : pushers)
        p.join();
    // The editor loop ends each pass by releasing the block, so once it is joined the worker is
    // free to feed the reader its last entries.
    pushing = false;
    editor.join();
    reader.join();
    log.stopWorker();
    EXPECT_FALSE(outOfOrder);
    EXPECT_EQ(seen, ScriptLog::kSlots * kPerThread);
    for (int t = 0; t < ScriptLog::kSlots; ++t)
        EXPECT_EQ(log.slots[t], kPerThread);
    EXPECT_EQ(log.undoStack().size(), size_t(ScriptLog::kSlots * kPerThread));
    EXPECT_FALSE(log.hasQueuedEntries());
}

}  // namespace
