// The graph tooltip: which fields show for a step, a reference step and a
// harmonic, their tags, enabled state and placement, and the drag speeds.
#include <gtest/gtest.h>

#include <memory>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tests/tuning-source/views/FakeEngine.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/GraphTooltip.h"

using namespace zirade;
using elementtest::Build;
using VSTGUI::CRect;

namespace {

using F = GraphTooltip::Field;

// The tooltip reads the active and reference scales and the macro lists: a
// fresh stand-in engine per case, with a 12-step scale.
class GraphTooltipTest : public ::testing::Test {
protected:
    // The cast gives null if the factory built something else, which the first test checks. The
    // width of 782 is what the placement figures further down are worked out from.
    GraphTooltip* make(Build& build) {
        return dynamic_cast<GraphTooltip*>(build.element("GraphTooltip", {}, 7, CRect(0, 0, 782, 25)));
    }
    // Collects the fields in enum order, not in order of position, so the expected lists in the
    // tests must follow the enum.
    static std::vector<F> shown(const GraphTooltip* t) {
        std::vector<F> out;
        for (int f = 0; f < GraphTooltip::kFieldCount; ++f)
            if (t->isFieldShown(F(f))) out.push_back(F(f));
        return out;
    }
    // The cast result is used unchecked, so ask only about fields whose control is a CTTText.
    static bool disabled(const GraphTooltip* t, F f) {
        return dynamic_cast<CTTText*>(t->fieldControl(f))->isDisabled();
    }
    // A fixture member, so it outlives the Build that each test body creates on top of it.
    viewtest::FakeEngine engine;
};

// Walks the edges of the 12-step scale: step 0 is shown but cannot be edited, step 12 is the
// period and can be, and step 13 lies beyond it and hides every field.
TEST_F(GraphTooltipTest, StepFieldsCarryTheTableTagsOfTheStep) {
    Build build(&engine);
    GraphTooltip* t = make(build);
    ASSERT_NE(t, nullptr);
    ScaleRef scale = engine.getActiveScale();
    const int n = scale->getSize();
    ASSERT_GE(n, 4);
    struct Case {
        int step;
        bool visible, disabled;
    } cases[] = {{0, true, true}, {3, true, false}, {n, true, false}, {n + 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        t->showStep(c.step, true);
        if (!c.visible) {
            EXPECT_TRUE(shown(t).empty());
            EXPECT_EQ(t->getShownStep(), -1);
            continue;
        }
        // The macro field is absent because no macro exists in this fresh engine.
        EXPECT_EQ(shown(t), (std::vector<F>{F::kStepField, F::kRatioField, F::kUnitsField, F::kIntervalField}));
        EXPECT_EQ(t->fieldControl(F::kStepField)->getTag(), 739);
        // The tag is a base plus the step, so step 3 gives 2003 here, then 5003 and 11003 for
        // units and interval. The step field's own tag stays the same for every step.
        EXPECT_EQ(t->fieldControl(F::kRatioField)->getTag(), 2000 + c.step);
        EXPECT_EQ(t->fieldControl(F::kUnitsField)->getTag(), 5000 + c.step);
        EXPECT_EQ(t->fieldControl(F::kIntervalField)->getTag(), 11000 + c.step);
        for (F f : {F::kRatioField, F::kUnitsField, F::kIntervalField}) EXPECT_EQ(disabled(t, f), c.disabled);
        if (c.step > 0) {
            // Tooltip steps count from the starting note while stepNormalized counts from the
            // first stored step: step 3 reads index 2 and step 12 reads index 11. Step 0 has no
            // stored value, hence the separate branch.
            const float expected = float(scale->stepNormalized(c.step - 1));
            EXPECT_FLOAT_EQ(t->fieldControl(F::kRatioField)->getValue(), expected);
            EXPECT_FLOAT_EQ(t->fieldControl(F::kRatioField)->getDefaultValue(), expected) << "unedited: as saved";
        } else {
            EXPECT_FLOAT_EQ(t->fieldControl(F::kRatioField)->getValue(), 0.5f);
        }
    }
}

TEST_F(GraphTooltipTest, GeneratedScaleShowsStepsDisabled) {
    Build build(&engine);
    GraphTooltip* t = make(build);
    ScaleRef scale = engine.getActiveScale();
    const int size = scale->getSize();
    // The scale counts as generated from here until endScaleCreator. The locked handle is a
    // temporary that ends with the statement, so it is gone before showStep reads the scale.
    scale.lock()->beginScaleCreator(nullptr);
    t->showStep(3, true);
    EXPECT_EQ(t->fieldControl(F::kRatioField)->getTag(), 2003);
    for (F f : {F::kRatioField, F::kUnitsField, F::kIntervalField}) EXPECT_TRUE(disabled(t, f));
    scale.lock()->endScaleCreator(false, size);
    // Shown again so that the tooltip takes up the enabled state of the scale as it is now.
    t->showStep(3, true);
    EXPECT_FALSE(disabled(t, F::kRatioField));
}

TEST_F(GraphTooltipTest, MacroAdjustmentShowsOnlyWithMacrosAndFieldsLineUp) {
    Build build(&engine);
    GraphTooltip* t = make(build);
    // Both lists have to start empty, so that the field's appearance further down can only come
    // from the one macro inserted.
    ASSERT_EQ(engine.globalMacros().count(), 0);
    ASSERT_EQ(engine.getActiveScale()->macros.count(), 0);
    t->showStep(2, true);
    EXPECT_FALSE(t->isFieldShown(F::kMacroField));
    Macros& global = engine.globalMacros();
    global.lock();
    global.insertNewMacro(0, 0);
    // Unlocked before showStep, which reads the macro lists itself.
    global.unlock();
    t->showStep(2, true);
    EXPECT_TRUE(t->isFieldShown(F::kMacroField));
    EXPECT_EQ(t->fieldControl(F::kMacroField)->getTag(), 741);
    EXPECT_TRUE(disabled(t, F::kMacroField));
    // STEP 0..100, then quarters of the remaining 682 pixels.
    const double w = (782 - 100) / 4.0;
    const F order[] = {F::kStepField, F::kRatioField, F::kUnitsField, F::kIntervalField, F::kMacroField};
    for (int i = 0; i < 5; ++i) {
        const CRect r = t->field(order[i])->getViewSize();
        // With w = 170.5 the ratio field spans 100 to 270.5 and the macro field, the last one,
        // 611.5 to 782, so the row ends exactly at the tooltip's edge.
        EXPECT_DOUBLE_EQ(r.left, i == 0 ? 0.0 : 100 + (i - 1) * w) << i;
        EXPECT_DOUBLE_EQ(r.right, i == 0 ? 100.0 : 100 + i * w) << i;
        EXPECT_DOUBLE_EQ(r.top, 2.0);
        EXPECT_DOUBLE_EQ(r.bottom, 22.0);
    }
    global.lock();
    global.removeMacro(0);
    global.unlock();
}

TEST_F(GraphTooltipTest, LeavingAHarmonicOrReferenceStepShowsTheStepAgain) {
    Build build(&engine);
    GraphTooltip* t = make(build);
    // Two records, so 0 and 1 are valid harmonics and 2 is the first index past the end.
    build.harmonics = {{0, 2, 3.0, 1.0, 0}, {1, 2, 5.0, 1.0, 0}};
    // The selected step is what every way of leaving below has to bring back.
    t->setSelectedStep(2);
    ASSERT_EQ(t->getShownStep(), 2);

    t->showHarmonic(1);
    EXPECT_EQ(t->getHoveredHarmonic(), 1);
    // Units and interval give way while a harmonic is hovered, and the remaining fields switch to
    // the harmonic's own tags.
    EXPECT_EQ(shown(t), (std::vector<F>{F::kStepField, F::kHarmonicField, F::kRatioField}));
    EXPECT_EQ(t->fieldControl(F::kStepField)->getTag(), 742);
    EXPECT_EQ(t->fieldControl(F::kHarmonicField)->getTag(), 743);
    EXPECT_EQ(t->fieldControl(F::kRatioField)->getTag(), 744);
    EXPECT_DOUBLE_EQ(t->field(F::kHarmonicField)->getViewSize().left, 100.0);

    // No reference index was set on the engine, so this is its default 12-step scale and m is 12.
    ScaleRef ref = engine.getRefScale();
    ASSERT_TRUE(ref);
    const int m = ref->getSize();
    struct Leave {
        const char* name;
        std::function<void()> enter, leave;
    } leaves[] = {
        {"harmonic", [&] { t->showHarmonic(0); }, [&] { t->showHarmonic(-1); }},
        {"harmonic past the records", [&] { t->showHarmonic(1); }, [&] { t->showHarmonic(2); }},
        {"reference step", [&] { t->showReferenceStep(1); }, [&] { t->showReferenceStep(-1); }},
        {"reference past the period", [&] { t->showReferenceStep(m); }, [&] { t->showReferenceStep(m + 1); }},
    };
    // An index past the end has to act like -1: harmonic 2 of two records, or reference step 13 of
    // a 12-step scale. Reference step 12, the period, is still a valid one to enter.
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        l.enter();
        // Proves that entering really replaced the step display; without it the checks after
        // leaving would pass even if nothing had happened.
        EXPECT_NE(t->fieldControl(F::kStepField)->getTag(), 739);
        l.leave();
        EXPECT_EQ(t->getShownStep(), 2);
        EXPECT_EQ(t->getHoveredHarmonic(), -1);
        EXPECT_EQ(t->getHoveredStep(), -1);
        EXPECT_EQ(t->fieldControl(F::kStepField)->getTag(), 739);
        EXPECT_EQ(t->fieldControl(F::kRatioField)->getTag(), 2002);
        EXPECT_TRUE(t->isFieldShown(F::kRatioField));
    }
    // A reference step shows its own tags, greyed, without the macro field.
    t->showReferenceStep(1);
    EXPECT_EQ(t->fieldControl(F::kStepField)->getTag(), 740);
    // Reference steps use bases of their own: 26000, 29000 and 32000 plus the step.
    EXPECT_EQ(t->fieldControl(F::kRatioField)->getTag(), 26001);
    EXPECT_EQ(t->fieldControl(F::kUnitsField)->getTag(), 29001);
    EXPECT_EQ(t->fieldControl(F::kIntervalField)->getTag(), 32001);
    EXPECT_TRUE(disabled(t, F::kUnitsField));
    EXPECT_FALSE(t->isFieldShown(F::kHarmonicField));
}

// The two amounts trade places: with Normal a coarse drag moves by 0.05 and a fine one by 0.0005,
// with Fine it is the other way round.
TEST_F(GraphTooltipTest, FinePreferenceSwapsTheDragAmounts) {
    struct Case {
        const char* preference;
        double coarse, fine;
    } cases[] = {{"Normal", 0.05, 0.0005}, {"Fine", 0.0005, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        // Has to come before the Plug, which picks up the preference while it is being made; each
        // pass therefore builds a new Plug as well.
        elementtest::TuningAdjust adjust(c.preference);
        // The processing object loads the preferences the fields read.
        Plug plug{nullptr};
        Build build(&plug);
        GraphTooltip* t = make(build);
        // No step is shown first: the speeds belong to the fields from their creation, including
        // the macro field that would be hidden.
        for (F f : {F::kRatioField, F::kUnitsField, F::kIntervalField, F::kMacroField}) {
            auto* text = dynamic_cast<CTTText*>(t->fieldControl(f));
            ASSERT_NE(text, nullptr);
            EXPECT_DOUBLE_EQ(text->getCoarseSpeed(), c.coarse);
            EXPECT_DOUBLE_EQ(text->getFineSpeed(), c.fine);
        }
    }
}

} // namespace
