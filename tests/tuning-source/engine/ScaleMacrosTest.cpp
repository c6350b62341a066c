// Priority adjusters and their ratio table, the held chord, Scale morph
// upkeep and the reset of links to a morph scale, with the entries they push.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirade;
using namespace enginetest;

namespace {

// Records the fields of the adjuster, scale-selection and macro-setting entries it pushes.
class EntryRecordingPlug : public Plug {
public:
    // The worker start is deferred to this body, when recordMutex and the vectors exist and a
    // virtual pushEntry call reaches the override. Started from the base constructor, it could
    // push before either was true.
    EntryRecordingPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    // Stopped here because the recording members are destroyed before the base destructor runs.
    ~EntryRecordingPlug() override { stopEngine(); }
    // Stores copies, so the tests see the fields as they were when pushed, whatever happens to the
    // entry later. A null entry is passed on unrecorded. The lock ends before the base call, so
    // recordMutex is not held while Plug handles the entry.
    bool pushEntry(EDLEntryPtr entry) override {
        if (entry) {
            std::lock_guard<std::mutex> lock(recordMutex);
            if (auto* a = dynamic_cast<AdjusterRatioEDLEntry*>(entry.get())) adjusters.push_back(*a);
            if (auto* s = dynamic_cast<ScaleEDLEntry*>(entry.get())) scales.push_back(*s);
            if (auto* m = dynamic_cast<MacroParamEDLEntry*>(entry.get())) params.push_back(*m);
        }
        return Plug::pushEntry(std::move(entry));
    }
    // Called after loading or between steps, so that the counts checked next cover just what
    // follows.
    void forget() {
        std::lock_guard<std::mutex> lock(recordMutex);
        adjusters.clear();
        scales.clear();
        params.clear();
    }
    // Guards the three vectors below, as entries may be pushed from the worker as well as from the
    // test.
    std::mutex recordMutex;
    std::vector<AdjusterRatioEDLEntry> adjusters;
    std::vector<ScaleEDLEntry> scales;
    std::vector<MacroParamEDLEntry> params;
};

// The steps are numbered from 0 and leave out the unison: step 3 is 5/4 and step 6 is 3/2. With
// the tonic at key 60, keys 64 and 67 play these two, which the tests below rely on. Eleven ratios
// are listed for a size of 12; the period itself is not among them.
const char* kJustScale =
    "{\"name\":\"just\",\"octsize\":12,\"tonickey\":60,\"refkey\":60,\"reffreq\":261.6,\"steps\":["
    "{\"num\":16,\"den\":15},{\"num\":9,\"den\":8},{\"num\":6,\"den\":5},{\"num\":5,\"den\":4},{\"num\":4,\"den\":3},"
    "{\"num\":45,\"den\":32},{\"num\":3,\"den\":2},{\"num\":8,\"den\":5},{\"num\":5,\"den\":3},{\"num\":9,\"den\":5},"
    "{\"num\":15,\"den\":8}]}";

class ScaleMacros : public ::testing::Test {
protected:
    // The folder is removed before and after each test, so files left by an earlier run cannot
    // affect the result.
    void SetUp() override { std::filesystem::remove_all(productFolder()); }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }
    // Drains the log before loading, so entries from earlier steps do not land on the new state. A
    // failed ASSERT here returns from this helper alone; the calling test carries on.
    void load(Plug& plug, const std::string& text) {
        ASSERT_TRUE(plug.waitForEditLog(5s));
        ASSERT_TRUE(loadText(plug, text)) << text;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(5s));
    }
    // The rest is spliced in straight after the list's closing bracket, so a non-empty one must
    // begin with its own comma, as in the adjuster test.
    static std::string oneScale(const std::string& def, const std::string& rest = "") {
        return "{\"scaleList\":[{\"scaleDef\":" + def + "}]" + rest + "}";
    }
    // The display settings are filled in before the plug receives the editor. The plug owns it
    // afterwards; the returned pointer does not.
    EditorDouble* attach(Plug& plug, int valueShown, int intervalShown) {
        auto editor = std::make_unique<EditorDouble>(false);
        EditorDouble* raw = editor.get();
        raw->valueShown = valueShown;
        raw->intervalShown = intervalShown;
        plug.attachEditor(std::move(editor));
        return raw;
    }
};

// Drops the denominators, so the comparisons below look at the numerators alone.
std::vector<double> nums(const RatioPairs& list) {
    std::vector<double> out;
    for (const auto& p : list) out.push_back(p.first);
    return out;
}

