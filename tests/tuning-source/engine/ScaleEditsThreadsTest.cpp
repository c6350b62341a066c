// Scale settings, reverts, tuning-table and keyboard-map entries from several
// threads at once, against an editor that posts map edits and drops and
// applies drag values at once, readers of the scales and tables, the idle
// that drains removed scales, and a loader. Nothing may race or hang.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kLoads = 150;
constexpr int kPushes = 400;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kLoads = 150;
constexpr int kPushes = 400;
#else
constexpr int kLoads = 300;
constexpr int kPushes = 3000;
#endif
#else
constexpr int kLoads = 300;
constexpr int kPushes = 3000;
#endif

// One entry of kinds 12 to 23, valid or not, for a list of about n scales.
EDLEntryPtr randomEditEntry(std::mt19937& rng, int n) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int s = pick(-1, std::max(n, 1));
    switch (pick(0, 14)) {
    case 0: return makeStepsEDLEntry(s, pick(1, 20), 1);
    case 1: return makeMapEDLEntry(s, pick(-1, 24), pick(-1, 127), 1);
    case 2: return makeTonicLinkEDLEntry(s, static_cast<uint8_t>(pick(0, 1)));
    case 3: return makeRefFreqEDLEntry(s, pick(100, 500), 1);
    case 4: return makeRefKeyEDLEntry(s, pick(0, 127), 1);
    case 5: return makePeriodEDLEntry(s, pick(2, 5), pick(1, 2), 1);
    case 6: return makeRatioEDLEntry(s, pick(1, 9), pick(1, 8), 1, pick(-1, 8));
    case 7: return makeResetEDLEntry(pick(0, 3), s, nullptr);
    case 8: {
        auto e = makeTuningTableEDLEntryBare(pick(0, 1) ? TuningTableEDLEntry::kInsertSingleLine
                                                        : TuningTableEDLEntry::kRemove, s);
        e->ratios.push_back({pick(-1, 8), 7.0, 6.0});
        return e;
    }
    case 9: return makeKeyboardEDLEntry(pick(KeyboardEDLEntry::kMap, KeyboardEDLEntry::kRemoveMap), s, pick(-1, 12),
                                        pick(-1, 8), 1, pick(-1, 80));
    case 10: {
        auto e = makeKeyboardMenuEDLEntryForPreset(KeyboardMenuEDLEntry::kPresetMap, s, pick(601, 612));
        e->octaves = pick(-1, 3);
        return e;
    }
    case 11: {
        auto e = makeKeyboardDropEDLEntry(s, pick(-5, 130), static_cast<uint8_t>(pick(0, 1)));
        for (int i = pick(0, 4); i > 0; --i) e->dragSteps.push_back(pick(-1, 9));
        return e;
    }
    case 12: return makeEDLEntry(EDLEntry::kUndo, 0);
    case 13: return makeEDLEntry(EDLEntry::kRedo, 0);
    default: {
        auto e = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kMap, s, -1, pick(40, 70), pick(1, 24),
                                                   pick(40, 80), 0, 300.0);
        e->mapping.assign(128, pick(-1, 6));
        return e;
    }
    }
}

TEST(ScaleEditsThreads, EditsFromEveryThreadWhileStatesLoad) {
    auto plug = std::make_unique<RecordingPlug>();
    RecordingPlug* raw = plug.get();
    plug->attachEditor(std::make_unique<QuietEditor>());
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([raw, t] {
            std::mt19937 rng(4321u + static_cast<unsigned>(t));
            for (int i = 0; i < kPushes; ++i) {
                raw->pushEntry(randomEditEntry(rng, raw->getNumScales()));
                if (i % 16 == 15) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The editor: a drag applied at once and ended by its record-only entry, then a map edit or a drop.
    threads.emplace_back([raw, &done] {
        std::mt19937 rng(77);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::condition_variable waiter;
        while (!done.load()) {
            const int s = pick(0, std::max(0, raw->getNumScales() - 1));
            {
                std::unique_lock<std::mutex> lock(raw->mutex());
                raw->setBlocked(true, &waiter);
                waiter.wait_for(lock, std::chrono::milliseconds(2), [&] { return !raw->isBusy(); });
            }
            EDLEntryPtr drag = pick(0, 1) ? EDLEntryPtr(makeRefFreqEDLEntry(s, pick(200, 400), 1))
                                          : EDLEntryPtr(makeMapEDLEntry(s, pick(5, 20), -1, 1));
            raw->applyNow(drag);
            raw->setBlocked(false, nullptr);
            raw->pushEntry(pick(0, 1) ? EDLEntryPtr(makeRefFreqEDLEntry(s, 261.0, 0))
                                      : EDLEntryPtr(makeMapEDLEntryNoUpdate(s, 12, -1)));
            raw->pushEntry(randomEditEntry(rng, raw->getNumScales()));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Readers, as the audio and GUI threads read.
    threads.emplace_back([raw, &done] {
        double table[128];
        while (!done.load()) {
            const int n = raw->getNumScales();
            for (int i = 0; i < n; ++i) {
                ScaleRef s = raw->getScale(i);
                auto locked = s.lock();
                EXPECT_GE(locked->getMapSize(), 1);
                locked->stepOfKey(60);
            }
            raw->copyCurrentTuning(table);
            const KeyTable published = raw->publishedTable();
            EXPECT_GT(published[69] + table[69], 0.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The open editor's idle: its queue and the removed scales.
    threads.emplace_back([raw, &done] {
        while (!done.load()) {
            while (raw->takeEditorEntry()) {
            }
            raw->drainRemovedScales();
            raw->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int i = 0; i < kLoads; ++i) ASSERT_TRUE(loadText(*plug, stateWithScales(2 + i % 4))) << i;
    for (int t = 0; t < 3; ++t) threads[static_cast<size_t>(t)].join();
    done = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    ASSERT_TRUE(plug->waitForEditLog(10s));
}

} // namespace
