/*
 * Checks how a Scale behaves in memory: its starting content, its answers to bad indexes, the
 * limits in its setters, and its edit, generator, revert and copy operations. A test builds a
 * scale, changes it, and then compares single values or calls expectConsistent to hold the derived
 * data against the definition. The edit tables run their rows on one scale, so a row starts from
 * what the rows before it left, and their order is part of the test.
 */
#include "tests/tuning-source/model/scale/ScaleTestSupport.h"

#include "Libraries/Framework/JsonNode.h"

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace zirade;

namespace {

TEST(ScaleNew, DefaultContent) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    EXPECT_EQ(s->getName(), "New scale");
    EXPECT_EQ(s->getDescription(), "");
    EXPECT_EQ(s->getSortMode(), kSortStep);
    EXPECT_TRUE(s->isTonicLinked());
    EXPECT_EQ(s->getAutoMappingTag(), 614);
    EXPECT_EQ(s->getAutoMappingNumOctaves(), 0);
    EXPECT_EQ(s->getSourcePath(), "default");
    EXPECT_FALSE(s->hasScaleCache());
    EXPECT_FALSE(s->isTuningModified());
    EXPECT_FALSE(s->isMappingModified());
    EXPECT_EQ(s->getOverlapX(), 1);
    EXPECT_EQ(s->getOverlapY(), 8);
    EXPECT_EQ(s->displayOrder()[2049], 2049);
    EXPECT_EQ(s->macros.count(), 0);
    EXPECT_EQ(s->macros.firstParameter(), kScaleMacro0);
    // Key 60 sounds at 440 * 2^(-9/12) = 261.63 Hz. Keys -1 and 128 lie just outside the MIDI
    // range 0 to 127 and get that same frequency, so a stray key number still yields a playable
    // pitch.
    EXPECT_DOUBLE_EQ(s->noteFrequency(60), 261.6255653005986);
    EXPECT_DOUBLE_EQ(s->noteFrequency(-1), 261.6255653005986);
    EXPECT_DOUBLE_EQ(s->noteFrequency(128), 261.6255653005986);
    expectConsistent(*s, "new scale");
}

// A bad index gives a neutral answer and no failure: ratio 1.0, position 0.5, number -1 or an
// empty list. A caller must bear in mind that 1.0 can also mean there is no such step.
TEST(ScaleAccessors, IndexFallbacks) {
    auto s = makeScale();
    EXPECT_EQ(s->stepValue(-1), 1.0);
    EXPECT_EQ(s->stepValue(2048), 1.0);
    EXPECT_EQ(s->stepNormalized(5000), 0.5);
    EXPECT_EQ(s->stepNum(11), 2.0);  // size - 1 is the period
    // stepFrequency counts from the unison, while stepNum and stepValue start at the first step
    // above it. So 0 is the reference pitch, 12 is the period at twice that, and 13 is past the
    // end and falls back to the reference pitch.
    EXPECT_DOUBLE_EQ(s->stepFrequency(12), 2 * 261.6255653005986);
    EXPECT_DOUBLE_EQ(s->stepFrequency(13), 261.6255653005986);
    EXPECT_DOUBLE_EQ(s->stepFrequency(0), 261.6255653005986);
    EXPECT_EQ(s->mappedStep(12), -1);
    EXPECT_EQ(s->stepOfKey(128), -1);
    EXPECT_EQ(s->stepOfKey(61), 1);
    // Step 12, the period, is answered with entry 0, where the unison sits, since the two differ
    // only by one period. Step 13 does not exist and gives an empty list.
    EXPECT_EQ(s->keysMappedToStep(12), std::vector<int>{0});
    EXPECT_TRUE(s->keysMappedToStep(13).empty());
    EXPECT_EQ(s->indexOfMappedKey(200), -1);
    EXPECT_EQ(s->mappedKeyAt(128), -1);
    EXPECT_FALSE(s->isStepUnchanged(2048));
    // The three banks of eight slots wrap in both directions: bank 4 is 4 - 3 = 1 and slot -1 is 8
    // - 1 = 7. Comparing addresses shows that both calls reach one cell, not two equal ones.
    EXPECT_EQ(&s->chordMemorySlot(4, -1), &s->chordMemorySlot(1, 7));
    EXPECT_EQ(s->creatorParamValue(0, 0).intValue, 0);  // no generator table
}