TEST_F(ScaleMacros, CommonIntegerForm) {
    // The common denominator is 4, so the list becomes 4/4, 5/4, 6/4 and the numerators read 4, 5,
    // 6.
    RatioPairs list = {{1, 1}, {5, 4}, {3, 2}};
    toCommonIntegerForm(list);
    EXPECT_EQ(nums(list), (std::vector<double>{4, 5, 6}));
    // Here the common denominator is 15: 1, 4/5 and 2/3 become 15/15, 12/15 and 10/15.
    RatioPairs inverted = {{1, 1}, {4, 5}, {2, 3}};
    toCommonIntegerForm(inverted);
    EXPECT_EQ(nums(inverted), (std::vector<double>{15, 12, 10}));
    RatioPairs whole = {{3, 1}, {5, 1}};
    toCommonIntegerForm(whole);
    EXPECT_EQ(nums(whole), (std::vector<double>{3, 5})) << "a common denominator of 1 changes nothing";
}

TEST_F(ScaleMacros, HeldChordByDisplaySettings) {
    EntryRecordingPlug plug;
    load(plug, oneScale(kJustScale));
    struct Case {
        int valueShown, intervalShown;
        std::vector<int> keys;
        std::vector<double> chord;  // numerators (whole forms) or values
        size_t inverted;
    };
    // The first row holds its keys out of order and still expects 4, 5, 6, so the chord is sorted
    // by pitch. In the successive form an entry is the ratio to the note before it: 3/2 over 5/4
    // gives 1.2. Key 88 lies 28 above 60, two periods and four keys. A single key makes no chord.
    const Case cases[] = {
        {0, 1, {67, 60, 64}, {4, 5, 6}, 0},
        {0, 2, {60, 64, 67}, {4, 5, 6}, 0},            // 15, 12, 10 is not simpler
        {0, 0, {60, 64, 67}, {1, 1.25, 1.2}, 0},       // successive intervals
        {1, 1, {60, 64, 67}, {1, 1.25, 1.2}, 0},
        {0, 1, {60, 88}, {1, 5}, 0},                   // two periods up: 5/4 x 4
        {0, 1, {60}, {}, 0},
    };
    for (const Case& c : cases) {
        attach(plug, c.valueShown, c.intervalShown);
        // The keys must be set before the analysis, and the chord is fetched after it, with this
        // case's editor already attached.
        plug.scaleSide().setHeldKeys(c.keys);
        plug.scaleSide().analyseHeldChord();
        auto chord = plug.scaleSide().heldChord();
        // Stops the test on a wrong size, since the loop below indexes the result by the expected
        // length.
        ASSERT_EQ(chord->chord.size(), c.chord.size());
        // Whole-number chords of three or more notes are compared by numerator, hence the divisor
        // 1.0. The other rows compare the quotient, so the two-note chord passes as 5/1 or any
        // equal fraction.
        for (size_t i = 0; i < c.chord.size(); ++i)
            EXPECT_DOUBLE_EQ(chord->chord[i].first / (c.chord.size() >= 3 && c.valueShown == 0 && c.intervalShown ? 1.0 : chord->chord[i].second),
                             c.chord[i])
                << "entry " << i << " of case value " << c.valueShown << " interval " << c.intervalShown;
        EXPECT_EQ(chord->inverted.size(), c.inverted);
    }
}

// The display settings are those that gave 4, 5, 6 for the just scale. Here the result is a list
// of successive intervals instead: four semitones from 60 to 64, about 1.26, then three from 64 to
// 67, about 1.189.
TEST_F(ScaleMacros, HeldChordInEqualTemperamentIsSuccessive) {
    EntryRecordingPlug plug;
    load(plug, oneScale("{\"name\":\"et\",\"octsize\":12}"));
    attach(plug, 0, 2);
    plug.scaleSide().setHeldKeys({60, 64, 67});
    plug.scaleSide().analyseHeldChord();
    auto chord = plug.scaleSide().heldChord();
    ASSERT_EQ(chord->chord.size(), 3u);
    EXPECT_EQ(chord->chord[0], (std::pair<double, double>{1, 1}));
    EXPECT_NEAR(chord->chord[1].first / chord->chord[1].second, std::pow(2.0, 4.0 / 12), 1e-12);
    EXPECT_NEAR(chord->chord[2].first / chord->chord[2].second, std::pow(2.0, 3.0 / 12), 1e-12);
    EXPECT_TRUE(chord->inverted.empty());
}

