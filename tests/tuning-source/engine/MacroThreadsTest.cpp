// Macro edits from every thread at once: host automation moving macro
// parameters, an editor posting macro list, macro and setting entries and
// applying generator drags at once, sub-presets loaded and unloaded, states
// loaded, and readers of the published table. Nothing may race or hang.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <tuple>

using namespace zirade;
using namespace enginetest;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 300;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kRounds = 300;
#else
constexpr int kRounds = 1500;
#endif
#else
constexpr int kRounds = 1500;
#endif

// One macro entry of kind 24, 25 or 55 for the global list or scale 0..2.
EDLEntryPtr macroEntry(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int scale = pick(-1, 2), macro = pick(0, 4);
    switch (pick(0, 5)) {
    case 0: return makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, scale, macro, pick(0, 9), 1);
    case 1: {
        auto e = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, scale);
        e->indices = {macro, pick(0, 4)};
        return e;
    }
    case 2: return std::make_unique<MacroEDLEntry>(MacroEDLEntry::kType, scale, macro, pick(-1, 9), 0.0, 0, 0, 0);
    case 3: return std::make_unique<MacroEDLEntry>(MacroEDLEntry::kMidi, scale, macro, pick(0, 127), -1.0, 0, 0, 3);
    case 4: return std::make_unique<MacroEDLEntry>(MacroEDLEntry::kParallel, scale, -1, pick(0, 1), 0.0, 0, 0, 0);
    default: return makeMacroParamEDLEntry(scale, macro, kMacroScaleMorphScale, pick(0, 9));
    }
}

std::string subPreset(int n) {
    std::string text = "{\"macros\":[";
    for (int i = 0; i < n; ++i) text += std::string(i ? "," : "") + "{\"type\":" + std::to_string(i % 10) + "}";
    return text + "],\"macroVals\":[0.1,0.9,0.5]}";
}

