// State loads racing every other user of the processing object: pushes,
// readers of the tables and the list, an editor that blocks and applies at
// once, whole-state undo on the worker, and destruction while a load waits.
// Everything must end (ctest's timeout fails a hang) without a report.
// The other threads run a fixed number of rounds per load, the pusher waiting
// for the worker when it is ahead: at a fixed rate they outran the loads of a
// loaded machine.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tests/harness/RacePace.h"

#include "tuning-source/editlog/EDLKinds.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// A whole-state undo: its parameter undo step loads a state on the worker.
class UndoLoadingPlug : public Plug {
public:
    UndoLoadingPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    ~UndoLoadingPlug() override { stopEngine(); }
    std::atomic<int> undoLoads{0};

protected:
    void undoParameterStep() override {
        applyingUndo.store(true);
        JsonPtr tree(loadStateJson(stateWithScales(2 + undoLoads % 3, "u").c_str(), false));
        applyingUndo.store(false);
        ++undoLoads;
    }
};

std::string stateWithMacros(int scales) {
    std::string text = stateWithScales(scales);
    text.pop_back();
    return text + ",\"macros\":{\"macros\":[{\"type\":0},{\"type\":2},{\"type\":7}]}}";
}

TEST(PlugConcurrency, LoadsRaceEveryOtherThread) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kLoads = 200;
#else
    constexpr int kLoads = 1000;
#endif
    UndoLoadingPlug plug;
    auto editor = std::make_unique<EditorDouble>(false);
    plug.attachEditor(std::move(editor));
    racetest::RacePace pace;
    std::atomic<int> maxDeferred{0};

    std::thread pusher([&] {
        const int kinds[] = {EDLKind::kTuningUpdate, EDLKind::kFullTuningUpdate, EDLKind::kEditorRefresh,
                             EDLKind::kGraphUpdate, EDLKind::kControlNotes, EDLKind::kSendDump};
        for (int i = 0; pace.allow(i, 16) && pace.waitForWorker(plug, 64); ++i) {
            plug.pushEntry(makeEDLEntry(kinds[i % 6], 0));
            if (i % 400 == 0) {
                // A parameter step, then its undo: a whole-state load on the worker.
                EDLEntryPtr step = makeEDLEntry(EDLEntry::kParamChange, 1);
                step->index = kSynthMode;
                plug.pushEntry(std::move(step));
                plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
            }
            while (plug.takeEditorEntry()) {
            }
        }
    });
    std::thread reader([&] {
        double table[128];
        for (int round = 0; pace.allow(round, 4); ++round) {
            plug.tuning().copyCurrentTuning(table);
            const KeyTable synth = plug.tuning().synthTable();
            for (int i = -1; i < plug.getNumScales() + 1; ++i) {
                ScaleRef s = plug.getScale(i);
                ASSERT_TRUE(s);
                EXPECT_FALSE(s->getName().empty());
            }
            EXPECT_GT(synth[69] + table[69], 0.0);
            plug.getActiveScale()->frequencies();
        }
    });
    std::thread blocker([&] {
        std::condition_variable waiter;
        for (int round = 0; pace.allow(round, 2); ++round) {
            {
                std::unique_lock<std::mutex> lock(plug.mutex());
                plug.setBlocked(true, &waiter);
                waiter.wait_for(lock, std::chrono::milliseconds(10), [&] { return !plug.isBusy(); });
            }
            EDLEntryPtr update = makeEDLEntry(EDLKind::kTuningUpdate, 0);
            plug.applyNow(update);
            plug.setBlocked(false, nullptr);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < kLoads; ++i) {
        const std::string text = stateWithMacros(1 + i % 6);
        ASSERT_TRUE(loadText(plug, text)) << i;
        maxDeferred = std::max(maxDeferred.load(), plug.getGlobalMacros().deferredCount());
        if (i % 100 == 0) plug.idle();
        pace.step();
    }
    pace.finish();
    pusher.join();
    reader.join();
    blocker.join();
    ASSERT_TRUE(plug.waitForEditLog(10s));
    EXPECT_GT(plug.undoLoads.load(), 0);
    // Each load parks the previous load's macros; they are freed at the next safe point.
    EXPECT_LE(maxDeferred.load(), 6);
}

TEST(PlugConcurrency, DestroyedWhileALoadWaits) {
    for (int round = 0; round < 20; ++round) {
        auto plug = std::make_unique<Plug>(nullptr);
        Plug* raw = plug.get();
        ASSERT_TRUE(plug->waitForEditLog(5s));
        std::atomic<bool> loaded{false}, started{false};
        std::thread loader;
        {
            // Hold the worker off while the load queues its park entry.
            std::unique_lock<std::mutex> hold(plug->mutex());
            loader = std::thread([&loaded, &started, raw] {
                started = true;
                JsonPtr tree(raw->loadStateJson(stateWithScales(3).c_str(), false));
                loaded = tree != nullptr;
            });
            // Destroying the plug before the load has begun would be the
            // test's own use after free: wait until its park entry is queued.
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!started.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            while (!(raw->hasQueuedEntries() || raw->isBusy()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plug.reset();
        loader.join();
        EXPECT_TRUE(loaded.load()) << round;
    }
}

} // namespace
