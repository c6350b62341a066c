// Scale settings, reverts, tuning-table and keyboard-map entries from several
// threads at once, against an editor that posts map edits and drops and
// applies drag values at once, readers of the scales and tables, the idle
// that drains removed scales, and a loader; then host MIDI from an audio
// thread and grid events from the grid port's thread among the editor's
// edits and the loads. Nothing may race or hang.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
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
// kLoads counts the state loads in either test, and kPushes the entries each of the three editing
// threads posts in the first one. Both are lower under ThreadSanitizer, whose instrumentation
// slows memory accesses a lot.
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
    // Both bounds are inclusive and lo must not exceed hi. C++ leaves the evaluation order of
    // function arguments open, so a seed fixes the numbers drawn but not which argument gets
    // which.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The range reaches one past the list at both ends: for n = 3 it gives -1 to 3, where -1 and 3
    // name no scale. An empty list still gives a valid range, -1 to 1.
    const int s = pick(-1, std::max(n, 1));
    // Fifteen equally likely values, of which 14 falls to the default branch.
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
    // The action is drawn as a number between the two constants, so kMap must not be greater than
    // kRemoveMap.
    case 9: return makeKeyboardEDLEntry(pick(KeyboardEDLEntry::kMap, KeyboardEDLEntry::kRemoveMap), s, pick(-1, 12),
                                        pick(-1, 8), 1, pick(-1, 80));
    case 10: {
        auto e = makeKeyboardMenuEDLEntryForPreset(KeyboardMenuEDLEntry::kPresetMap, s, pick(601, 612));
        e->octaves = pick(-1, 3);
        return e;
    }
    case 11: {
        auto e = makeKeyboardDropEDLEntry(s, pick(-5, 130), static_cast<uint8_t>(pick(0, 1)));
        // The count is drawn once, before the loop, so a drop carries 0 to 4 steps and may have
        // none.
        for (int i = pick(0, 4); i > 0; --i) e->dragSteps.push_back(pick(-1, 9));
        return e;
    }
    // Undo and redo ignore s and are posted without asking whether the stacks hold anything.
    case 12: return makeEDLEntry(EDLEntry::kUndo, 0);
    case 13: return makeEDLEntry(EDLEntry::kRedo, 0);
    default: {
        auto e = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kMap, s, -1, pick(40, 70), pick(1, 24),
                                                   pick(40, 80), 0, 300.0);
        // The draw happens once, so all 128 slots get the same value, which may be -1.
        e->mapping.assign(128, pick(-1, 6));
        return e;
    }
    }
}

