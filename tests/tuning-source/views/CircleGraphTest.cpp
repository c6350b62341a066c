// The circle graph on a 12-step scale: the press rules posting entries and
// telling the editor, the angle drag with turns and modifier restarts, value
// entry at a label, harmonic marks, the ruler's grid, and what the drawing
// puts on a software and a headless GL surface.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tests/tuning-source/views/FakeEngine.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGeometry.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/StepSelection.h"

using namespace zirade;
using namespace zirade::circle;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The graph is 472 by 382, so the middle is (236, 191). Radii given to at() and pointAt() count
// from there, and a rim point at radius 150 still lies inside the view.
constexpr int kW = 472, kH = 382;
const Point kMid{kW / 2.0f, kH / 2.0f};

// Stands in for the table's selection, backed by a set. Tests can fill steps directly, which
// changes the selection without the graph being told.
class CircleSelection : public StepSelection {
public:
    bool isStepSelected(int step) const override { return steps.count(step) > 0; }
    void selectStep(int step) override {
        // Selecting replaces the old selection instead of adding to it, and a negative step just
        // leaves nothing selected.
        steps.clear();
        if (step >= 0) steps.insert(step);
    }
    void setStepSelected(int step, bool on) override {
        if (on) steps.insert(step);
        else steps.erase(step);
    }
    void scrollToStep(int) override {}
    void clearSelection() override { steps.clear(); }
    std::set<int> steps;
};

// Copies tag and value at the moment of the call. The graph reports under another tag while
// dragging and goes back to 745 on release, so keeping the control's pointer and asking later
// would read the wrong tag.
class CircleRecorder : public VSTGUI::CControlListener {
public:
    void valueChanged(VSTGUI::CControl* c) override { changes.push_back({c->getTag(), c->getValue()}); }
    struct Change {
        long tag;
        float value;
    };
    std::vector<Change> changes;
};

// The graph's input reads the active scale only: a stand-in engine with a
// 12-step scale of 100 cents each, fresh per case.
class CircleGraphInput : public ::testing::Test {
protected:
    // Sets the widths before the graph is built on their address. The harmonics list is passed by
    // address too, so a test can fill build.harmonics later and have this same graph use it.
    void SetUp() override {
        for (float& w : build.widths.width) w = 8;
        build.widths.tallest = 10;
        graph = new CircleGraph(CRect(0, 0, kW, kH), &recorder, 745, nullptr, &engine, &build.widths, &build.harmonics);
        build.frame->addView(graph);
        graph->setSelection(&selection);
        // The sink only stores the entries and applies none of them. The scale therefore keeps its
        // twelve steps from case to case, which the fixed angles in the tables rely on.
        graph->setEntrySink([this](EDLEntryPtr e) { entries.push_back(std::move(e)); });
        rebuild();
        // angleOfStep divides by 12, so a scale of another size would put every press in the wrong
        // place. A fatal failure here keeps the test body from running.
        ASSERT_EQ(graph->getStepCount(), 12);
    }
    // Forces pending changes through at once. Call it after changing a mode, the harmonics or the
    // period and before reading markers, marks or hover results.
    void rebuild() {
        graph->refresh(true);
        graph->rebuildNow();
    }
    // Angle 0 is at the top and angles grow clockwise: step 3 gives 3 * 2 * pi / 12 = pi / 2, a
    // quarter turn.
    static float angleOfStep(int step) { return step * 2 * kPi / 12; }
    static CPoint at(float radius, float angle) {
        const Point p = pointAt(kMid, radius, angle);
        return CPoint(p.x, p.y);
    }
    void press(CPoint p, long buttons) { graph->onMouseDown(p, buttons); }
    void move(CPoint p, long buttons) { graph->onMouseMoved(p, buttons); }
    void release(CPoint p) { graph->onMouseUp(p, 0); }
    // Writes the stored entries as one string so a table can compare kind, order and content
    // together. "36;20:3 2;" is an entry of kind 36 without details, then a table entry of kind 20
    // with action 3 and ratio index 2. Ratio indices leave out the tonic, so index 2 is step 3 on
    // the circle.
    std::string entryText() {
        std::string out;
        for (auto& e : entries) {
            out += std::to_string(e->kind);
            // The cast gives null for other entry types, which then add only their kind and the
            // semicolon.
            if (auto* t = dynamic_cast<TuningTableEDLEntry*>(e.get())) {
                out += ":" + std::to_string(t->action);
                for (const StepRatio& r : t->ratios) out += " " + std::to_string(r.step);
            }
            if (auto* h = dynamic_cast<HarmonicStepEDLEntry*>(e.get()))
                out += ":" + std::to_string(h->step) + "=" + std::to_string(h->enable);
            out += ";";
        }
        return out;
    }