// The unit converter is never missing: without a provider, or when the
// provider answers nothing, the unit is cents, and unit-based insertion works.
// A chord memory edited key by key stays sorted and without repeats; a
// removal takes every occurrence, also from a chord stored unsorted.
TEST(ScaleChordMemory, EditsKeepChordsSorted) {
    // The chord in before is stored as it stands, so it may be unsorted or hold repeats. Adding
    // 127 to {67, 60, 60} gives {60, 67, 127}, so an add also tidies the older keys. Adding a key
    // already there, or removing an absent one, leaves a sorted chord as it was.
    struct Case {
        std::vector<uint8_t> before;
        uint8_t key;
        bool remove;
        std::vector<uint8_t> after;
    } cases[] = {
        {{}, 64, false, {64}},
        {{60, 67}, 64, false, {60, 64, 67}},
        {{60, 64, 67}, 64, false, {60, 64, 67}},
        {{67, 60, 60}, 127, false, {60, 67, 127}},
        {{60, 64, 67}, 64, true, {60, 67}},
        {{64, 60, 64}, 64, true, {60}},
        {{60}, 61, true, {60}},
    };
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    for (const Case& c : cases) {
        s->chordMemorySlot(2, 7) = c.before;
        // Bank and slot wrap as the chord memory's own numbering does.
        s->editChordMemory(5, -1, c.key, c.remove);
        EXPECT_EQ(s->chordMemorySlot(2, 7), c.after) << int(c.key) << (c.remove ? " removed" : " added");
    }
}

TEST(ScaleAccessors, ConverterFallsBackToCents) {
    // The first provider is default-constructed and holds nothing to call; the second can be
    // called but returns a null pointer. Both must end at a converter with 1200 units to the
    // period.
    const LIMConvertProvider providers[] = {LIMConvertProvider{},
                                            [] { return std::shared_ptr<const LIMConvert>(); }};
    for (const auto& provider : providers) {
        Scale s(nullptr, provider, nullptr);
        std::lock_guard<Scale> lock(s);
        const auto c = s.getLIMConvert();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->unitsPerPeriod, 1200.0);
        // The new step lands halfway between the unison at 0 cents and the first step at 100
        // cents, thus at 50 cents, which is the ratio 2^(50/1200).
        ASSERT_TRUE(s.insertStepBetween(0, 0, true));
        EXPECT_NEAR(s.stepValue(0), std::pow(2.0, 50.0 / 1200.0), 1e-12);
    }
}

// Generator values are handed out as copies; outside the table a write is
// ignored and a read gives zero, with no cell shared between scales.
TEST(ScaleAccessors, CreatorValuesAreCopies) {
    static_assert(std::is_same_v<decltype(std::declval<const Scale&>().creatorParamValue(0, 0)), CreatorValue>);
    FakeCreators creators;
    auto a = makeScale(nullptr, &creators);
    auto b = makeScale(nullptr, &creators);
    a->setCreatorParamValue(0, 0, CreatorValue::ofInt(9));
    a->setCreatorParamValue(7, 0, CreatorValue::ofInt(3));
    a->setCreatorParamValue(0, -1, CreatorValue::ofInt(3));
    // Reading 9 here also shows that the two writes outside the table, at generator 7 and at
    // parameter -1, did not spill into this cell.
    EXPECT_EQ(a->creatorParamValue(0, 0).intValue, 9);
    EXPECT_EQ(b->creatorParamValue(0, 0).intValue, 5);
    EXPECT_EQ(a->creatorParamValue(7, 0).intValue, 0);
    EXPECT_EQ(b->creatorParamValue(0, 3).ratio.num, 0);
}