TEST_F(ScaleMacros, PickHeldNoteStep) {
    EntryRecordingPlug plug;
    // Slot 2 unmapped: key 62 plays nothing.
    load(plug, oneScale("{\"name\":\"et\",\"octsize\":12,\"mapping\":[0,1,-1,3,4,5,6,7,8,9,10,11]}"));
    plug.scaleSide().setHeldKeys({64, 60, 67, 62});  // oldest first
    struct Case {
        int priority, position, step;
    };
    // With 64, 60, 67, 62 held, priority 0 counts from the newest key, 1 from the oldest, 2 from
    // the lowest and 3 from the highest. Thus {0, 1} skips 62 and finds 67, step 6, while {2, 0}
    // finds 60, step 11. An unknown priority such as 7, or a position outside the held keys, gives
    // -1.
    const Case cases[] = {
        {1, 0, 3}, {1, 1, 11} /* the unison gives the period's step */, {1, 3, -1} /* unmapped */, {1, 4, -1},
        {0, 0, -1}, {0, 1, 6}, {2, 0, 11}, {2, 1, -1}, {3, 0, 6}, {3, 3, 11}, {7, 0, -1}, {1, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plug.scaleSide().pickHeldNoteStep(c.priority, c.position), c.step) << c.priority << " at " << c.position;
    plug.scaleSide().setHeldKeys({});
    EXPECT_EQ(plug.scaleSide().pickHeldNoteStep(1, 0), -1);
}

TEST_F(ScaleMacros, AdjusterTableWithAndWithoutForce) {
    EntryRecordingPlug plug;
    load(plug, oneScale(kJustScale, ",\"macros\":{\"macros\":[{\"type\":8,\"priority\":1},"
                                    "{\"type\":8,\"priority\":1,\"priorityNum\":1,\"adjusterTemporary\":true}]}"));
    // Both adjusters use priority 1, the oldest key first. The first takes position 0, key 64,
    // step 3; the second has priorityNum 1 and so takes key 67, step 6.
    plug.scaleSide().setHeldKeys({64, 67});
    plug.scaleSide().updatePriorityAdjusters(false);
    Macro& permanent = *plug.getGlobalMacros().at(0);
    EXPECT_EQ(permanent.adjusterStep, 3);
    EXPECT_EQ(plug.getGlobalMacros().at(1)->adjusterStep, 6);
    EXPECT_EQ(plug.scaleSide().adjusterRatio(3).num, 5);
    EXPECT_EQ(plug.scaleSide().adjusterRatio(3).den, 4);
    EXPECT_FALSE(plug.scaleSide().adjusterRatio(6).isSet()) << "a temporary adjuster keeps no ratio";

    // The step moves to 81/64 while the table still holds 5/4, which separates the unforced update
    // from the forced one.
    plug.getActiveScale()->setStepRatio(3, 81, 64, true);
    plug.scaleSide().updatePriorityAdjusters(false);
    EXPECT_EQ(plug.scaleSide().adjusterRatio(3).num, 5) << "a set entry stays without force";
    plug.scaleSide().updatePriorityAdjusters(true);
    EXPECT_EQ(plug.scaleSide().adjusterRatio(3).num, 81);

    // Applying records the ratio the step had and takes the new one.
    plug.getActiveScale()->setStepRatio(3, 5, 4, true);
    plug.forget();
    plug.scaleSide().applyPriorityAdjusters(nullptr, false);
    {
        // The lock must end with this block, because forget() below takes the same non-recursive
        // mutex on this thread.
        std::lock_guard<std::mutex> lock(plug.recordMutex);
        ASSERT_EQ(plug.adjusters.size(), 1u);
        const AdjusterRatioEDLEntry& e = plug.adjusters[0];
        EXPECT_EQ(e.kind, EDLKind::kAdjusterRatio);
        EXPECT_EQ(e.undoable, 1);
        EXPECT_EQ(e.scale, 0);
        EXPECT_EQ(e.update, 0);
        // One step is recorded, although two adjusters are active: the temporary one at step 6 has
        // no ratio in the table.
        ASSERT_EQ(e.steps.size(), 1u);
        EXPECT_EQ(e.steps[0].step, 3);
        EXPECT_EQ(e.steps[0].num, 81);
        EXPECT_EQ(e.steps[0].den, 64);
    }
    EXPECT_EQ(plug.scaleSide().adjusterRatio(3).num, 5);
    plug.forget();
    // The table and the step both hold 5/4 now, so there is no change to record.
    plug.scaleSide().applyPriorityAdjusters(nullptr, true);
    EXPECT_TRUE(plug.adjusters.empty()) << "nothing moved since";

    // Releasing the keys takes the step from the adjuster and clears its table entry, so a ratio
    // kept for one chord does not carry over to the next.
    plug.scaleSide().setHeldKeys({});
    plug.scaleSide().updatePriorityAdjusters(false);
    EXPECT_EQ(permanent.adjusterStep, -1);
    EXPECT_EQ(permanent.lastControlValue, -1.0f);
    EXPECT_FALSE(plug.scaleSide().adjusterRatio(3).isSet());
}

TEST_F(ScaleMacros, ResetMorphScaleLinksPushesTheResets) {
    EntryRecordingPlug plug;
    // The same macro is put at index 1 of the first scale's list and at index 0 of the global
    // list. Its driftScale of -2, like the refScaleIndex of -2, is the link that the reset
    // replaces.
    const std::string drift = "{\"type\":7,\"transposeType\":3,\"driftScale\":-2}";
    load(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\"},\"macros\":{\"macros\":[{}," + drift +
                   "]}},{\"scaleDef\":{\"name\":\"b\"}}],\"refScaleIndex\":-2,\"macros\":{\"macros\":[" + drift + "]}}");
    plug.forget();
    plug.scaleSide().resetMorphScaleLinks();
    {
        std::lock_guard<std::mutex> lock(plug.recordMutex);
        ASSERT_EQ(plug.scales.size(), 1u);
        EXPECT_EQ(plug.scales[0].kind, EDLKind::kScale);
        EXPECT_EQ(plug.scales[0].scale, -1);
        EXPECT_EQ(plug.scales[0].whichScale, ScaleEDLEntry::kReference);
        EXPECT_EQ(plug.scales[0].undoable, 0);
        ASSERT_EQ(plug.params.size(), 2u);
        // The global list, written as scale -1, comes first with macro 0, then scale 0 with macro
        // 1. The second scale has no macros and adds no entry.
        const int expectedScale[] = {-1, 0}, expectedMacro[] = {0, 1};
        for (size_t i = 0; i < 2; ++i) {
            const MacroParamEDLEntry& p = plug.params[i];
            EXPECT_EQ(p.kind, EDLKind::kMacroParam);
            EXPECT_EQ(p.scale, expectedScale[i]);
            EXPECT_EQ(p.macro, expectedMacro[i]);
            EXPECT_EQ(p.tag, kMacroTransposeDriftScale);
            EXPECT_EQ(p.paramValue, -3.0);
            EXPECT_EQ(p.update, 1);
            EXPECT_EQ(p.undoable, 0);
        }
    }
    // A Scale morph macro keeps the links.
    plug.getGlobalMacros().insertNewMacro(1, kMacroKindScaleMorph);
    plug.forget();
    plug.scaleSide().resetMorphScaleLinks();
    EXPECT_TRUE(plug.scales.empty());
    EXPECT_TRUE(plug.params.empty());
}

TEST_F(ScaleMacros, ParallelMorphTargetsFollowTheirScale) {
    EntryRecordingPlug plug;
    load(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"et\"}},{\"scaleDef\":" + std::string(kJustScale) +
                   "}],\"macros\":{\"parallel\":true,\"macros\":[{\"type\":4,\"fixedScale\":true,\"scaleIndex\":1}]}}");
    // A target is the step ratio of the chosen scale divided by that of the first scale. Step 3
    // starts at 1.25 / 1.2599, about 0.9921, and becomes 1.265625 / 1.2599, about 1.0045, after
    // the edit to 81/64.
    Macro& morph = *plug.getGlobalMacros().at(0);
    EXPECT_NEAR(morph.morphTargets[3], 1.25 / std::pow(2.0, 4.0 / 12), 1e-12) << "computed on load";
    ScaleRef target = plug.getScale(1);
    target->setStepRatio(3, 81, 64, true);
    // Changing the ratio does not refresh the morph by itself in this test; this notice, which
    // names the scale by pointer, does.
    plug.scaleEdited(target.get());
    EXPECT_NEAR(morph.morphTargets[3], 81.0 / 64 / std::pow(2.0, 4.0 / 12), 1e-12) << "the target scale changed";
    target->setStepRatio(3, 5, 4, false);  // no notice: only an explicit update follows
    plug.scaleSide().updateScaleMorphs(5, -1);  // beyond the list: nothing
    EXPECT_NEAR(morph.morphTargets[3], 81.0 / 64 / std::pow(2.0, 4.0 / 12), 1e-12);
    // Selects macro 0 of the global list, written -1, and picks up the 5/4 that was set without
    // notice.
    plug.scaleSide().updateScaleMorphs(-1, 0);
    EXPECT_NEAR(morph.morphTargets[3], 1.25 / std::pow(2.0, 4.0 / 12), 1e-12);
}

} // namespace
