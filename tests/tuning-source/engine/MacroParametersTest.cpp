// Macro parameters of the tuning source: held adjuster steps retuned by their
// controls, the release of held controls, the regeneration and drift-reset
// triggers, and the snap requests of the editor's macro controls.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace zirade;
using namespace enginetest;

namespace {

// Records the snap requests it is asked for.
class SnapRecordingPlug : public Plug {
public:
    // The base is built with the worker start deferred, so the worker first runs once recordMutex
    // and requests exist and the override is in place. Started from the base constructor, it could
    // reach queueSnapRequest before this object is complete.
    SnapRecordingPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    // Stops the engine while the members still exist, because the worker may call the override up
    // to that point.
    ~SnapRecordingPlug() override { stopEngine(); }
    using Request = std::tuple<int, int, int, bool>;
    // Notes the request, then passes it on unchanged, so the engine behaves as it would without
    // the recorder. The postUpdate flag is not part of the recorded tuple.
    void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) override {
        {
            // The inner block ends this lock before the base method runs, so recordMutex is not
            // held across engine code.
            std::lock_guard<std::mutex> lock(recordMutex);
            requests.emplace_back(scale, macro, step, markOnly);
        }
        Plug::queueSnapRequest(postUpdate, scale, macro, step, markOnly);
    }
    // Hands over what was recorded and leaves the list empty, so the next call returns just the
    // requests made since this one.
    std::vector<Request> take() {
        std::lock_guard<std::mutex> lock(recordMutex);
        return std::exchange(requests, {});
    }

private:
    std::mutex recordMutex;
    std::vector<Request> requests;
};

// Eleven ratios for a scale of twelve, with key 60 as tonic. Steps count from 0 at the first
// ratio, so key 64, four keys up, is the fourth ratio: step 3, 5/4.
const char* kJustScale =
    "{\"name\":\"just\",\"octsize\":12,\"tonickey\":60,\"refkey\":60,\"reffreq\":261.6,\"steps\":["
    "{\"num\":16,\"den\":15},{\"num\":9,\"den\":8},{\"num\":6,\"den\":5},{\"num\":5,\"den\":4},{\"num\":4,\"den\":3},"
    "{\"num\":45,\"den\":32},{\"num\":3,\"den\":2},{\"num\":8,\"den\":5},{\"num\":5,\"den\":3},{\"num\":9,\"den\":5},"
    "{\"num\":15,\"den\":8}]}";

class MacroParameters : public ::testing::Test {
protected:
    // The folder is cleared before as well as after each test, so files left by an aborted run
    // cannot leak into the next one.
    void SetUp() override { std::filesystem::remove_all(productFolder()); }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }
    // Lets the worker finish its start before loading, then waits three more times afterwards. A
    // failed ASSERT returns from this helper alone; the calling test goes on.
    static void load(Plug& plug, const std::string& text) {
        ASSERT_TRUE(plug.waitForEditLog(5s));
        ASSERT_TRUE(loadText(plug, text)) << text;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(5s));
    }
    // Each argument is a comma-separated run of macro objects without brackets. The first fills
    // the global list, the second the list of the one scale; an empty string gives an empty list.
    static std::string withGlobalMacros(const std::string& macros, const std::string& scaleMacros = "") {
        return std::string("{\"scaleList\":[{\"scaleDef\":") + kJustScale + ",\"macros\":{\"macros\":[" + scaleMacros +
               "]}}],\"macros\":{\"macros\":[" + macros + "]}}";
    }
    // The plug owns the editor after this call; the returned pointer is borrowed and must not be
    // used once the plug has gone or has been given another editor.
    static EditorDouble* openEditor(Plug& plug) {
        auto editor = std::make_unique<EditorDouble>(false);
        EditorDouble* raw = editor.get();
        plug.attachEditor(std::move(editor));
        return raw;
    }
    // Numerator and denominator are read under one lock, so a retune cannot fall between them.
    static double stepValue(Plug& plug, int step) {
        ScaleRef active = plug.getActiveScale();
        auto s = active.lock();
        return s->stepNum(step) / s->stepDen(step);
    }
};

