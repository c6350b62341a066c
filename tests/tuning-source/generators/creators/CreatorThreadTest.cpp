// The edit thread regenerates while the editor thread reads texts, enabled
// and changed bits and the STEPS menu of the same scale.
#include "tests/tuning-source/generators/creators/CreatorTestSupport.h"

#include "tuning-source/generators/Rank2MOSScaleCreator.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace zirade;

namespace {

struct CountingMenu : CreatorMenuSink {
    size_t items = 0;
    void clear() override { items = 0; }
    void addItem(const std::string&) override { ++items; }
};

} // namespace

TEST_F(CreatorTest, EditorReadsWhileTheEditThreadGenerates) {
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};
    std::thread editor([&] {
        CountingMenu menu;
        while (!done.load()) {
            for (int c = 0; c < kNumScaleCreators; ++c)
                for (int p = 0; p < creators.numParams(c); ++p) {
                    EXPECT_LT(creators.paramValueText(c, p, false, -1).size(), 256u);
                    creators.isParamEnabled(c, p, false);
                    creators.takeParamChanged(c, p);
                }
            creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &menu);
            ++passes;
        }
    });
    // Edits go on until the editor has read a few times alongside them.
    for (int round = 0; round < 40 || passes.load() < 3; ++round) {
        std::lock_guard<Scale> lock(*scale);
        set(kCreatorRank2MOS, "GENERATOR", 1.3 + 0.01 * round, 1);
        set(kCreatorRank2MOS, "STEPS", 5 + round % 9);
        set(kCreatorRank3, "COEFF B 1", round % 3);
        set(kCreatorRank3PB, "TEMPER", round % 3);
        set(kCreatorRank3PB, "SHAPE", round % 3);
        for (int c = 0; c < kNumScaleCreators; ++c) {
            std::vector<CreatorGenerator> gens;
            EXPECT_LE(creators.buildScale(*scale, c, gens, round % 2 == 0, false).size(), 2047u);
        }
    }
    done = true;
    editor.join();
}