TEST(ScaleSetters, RangesAreRespected) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    // Sizes outside 1 to 128 are refused, not moved to the nearest limit: clamping would have left
    // 1 after these two calls, not 12.
    s->setMapSize(129);
    s->setMapSize(0);
    EXPECT_EQ(s->getMapSize(), 12);
    // A negative, infinite or undefined frequency is ignored, whereas 0 is accepted and raised to
    // the lowest value, 0.001 Hz.
    s->setRefFreq(-1, true);
    EXPECT_EQ(s->getRefFreq(), 261.6255653005986);
    s->setRefFreq(std::numeric_limits<double>::quiet_NaN(), true);
    s->setRefFreq(std::numeric_limits<double>::infinity(), true);
    EXPECT_EQ(s->getRefFreq(), 261.6255653005986);
    s->setRefFreq(0, true);
    EXPECT_EQ(s->getRefFreq(), 0.001);
    s->setRefFreqNormalized(1);
    EXPECT_DOUBLE_EQ(s->getRefFreq(), 22000);
    s->setTonicKey(128, true);
    s->setRefKey(-1, true);
    EXPECT_EQ(s->getTonicKey(), 60);
    EXPECT_EQ(s->getRefKey(), 60);
    s->setStepRatio(2048, 3, 2, true);
    s->setOverlap(0, 99);
    EXPECT_EQ(s->getOverlapX(), 1);
    EXPECT_EQ(s->getOverlapY(), 8);
    s->setAutoMapping(615, 11);
    EXPECT_EQ(s->getAutoMappingNumOctaves(), 0);
    s->setMappingEntry(3, 50, true);
    EXPECT_EQ(s->mappedStep(3), -1);
    s->setMappingEntry(4, -9, true);
    EXPECT_EQ(s->mappedStep(4), -1);
    s->setMapping(std::vector<int32_t>(127, 0), true);  // wrong length
    EXPECT_EQ(s->mappedStep(0), 0);
    // This call is not ignored: a ratio that is not a number turns the step into 1.0, in place of
    // its earlier 2^(1/12). The finite but huge 5e9 is cut to 1048576, which is 2^20.
    s->setStepRatio(0, std::numeric_limits<double>::quiet_NaN(), 1, true);
    EXPECT_EQ(s->stepValue(0), 1.0);
    s->setStepRatio(0, 5e9, 1, true);
    EXPECT_EQ(s->stepValue(0), 1048576.0);
    expectConsistent(*s, "after setters");
}

// The owner hears of real changes only. A new ratio raises both counters, and setting the same 6/5
// again raises neither. Moving the reference key counts as an edit but asks for no graph update.
TEST(ScaleSetters, NoticesReachTheOwner) {
    CountingOwner owner;
    auto s = makeScale(&owner);
    s->setStepRatio(3, 6, 5, true);
    EXPECT_EQ(owner.graphUpdates, 1);
    EXPECT_EQ(owner.edits, 1);
    s->setStepRatio(3, 6, 5, true);  // same parts: nothing at all
    EXPECT_EQ(owner.edits, 1);
    s->setRefKey(62, true);
    EXPECT_EQ(owner.graphUpdates, 1);
    EXPECT_EQ(owner.edits, 2);
}

