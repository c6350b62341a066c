// Readers of the macro chain's results (degree factors, global ratio
// product, a held-drift global ratio) while the worker recomputes with
// drifting Transpose macros and a parallel list that re-snaps.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// Two threads poll the results while this one moves parameters and queues snaps. The final checks
// run after the queue has drained and the readers have stopped.
TEST(MacroChainConcurrency, ReadersDuringRecomputation) {
#if defined(__SANITIZE_THREAD__)
    // Thread sanitizer slows execution considerably, so it gets fewer rounds.
    constexpr int kRounds = 300;
#else
    constexpr int kRounds = 2000;
#endif
    std::filesystem::remove_all(productFolder());
    Plug plug(nullptr);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    const std::string text =
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"et\",\"octsize\":12},\"macros\":{\"parallel\":true,\"macros\":["
        "{\"type\":6},{\"stepMods\":[{\"steps\":[3],\"amountNum\":3,\"amountDen\":2}]}]}}],"
        "\"macros\":{\"macros\":[{\"type\":7,\"transposeType\":3,\"allowDrift\":true},"
        "{\"type\":7,\"transposeType\":2,\"allowDrift\":true},{\"type\":9,\"refFreqStepNum\":9,\"refFreqStepDen\":8}]}}";
    ASSERT_TRUE(loadText(plug, text));
    ASSERT_TRUE(plug.waitForEditLog(5s));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    auto reader = [&] {
        double sink = 0.0;
        while (!done.load()) {
            // Runs one degree past each end of the 13-entry table, 0 to 12, so out-of-range
            // queries are also made during updates.
            for (int d = -1; d <= 13; ++d)
                sink += plug.tuning().getPairTableProduct(d) + plug.tuning().getGlobalMacroFactor(d) + plug.tuning().getScaleMacroFactor(d);
            sink += plug.tuning().getGlobalRatioProduct();
            for (int i = 0; i < 3; ++i) sink += plug.getGlobalMacros().globalRatio(i, true, nullptr);
            sink += static_cast<double>(plug.tuning().degreeFactors().size());
            ++reads;
        }
        // Summing keeps the reads in use. NaN is accepted, so only an infinite sum fails.
        EXPECT_TRUE(std::isfinite(sink) || std::isnan(sink));
    };
    std::thread r1(reader), r2(reader);
    for (int round = 0; round < kRounds; ++round) {
        // Cycles through whole values from 40 to 89; round 8 gives 40 + 56 % 50 = 46.
        const float plain = static_cast<float>(40 + (round * 7) % 50);
        // Alternates between the two Transpose macros, while the third macro moves in every round.
        plug.setParameter(kMacroParam0 + round % 2, plug.valueToNormalized(kMacroParam0, plain));
        plug.setParameter(kMacroParam0 + 2, plug.valueToNormalized(kMacroParam0, plain));
        plug.queueSnapRequest(true, -1, round % 2, -1, true);
        // The active scale's parallel list re-snaps at once on the worker.
        plug.queueSnapRequest(true, 0, 0, round % 12, false);
        if (round % 50 == 0) {
            ASSERT_TRUE(plug.waitForEditLog(5s));
        }
    }
    ASSERT_TRUE(plug.waitForEditLog(10s));
    // The readers loop until this flag is set, so it has to come before the joins.
    done.store(true);
    r1.join();
    r2.join();
    EXPECT_GT(reads.load(), 0);
    // Twelve steps plus degree 0 make 13 entries.
    EXPECT_EQ(plug.tuning().degreeFactors().size(), 13u);
    EXPECT_GT(plug.tuning().getGlobalRatioProduct(), 0.0);
    std::filesystem::remove_all(productFolder());
}

} // namespace