TEST(ScaleEditsThreads, EditsFromEveryThreadWhileStatesLoad) {
    auto plug = std::make_unique<RecordingPlug>();
    // The test keeps ownership through plug; the threads use this plain pointer, which stays valid
    // because they are joined before plug goes out of scope.
    RecordingPlug* raw = plug.get();
    plug->attachEditor(std::make_unique<QuietEditor>());
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([raw, t] {
            // Seeds 4321 to 4323 give the three threads different sequences.
            std::mt19937 rng(4321u + static_cast<unsigned>(t));
            for (int i = 0; i < kPushes; ++i) {
                // The scale count may be out of date when the entry is applied, since loads keep
                // changing it. An index that was valid here can then name no scale.
                raw->pushEntry(randomEditEntry(rng, raw->getNumScales()));
                // A short pause after every 16th push lets the other threads in: 3000 pushes make
                // 187 pauses, so a thread runs for at least about 37 ms.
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
            // max keeps the range valid for an empty list, where an upper bound of -1 would break
            // the distribution's precondition.
            const int s = pick(0, std::max(0, raw->getNumScales() - 1));
            {
                // The flag is set under the mutex that wait_for releases while it sleeps. The wait
                // ends at once if the plug is not busy and gives up after 2 ms, so a stuck log
                // cannot hold this thread here. waiter is declared outside the loop to outlive its
                // registration, which setBlocked(false, nullptr) ends.
                std::unique_lock<std::mutex> lock(raw->mutex());
                raw->setBlocked(true, &waiter);
                waiter.wait_for(lock, std::chrono::milliseconds(2), [&] { return !raw->isBusy(); });
            }
            // Both branches are converted to EDLEntryPtr so that the conditional has a single
            // type.
            EDLEntryPtr drag = pick(0, 1) ? EDLEntryPtr(makeRefFreqEDLEntry(s, pick(200, 400), 1))
                                          : EDLEntryPtr(makeMapEDLEntry(s, pick(5, 20), -1, 1));
            raw->applyNow(drag);
            raw->setBlocked(false, nullptr);
            // This choice is drawn apart from the drag's, so a reference-frequency drag may be
            // followed by a map entry and the other way round.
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
                // n may be stale: a load can cut the list from five scales to two during this
                // loop, so i can lie past the end.
                ScaleRef s = raw->getScale(i);
                // Declared after s, the lock is released before the reference to the scale is
                // dropped.
                auto locked = s.lock();
                EXPECT_GE(locked->getMapSize(), 1);
                // The result is dropped; the read itself is what must not race with the edits.
                locked->stepOfKey(60);
            }
            raw->tuning().copyCurrentTuning(table);
            const KeyTable published = raw->tuning().publishedTable();
            EXPECT_GT(published[69] + table[69], 0.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The open editor's idle: its queue and the removed scales.
    threads.emplace_back([raw, &done] {
        while (!done.load()) {
            while (raw->takeEditorEntry()) {
            }
            // With an editor open, plug idle leaves the removed scales queued, so they have to be
            // drained here.
            raw->edits().drainRemovedScales();
            raw->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // The main thread does the loading, with lists of 2, 3, 4, 5 and then 2 scales again.
    for (int i = 0; i < kLoads; ++i) ASSERT_TRUE(loadText(*plug, stateWithScales(2 + i % 4))) << i;
    // The three pushers come first in the vector and end by their own count. The others loop until
    // done is set, so they keep running against the last pushes; joining them before setting done
    // would hang.
    for (int t = 0; t < 3; ++t) threads[static_cast<size_t>(t)].join();
    done = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    // No thread posts any more, so the log has a finite backlog to finish within the limit.
    ASSERT_TRUE(plug->waitForEditLog(10s));
}

// The audio thread posts a block of note ons and offs every millisecond and
// takes what the engine left for the host; the editor posts map edits, mouse
// notes and drops and applies drag values at once; the grid input thread
// posts grid events and now and then a model; a fourth thread loads states.
TEST(ScaleEditsThreads, HostMidiGridEventsAndEditorWhileStatesLoad) {
    auto plug = std::make_unique<RecordingPlug>();
    RecordingPlug* raw = plug.get();
    plug->attachEditor(std::make_unique<QuietEditor>());
    auto makeGrid = [] {
        auto grid = std::make_unique<GridDouble>();
        // Pads 11 to 18 get notes 48, 51 and so on up to 69; pad 15, with note 60, is the one
        // whose flag is false.
        for (int pad = 11; pad <= 18; ++pad) grid->padNotes[pad] = {48 + 3 * (pad - 11), pad != 15};
        grid->setPads = {{19, 0}, {29, 1}};
        grid->offsets = {0, 7, 12};
        return grid;
    };
    plug->attachGridController(makeGrid());
    ASSERT_TRUE(loadText(*plug, stateWithScales(3)));
    std::atomic<bool> done{false};
    std::atomic<int> hostMessages{0};

    std::thread audio([raw, &done, &hostMessages] {
        int block = 0;
        while (!done.load()) {
            auto e = std::make_unique<MidiEDLEntry>(0);
            const uint8_t key = static_cast<uint8_t>(48 + block % 24);
            e->addMessage(0x90, key, 100);
            // The note off runs twelve keys ahead, modulo 24, so a key is released twelve blocks
            // after its note on: key 48 starts in block 0 and ends in block 12. The offs of the
            // first twelve blocks meet no earlier note on from this thread.
            e->addMessage(0x80, static_cast<uint8_t>(48 + (block + 12) % 24), 0);
            raw->pushEntry(std::move(e));
            auto reader = raw->hostOutputRing().createReader();
            while (reader.read()) hostMessages.fetch_add(1);
            ++block;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread editor([raw, &done] {
        std::mt19937 rng(99);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::condition_variable waiter;
        while (!done.load()) {
            const int s = pick(0, std::max(0, raw->getNumScales() - 1));
            {
                std::unique_lock<std::mutex> lock(raw->mutex());
                raw->setBlocked(true, &waiter);
                waiter.wait_for(lock, std::chrono::milliseconds(2), [&] { return !raw->isBusy(); });
            }
            EDLEntryPtr drag = makeRefFreqEDLEntry(s, pick(200, 400), 1);
            raw->applyNow(drag);
            raw->setBlocked(false, nullptr);
            raw->pushEntry(makeRefFreqEDLEntry(s, 261.0, 0));
            // Kept in a variable so that the note off below names the same key as the note on,
            // with a map edit and a drop posted between them.
            const int key = pick(40, 90);
            raw->pushEntry(makeKeyboardEDLEntry(KeyboardEDLEntry::kMouseNoteOn, s, key, -1, 1, -1));
            raw->pushEntry(makeKeyboardEDLEntry(KeyboardEDLEntry::kMap, s, pick(0, 11), pick(-1, 11), 1, -1));
            auto drop = makeKeyboardDropEDLEntry(s, pick(-5, 130), static_cast<uint8_t>(pick(0, 1)));
            for (int i = pick(0, 4); i > 0; --i) drop->dragSteps.push_back(pick(-1, 9));
            raw->pushEntry(std::move(drop));
            raw->pushEntry(makeKeyboardEDLEntry(KeyboardEDLEntry::kMouseNoteOff, s, key, -1, 1, -1));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::thread gridInput([raw, &done, &makeGrid] {
        std::mt19937 rng(5);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        static const char* const models[] = {"Launchpad X", "Launchpad Pro", "Launchpad 99"};
        for (int i = 0; !done.load(); ++i) {
            // Types 1, 2, 12, 15 and 16 get bytes below; the rest are posted without any. Type 2
            // has 0 as its third byte, where types 1 and 16 have 1 to 127.
            const int type = pick(1, 18);
            auto e = makeControllerEDLEntry(type);
            if (type <= 2 || type == 16)
                e->bytes = {static_cast<uint8_t>(type == 16 ? 0xA0 : 0x90), static_cast<uint8_t>(pick(10, 30)),
                            static_cast<uint8_t>(type == 2 ? 0 : pick(1, 127))};
            else if (type == 12)
                e->bytes = {static_cast<uint8_t>(pick(1, 8)), static_cast<uint8_t>(pick(1, 8))};
            else if (type == 15)
                e->bytes = {static_cast<uint8_t>(pick(0, 3))};
            raw->pushEntry(std::move(e));
            // A model chosen in the settings replaces the double; the double comes back later.
            if (i % 200 == 199)
                raw->pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1,
                                                                         models[pick(0, 2)]));
            // The swaps alternate every 100 rounds: a double at i = 99, a model at 199, a double
            // again at 299. The model goes through the log, while the double is attached directly
            // from this thread.
            if (i % 200 == 99) raw->attachGridController(makeGrid());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // The open editor's idle: its queue and the removed scales.
    std::thread idle([raw, &done] {
        while (!done.load()) {
            while (raw->takeEditorEntry()) {
            }
            raw->edits().drainRemovedScales();
            raw->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::thread loader([&] {
        for (int i = 0; i < kLoads; ++i) {
            // A fatal assertion in this thread leaves just the lambda, so the test still reaches
            // the joins below.
            ASSERT_TRUE(loadText(*plug, stateWithScales(2 + i % 4))) << i;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // The loader sets the length of the test: 300 loads with 500 microsecond pauses take at least
    // 150 ms. done is set after it ends, so the other threads run throughout the loads.
    loader.join();
    done = true;
    // The list holds pointers because a std::thread cannot be copied into an initializer list.
    for (std::thread* t : {&audio, &editor, &gridInput, &idle}) t->join();
    ASSERT_TRUE(plug->waitForEditLog(10s));
    // The audio thread has been joined, so the count is final.
    EXPECT_GT(hostMessages.load(), 0) << "grid pads reach the host while its MIDI port is closed";
}

} // namespace