// Key 64 holds step 3 (5/4) of the just scale.
TEST_F(MacroParameters, HeldAdjusterStepFollowsItsControl) {
    // One adjuster setup, the control value it is given, and the ratio step 3 must then hold.
    struct Case {
        const char* macro;
        float value;
        double num, den;  // den 0: the step's value is num
    };
    // A range of 3/2 at control 0.5 multiplies by (3/2)^0.5, which turns 5/4 into about 1.531.
    // That has no whole ratio, so it is expected as a value over 1.
    const double irrational = 1.25 * std::sqrt(1.5);
    // Operator 0 multiplies by range^value and operator 1 divides. Operator 2 has its neutral
    // point at 0.5 and uses range^(2 * value - 1): with range 4, 0.75 gives 4^0.5 = 2 and so 5/2,
    // 0.5 gives 1, and 0.25 gives 1/2 and so 0.625. In the temporary case the step is expected to
    // keep its 5/4.
    const Case cases[] = {
        {"\"operator\":0,\"adjusterRangeNum\":2", 1.f, 5, 2},
        {"\"operator\":1,\"adjusterRangeNum\":2", 1.f, 0.625, 1},  // only the numerator moves
        {"\"operator\":2,\"adjusterRangeNum\":4", 0.75f, 5, 2},
        {"\"operator\":2,\"adjusterRangeNum\":4", 0.5f, 5, 4},
        {"\"operator\":2,\"adjusterRangeNum\":4", 0.25f, 0.625, 1},  // 2.5/4 is not whole: value over 1
        {"\"operator\":0,\"adjusterRangeNum\":3,\"adjusterRangeDen\":2", 0.5f, irrational, 0},
        {"\"operator\":0,\"adjusterRangeNum\":2,\"adjusterTemporary\":true,\"pickup\":2", 1.f, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        SnapRecordingPlug plug;
        load(plug, withGlobalMacros(std::string("{\"type\":8,\"priority\":1,\"pickup\":1,") + c.macro + "}"));
        EditorDouble* editor = openEditor(plug);
        // The held keys must be set before the adjusters are updated, since the update picks the
        // adjusted step from them. The assertion below confirms the grip on step 3 before the
        // control moves.
        plug.scaleSide().setHeldKeys({64});
        plug.scaleSide().updatePriorityAdjusters(false);
        ASSERT_EQ(plug.getGlobalMacros().at(0)->adjusterStep, 3);
        plug.setParameter(kMacroParam0, c.value);
        ScaleRef active = plug.getActiveScale();
        {
            // The scale's lock lives in this block alone, so it is released before the macro and
            // the editor are queried.
            auto s = active.lock();
            // The irrational value is compared with a tolerance, as it comes from a power. The
            // others must match as numerator and denominator, not merely as a quotient.
            if (c.den == 0) {
                EXPECT_NEAR(s->stepNum(3), c.num, 1e-12);
                EXPECT_EQ(s->stepDen(3), 1.0);
            } else {
                EXPECT_DOUBLE_EQ(s->stepNum(3), c.num);
                EXPECT_DOUBLE_EQ(s->stepDen(3), c.den);
            }
        }
        EXPECT_EQ(plug.getGlobalMacros().at(0)->lastControlValue, -1.f) << "pickup on release";
        const auto told = editor->toldValues();
        const bool temporary = std::string(c.macro).find("Temporary") != std::string::npos;
        if (temporary) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_FALSE(told.empty());
            // Step parameters start at 2001, so 2004 is step 3.
            EXPECT_EQ(told.back().first, 2004);
            const double v = c.den == 0 ? c.num : c.num / c.den;
            // The editor is told a normalized value in which 20 octaves down is 0, a ratio of 1 is
            // 0.5 and 20 octaves up is 1. For 5/2, log2 is about 1.322, which gives about 0.533.
            EXPECT_NEAR(told.back().second, (std::log2(v) / 20.0 + 1.0) / 2.0, 1e-6);
        }
    }
}

// With pickup "at zero" the held control acts only once it came back to zero;
// two adjusters on one step multiply.
TEST_F(MacroParameters, AdjusterControlsTakeOverAtZeroAndCombine) {
    SnapRecordingPlug plug;
    // The first adjuster leaves pickup at its default, which is the "at zero" behaviour; the
    // second sets pickup 1 and does not wait for zero.
    load(plug, withGlobalMacros("{\"type\":8,\"priority\":1,\"adjusterRangeNum\":2},"
                                "{\"type\":8,\"priority\":1,\"adjusterRangeNum\":3,\"pickup\":1}"));
    // The control is moved before the key is held, so the adjuster takes hold with 0.5 as its
    // starting value and has something to wait out.
    plug.setParameter(kMacroParam0, 0.5f);
    plug.scaleSide().setHeldKeys({64});
    plug.scaleSide().updatePriorityAdjusters(false);
    Macro& first = *plug.getGlobalMacros().at(0);
    ASSERT_EQ(first.lastControlValue, 0.5f);

    plug.setParameter(kMacroParam0, 0.75f);
    EXPECT_EQ(first.lastControlValue, 0.5f) << "held until zero";
    EXPECT_DOUBLE_EQ(stepValue(plug, 3), 1.25);
    // Reaching zero ends the wait, shown by -1. The step stays at 1.25 because 2^0 is 1.
    plug.setParameter(kMacroParam0, 0.f);
    EXPECT_EQ(first.lastControlValue, -1.f);
    EXPECT_DOUBLE_EQ(stepValue(plug, 3), 1.25);
    plug.setParameter(kMacroParam0, 1.f);
    EXPECT_DOUBLE_EQ(stepValue(plug, 3), 2.5);
    // The step is now 1.25 * 2 = 2.5, and the second adjuster's full range of 3 brings it to 7.5.
    plug.setParameter(kMacroParam0 + 1, 1.f);
    EXPECT_DOUBLE_EQ(stepValue(plug, 3), 7.5) << "both adjusters of the step";
}

