// Texts of macro rows read on other threads while state loads replace both
// macro lists on the worker.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// Reads macro texts on two threads while the main thread keeps loading states that replace the
// global and the scale's macro list. The editor's selection is switched between loads, so readers
// meet lists of changing length and kind. No text is compared: the test passes if nothing crashes
// or hangs, and a thread sanitizer build can report races.
class SelectingEditor : public EditorDouble {
public:
    SelectingEditor() : EditorDouble(false) {}
    int selectedMacro() const override { return macro.load(); }
    int macroListSelectedRow() const override { return macro.load(); }
    int stepListSelectedRow() const override { return 0; }
    int discreteListSelectedRow() const override { return 0; }
    int discreteListActiveRow() const override { return 0; }
    int primeTableSelectedRow(int) const override { return 1; }
    int tuningTableSelectedStep() const override { return 2; }
    // Atomic because the main thread stores it while the readers load it through the getters.
    std::atomic<int> macro{1};
};

// Cycles through three macro types: n = 5 gives 7, 1, 3, 7, 1. The same list goes into the first
// scale and the global macros, so one load replaces both.
std::string stateWith(int n) {
    std::string macros;
    for (int i = 0; i < n; ++i) {
        if (i) macros += ",";
        macros += i % 3 == 0 ? "{\"type\":7,\"allowDrift\":true,\"driftScale\":-1}"
                  : i % 3 == 1 ? "{\"type\":1,\"discreteStepMods\":[{\"discreteStep\":2,\"discreteVals\":[{\"num\":3,\"den\":2}]}]}"
                               : "{\"type\":3,\"refFreqRangeNum\":9,\"refFreqRangeDen\":8,\"stepMods\":[{\"steps\":[1],\"amountNum\":5,\"amountDen\":4}]}";
    }
    return "{\"scaleList\":[{\"scaleDef\":{\"name\":\"et\",\"octsize\":12},\"macros\":{\"macros\":[" + macros +
           "]}},{\"scaleDef\":{\"name\":\"two\",\"octsize\":7}}],\"macros\":{\"macros\":[" + macros + "]}}";
}

TEST(TextsConcurrency, MacroTextsWhileStateLoadsReplaceTheLists) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kLoads = 40;
#else
    constexpr int kLoads = 200;
#endif
    std::filesystem::remove_all(productFolder());
    Plug plug(nullptr);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    ASSERT_TRUE(loadText(plug, stateWith(3)));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // The selection moves between a global and a scale macro.
    auto owned = std::make_unique<SelectingEditor>();
    // attachEditor takes ownership; the raw pointer is kept only to move the selection.
    SelectingEditor* editor = owned.get();
    plug.attachEditor(std::move(owned));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    const int tagsToRead[] = {582, 631, 632, 633, 650, 651, 653, 654, 655, 656, 657, 663, 669, 671, 674,
                              686, 688, 689, 693, 700, 705, 706, 707, 712, 720, 2003, 8003, 11003, 14003};
    // The seed sets the compact flag and the stride: parameters 8, 45, 82 for seed 0, and 8, 46,
    // 84 for seed 1.
    auto reader = [&](int seed) {
        char text[PlugBase::kParameterTextSize];
        while (!done.load()) {
            for (int tag : tagsToRead) plug.getParameterDisplayText(tag, text, seed & 1, -1);
            for (int p = 8; p < 300; p += 37 + seed) plug.getParameterDisplayText(p, text, false, -1);
            ++reads;
        }
    };
    std::thread r1(reader, 0), r2(reader, 1);
    for (int i = 0; i < kLoads; ++i) {
        // Lengths run from 1 to 5, so the selected macro 1 is sometimes past the end.
        ASSERT_TRUE(loadText(plug, stateWith(i % 5 + 1)));
        editor->macro.store(i % 2 ? 1 : kNumMacros + 1);
        // Waiting only at every tenth load leaves the others free to overlap with queued work.
        if (i % 10 == 0) {
            ASSERT_TRUE(plug.waitForEditLog(10s));
        }
    }
    ASSERT_TRUE(plug.waitForEditLog(10s));
    done.store(true);
    // The readers use plug by reference, so both must end before it is destroyed.
    r1.join();
    r2.join();
    EXPECT_GT(reads.load(), 0);
}

} // namespace
