// Scale-list, selection, name and update entries from several threads at
// once, against an editor that applies at once, a loader, readers of the
// list and tables, and the idle that drains removed scales; last, the object
// is destroyed while a load waits. Nothing may race or hang.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

#if defined(__SANITIZE_THREAD__)
// The four pushing threads make kPushes entries apiece, so the thread sanitizer build pushes 2400
// in place of 20000, while the number of loads stays the same. The __has_feature test is nested
// because a preprocessor without it could not parse the call on the #elif line.
constexpr int kLoads = 500;
constexpr int kPushes = 600;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kLoads = 500;
constexpr int kPushes = 600;
#else
constexpr int kLoads = 500;
constexpr int kPushes = 5000;
#endif
#else
constexpr int kLoads = 500;
constexpr int kPushes = 5000;
#endif

const std::string kFile = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/editlog/replay/files/just.scl";

// One of this edit's entries, valid or not, for a list of about n scales.
EDLEntryPtr randomEntry(std::mt19937& rng, int n) {
    // Both bounds are inclusive: pick(0, 14) has 15 outcomes, and 14 lands in the default branch.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // With n at least 1, pick(0, n - 1) never gets an upper bound below its lower one, which the
    // distribution does not allow.
    n = std::max(n, 1);
    switch (pick(0, 14)) {
    case 0: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kMove);
        // A full permutation of the list as it was counted, for n = 3 perhaps 2, 0, 1. Another
        // thread may change the length before the entry is applied, so even this can arrive stale.
        for (int i = 0; i < n; ++i) e->positions.push_back(i);
        std::shuffle(e->positions.begin(), e->positions.end(), rng);
        return e;
    }
    case 1: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        e->index = pick(0, n);
        return e;
    }
    case 2: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertFiles);
        e->positions = {pick(0, n)};
        e->sources = {kFile};
        return e;
    }
    case 3: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
        // The second position may be -1, n, or a repeat of the first, so removal has to cope with
        // out-of-range and duplicate positions.
        e->positions = {pick(0, n - 1), pick(-1, n)};
        return e;
    }
    case 4: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
        e->positions = {pick(0, n - 1)};
        e->savedActive = {pick(0, n - 1)};
        return e;
    }
    case 5: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
        e->index = pick(0, n - 1);
        e->sources = {kFile};
        return e;
    }
    // The index range reaches one step past either end of the list, so some selections name no
    // scale.
    case 6: return makeScaleEDLEntry(pick(-1, n), pick(0, 2));
    case 7: return makeScaleNameEDLEntry(pick(0, n - 1), "n" + std::to_string(pick(0, 99)));
    case 8: return makeScaleDescriptionEDLEntry(pick(0, n - 1), "d");
    case 9: return makeReorderScaleEDLEntry(pick(0, n - 1));
    case 10: return makeSetModeEDLEntry(pick(0, n - 1), pick(0, 4));
    case 11: return makeEDLEntry(EDLEntry::kUndo, 0);
    case 12: return makeEDLEntry(EDLEntry::kRedo, 0);
    case 13: {
        // The draw below uses 0 to 7 for these eight kinds; adding or dropping one means changing
        // that bound too.
        static const int kinds[] = {EDLKind::kTuningUpdate, EDLKind::kFullTuningUpdate, EDLKind::kEditorRefresh,
                                    EDLKind::kGraphUpdate, EDLKind::kControlNotes, EDLKind::kParametersChanged,
                                    EDLKind::kSendDump, EDLKind::kRegisterMaster};
        return makeEDLEntry(kinds[pick(0, 7)], 0);
    }
    default: {
        auto e = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
        e->positions = {pick(0, n)};
        e->scales.push_back(makeLockedAccessPtr(new Scale(nullptr, [] { return std::make_shared<const LIMConvert>(); },
                                                          nullptr)));
        return e;
    }
    }
}