    // Must be declared before build, whose initialiser takes its address. Members are initialised
    // in the order of declaration.
    viewtest::FakeEngine engine;
    elementtest::Build build{&engine};
    CircleGraph* graph = nullptr;
    CircleSelection selection;
    CircleRecorder recorder;
    std::vector<EDLEntryPtr> entries;
};

// Separate bits, so a case can combine a button with the double-click bit and with modifier masks.
constexpr long L = 2, R = 8, DBL = 1024;

// Each case is one press and release at the same point, checked for the entries posted, the change
// told to the listener and the absence of a drag afterwards.
TEST_F(CircleGraphInput, PressesPostEntriesOrTellTheEditor) {
    const long reset = widgets::resetModifier;
    const int menu = guiTag("kGUICircleGraphInner");
    struct Case {
        const char* name;
        CPoint where;
        long buttons;
        // In the form of entryText(); an empty string means that nothing may be posted.
        std::string entries;
        long tag;    // told to the editor, or -1
        float value;
    };
    // Radii 150 and 149 count as the rim, 140 does not, and 118 lies in the harmonics band.
    // Landing exactly on step 3 gives ratio index 2, the same as between steps 2 and 3. Past step
    // 11 the new step goes in at index 11, behind the existing indices 0 to 10. In the harmonics
    // entry step -1 stands for all steps.
    const Case cases[] = {
        {"rim double-click between steps 2 and 3", at(150, 2.5f * 2 * kPi / 12), L | DBL, "36;20:3 2;", -1, 0},
        {"exactly on step 3 inserts before it", at(150, angleOfStep(3)), L | DBL, "36;20:3 2;", -1, 0},
        {"after the last step", at(149, 11.5f * 2 * kPi / 12), L | DBL, "36;20:3 11;", -1, 0},
        {"off the rim nothing", at(140, 2.5f * 2 * kPi / 12), L | DBL, "", -1, 0},
        {"reset click inside clears every step's harmonics", at(30, 1), L | reset, "46:-1=0;", -1, 0},
        {"band click toggles step 4's", at(118, angleOfStep(4)), L, "46:4=1;", -1, 0},
        {"band click between steps toggles nothing", at(118, 4.5f * 2 * kPi / 12), L, "", -1, 0},
        {"right click off a dot opens the inner menu", at(100, 1), R, "", menu, 1},
        {"bottom strip opens the inner menu", CPoint(20, kH - 5), L, "", menu, 1},
        {"a plain click inside starts nothing", at(60, 1), L, "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole table, so what the previous case left behind has to
        // go first.
        entries.clear();
        recorder.changes.clear();
        press(c.where, c.buttons);
        release(c.where);
        EXPECT_EQ(entryText(), c.entries);
        if (c.tag < 0) {
            EXPECT_TRUE(recorder.changes.empty());
        } else {
            // Stops before changes[0] is read from an empty list.
            ASSERT_EQ(recorder.changes.size(), 1u);
            EXPECT_EQ(recorder.changes[0].tag, c.tag);
            EXPECT_EQ(recorder.changes[0].value, c.value);
        }
        EXPECT_FALSE(graph->isDragging());
    }
    // The inserted interval: half way between steps 2 and 3 of 100 cents each.
    entries.clear();
    press(at(150, 2.5f * 2 * kPi / 12), L | DBL);
    // The ratio sits in the second entry; without two entries the index below would run past the
    // end.
    ASSERT_EQ(entries.size(), 2u);
    auto* t = dynamic_cast<TuningTableEDLEntry*>(entries[1].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scale, engine.getActiveScaleIndex());
    EXPECT_EQ(t->refKey, -1);
    ASSERT_EQ(t->ratios.size(), 1u);
    // Steps 2 and 3 lie at 200 and 300 cents, so the new one is at 250: 2^(250/1200) is about
    // 1.1554. The ratio is compared as a quotient because num and den may be split in more than
    // one way.
    EXPECT_NEAR(t->ratios[0].num / t->ratios[0].den, std::pow(2.0, 250.0 / 1200), 1e-4);
    // The selection counts the tonic as step 0 and the ratios do not, so the step inserted at
    // ratio index 2 is selected as step 3.
    EXPECT_EQ(t->selection, std::vector<int32_t>{3});
}

TEST_F(CircleGraphInput, RightClickOnASelectedDotRemovesIt) {
    // The selection decides the outcome: with step 5 selected, the right click posts action 7 for
    // ratio index 4 instead of asking for the menu.
    selection.steps = {5};
    press(at(150, angleOfStep(5)), R);
    EXPECT_EQ(entryText(), "36;20:7 4;");
    EXPECT_FALSE(graph->isDragging());
}

// The drag by angle from step 3 (at a quarter turn): several turns clockwise
// add the period per turn, crossing back over the top removes one.
TEST_F(CircleGraphInput, DragTurnsAddThePeriodPerTurn) {
    const float q = angleOfStep(3);
    struct Case {
        const char* name;
        // Pointer angles in the order visited. They wrap at half a turn, so neighbours are kept
        // less than half a turn apart to leave the direction clear: 2.5 to -2.5 is 1.28 onward
        // through the bottom, not 5 back.
        std::vector<float> path;
        // The expected change from the starting step, not its final position.
        double cents;
    };
    // The second path adds up to 3 * pi from the quarter turn, which is one and a half turns or
    // 1800 cents. The third goes back from pi / 2 to -0.5, about 2.07 radians or 395 cents down,
    // and so ends below the tonic.
    const Case cases[] = {
        {"a quarter turn clockwise", {q + 0.7f, q + kPi / 2}, 300},
        {"one and a half turns", {2.5f, -2.5f, -0.1f, 0.1f, 1.5f, 3.0f, -3.0f, -kPi / 2}, 1800},
        {"back over the top", {0.5f, 0.1f, -0.1f, -0.5f}, -(0.5 + kPi / 2) / (2 * kPi) * 1200},
    };
    // Index 2 is step 3, since the tonic has no index. The value is read once and used for all
    // cases, so the test also relies on a finished drag leaving the engine's scale as it was.
    const double start = engine.getActiveScale()->stepNormalized(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.changes.clear();
        press(at(150, q), L);
        ASSERT_TRUE(graph->isDragging());
        // While dragging, the tag is 2000 plus the step, which is how a listener knows the step
        // that moves. The release below has to bring back the graph's own 745.
        EXPECT_EQ(graph->getTag(), 2003);
        for (float a : c.path) move(at(150, a), L);
        // The change in cents becomes a frequency ratio before it is applied to the start: 300
        // cents is about 1.1892 and 1800 about 2.8284.
        const double expected = circle::dragValue(start, std::pow(2.0, c.cents / 1200));
        EXPECT_NEAR(graph->getDragValue(), expected, 2e-6);
        ASSERT_FALSE(recorder.changes.empty());
        EXPECT_EQ(recorder.changes.back().tag, 2003);
        // Releases where the last move ended, so the release itself adds no movement.
        release(at(150, c.path.back()));
        EXPECT_FALSE(graph->isDragging());
        EXPECT_EQ(graph->getTag(), 745);
    }
}

// One unbroken gesture in which the modifiers change twice. The pointer stays put at each change,
// so a jump could only come from the restart.
TEST_F(CircleGraphInput, ModifiersRestartTheDragWithoutAJump) {
    const float q = angleOfStep(3);
    const long fine = widgets::fineModifier, alt = widgets::altModifier;
    const double start = engine.getActiveScale()->stepNormalized(2);
    press(at(150, q), L);
    move(at(150, q + kPi / 2), L);
    const double first = graph->getDragValue();
    EXPECT_NEAR(first, circle::dragValue(start, std::pow(2.0, 300.0 / 1200)), 2e-6);
    // Fine pressed: no change at the pointer, then a tenth of the arc from there.
    move(at(150, q + kPi / 2), L | fine);
    EXPECT_DOUBLE_EQ(graph->getDragValue(), first);
    // The pointer moves another quarter turn, 300 cents at full speed. At a tenth that is 30
    // cents, added to the value held when fine was pressed and not to the original one.
    move(at(150, q + kPi), L | fine);
    const double second = graph->getDragValue();
    EXPECT_NEAR(second, circle::dragValue(first, std::pow(2.0, 30.0 / 1200)), 2e-6);
    // Alt pressed: the gesture restarts from the step's unadjusted value.
    move(at(150, q + kPi), L | fine | alt);
    move(at(150, q + kPi + kPi / 2), L | fine | alt);
    EXPECT_NEAR(graph->getDragValue(), circle::dragValue(start, std::pow(2.0, 30.0 / 1200)), 2e-6);
    release(at(150, q));
}

TEST_F(CircleGraphInput, ValueEntryOnlyInIntervalLabelsAndNotForTheTonic) {
    // Value entry needs both modifiers together with the left button.
    const long entry = TuningLine::kAlternateKey | widgets::resetModifier | L;
    struct Case {
        const char* name;
        int labelMode;
        bool units;
        int step;
        // Expected entry tag: 5000 plus the step for units and 2000 plus the step for ratios, or
        // -1 when the press must not open an entry.
        int tag;
    };
    const Case cases[] = {
        {"interval labels in units", 1, true, 3, 5003},
        {"interval labels as ratios", 1, false, 7, 2007},
        {"step numbers refuse", 0, true, 3, -1},
        {"differences refuse", 2, true, 3, -1},
        {"the tonic refuses", 1, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph->setLabelModes(c.labelMode, 0);
        graph->setValuesAsUnits(c.units);
        rebuild();
        // An earlier case may have left a tag behind, so a refusal is checked as no change from
        // here, not as a fixed value.
        const int before = graph->getValueEntryTag();
        press(at(150, angleOfStep(c.step)), entry);
        if (c.tag < 0) {
            EXPECT_EQ(graph->getValueEntryTag(), before);
        } else {
            EXPECT_EQ(graph->getValueEntryTag(), c.tag);
            EXPECT_FALSE(graph->isDragging());
            // The box sits centred on the label's ring on the step's angle.
            const CRect box = graph->getValueEntryBox();
            const float a = angleOfStep(c.step);
            // The box is pushed outwards by |sin a| times half its width, to keep wide text off
            // the ring. Step 3 at the side moves by half the width, step 7 at 210 degrees by a
            // quarter, and a step at the top not at all.
            const Point centre = pointAt(kMid, kStepLabel + std::fabs(std::sin(a)) * float(box.getWidth()) / 2, a);
            EXPECT_NEAR((box.left + box.right) / 2, centre.x, 1e-3);
            EXPECT_NEAR((box.top + box.bottom) / 2, centre.y, 1e-3);
            // The value text sits over the label with its entry open; closing it commits nothing.
            ASSERT_NE(build.frame->getOpenEntry(), nullptr);
            EXPECT_TRUE(build.frame->getOpenEntry()->getViewSize() == box);
            build.frame->setFocusView(nullptr);
            EXPECT_EQ(build.frame->getOpenEntry(), nullptr);
        }
        // Sent after refused presses as well, so no press carries over into the next case.
        release(at(150, angleOfStep(c.step)));
    }
    graph->setLabelModes(0, 0);
}

TEST_F(CircleGraphInput, HoverFindsStepsAndTheInnerCircle) {
    struct Case {
        const char* name;
        // 0 shows harmonics, 1 the ruler and 2 the reference scale. Being inside the inner circle
        // is reported here for harmonics but not for the ruler, though the pointer is at the same
        // place.
        int innerMode;
        CPoint where;
        int step;
        bool inside;
    };
    const Case cases[] = {
        {"on step 5's dot", 0, at(151, angleOfStep(5)), 5, false},
        {"inside with harmonics", 0, at(60, 2), -1, true},
        {"inside with the ruler", 1, at(60, 2), -1, false},
        {"outside the rim", 0, at(170, angleOfStep(5)), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph->setInnerCircleMode(c.innerMode);
        rebuild();
        graph->updateHover(c.where);
        EXPECT_EQ(graph->getHoveredStep(), c.step);
        EXPECT_EQ(graph->isPointerInside(), c.inside);
    }
    graph->setInnerCircleMode(0);
}

TEST_F(CircleGraphInput, HarmonicMarksAndTheRulersGrid) {
    // The third and fourth fields are the ratio: 5/4 and 3/2.
    build.harmonics = {{4, 0, 5.0, 4.0, 0}, {2, 0, 3.0, 2.0, 1}};
    // The graph holds the list by address, so after filling it a test announces the change here
    // and then rebuilds.
    graph->setHarmonicsPending();
    rebuild();
    const auto marks = graph->harmonicMarksSnapshot();
    ASSERT_EQ(marks.size(), 2u);
    // A mark's place is its share of the octave along the circumference: log2(1.25) is about 0.322
    // of the way round and log2(1.5) about 0.585.
    EXPECT_NEAR(marks[0].position, std::log2(1.25) * kCircumference, 1e-2);
    EXPECT_NEAR(marks[1].position, std::log2(1.5) * kCircumference, 1e-2);
    EXPECT_FLOAT_EQ(marks[0].brightness, 0.2f);
    EXPECT_FLOAT_EQ(marks[1].brightness, 1.0f);
    // Ticks every 10 cents on a 1200-cent circle, every 100 on a 3/1 period.
    EXPECT_DOUBLE_EQ(graph->gridUnits(), 10);
    ScaleRef scale = engine.getActiveScale();
    // A 3/1 period spans about 1902 cents, so the same circle has to hold a longer range and the
    // ticks become coarser.
    scale.lock()->setPeriodRatio(3, 1, true);
    rebuild();
    EXPECT_DOUBLE_EQ(graph->gridUnits(), 100);
    scale.lock()->setPeriodRatio(2, 1, true);
    rebuild();
    build.harmonics.clear();
}

// The caption's words switch the inner circle even while a step is
// selected; a double-click on the reference name or a right click opens the menu.
TEST_F(CircleGraphInput, CaptionWordsSwitchTheInnerCircle) {
    // The fixture's graph has no font; this one gets one, and with it the caption whose words are
    // pressed below.
    auto* captioned = new CircleGraph(CRect(0, 0, kW, kH), &recorder, 745, getFont("Montserrat-Bold"), &engine,
                                      &build.widths, &build.harmonics);
    build.frame->addView(captioned);
    captioned->setSelection(&selection);
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0);
    VSTGUI::CDrawContext context(px.data(), kW, kH, kW * 4);
    // The draw comes before any question about names or word boxes. Nothing else brings this
    // second graph up to date, as rebuild() serves only the fixture's own.
    captioned->draw(&context);
    EXPECT_EQ(captioned->getReferenceName(), "NONE");
    EXPECT_FALSE(captioned->tooltipAllowed());
    auto middle = [](CRect r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    // Two different tags: the first carries the wanted inner mode as its value, 0 to 2, and the
    // second asks for the menu with the value 1.
    const int inner = guiTag("kCircleGraphInner"), menu = guiTag("kGUICircleGraphInner");
    struct Case {
        const char* name;
        CRect box;
        long buttons;
        long tag;
        float value;
    };
    const Case cases[] = {
        {"HARMONICS", captioned->harmonicsWordBox(), L, inner, 0},
        {"the unit name", captioned->unitsWordBox(), L, inner, 1},
        {"the reference name", captioned->nameWordBox(), L, inner, 2},
        {"double-click on the name", captioned->nameWordBox(), L | DBL, menu, 1},
        {"right click on a word", captioned->unitsWordBox(), R, menu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A word that was not laid out would have an empty box, and its middle would be no fair
        // place to press.
        ASSERT_GT(c.box.getWidth(), 0);
        // The words lie in the bottom 15 pixels. A plain press in that strip opens the menu on the
        // graph without a caption, so the words have to be tried first.
        EXPECT_GE(c.box.top, kH - 15);
        // Set again for each case, so a press that changed the selection cannot make the next one
        // easier.
        selection.steps = {3};
        recorder.changes.clear();
        CPoint p = middle(c.box);
        captioned->onMouseDown(p, c.buttons);
        ASSERT_EQ(recorder.changes.size(), 1u);
        EXPECT_EQ(recorder.changes[0].tag, c.tag);
        EXPECT_EQ(recorder.changes[0].value, c.value);
        EXPECT_FALSE(captioned->isDragging());
    }
    EXPECT_EQ(captioned->nameWordBox().right, kW) << "the name's box reaches the right edge";
}

// ---- labels against a reference scale, each on its own plug ----

class CircleGraphReference : public ::testing::Test {
protected:
    // Runs on a real Plug without a listener. It does not rebuild, because the tests first decide
    // whether there is a reference scale.
    void SetUp() override {
        for (float& w : build.widths.width) w = 4;
        build.widths.tallest = 10;
        graph = new CircleGraph(CRect(0, 0, kW, kH), nullptr, 745, nullptr, &plug, &build.widths, &build.harmonics);
        build.frame->addView(graph);
    }
    // Scale 1: steps equal parts of an octave, chosen as the reference.
    void makeReference(int steps) {
        // A fatal assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(plug.makeDefaultScale(1, nullptr));
        ScaleRef ref = plug.getScale(1);
        ASSERT_TRUE(ref);
        auto scale = ref.lock();
        scale->setSize(steps);
        // Writes steps - 1 ratios, because the tonic is implied and the period is set on its own.
        // With 12 steps, i runs from 0 to 10 and index 6 becomes 2^(7/12), which is step 7.
        for (int i = 0; i + 1 < steps; ++i) scale->setStepRatio(i, std::pow(2.0, (i + 1.0) / steps), 1, true);
        scale->setPeriodRatio(2, 1, true);
        // The choice goes through an edit entry applied at once, and the index is read back to
        // make sure it took effect.
        EDLEntryPtr entry = makeScaleEDLEntry(1, ScaleEDLEntry::kReference);
        plug.applyNow(entry);
        ASSERT_EQ(plug.getRefScaleIndex(), 1);
    }
    std::vector<CircleStepMarker> rebuild() {
        graph->refresh(true);
        graph->rebuildNow();
        return graph->circleMarkersSnapshot();
    }
    static std::string labelOf(const std::vector<CircleStepMarker>& list, int step) {
        for (const CircleStepMarker& m : list)
            if (m.step == step) return m.label;
        // Keeps an absent marker apart from one whose label is empty, which some cases expect.
        return "missing";
    }
    Plug plug{nullptr};
    elementtest::Build build{&plug};
    CircleGraph* graph = nullptr;
};

// A hundred reference labels each keep their own text (no shared slots).
TEST_F(CircleGraphReference, EveryReferenceLabelHasItsOwnText) {
    makeReference(100);
    graph->setInnerCircleMode(2);
    // The second argument sets the reference labels: 1 writes their cents, 0 their step numbers.
    graph->setLabelModes(0, 1);
    rebuild();
    const auto refs = graph->referenceMarkersSnapshot();
    // Steps 0 to 100: the period has a marker of its own besides the tonic.
    ASSERT_EQ(refs.size(), 101u);
    char want[32];
    for (const CircleStepMarker& m : refs) {
        // A hundredth of an octave is 12 cents, so step 37 reads "444" and the period "1200".
        std::snprintf(want, sizeof want, "%.0f", m.step * 12.0);
        EXPECT_EQ(m.label, want) << m.step;
        // The text sits one pixel above its point on the inner label ring.
        EXPECT_NEAR(m.labelPoint.y, pointAt(kMid, kInnerLabel, angleOf(m.position)).y - 1, 1e-3) << m.step;
    }
    graph->setLabelModes(0, 0);
    rebuild();
    const auto numbered = graph->referenceMarkersSnapshot();
    EXPECT_EQ(labelOf(numbered, 0), "T");
    EXPECT_EQ(labelOf(numbered, 37), "37");
    EXPECT_EQ(labelOf(numbered, 100), "P");
}

// True when text is whole UTF-8 characters.
bool wholeCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The leading bits give the length: 110 for two bytes, 1110 for three, 11110 for four.
        // 0xD0 >> 5 is 6, so the Cyrillic letter used below counts two. A continuation byte in
        // first place gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Zero has to be refused here, or i would stop advancing and the loop would not end. The
        // second test catches a character cut off at the end of the text.
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A 300-byte Cyrillic reference name is cut on character boundaries and
// ends with an ellipsis; the tooltip is allowed only then, with the pointer on it.
TEST_F(CircleGraphReference, LongNameEndsWithAnEllipsisOnACharacterBoundary) {
    makeReference(12);
    std::string name;
    while (name.size() < 300) name += "\xD0\x96"; // Cyrillic Zhe, 2 bytes
    plug.getScale(1).lock()->setName(name.c_str());
    auto* captioned = new CircleGraph(CRect(0, 0, kW, kH), nullptr, 745, getFont("Montserrat-Bold"), &plug,
                                      &build.widths, &build.harmonics);
    build.frame->addView(captioned);
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0);
    VSTGUI::CDrawContext context(px.data(), kW, kH, kW * 4);
    captioned->draw(&context);
    const std::string shown = captioned->getReferenceName();
    // With fewer than three bytes the subtraction below would wrap round to a huge position.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_TRUE(wholeCharacters(shown)) << shown;
    // Counts bytes, so at most 49 of the 150 two-byte letters may be left.
    EXPECT_LT(shown.size(), 100u) << "shortened to fit the caption";
    EXPECT_TRUE(captioned->isNameTruncated());
    const CRect box = captioned->nameWordBox();
    captioned->updateHover(CPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    EXPECT_TRUE(captioned->wantsTooltip());
    // The same cut name with the pointer elsewhere: being cut is not enough for a tooltip.
    captioned->updateHover(CPoint(kW / 2, kH / 2));
    EXPECT_FALSE(captioned->wantsTooltip());
    // A short name fits whole: no tooltip even on it.
    plug.getScale(1).lock()->setName("Short");
    auto* fresh = new CircleGraph(CRect(0, 0, kW, kH), nullptr, 745, getFont("Montserrat-Bold"), &plug, &build.widths,
                                  &build.harmonics);
    build.frame->addView(fresh);
    fresh->draw(&context);
    EXPECT_EQ(fresh->getReferenceName(), "Short");
    const CRect shortBox = fresh->nameWordBox();
    // Presses close to the left edge, where the text begins, since the name's box can reach well
    // past a short text.
    fresh->updateHover(CPoint(shortBox.left + 2, (shortBox.top + shortBox.bottom) / 2));
    // Together these two show that the missing tooltip comes from the name fitting and not from
    // the pointer missing it.
    EXPECT_TRUE(fresh->isPointerOnName());
    EXPECT_FALSE(fresh->wantsTooltip());
}

// Between the inner end and the inner ring the pointer picks a reference step
// (reference mode) or, inside the inner circle, a harmonic (harmonics mode).
TEST_F(CircleGraphReference, HoverPicksReferenceStepsAndHarmonicsByAngle) {
    makeReference(12);
    build.harmonics = {{4, 0, 5.0, 4.0, 0}, {6, 0, 7.0, 4.0, 0}};
    graph->setHarmonicsPending();
    // 7/4 lies at log2(1.75), about 0.807 of a turn or 5.07 radians.
    const float seventh = float(std::log2(1.75)) * 2 * kPi;
    struct Case {
        const char* name;
        int innerMode;
        float radius, angle;
        // What the pointer must pick in each group, -1 for nothing. The harmonic is an index into
        // the list above, so 1 is the 7/4.
        int reference, harmonic, step;
    };
    // The small offsets of 0.05 and 0.02 put the pointer beside the target, so the nearest one has
    // to be found; reference steps are about 0.52 radians apart.
    const Case cases[] = {
        {"reference step 4", 2, 100, 4 * 2 * kPi / 12 + 0.05f, 4, -1, -1},
        {"reference mode, inside the inner end", 2, 30, 4 * 2 * kPi / 12, -1, -1, -1},
        {"the seventh harmonic", 0, 100, seventh + 0.02f, -1, 1, -1},
        {"a step's dot on the rim", 2, 150, 5 * 2 * kPi / 12, -1, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph->setInnerCircleMode(c.innerMode);
        rebuild();
        const Point p = pointAt(kMid, c.radius, c.angle);
        graph->updateHover(CPoint(p.x, p.y));
        EXPECT_EQ(graph->getHoveredReferenceStep(), c.reference);
        EXPECT_EQ(graph->getHoveredHarmonic(), c.harmonic);
        EXPECT_EQ(graph->getHoveredStep(), c.step);
    }
    build.harmonics.clear();
}

TEST_F(CircleGraphReference, LabelTextsByModeAndWhatTheInnerCircleShows) {
    ScaleRef active = plug.getActiveScale();
    // Index 6 is step 7. A pure 3/2 is 701.96 cents, which sets it apart from the 700 of the equal
    // scale.
    active.lock()->setStepRatio(6, 3, 2, true); // step 7
    struct Case {
        const char* name;
        bool reference;
        int innerMode, labelMode;
        bool units;
        int step;
        std::string label;
    };
    // The difference is taken to the nearest thing the inner circle shows: 701.96 - 700 = 1.96 for
    // a ruler tick as well as a reference step. With no reference or no harmonics there is nothing
    // to compare with and the label is empty. Step 5 is 2^(5/12), about 1.3348, and is written as
    // a rounded quotient.
    const Case cases[] = {
        {"interval in units", false, 0, 1, true, 7, "701.96"},
        {"whole ratio", false, 0, 1, false, 7, "3/2"},
        {"quotient of an unwhole ratio", false, 0, 1, false, 5, "1.335"},
        {"difference without a reference", false, 2, 2, true, 5, ""},
        {"difference without harmonics", false, 0, 2, true, 5, ""},
        {"difference against the ruler", false, 1, 2, true, 7, "1.96"},
        {"the tonic against a reference", true, 2, 2, true, 0, "0.00"},
        {"the tonic against a reference as a ratio", true, 2, 2, false, 0, "1/1"},
        {"a step against the nearest reference step", true, 2, 2, true, 7, "1.96"},
    };
    // The reference is made once, at the first case that needs it, and then stays. Cases that need
    // its absence therefore have to come before it in the table.
    bool chosen = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reference && !chosen) {
            makeReference(12);
            chosen = true;
        }
        graph->setInnerCircleMode(c.innerMode);
        graph->setValuesAsUnits(c.units);
        graph->setLabelModes(c.labelMode, 0);
        EXPECT_EQ(labelOf(rebuild(), c.step), c.label);
    }
}

// ---- drawing ----

struct CircleRgb {
    // Plain ints, so channel differences can go below zero.
    int r, g, b;
};

// Pixel of a BGRA buffer, top row first.
CircleRgb pixel(const std::vector<uint8_t>& px, int w, Point p) {
    // Coordinates are cut to whole pixels and rows follow each other without padding, so the
    // buffer must be w * 4 bytes wide and the point inside it.
    const uint8_t* q = &px[(size_t(int(p.y)) * size_t(w) + size_t(int(p.x))) * 4];
    return {q[2], q[1], q[0]};
}

void expectNearRgb(CircleRgb got, CircleRgb want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// The background of the circle, the dots and triangles, and a line that is lit.
const CircleRgb kDisc{22, 46, 64}, kDot{139, 175, 198}, kLit{76, 160, 223};

// Software drawing: the disc, the dots and the marked steps' triangles, but
// none of the lines (the ruler here).
TEST_F(CircleGraphInput, SoftwareDrawingLeavesOutTheLines) {
    graph->setInnerCircleMode(1);
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0);
    VSTGUI::CDrawContext context(px.data(), kW, kH, kW * 4);
    graph->draw(&context);
    // The same point that shows a lit tick in the GL test has to show plain disc here.
    expectNearRgb(pixel(px, kW, pointAt(kMid, 100, 0)), kDisc, 1, "the ruler's lit tick is left out");
    expectNearRgb(pixel(px, kW, pointAt(kMid, 40, 1)), kDisc, 1, "disc");
    // The dot's bitmap is a ring: something of its colour within its box.
    int brightest = 0;
    const Point dot = pointAt(kMid, 150, angleOfStep(4));
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) brightest = std::max(brightest, pixel(px, kW, {dot.x + dx, dot.y + dy}).g);
    EXPECT_GT(brightest, 120) << "step 4's dot";
    // The buffer started at zero and (5, 5) is almost 300 from the middle, so the graph must have
    // left it alone.
    EXPECT_EQ(pixel(px, kW, {5, 5}).r + pixel(px, kW, {5, 5}).g, 0) << "outside the disc";
    // A marked step gets its triangle in software too.
    graph->setInnerCircleMode(0);
    // A plain click on a dot marks its step, and that is what brings up the triangle.
    press(at(150, angleOfStep(4)), L);
    release(at(150, angleOfStep(4)));
    ASSERT_EQ(graph->getMarkedMarkers().size(), 1u);
    // Cleared so that the colours below can only come from the second draw.
    std::fill(px.begin(), px.end(), 0);
    graph->draw(&context);
    expectNearRgb(pixel(px, kW, pointAt(kMid, 119, angleOfStep(4))), kDot, 2, "step 4's triangle");
    expectNearRgb(pixel(px, kW, pointAt(kMid, 119, angleOfStep(5))), kDisc, 1, "no triangle on step 5");
}

// An idle software frame puts back the last drawing; what changes it without
// a flag (the table's selection, another target) draws anew.
TEST_F(CircleGraphInput, IdleSoftwareFramesPutBackTheLastDrawing) {
    graph->setInnerCircleMode(1);
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0), other(px.size(), 0);
    VSTGUI::CDrawContext context(px.data(), kW, kH, kW * 4), second(other.data(), kW, kH, kW * 4);
    graph->draw(&context);
    const std::vector<uint8_t> first = px;
    // Wiped before the repeat, or the old picture still in the buffer would pass for a new one.
    std::fill(px.begin(), px.end(), 0);
    graph->draw(&context);
    EXPECT_TRUE(px == first) << "put back";
    graph->draw(&second);
    EXPECT_TRUE(other == first) << "another target draws the same";
    // Only the clipped part is put back.
    std::fill(px.begin(), px.end(), 0);
    // The clip ends at x = 236, the middle, so the two probes at radius 40 fall on either side of
    // it, at x = 196 and x = 276.
    context.setClipRect(CRect(0, 0, kW / 2, kH));
    graph->draw(&context);
    context.setClipRect(CRect(0, 0, kW, kH));
    const Point right = pointAt(kMid, 40, kPi / 2), left = pointAt(kMid, 40, -kPi / 2);
    expectNearRgb(pixel(px, kW, left), kDisc, 1, "inside the clip");
    EXPECT_EQ(pixel(px, kW, right).r + pixel(px, kW, right).b, 0) << "outside the clip";
    // Step 4 selected in the table: its dot is highlighted, so the frame differs.
    selection.steps.insert(4);
    std::fill(px.begin(), px.end(), 0);
    graph->draw(&context);
    EXPECT_FALSE(px == first) << "the selection shows";
    selection.steps.clear();
    std::fill(px.begin(), px.end(), 0);
    graph->draw(&context);
    EXPECT_TRUE(px == first) << "and goes again";
}

// On a headless GL surface the ruler's lines appear: the tick at 0 cents is
// lit because the tonic sits on it; harmonics draw their lines instead.
TEST_F(CircleGraphInput, GLDrawsTheRulerAndHarmonicLines) {
    std::string reason;
    // A machine without headless GL skips the test instead of failing it.
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    auto gl = VSTGUI::EglHeadless::create(kW, kH, &reason);
    ASSERT_TRUE(gl) << reason;
    // The surface must be current before the drawing context is made and any GL call is issued.
    ASSERT_TRUE(gl->makeCurrent());
    build.harmonics = {{4, 0, 5.0, 4.0, 0}};
    graph->setHarmonicsPending();
    // 5/4 lies at log2(1.25) of a turn, about 2.02 radians.
    const float fifth = float(std::log2(1.25)) * 2 * kPi;
    struct Case {
        int innerMode;
        Point probe;
        CircleRgb want;
        const char* what;
    };
    const Case cases[] = {
        {1, pointAt(kMid, 100, 0), kLit, "lit ruler tick at the tonic"},
        {0, pointAt(kMid, 100, 0), kDisc, "no ruler with harmonics"},
        {0, pointAt(kMid, 100, fifth), kLit, "the fifth harmonic's line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph->setInnerCircleMode(c.innerMode);
        auto ctx = std::make_unique<CGLContext>(kW, kH);
        ctx->beginFrame(true);
        graph->draw(ctx.get());
        // Waits until the drawing is complete before its pixels are read.
        glFinish();
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        gl->readPixels(px.data(), kW * 4, kW, kH);
        // A 1-px line covers its pixel only in part: look at the brightest of the 3x3 around.
        CircleRgb best{0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const CircleRgb p = pixel(px, kW, {c.probe.x + dx, c.probe.y + dy});
                if (p.g > best.g) best = p;
            }
        // How far the pixel went from the disc towards the wanted colour (green channel).
        const double towards = double(best.g - kDisc.g) / double(c.want.g - kDisc.g);
        if (c.want.g == kDisc.g) EXPECT_LE(best.g - kDisc.g, 3) << c.what;
        else EXPECT_GE(towards, 0.1) << c.what;
        // Lets the context go while the surface is still current; doneCurrent() follows only after
        // the last case.
        ctx.reset();
    }
    gl->doneCurrent();
    build.harmonics.clear();
    graph->setInnerCircleMode(0);
}

} // namespace