TEST(MacroThreads, MacroEditsFromEveryThreadWhileStatesLoad) {
    const auto start = std::chrono::steady_clock::now();
    auto plug = std::make_unique<RecordingPlug>();
    RecordingPlug* raw = plug.get();
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    // Host automation of global and scale macro parameters.
    threads.emplace_back([raw, &done] {
        std::mt19937 rng(7);
        for (int i = 0; !done.load(); ++i) {
            const int32_t index = (i % 2 ? kMacro0 : kScaleMacro0) + static_cast<int32_t>(rng() % 8);
            raw->setParameterAutomated(index, static_cast<float>(rng() % 1000) / 999.f);
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
    });
    // The editor posts macro entries...
    threads.emplace_back([raw, &done] {
        std::mt19937 rng(11);
        // Bounded, so that the worker keeps up even under the sanitizer.
        for (int i = 0; i < kRounds && !done.load(); ++i) {
            raw->pushEntry(macroEntry(rng));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // ...and applies generator drags at once: block the worker, apply, unblock.
    threads.emplace_back([raw, &done] {
        std::mt19937 rng(13);
        std::condition_variable waiter;
        while (!done.load()) {
            {
                std::unique_lock<std::mutex> lock(raw->mutex());
                raw->setBlocked(true, &waiter);
                waiter.wait_for(lock, std::chrono::milliseconds(2), [&] { return !raw->isBusy(); });
            }
            EDLEntryPtr drag = makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange,
                                                                  static_cast<int32_t>(rng() % 3), 100000,
                                                                  static_cast<double>(2 + rng() % 20), 0, 1);
            raw->applyNow(drag);
            raw->setBlocked(false, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Sub-presets loaded and unloaded.
    threads.emplace_back([raw, &done] {
        for (int i = 0; i < kRounds / 3 && !done.load(); ++i) {
            auto e = std::make_unique<SubPresetEDLEntry>(2, i % 2 ? -1 : 0, "threads.json");
            if (i % 3 != 2) e->json.reset(jsonParse(subPreset(1 + i % 5).c_str()));
            raw->pushEntry(std::move(e));
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
    });
    // The audio double and the GUI read the published tables.
    threads.emplace_back([raw, &done] {
        while (!done.load()) {
            const KeyTable published = raw->tuning().publishedTable();
            const KeyTable synth = raw->tuning().synthTable();
            EXPECT_GT(published[69] + synth[69], 0.0);
            raw->getGlobalMacros().getMacro(0)->effectiveKind();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The idle tick.
    threads.emplace_back([raw, &done] {
        while (!done.load()) {
            while (raw->takeEditorEntry()) {
            }
            raw->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // States loaded meanwhile.
    for (int i = 0; i < kRounds / 10; ++i) {
        ASSERT_TRUE(loadText(*plug, stateWithScales(2 + i % 3))) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRounds / 30));
    }
    done = true;
    for (auto& t : threads) t.join();
    ASSERT_TRUE(plug->waitForEditLog(10s));
    EXPECT_LE(plug->getGlobalMacros().count(), kNumMacros);
    plug.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace

// A view reads a macro's settings and intervals under its list's lock while
// the worker applies setting and interval entries (kinds 55 and 56) to the
// global list and to a scale's: every write must take that lock too
// (ThreadSanitizer in CI). Both sides do a fixed amount of work.
TEST(MacroThreads, SettingEntriesWriteUnderTheLockTheViewsReadWith) {
    constexpr int kEntries = kRounds / 2, kReads = kRounds * 4;
    auto plug = std::make_unique<RecordingPlug>();
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    const int kinds[] = {kMacroKindTranspose, kMacroKindSnapToRatio, kMacroKindRandomise};
    for (int scale : {-1, 0})
        for (int i = 0; i < 3; ++i)
            plug->pushEntry(makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, scale, i,
                                                                  kinds[i], 1));
    ASSERT_TRUE(plug->waitForEditLog(10s));
    Macros& global = plug->getGlobalMacros();
    ScaleRef scale = plug->getScale(0);
    ASSERT_TRUE(scale);
    Macros& scaleList = scale.get()->macros;
    ASSERT_EQ(global.count(), 3);
    ASSERT_EQ(scaleList.count(), 3);
    const int settings[] = {kMacroPAdjPriority,  kMacroScaleMorphType, kMacroScaleMorphFixedScale,
                            kMacroSnapPrimeLimit, kMacroTransposeType,  kMacroTransposeAllowDrift,
                            kMacroTransposeDriftScale};
    const int intervals[] = {kMacroRefFreqRange, kMacroRandomRange, kMacroSnapError, kMacroPAdjRange};
    std::thread view([&] {
        double sum = 0.0;
        for (int r = 0; r < kReads; ++r) {
            Macros& list = r % 2 ? scaleList : global;
            std::lock_guard<Macros> lock(list);
            for (int i = 0; i < list.count(); ++i) {
                Macro& m = *list.at(i);
                for (int tag : settings) sum += m.getParameter(tag);
                for (int tag : intervals) sum += m.intervalForTag(tag)->num;
            }
        }
        EXPECT_TRUE(std::isfinite(sum));
    });
    // The last interval each (list, macro, tag) was given.
    std::map<std::tuple<int, int, int>, double> lastInterval;
    for (int k = 0; k < kEntries; ++k) {
        const int list = k % 2 ? 0 : -1, macro = k % 3;
        if (k % 3 == 2) {
            const int tag = intervals[(k / 3) % 4];
            const double num = 3 + k % 5;
            plug->pushEntry(makeMacroIntervalParamEDLEntry(list, macro, tag, num, 2));
            lastInterval[{list, macro, tag}] = num;
        } else {
            plug->pushEntry(makeMacroParamEDLEntry(list, macro, settings[k % 7], k % 3));
        }
    }
    ASSERT_TRUE(plug->waitForEditLog(10s));
    view.join();
    for (const auto& [key, num] : lastInterval) {
        const auto [list, macro, tag] = key;
        Macros& macros = list == -1 ? global : scaleList;
        std::lock_guard<Macros> lock(macros);
        EXPECT_EQ(macros.at(macro)->intervalForTag(tag)->num, num) << list << " " << macro << " " << tag;
    }
}