// Every kind of edit leaves the derived data equal to a fresh computation.
TEST(ScaleEdits, FrequenciesMatchFreshComputationAfterEveryEdit) {
    FakeCreators creators;
    CountingOwner owner;
    auto s = makeScale(&owner, &creators);
    std::lock_guard<Scale> lock(*s);
    using Edit = std::pair<const char*, std::function<void(Scale&)>>;
    // Rows that insert or delete a step also set the size, one up or one down, because the size is
    // handled by a separate setSize call. The generator rows depend on their order: parameter and
    // switch act inside the mode that the begin row opened, discard closes it, and keep opens it
    // anew.
    const std::vector<Edit> edits = {
        {"step ratio", [](Scale& x) { x.setStepRatio(4, 5, 4, true); }},
        {"period", [](Scale& x) { x.setPeriodRatio(3, 1, true); }},
        {"period via slot", [](Scale& x) { x.setStepRatio(x.getSize() - 1, 2, 1, true); }},
        {"normalized step", [](Scale& x) { x.setStepNormalized(2, 0.51); x.recalculate(); }},
        {"map size", [](Scale& x) { x.setMapSize(7); }},
        {"tonic", [](Scale& x) { x.setTonicKey(30, true); }},
        {"unlink", [](Scale& x) { x.setTonicLinked(false); }},
        {"ref key", [](Scale& x) { x.setRefKey(45, true); }},
        {"ref freq", [](Scale& x) { x.setRefFreq(300, true); }},
        {"ref freq normalized", [](Scale& x) { x.setRefFreqNormalized(0.02); }},
        {"map entry", [](Scale& x) { x.setMappingEntry(2, -1, true); }},
        {"whole map", [](Scale& x) {
             std::vector<int32_t> m(128, -1);
             m[0] = 0; m[1] = 3; m[5] = 7;
             x.setMapping(m, true);
         }},
        {"grow", [](Scale& x) { x.setSize(19); }},
        {"shrink", [](Scale& x) { x.setSize(5); }},
        {"map size back", [](Scale& x) { x.setMapSize(12); }},
        {"keyboard map", [](Scale& x) { x.applyKeyboardMapping(kKeyboardMenuMapWhiteRestart, true); x.fixMapping(true); }},
        {"insert", [](Scale& x) { x.insertStep(2, 7, 6); x.setSize(x.getSize() + 1); }},
        {"insert between", [](Scale& x) { x.insertStepBetween(0, 0, true); x.setSize(x.getSize() + 1); }},
        {"delete", [](Scale& x) { x.deleteStep(1); x.setSize(x.getSize() - 1); }},
        {"rotate", [](Scale& x) { x.rotateToStep(2); }},
        {"sort", [](Scale& x) { x.setStepRatio(0, 15, 16, true); x.sortSteps(); }},
        {"stretch", [](Scale& x) { x.setPeriodNormalized(0.53, true, true); }},
        {"revert tuning", [](Scale& x) { x.revertTuning(); }},
        {"revert mapping", [](Scale& x) { x.revertMapping(); }},
        {"edit then revert all", [](Scale& x) { x.setStepRatio(0, 9, 8, true); x.setMapSize(5); x.revertAll(); }},
        {"creator begin", [](Scale& x) { x.beginScaleCreator(nullptr); }},
        {"creator param", [](Scale& x) { x.setCreatorParamValue(0, 0, CreatorValue::ofInt(17)); x.recalculate(); }},
        {"creator switch", [](Scale& x) { x.setScaleCreatorIndex(1); }},
        {"creator discard", [](Scale& x) { x.endScaleCreator(false, x.getSize()); }},
        {"creator keep", [](Scale& x) { x.beginScaleCreator(nullptr); x.endScaleCreator(true, 12); }},
    };
    for (const auto& [name, edit] : edits) {
        edit(*s);
        expectConsistent(*s, name);
    }
}