// Threads 0 to 3 push and stop by themselves, 4 applies entries directly, 5 and 6 read, 7 idles,
// and the main thread loads. Those from 4 on run until done is set, so the joins below depend on
// this creation order.
TEST(ScaleListThreads, EntriesFromEveryThreadWhileStatesLoad) {
    const auto start = std::chrono::steady_clock::now();
    auto plug = std::make_unique<RecordingPlug>();
    // Threads go through this pointer rather than the unique_ptr, because reset() at the end
    // writes the unique_ptr while the loader may still be running.
    RecordingPlug* raw = plug.get();
    auto editor = std::make_unique<QuietEditor>();
    QuietEditor* ed = editor.get();
    plug->attachEditor(std::move(editor));
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([raw, t] {
            std::mt19937 rng(1234u + static_cast<unsigned>(t));
            for (int i = 0; i < kPushes; ++i) {
                raw->pushEntry(randomEntry(rng, raw->getNumScales()));
                if (i % 16 == 15) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The editor: block the worker, apply at once, unblock.
    threads.emplace_back([raw, &done] {
        std::mt19937 rng(99);
        // Outlives the loop passes, since setBlocked is handed its address.
        std::condition_variable waiter;
        while (!done.load()) {
            {
                std::unique_lock<std::mutex> lock(raw->mutex());
                raw->setBlocked(true, &waiter);
                // The wait releases the mutex while sleeping and gives up after 2 ms. Its result
                // is ignored, so the pass goes on to apply its entry either way.
                waiter.wait_for(lock, std::chrono::milliseconds(2), [&] { return !raw->isBusy(); });
            }
            EDLEntryPtr entry = randomEntry(rng, raw->getNumScales());
            // Undo and redo are left to the pushing threads; this one drops them and merely blocks
            // and unblocks.
            if (entry->kind != EDLEntry::kUndo && entry->kind != EDLEntry::kRedo) raw->applyNow(entry);
            raw->setBlocked(false, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Readers, as the audio and GUI threads read.
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([raw, &done] {
            double table[128];
            while (!done.load()) {
                const int n = raw->getNumScales();
                // Runs from -1 to n inclusive, and the list may shrink meanwhile, so getScale must
                // return a usable reference even for an index that names no scale.
                for (int i = -1; i <= n; ++i) {
                    ScaleRef s = raw->getScale(i);
                    EXPECT_TRUE(s);
                    s->getSize();
                }
                raw->getActiveScale()->getName();
                raw->getMorphScale()->frequencies();
                raw->getRefScale()->getSize();
                (void)(raw->getActiveScaleIndex() + raw->getMorphScaleIndex() + raw->getRefScaleIndex());
                raw->tuning().copyCurrentTuning(table);
                const KeyTable published = raw->tuning().publishedTable();
                const KeyTable synth = raw->tuning().synthTable();
                // Retuning goes on during the reads, so no exact value can be expected, just a sum
                // above zero for key 69.
                EXPECT_GT(published[69] + synth[69] + table[69], 0.0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // Idle: the editor's while open, the engine's otherwise.
    threads.emplace_back([raw, ed, &done] {
        for (int tick = 0; !done.load(); ++tick) {
            while (raw->takeEditorEntry()) {
            }
            if (!ed->closed.load()) raw->edits().drainRemovedScales();
            raw->idle();
            // Flips at ticks 49, 99 and so on, roughly every 50 ms, so draining changes hands many
            // times during the run.
            if (tick % 50 == 49) ed->closed.store(!ed->closed.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // List sizes cycle through 2, 3, 4 and 5, so indices drawn for one state often miss in the
    // next.
    for (int i = 0; i < kLoads; ++i) ASSERT_TRUE(loadText(*plug, stateWithScales(2 + i % 4))) << i;
    for (int t = 0; t < 4; ++t) threads[static_cast<size_t>(t)].join();
    // Set after the pushers are joined, so the applying, reading and idle threads stay active for
    // the whole of the loading and pushing.
    done = true;
    for (size_t t = 4; t < threads.size(); ++t) threads[t].join();
    ASSERT_TRUE(plug->waitForEditLog(10s));
    EXPECT_GE(plug->getNumScales(), 0);

    // Last: destroyed while a load waits for the worker.
    std::atomic<bool> loaded{false}, started{false};
    std::thread loader;
    {
        // Held until the end of this block so that the load started below has to wait.
        std::unique_lock<std::mutex> hold(plug->mutex());
        loader = std::thread([&loaded, &started, raw] {
            started = true;
            JsonPtr tree(raw->loadStateJson(stateWithScales(3).c_str(), false));
            loaded = tree != nullptr;
        });
        // Destroying the plug before the load has begun would be the test's
        // own use after free.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!started.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // Runs with the plug's mutex held by this same thread, so pushEntry must not lock it: a
        // std::mutex cannot be taken twice by one thread.
        for (int i = 0; i < 8; ++i) plug->pushEntry(randomEntry(*std::make_unique<std::mt19937>(i), 3));
        // The started flag is set before loadStateJson is called, so this pause gives the loader
        // time to get into the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The mutex is free again but the load may still be under way. Destruction has to let it
    // finish, since a tree is expected from it below.
    plug.reset();
    loader.join();
    EXPECT_TRUE(loaded.load());
    // A guard against a stall, well above what a loaded machine under the
    // sanitizers takes (about a minute), below the test's own time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(200));
}

} // namespace
