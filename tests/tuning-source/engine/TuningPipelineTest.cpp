// The tuning pipeline against a small owner: what an update publishes and
// where, the frequency limit, the update entries it posts, and the scratch
// recomputation. Builds without the processing object.
#include "tuning-source/engine/tuning/TuningPipeline.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zirade;

namespace {

// Each call builds its own Scale, with a callback that hands back a fresh default LIMConvert every
// time it is asked.
ScaleRef plainScale() {
    return ScaleRef(std::make_shared<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr));
}

class FakeOwner : public TuningOwner {
public:
    int getNumScales() const override { return 1; }
    // Index 0 is the one valid index, matching getNumScales; any other gives an empty reference.
    ScaleRef getScale(int i) const override { return i == 0 ? scale : ScaleRef(); }
    ScaleRef getActiveScale() const override { return scale; }
    ScaleRef getMorphScale() const override { return scale; }
    int getActiveScaleIndex() const override { return 0; }
    Macros& getGlobalMacros() override { return macros; }
    double macroParameterPlain(int) const override { return 64.0; }
    bool isEditing(int32_t) const override { return false; }
    bool isEditLogRunning() const override { return running; }
    // Records just the kind and undoable flag, in posting order, so a test can compare the whole
    // sequence with one equality check.
    void pushFollowUpEntry(EDLEntryPtr entry) override {
        posted.push_back({entry->kind, entry->undoable});
    }
    bool isRegisteredMaster() const override { return false; }
    bool isBypassed() const override { return false; }
    double getFrequencyLimit() const override { return limit; }
    void publishMappedKeys() override { ++mappedKeys; }
    // Copies 128 doubles, so the recorded table stays valid after the caller's array is gone.
    void publishSynthTable(const double* values) override { synth.assign(values, values + 128); }

    ScaleRef scale = plainScale();
    Macros macros{8};
    bool running = true;
    double limit = 0.0;
    int mappedKeys = 0;
    std::vector<double> synth;
    std::vector<std::pair<int32_t, uint8_t>> posted;
};

struct PipelineTest : ::testing::Test {
    // Members are initialized before this body runs, so initial is already filled here although it
    // is declared last.
    PipelineTest() { pipeline.installTables(initial); }
    // The owner and binding must stay declared above pipeline: it is constructed from them, and is
    // destroyed before them.
    FakeOwner owner;
    LibraryBinding binding;  // not loaded: publication to the library does nothing
    TuningPipeline pipeline{owner, binding};
    // A flat 7.0 on every key makes a table that no update has replaced easy to recognize.
    KeyTable initial = [] {
        KeyTable t;
        t.fill(7.0);
        return t;
    }();
    KeyTable scaleValues() const { return owner.scale.lock()->frequencies(); }
};

TEST_F(PipelineTest, UpdatePublishesTheScaleToEveryReaderAndCapsOnlyThePublishedTable) {
    owner.running = false;
    pipeline.updateTuning(true);
    EXPECT_EQ(pipeline.publishedTable(), initial) << "no update while the edit log is stopped";
    EXPECT_EQ(owner.mappedKeys, 0);

    owner.running = true;
    owner.limit = 1000.0;
    pipeline.updateTuning(true);
    const KeyTable values = scaleValues();
    // Without a key above the limit, the capping check below would pass even if nothing were
    // capped.
    ASSERT_GT(values[127], 1000.0);
    KeyTable current{};
    pipeline.copyCurrentTuning(current.data());
    EXPECT_EQ(current, values);
    EXPECT_EQ(pipeline.synthTable(), values);
    EXPECT_EQ(owner.synth, std::vector<double>(values.begin(), values.end()));
    EXPECT_EQ(owner.mappedKeys, 1);
    const KeyTable published = pipeline.publishedTable();
    // With the limit at 1000, a key at 1200 would be published as 1000 and one at 440 would stay
    // 440.
    for (int k = 0; k < 128; ++k) EXPECT_EQ(published[static_cast<size_t>(k)], std::min(values[static_cast<size_t>(k)], 1000.0)) << k;
    EXPECT_EQ(pipeline.recomputeTuning(), published) << "the scratch update agrees without macros";
    EXPECT_TRUE(pipeline.degreeFactors().empty());
    EXPECT_EQ(pipeline.getPairTableProduct(3), 1.0);
    EXPECT_EQ(pipeline.getGlobalRatioProduct(), 1.0);

    // A single macro is enough to make the scratch recomputation return no table.
    owner.macros.insertNewMacro(0, kMacroKindBend);
    EXPECT_EQ(pipeline.recomputeTuning(), std::nullopt) << "macros keep evaluation state of their own";
}

TEST_F(PipelineTest, PostsOneFullUpdateAfterAMarkAndSnapRequestsPostOnlyWhenAsked) {
    pipeline.queueSnapRequest(false, -2, -1, -1, false);
    EXPECT_TRUE(owner.posted.empty());
    pipeline.postTuningUpdate();
    // Two marks in a row still yield one full update: the snap request posts it, and the next post
    // is an ordinary update again.
    pipeline.markFullRecompute();
    pipeline.markFullRecompute();
    pipeline.queueSnapRequest(true, 0, 2, 5, true);
    pipeline.postTuningUpdate();
    // The second value in each pair is the undoable flag, so none of these entries can be undone.
    const std::vector<std::pair<int32_t, uint8_t>> expected = {
        {EDLKind::kTuningUpdate, 0}, {EDLKind::kFullTuningUpdate, 0}, {EDLKind::kTuningUpdate, 0}};
    EXPECT_EQ(owner.posted, expected);
}

} // namespace