// Random edit sequences keep every invariant.
TEST(ScaleEdits, RandomEditSequencesKeepInvariants) {
    // The fixed seed gives the same edits on each run with the same standard library, so a failing
    // step number can be reproduced.
    std::mt19937 rng(7);
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    for (int i = 0; i < 1500; ++i) {
        const int n = s->getSize();
        switch (pick(0, 11)) {
        case 0: s->setStepRatio(pick(0, n - 1), pick(1, 40), pick(1, 40), true); break;
        case 1: s->setSize(pick(1, 60)); break;
        case 2: s->setMapSize(pick(1, 128)); break;
        case 3: s->setTonicKey(pick(0, 127), true); break;
        case 4: s->setRefKey(pick(0, 127), true); break;
        case 5: s->setMappingEntry(pick(0, 127), pick(-1, n), true); break;
        case 6: s->applyKeyboardMapping(pick(601, 612), true); s->fixMapping(true); break;
        case 7: if (s->insertStepBetween(pick(0, n - 1), 0, pick(0, 1))) s->setSize(n + 1); break;
        // Only slots 0 to n - 2 are picked, which spares the period in the last slot. With n = 1
        // the range would run from 0 to -1, which the distribution does not allow, hence the test
        // on n.
        case 8: if (n > 1) { s->deleteStep(pick(0, n - 2)); s->setSize(n - 1); } break;
        case 9: s->rotateToStep(pick(0, n - 1)); break;
        case 10: s->setSortOrder(pick(0, 3), pick(0, 1)); s->sortSteps(); break;
        case 11: s->setTonicLinked(pick(0, 1)); break;
        }
        expectConsistent(*s, ("step " + std::to_string(i)).c_str());
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

// Readers of the modified marks skip every scale while Scale::marksCount()
// stands still: each mutator that changes a mark (the tuning or mapping flag,
// or whether a generator cache exists) must move it. Edits that change no
// mark may move it too; they only cost a reader one read.
TEST(ScaleEdits, EveryChangedMarkMovesTheMarksCount) {
    FakeCreators creators;
    auto s = makeScale(nullptr, &creators);
    std::lock_guard<Scale> lock(*s);
    // A saved generated scale, and a plain one.
    JsonPtr generated, plain;
    {
        // The plain tree is saved before the generator mode starts, so it carries no cache; the
        // second is saved inside the mode and brings one along. Loading them later switches the
        // cache mark on and off.
        auto other = makeScale(nullptr, &creators);
        std::lock_guard<Scale> l(*other);
        plain.reset(other->toJson());
        other->setStepRatio(1, 9, 8, true);
        other->beginScaleCreator(nullptr);
        generated.reset(other->toJson());
    }
    using Edit = std::pair<const char*, std::function<void(Scale&)>>;
    // Rows prepare the ones after them: revert tuning has a flag to clear only because the period
    // row set it. Taking a row out can leave its neighbours without effect.
    const std::vector<Edit> edits = {
        {"step ratio", [](Scale& x) { x.setStepRatio(4, 5, 4, true); }},
        {"commit", [](Scale& x) { x.commitAsSaved(false); }},
        {"period", [](Scale& x) { x.setPeriodRatio(3, 1, true); }},
        {"revert tuning", [](Scale& x) { x.revertTuning(); }},
        {"map size", [](Scale& x) { x.setMapSize(7); }},
        {"revert mapping", [](Scale& x) { x.revertMapping(); }},
        {"tonic", [](Scale& x) { x.setTonicKey(30, true); }},
        {"step again", [](Scale& x) { x.setStepRatio(2, 7, 6, true); }},
        {"revert all", [](Scale& x) { x.revertAll(); }},
        {"set tuning flag", [](Scale& x) { x.setTuningModified(); }},
        {"set mapping flag", [](Scale& x) { x.setMappingModified(); }},
        {"update flags", [](Scale& x) { x.updateTuningModified(); x.updateMappingModified(); }},
        {"size", [](Scale& x) { x.setSize(19); }},
        {"creator begin", [](Scale& x) { x.beginScaleCreator(nullptr); }},
        {"creator commit", [](Scale& x) { x.commitAsSaved(true); }},
        {"creator discard", [](Scale& x) { x.endScaleCreator(false, x.getSize()); }},
        {"creator again", [](Scale& x) { x.beginScaleCreator(nullptr); }},
        {"cache taken", [](Scale& x) { x.takeScaleCache(); }},
        {"creator keep", [](Scale& x) { x.beginScaleCreator(nullptr); x.endScaleCreator(true, 12); }},
        {"json with cache", [&](Scale& x) { x.fromJson(generated.get()); }},
        {"edit", [](Scale& x) { x.setStepRatio(0, 10, 9, true); }},
        {"json without cache", [&](Scale& x) { x.fromJson(plain.get()); }},
    };
    struct Marks {
        bool cache, tuning, mapping;
        bool operator==(const Marks&) const = default;
    };
    auto marks = [](const Scale& x) { return Marks{x.hasScaleCache(), x.isTuningModified(), x.isMappingModified()}; };
    int changes = 0;
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const Marks before = marks(*s);
        // Read right before the edit. The counter is static and so shared by all scales, which
        // means no other scale may be changed between here and the comparison.
        const uint64_t count = Scale::marksCount();
        edit(*s);
        if (marks(*s) == before)
            continue;
        ++changes;
        EXPECT_NE(Scale::marksCount(), count);
    }
    // The table reaches each mark both ways.
    EXPECT_GE(changes, 12);
}

TEST(ScaleRevert, FlagsAndCommit) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setStepRatio(3, 6, 5, true);
    EXPECT_TRUE(s->isTuningModified());
    EXPECT_FALSE(s->isStepUnchanged(3));
    s->setMapSize(10);
    EXPECT_TRUE(s->isMappingModified());
    s->commitAsSaved(true);  // no cache: nothing, not even the flags
    EXPECT_TRUE(s->isTuningModified());
    EXPECT_TRUE(s->isMappingModified());
    s->revertTuning();
    EXPECT_FALSE(s->isTuningModified());
    EXPECT_DOUBLE_EQ(s->stepValue(3), std::pow(2.0, 4 / 12.0));
    s->revertMapping();
    EXPECT_FALSE(s->isMappingModified());
    EXPECT_EQ(s->getMapSize(), 12);
    // Reverting the map brings back its size but not the tag, which ends at -1 and not at the 614
    // of a new scale.
    EXPECT_EQ(s->getAutoMappingTag(), -1);
    s->setStepRatio(3, 6, 5, true);
    s->commitAsSaved(false);
    EXPECT_FALSE(s->isTuningModified());
    EXPECT_EQ(s->savedDefinition().steps[3].num, 6);
}