// Each case is one run of control moves on a fresh plug. For each value, refills says whether the
// random table must change, and last is the held control value at the end of the run.
TEST_F(MacroParameters, RandomiseRefillsOncePerCrossing) {
    struct Case {
        const char* macro;
        std::vector<float> values;
        std::vector<bool> refills;
        float last;
    };
    // In the first run 0.2 and 0.3 stay below the middle, 0.5 reaches it and refills, 0.7 leaves
    // it upwards without a refill, and 0.2 crosses back and refills. In the one-way run each
    // arrival at 0 refills, even a repeated one.
    const Case cases[] = {
        // Two-way: refills at the middle and on each crossing, not on moves within a side.
        {"\"operator\":2,\"regenTrigger\":1", {0.2f, 0.3f, 0.5f, 0.7f, 0.2f}, {false, false, true, false, true}, 0.2f},
        {"\"operator\":0,\"regenTrigger\":1", {0.4f, 0.f, 0.f, 0.3f}, {false, true, true, false}, 0.3f},
        // No controller trigger: released at zero without a refill.
        {"\"operator\":0", {0.4f, 0.f, 0.3f}, {false, false, false}, -1.f},
        {"\"operator\":2,\"regenTrigger\":1,\"bypass\":true", {0.5f, 0.7f, 0.2f}, {false, false, false}, -1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        SnapRecordingPlug plug;
        load(plug, withGlobalMacros(std::string("{\"type\":2,") + c.macro + "}"));
        Macro& macro = *plug.getGlobalMacros().at(0);
        // A macro without a controller trigger is given a held value first, so its release to -1
        // at zero can be seen. The bypassed one is left alone and must stay at -1.
        if (!macro.regenFollowsControl() && !macro.bypass) macro.lastControlValue = 0.4f;
        for (size_t i = 0; i < c.values.size(); ++i) {
            // A copy of the whole table, compared by content after the move.
            const auto before = macro.randomTable;
            plug.setParameter(kMacroParam0, c.values[i]);
            EXPECT_EQ(before != macro.randomTable, c.refills[i]) << "step " << i;
        }
        EXPECT_EQ(macro.lastControlValue, c.last);
    }
}

TEST_F(MacroParameters, TransposeReleasesAndDriftResets) {
    const std::string drift = "{\"type\":7,\"transposeType\":2,\"allowDrift\":true,\"resetDriftTrigger\":1}";
    SnapRecordingPlug plug;
    // Global slot 0 and the scale's slot 0 hold the same drift macro; global slots 1 and 2 are the
    // two held step controls.
    load(plug, withGlobalMacros(drift + ",{\"type\":7},{\"type\":9}", drift));
    EditorDouble* editor = openEditor(plug);
    // setParameter takes normalized values, while the cases below are written in plain units
    // around the middle, 64.
    auto plainValue = [&](int index, float g) { return plug.valueToNormalized(index, g); };

    // Held Transpose and Reference frequency step controls around 64.
    struct Release { float last, g, after; };
    for (int m : {1, 2}) {
        // Moving from 70 to 60 crosses the middle and 64 reaches it, so both release to -1. A held
        // 64 takes on the 70 it is moved to, a held 70 stays 70 on a move to 80, and a macro with
        // nothing held stays at -1.
        for (const Release& r : {Release{70, 60, -1}, Release{70, 64, -1}, Release{64, 70, 70}, Release{70, 80, 70},
                                 Release{-1, 10, -1}}) {
            Macro& macro = *plug.getGlobalMacros().at(m);
            macro.lastControlValue = r.last;
            plug.setParameter(kMacroParam0 + m, plainValue(kMacroParam0 + m, r.g));
            EXPECT_EQ(macro.lastControlValue, r.after) << "macro " << m << " from " << r.last << " to " << r.g;
        }
    }

    // Drift resets on reaching or crossing 64, in the global and the active scale's list.
    // The worker's next evaluation moves the drift again, so it is stopped first.
    ASSERT_TRUE(plug.waitForEditLog(5s));
    plug.stopWorker();
    struct Reset { float g; bool reset; };
    // The moves form one sequence starting at 60: 70 crosses 64, 80 stays above, 50 crosses back,
    // 40 stays below and 64 reaches the middle.
    const Reset steps[] = {{70, true}, {80, false}, {50, true}, {40, false}, {64, true}};
    for (int index : {kMacroParam0, kScaleMacroParam0}) {
        Macro& macro = index == kMacroParam0 ? *plug.getGlobalMacros().at(0) : *plug.getActiveScale()->macros.at(0);
        macro.lastControlValue = 60.f;
        for (const Reset& s : steps) {
            // Drift is made non-neutral before each move, so a reset to offset 0 and ratio 1 can
            // be told from no change.
            macro.driftOffset = 5;
            macro.driftRatio = 1.5;
            // The count taken before the move keeps an earlier reset message from being mistaken
            // for a new one.
            const size_t toldBefore = editor->toldValues().size();
            plug.setParameter(index, plainValue(index, s.g));
            EXPECT_EQ(macro.driftOffset.load() == 0 && macro.driftRatio.load() == 1.0, s.reset) << index << " at " << s.g;
            EXPECT_EQ(macro.lastControlValue, s.g);
            const auto told = editor->toldValues();
            // Only the global list's reset is shown.
            const bool shown = told.size() > toldBefore && told.back() == std::make_pair(700, 0.f);
            EXPECT_EQ(shown, s.reset && index == kMacroParam0) << index << " at " << s.g;
        }
    }
}

TEST_F(MacroParameters, SnapRequestsByIndex) {
    SnapRecordingPlug plug;
    load(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\"}},{\"scaleDef\":{\"name\":\"b\"}}],\"scaleIndex\":1}");
    // Scale b at index 1 is made active first; requests for the active scale's macros then carry
    // 1, those for the global list -1.
    plug.setParameter(kScale, plug.valueToNormalized(kScale, 1.f));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    ASSERT_EQ(plug.getActiveScaleIndex(), 1);
    using R = SnapRecordingPlug::Request;
    struct Case {
        bool editorOpen;
        int selected;
        bool scaleMacrosShown;
        int index;
        std::vector<R> expected;
    };
    // A selected number from 146 up means a scale macro, so 150 is macro 4 and 291 is macro 145.
    // For the list-wide indices 686 to 707 the selection decides the list, and with nothing
    // selected the list on show does. Without an open editor, indices such as 651 and 686 ask for
    // nothing.
    const Case cases[] = {
        {false, -1, false, kMacroParam0 + 5, {R{-1, 5, -1, true}}},
        {false, -1, false, kScaleMacroParam0 + 2, {R{1, 2, -1, true}}},
        {false, -1, false, 2001 + 3, {R{-2, -1, 3, false}}},
        {false, 3, false, 686, {}},
        {false, 3, false, 651, {}},
        {true, -1, false, 686, {R{-1, -1, -1, true}}},
        {true, -1, true, 689, {R{1, -1, -1, true}}},
        {true, 150, false, 705, {R{1, -1, -1, true}}},
        {true, 3, true, 707, {R{-1, -1, -1, true}}},
        {true, 3, false, 651, {R{-1, 3, -1, true}}},
        {true, 150, false, 654, {R{1, 4, -1, true}}},
        {true, 291, false, 684, {R{1, 145, -1, true}}},
        {true, 7, false, 659, {R{-1, 7, -1, true}}},
        {true, 146, false, 664, {R{1, 0, -1, true}}},
        {true, 7, false, 650, {}},
        {true, 7, false, 665, {}},
        {true, 7, false, 690, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " selected " << c.selected);
        // The double's argument is the reverse of editorOpen, as openEditor above passes false to
        // get an open one.
        auto editor = std::make_unique<EditorDouble>(!c.editorOpen);
        editor->selected = c.selected;
        editor->scaleMacrosShown = c.scaleMacrosShown;
        plug.attachEditor(std::move(editor));
        ASSERT_TRUE(plug.waitForEditLog(5s));
        // Throws away requests made while the editor was attached, so the comparison sees the
        // parameter change alone.
        plug.take();
        plug.setParameter(c.index, 0.25f);
        ASSERT_TRUE(plug.waitForEditLog(5s));
        EXPECT_EQ(plug.take(), c.expected);
    }
}

} // namespace