TEST(ScaleRevert, MappingFlagIgnoresReferenceMovedByRemovedStep) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    s->setTonicLinked(false);
    s->setRefKey(71, true);  // step 11
    s->commitAsSaved(false);
    s->setSize(6);           // step 11 is gone; the reference key moves down
    EXPECT_NE(s->getRefKey(), 71);
    // The key moved because of the smaller size, not through an edit of the map. Were it counted,
    // removing steps would mark an untouched map as changed.
    EXPECT_FALSE(s->isMappingModified());
}

TEST(ScaleCreatorMode, GeneratesAndRestores) {
    FakeCreators creators;
    auto s = makeScale(nullptr, &creators);
    std::lock_guard<Scale> lock(*s);
    EXPECT_EQ(s->creatorParamValue(0, 0).intValue, 5);
    EXPECT_EQ(s->creatorParamValue(0, 1).floatValue, 0.25f);
    EXPECT_EQ(s->creatorParamValue(0, 2).ratio.num, 3);
    // Changed before the mode starts, so that the 16 expected at the end tells a restored scale
    // from a new one.
    s->setStepRatio(0, 16, 15, true);
    s->beginScaleCreator(nullptr);
    EXPECT_TRUE(s->hasScaleCache());
    EXPECT_EQ(s->getSize(), 5);
    EXPECT_TRUE(s->isStepUnchanged(0));  // creator mode
    s->setScaleCreatorIndex(5);           // no such generator
    EXPECT_EQ(s->getScaleCreatorIndex(), 0);
    s->setScaleCreatorIndex(1);
    EXPECT_EQ(s->getSize(), 8);
    EXPECT_EQ(s->stepNum(0), 9);
    s->endScaleCreator(false, 12);
    EXPECT_FALSE(s->hasScaleCache());
    EXPECT_EQ(s->getSize(), 12);
    EXPECT_EQ(s->stepNum(0), 16);
}

TEST(ScaleCreatorMode, WithoutGeneratorsTheStepsStay) {
    auto s = makeScale();
    std::lock_guard<Scale> lock(*s);
    // The mode starts and takes its cache even with nothing to generate. The later calls must then
    // leave the twelve steps alone and not shrink the scale to an empty result.
    s->beginScaleCreator(nullptr);
    EXPECT_TRUE(s->hasScaleCache());
    EXPECT_EQ(s->getSize(), 12);
    s->setScaleCreatorIndex(0);
    s->recalculate();
    EXPECT_EQ(s->getSize(), 12);
    expectConsistent(*s, "no generator");
}

TEST(ScaleCopy, CopiesEverythingButTheFlags) {
    auto s = makeScale();
    s->setStepRatio(0, 9, 8, true);
    s->macros.lock();
    s->macros.insertNewMacro(0, kMacroKindTranspose);
    s->macros.unlock();
    s->chordMemorySlot(1, 2).push_back(64);
    Scale copy(*s);
    EXPECT_FALSE(copy.isTuningModified());
    EXPECT_EQ(copy.stepNum(0), 9);
    EXPECT_EQ(copy.macros.count(), 1);
    // Different addresses with the same type show a cloned macro. With a shared object, a change
    // in one scale would reach the other.
    EXPECT_NE(copy.macros.at(0), s->macros.at(0));
    EXPECT_EQ(copy.macros.at(0)->type, kMacroKindTranspose);
    EXPECT_EQ(copy.chordMemorySlot(1, 2).size(), 1u);
    expectConsistent(copy, "copy");
}

} // namespace
