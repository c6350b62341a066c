// The tuning line: label layout, hit tests, selection by click, insertion and
// removal entries, and the step drag through the ratio cell's tag.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "platform/gui/CDrawContext.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/TuningLine.h"

using namespace zirade;
using elementtest::Build;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using Marker = TuningLine::StepMarker;

namespace {

// ---- label layout ----

struct LayoutCase {
    const char* name;
    std::vector<float> positions;
    // Widths are matched to positions by input index, not by sorted order, because the measuring
    // callback finds them through the marker's step.
    std::vector<float> widths;
    float axis;
    std::vector<bool> shown; // in position order
};

TEST(TuningLineLayout, LabelsShowOnlyWhereTheyFit) {
    // With widths of 8, markers 8 apart (10 and 18) both lose their labels, while markers 9 apart
    // (10 and 19) both keep theirs. A collision hides both sides, so 12 does not survive at the
    // cost of 10.
    const LayoutCase cases[] = {
        {"apart", {0, 50, 100}, {8, 8, 8}, 100, {true, true, true}},
        {"two close, one apart", {10, 12, 40}, {8, 8, 8}, 100, {false, false, true}},
        {"fits between hidden neighbours", {10, 12, 40, 68, 70}, {8, 8, 8, 8, 8}, 100,
         {false, false, true, false, false}},
        {"tonic and period only", {0, 958}, {7, 8}, 958, {true, true}},
        {"unsorted input", {40, 10, 12}, {8, 8, 8}, 100, {false, false, true}},
        {"touching boxes hide", {10, 18}, {8, 8}, 100, {false, false}},
        {"a pixel apart show", {10, 19}, {8, 8}, 100, {true, true}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector gets its full size before any address is taken. Growing it later would move
        // the markers and leave dangling pointers in the list.
        std::vector<Marker> store(c.positions.size());
        std::vector<Marker*> list;
        for (size_t i = 0; i < store.size(); ++i) {
            store[i].position = c.positions[i];
            store[i].step = int(i);
            list.push_back(&store[i]);
        }
        // The pointer list is sorted in place by position. Input 40, 10, 12 must come back as 10,
        // 12, 40, which is why the expected flags are in position order.
        TuningLine::layOutLabels(list, c.axis, 0, 6, [&](const Marker& m) { return c.widths[size_t(m.step)]; });
        ASSERT_EQ(list.size(), c.shown.size());
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) {
                EXPECT_LE(list[i - 1]->position, list[i]->position);
            }
            EXPECT_EQ(list[i]->labelShown, c.shown[i]) << "marker at " << list[i]->position;
        }
    }
}

TEST(TuningLineLayout, NearestMarkerSkipsHiddenAndPeriod) {
    // The marker at -5 lies off the axis of 0 to 100 and must not be hit: x = 0 is 5 away from it
    // and 20 away from marker 1, yet the answer is 1.
    std::vector<Marker> store(4);
    const float positions[] = {-5, 20, 60, 100};
    std::vector<Marker*> list;
    for (int i = 0; i < 4; ++i) {
        store[size_t(i)].position = positions[i];
        store[size_t(i)].step = i;
        list.push_back(&store[size_t(i)]);
    }
    struct Case {
        float x;
        bool skipPeriod;
        int index;
    } cases[] = {{0, false, 1}, {38, false, 1}, {42, false, 2}, {99, false, 3}, {99, true, 2}};
    // Between markers 1 (at 20) and 2 (at 60) the answer changes at 40, so 38 gives 1 and 42 gives
    // 2. At 99 the period at 100 wins, unless it is to be skipped, and then marker 2 does.
    for (const Case& c : cases) EXPECT_EQ(TuningLine::nearestMarker(c.x, list, 100, c.skipPeriod, 3), c.index) << c.x;
    EXPECT_EQ(TuningLine::nearestMarker(10, {}, 100, false, 3), -1);
}

TEST(TuningLineLayout, MovedRatioIsTheStartTimesTheInterval) {
    struct Case {
        double start, units, upp, period;
    } cases[] = {{0.5, 1200, 1200, 2}, {0.5, -700, 1200, 2}, {0.52, 33.3, 1200, 2}, {0.47, 50, 100, 3}};
    for (const Case& c : cases) {
        // A normalized value covers the base-2 logarithm of the ratio from -20 to 20. The start
        // 0.5 is ratio 1; moving it by 1200 of 1200 units with period 2 doubles the ratio and
        // gives (1/20 + 1)/2 = 0.525.
        const double startRatio = std::pow(2.0, (2 * c.start - 1) * 20);
        const double moved = startRatio * std::pow(c.period, c.units / c.upp);
        const double expected = (std::log2(moved) / 20 + 1) / 2;
        EXPECT_NEAR(TuningLine::movedNormalized(c.start, c.units, c.upp, c.period), expected, 1e-12);
    }
}

// ---- on a scale ----

class FakeSelection : public StepSelection {
public:
    bool isStepSelected(int step) const override { return steps.count(step) > 0; }
    // A negative step selects nothing, so selectStep(-1) leaves the set empty.
    void selectStep(int step) override {
        steps.clear();
        if (step >= 0) steps.insert(step);
    }
    void setStepSelected(int step, bool on) override {
        if (on) steps.insert(step);
        else steps.erase(step);
    }
    void scrollToStep(int step) override { scrolled = step; }
    void clearSelection() override {
        steps.clear();
        ++cleared;
    }
    std::set<int> steps;
    int scrolled = -1;
    int cleared = 0;
};

class Recorder : public VSTGUI::CControlListener {
public:
    // Tag and value are copied during the call, because the line carries a step's tag only while
    // that step is dragged and has its own tag again after the release.
    void valueChanged(VSTGUI::CControl* c) override { changes.push_back({c->getTag(), c->getValue()}); }
    struct Change {
        long tag;
        float value;
    };
    std::vector<Change> changes;
};

class TuningLineTest : public ::testing::Test {
protected:
    // One processing object serves the whole suite. A test that changes its scale has to put the
    // scale back, or the next SetUp fails its check for twelve steps.
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        // Fixed label sizes keep the layout independent of any font: labels 8 wide on markers 80
        // pixels apart cannot collide.
        for (float& w : build.widths.width) w = 8;
        build.widths.tallest = 10;
        line = new TuningLine(CRect(0, 0, kWidth, 25), &recorder, 33, nullptr, plug, &build.widths);
        build.frame->addView(line);
        line->setSelection(&selection);
        // Posted entries are kept here and not applied, so a test can inspect them while the scale
        // stays as it was.
        line->setEntrySink([this](EDLEntryPtr e) { entries.push_back(std::move(e)); });
        rebuild();
        // The pixel and step numbers in the tests rest on twelve steps: 960 pixels over 1200 units
        // is 1.25 units a pixel and 80 pixels a step.
        ASSERT_EQ(line->getStepCount(), 12);
    }
    void rebuild() {
        line->refresh(true);
        line->rebuildNow();
    }
    // Position of a step's marker.
    float at(int step) {
        for (const Marker& m : line->markersSnapshot())
            if (m.step == step) return m.position;
        // No marker has the step. The result is also a valid position just left of the tonic, so
        // callers should ask only for steps that exist.
        return -1;
    }
    void press(float x, long buttons) {
        CPoint p(x, 12);
        line->onMouseDown(p, buttons);
    }
    void move(float x, long buttons) {
        CPoint p(x, 12);
        line->onMouseMoved(p, buttons);
    }
    void release(float x) {
        CPoint p(x, 12);
        line->onMouseUp(p, 0);
    }
    // Writes each entry as its kind, followed for a table entry by the action and the ratio
    // indices, and closes it with a semicolon. A removal of step 5 thus reads "36;20:7 4;", since
    // ratio index 4 belongs to step 5.
    std::string entryText() {
        std::string out;
        for (auto& e : entries) {
            out += std::to_string(e->kind);
            if (auto* t = dynamic_cast<TuningTableEDLEntry*>(e.get())) {
                out += ":" + std::to_string(t->action);
                for (const StepRatio& r : t->ratios) out += " " + std::to_string(r.step);
            }
            out += ";";
        }
        return out;
    }

    static constexpr int kWidth = 960;
    static Plug* plug;
    // The fixture object is constructed after SetUpTestSuite has run, so the shared pointer is
    // already set when this initializer reads it.
    Build build{plug};
    TuningLine* line = nullptr;
    FakeSelection selection;
    Recorder recorder;
    std::vector<EDLEntryPtr> entries;
};
Plug* TuningLineTest::plug = nullptr;

TEST_F(TuningLineTest, TwelveEqualStepsLieEvenlyFromTonicToPeriod) {
    const std::vector<Marker> markers = line->markersSnapshot();
    ASSERT_EQ(markers.size(), 13u);
    for (int s = 0; s <= 12; ++s) {
        // Step s lies at s times 80: step 3 at 240, the period at 960.
        EXPECT_NEAR(markers[size_t(s)].position, s * kWidth / 12.0, 1e-3) << s;
        EXPECT_EQ(markers[size_t(s)].step, s);
        EXPECT_TRUE(markers[size_t(s)].labelShown) << s;
    }
}

TEST_F(TuningLineTest, FirstDrawingPassTakesTheScaleOnAPlainRefresh) {
    // As the editor builds it: only refresh(false) before the first draw.
    auto* fresh = new TuningLine(CRect(0, 30, kWidth, 55), nullptr, 34, nullptr, plug, &build.widths);
    build.frame->addView(fresh);
    // No forced refresh happens here: the first rebuild has to read the scale even though the
    // refresh before it did not ask for one.
    fresh->refresh(false);
    fresh->rebuildNow();
    EXPECT_EQ(fresh->markersSnapshot().size(), 13u);
}

TEST_F(TuningLineTest, AMacroOnStepOneMovesOnlyStepOnesMarker) {
    // A processing object of its own takes the macro, so the scale shared by the suite stays
    // unbent.
    Plug bent(nullptr);
    ASSERT_TRUE(bent.waitForEditLog(std::chrono::seconds(5)));
    // Step 1 (index 0) of twelve equal steps bent by 3/2 through a scale macro at full value.
    JsonPtr tree(bent.loadStateJson(
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"bent\",\"octsize\":12},"
        "\"macros\":{\"macros\":[{\"stepMods\":[{\"steps\":[0],\"amountNum\":3,\"amountDen\":2}]}]}}],"
        "\"parameters\":{\"kScaleMacro0\":1}}",
        false));
    ASSERT_NE(tree, nullptr);
    // The edit log is waited for before the tuning is read; otherwise the check of the pair table
    // could run ahead of the loaded state.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(bent.waitForEditLog(std::chrono::seconds(5)));
    ASSERT_NEAR(bent.tuning().getPairTableProduct(1), 1.5, 1e-9);
    auto* bentLine = new TuningLine(CRect(0, 30, kWidth, 55), nullptr, 34, nullptr, &bent, &build.widths);
    build.frame->addView(bentLine);
    bentLine->rebuildNow();
    // The ratio 3/2 is about 702 units. Added to step 1's own interval of about 100 it puts the
    // adjusted marker near 802 units, while the plain position stays at 100.
    const double fifth = 1200 * std::log2(1.5);
    const double k = kWidth / bentLine->getViewSpan();
    for (const Marker& m : bentLine->markersSnapshot()) {
        SCOPED_TRACE(m.step);
        if (m.step == 0) continue;
        if (m.step == 1)
            EXPECT_NEAR(m.adjustedPosition, (bentLine->getStepIntervals()[0] + fifth - bentLine->getViewStart()) * k,
                        1e-2);
        else
            EXPECT_FLOAT_EQ(m.adjustedPosition, m.position);
    }
    // The view holds a pointer to the local processing object, and the frame outlives this
    // function. The view therefore has to go before that object is destroyed.
    build.frame->removeView(bentLine, true);
}

TEST_F(TuningLineTest, OneStepScaleShowsOnlyTonicAndPeriod) {
    ScaleRef scale = plug->getActiveScale();
    scale.lock()->setSize(1);
    rebuild();
    // The markers are copied and the size is set back to 12 before anything is asserted, so a
    // failing check cannot leave the shared scale at one step.
    const std::vector<Marker> markers = line->markersSnapshot();
    scale.lock()->setSize(12);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].step, 0);
    EXPECT_FLOAT_EQ(markers[0].position, 0);
    // With a size of one, step 1 is the period itself, so no marker lies between the two ends.
    EXPECT_EQ(markers[1].step, 1);
    EXPECT_FLOAT_EQ(markers[1].position, kWidth);
    EXPECT_TRUE(markers[0].labelShown && markers[1].labelShown);
}

TEST_F(TuningLineTest, DragMovesOnlyTheStepsRatioCellByTheFormula) {
    struct Case {
        const char* name;
        bool fineByDefault, fineHeld;
        float dx;
        double factor;
    } cases[] = {
        {"plain", false, false, 24, 1.0},
        {"fine held", false, true, 24, 0.1},
        {"fine by default", true, false, -30, 0.1},
        {"fine by default, fine held", true, true, -30, 1.0},
    };
    ScaleRef scale = plug->getActiveScale();
    // Ratio indices start at step 1, so index 3 is the ratio of step 4, the step dragged below.
    const double start = scale->stepNormalized(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.changes.clear();
        line->setFineByDefault(c.fineByDefault);
        // The modifier inverts the default instead of forcing fine movement: with fine as the
        // default, holding it brings back the full factor of 1.
        const long buttons = TuningLine::kLeft | (c.fineHeld ? widgets::fineModifier : 0);
        const float x = at(4);
        press(x, buttons);
        EXPECT_TRUE(line->isDragging());
        // The press alone changes the tag to 2000 plus the step. That is the tag of the step's
        // ratio cell, so listeners receive the drag as an edit of that cell.
        EXPECT_EQ(line->getTag(), 2004);
        move(x + c.dx, buttons);
        // 24 pixels are 30 units, or 3 units when fine. The expected value starts from the same
        // ratio in each case because the drag does not write to the scale.
        const double units = c.dx * 1200.0 / kWidth * c.factor;
        EXPECT_NEAR(line->getDragValue(), TuningLine::movedNormalized(start, units, 1200, 2), 1e-9);
        ASSERT_FALSE(recorder.changes.empty());
        EXPECT_EQ(recorder.changes.back().tag, 2004);
        release(x + c.dx);
        EXPECT_FALSE(line->isDragging());
        EXPECT_EQ(line->getTag(), 33);
    }
    line->setFineByDefault(false);
    // The scale itself is changed only by the editor's handling of the tag.
    EXPECT_DOUBLE_EQ(scale->stepNormalized(3), start);
}

TEST_F(TuningLineTest, FineToggledMidDragRestartsWithoutAJump) {
    const double start = plug->getActiveScale()->stepNormalized(3);
    const float x = at(4);
    press(x, TuningLine::kLeft);
    move(x + 20, TuningLine::kLeft);
    const double before = line->getDragValue();
    // The pointer stays where it is and only the modifier changes, so the value must not change
    // either. The drag takes this point as its new start; rescaling the whole distance would make
    // the value jump.
    move(x + 20, TuningLine::kLeft | widgets::fineModifier);
    EXPECT_DOUBLE_EQ(line->getDragValue(), before) << "no jump at the toggle";
    move(x + 40, TuningLine::kLeft | widgets::fineModifier);
    // The first 20 pixels count in full as 25 units. The next 20 count a tenth, 2.5 units, and
    // start from the value reached at the toggle.
    const double expected =
        TuningLine::movedNormalized(TuningLine::movedNormalized(start, 20 * 1.25, 1200, 2), 20 * 1.25 * 0.1, 1200, 2);
    EXPECT_NEAR(line->getDragValue(), expected, 1e-9);
    release(x + 40);
}

TEST_F(TuningLineTest, TonicNeverMoves) {
    // The tonic has no ratio to move: the press starts no drag, the tag stays 33, and moving 49
    // pixels on reports no change.
    press(at(0) + 1, TuningLine::kLeft);
    move(at(0) + 50, TuningLine::kLeft);
    EXPECT_FALSE(line->isDragging());
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(line->getTag(), 33);
    release(at(0) + 50);
}

TEST_F(TuningLineTest, DoubleClickInsertsAtTheStepAfterThePoint) {
    struct Case {
        float x;
        int index;
    } cases[] = {{-5, 0}, {at(0) + 40, 0}, {at(5) + 40, 5}, {kWidth + 5.0f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        entries.clear();
        // The new ratio follows the exact point, not the nearest marker. At x = 440 the distance
        // is 550 units, a ratio of about 1.374, and it goes in at index 5, behind steps 1 to 5.
        press(c.x, TuningLine::kLeft | TuningLine::kDoubleClick);
        ASSERT_EQ(entries.size(), 2u);
        // The adjusters are applied by an entry of their own, which must come before the
        // insertion.
        EXPECT_EQ(entries[0]->kind, EDLKind::kApplyAdjusters);
        auto* t = dynamic_cast<TuningTableEDLEntry*>(entries[1].get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->action, TuningTableEDLEntry::kInsertSingleLine);
        ASSERT_EQ(t->ratios.size(), 1u);
        EXPECT_EQ(t->ratios[0].step, c.index);
        EXPECT_NEAR(t->ratios[0].num, std::pow(2.0, c.x * 1200.0 / kWidth / 1200.0), 1e-9);
        // The entry names the step to select afterwards. A ratio inserted at index 5 becomes step
        // 6.
        EXPECT_EQ(t->selection, std::vector<int32_t>{c.index + 1});
    }
}

TEST_F(TuningLineTest, RightClickRemovesTheClickedOrSelectedSteps) {
    struct Case {
        const char* name;
        std::set<int> before;
        int step; // -1: empty space
        std::string entries;
        std::set<int> after;
    } cases[] = {
        {"unselected step alone", {2, 3}, 5, "36;20:7 4;", {5}},
        {"every selected step", {2, 3, 5}, 3, "36;20:7 1 2 4;", {2, 3, 5}},
        {"never tonic or period", {0, 6, 12}, 6, "36;20:7 5;", {0, 6, 12}},
        {"the tonic alone: nothing", {}, 0, "", {0}},
        {"empty space clears", {2, 3}, -1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.clear();
        selection.steps = c.before;
        // 40 pixels past step 1 is halfway to step 2, too far from either to hit a marker. The
        // clicks on steps land one pixel off, so they also prove some tolerance.
        const float x = c.step < 0 ? at(1) + 40 : at(c.step) + 1;
        press(x, TuningLine::kRight);
        EXPECT_EQ(entryText(), c.entries);
        // A click on an unselected step replaces the selection before removing, while a click on a
        // selected one keeps the whole selection and removes all of it except tonic and period.
        EXPECT_EQ(selection.steps, c.after);
        EXPECT_EQ(line->getPressedStep(), -1);
    }
}

TEST_F(TuningLineTest, ClicksSelectToggleAndExtend) {
    const long fine = widgets::fineModifier, reset = widgets::resetModifier;
    struct Click {
        int step;
        long modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<int> selected;
    } cases[] = {
        {"plain click selects one", {{3, 0}, {7, 0}}, {7}},
        {"fine click extends upwards", {{3, 0}, {6, fine}}, {3, 4, 5, 6}},
        {"fine click extends downwards", {{8, 0}, {5, fine}}, {5, 6, 7, 8}},
        {"reset click toggles one", {{3, 0}, {6, reset}, {3, reset}}, {6}},
        {"click on one of several keeps it alone at release", {{3, 0}, {5, fine}, {4, 0}}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection.steps.clear();
        // Each sequence opens with a plain click, which sets the step that a later fine click
        // extends from. Without it the range would depend on the case before.
        for (const Click& k : c.clicks) {
            const float x = at(k.step) + 1;
            press(x, TuningLine::kLeft | k.modifiers);
            release(x);
        }
        EXPECT_EQ(selection.steps, c.selected);
    }
    // A drag keeps the selection of several steps.
    selection.steps = {3, 4, 5};
    // Pressing one of several selected steps defers the single selection to the release. A drag in
    // between cancels it, so all three stay selected.
    press(at(4) + 1, TuningLine::kLeft);
    move(at(4) + 30, TuningLine::kLeft);
    release(at(4) + 30);
    EXPECT_EQ(selection.steps, (std::set<int>{3, 4, 5}));
}

TEST_F(TuningLineTest, GeneratedScaleOnlySelects) {
    ScaleRef scale = plug->getActiveScale();
    // While the scale creator runs, the steps cannot be edited by hand: the drag, the right click
    // and the double click below must all leave the scale alone.
    scale.lock()->beginScaleCreator(nullptr);
    selection.steps.clear();
    press(at(4) + 1, TuningLine::kLeft);
    move(at(4) + 30, TuningLine::kLeft);
    release(at(4) + 30);
    press(at(5) + 1, TuningLine::kRight);
    press(at(5) + 40, TuningLine::kLeft | TuningLine::kDoubleClick);
    // The creator ends before the checks, so the shared scale has its twelve steps again whatever
    // the checks find.
    scale.lock()->endScaleCreator(false, 12);
    EXPECT_EQ(selection.steps, std::set<int>{4});
    EXPECT_EQ(selection.scrolled, 4);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(entries.empty());
}

// Records the ticks a drawing pass asks for, in order.
class TickRecordingLine : public TuningLine {
public:
    using TuningLine::TuningLine;
    struct Tick {
        int step;
        int r, g, b;
    };
    std::vector<Tick> ticks;

protected:
    // Nothing is painted. The order and the colours of the calls are what the test reads.
    void drawMarkerTick(VSTGUI::CDrawContext*, const StepMarker& m, int r, int g, int b, float) override {
        ticks.push_back({m.step, r, g, b});
    }
};

TEST_F(TuningLineTest, SoundingStepsTickLastInTheirOwnColour) {
    auto* line2 = new TickRecordingLine(CRect(0, 30, kWidth, 55), nullptr, 35, nullptr, plug, &build.widths);
    build.frame->addView(line2);
    VSTGUI::CBitmap bm(kWidth, 60);
    VSTGUI::CDrawContext ctx(bm);
    ScaleSide& side = plug->scaleSide();
    {
        // Keys 60.. map to steps 0..11.
        auto scale = plug->getActiveScale().lock();
        scale->setMapSize(12);
        // Keys without a step hold -1. The first twelve slots take steps 0 to 11, and the tonic
        // key of 60 anchors slot 0.
        std::vector<int32_t> map(128, -1);
        for (int i = 0; i < 12; ++i) map[size_t(i)] = i;
        scale->setMapping(map, true);
        scale->setTonicKey(60, true);
    }
    // Returns the lowest key that sounds the step, or -1 when no key does. The caller checks that
    // before it sends the note.
    auto keyOf = [&](int step) {
        ScaleRef scale = plug->getActiveScale();
        for (int k = 0; k < 128; ++k)
            if (scale->stepOfKey(k) == step) return k;
        return -1;
    };
    struct Case {
        const char* name;
        std::vector<int> heldSteps;
        std::vector<int> lastSounding; // the steps drawn last, in the sounding colour
    };
    const Case cases[] = {
        {"nothing held", {}, {}},
        {"step 4", {4}, {4}},
        {"tonic and step 7; the period never sounds", {0, 7}, {0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys;
        for (int step : c.heldSteps) {
            keys.push_back(keyOf(step));
            ASSERT_GE(keys.back(), 0);
            side.keyboardNoteOn(keys.back(), false);
        }
        line2->ticks.clear();
        line2->refresh(true);
        line2->draw(&ctx);
        // The keys are released before the checks, because a failed assertion returns at once and
        // would leave notes sounding in the shared object.
        for (int k : keys) side.keyboardNoteOff(k);
        ASSERT_EQ(line2->ticks.size(), 13u) << "one tick per marker, tonic to period";
        // Sounding markers are drawn after all the others, so that a neighbour cannot cover them.
        // With two keys held, ticks 0 to 10 are quiet and ticks 11 and 12 are lit.
        const size_t quiet = 13 - c.lastSounding.size();
        std::vector<int> sounding;
        for (size_t i = 0; i < line2->ticks.size(); ++i) {
            const auto& t = line2->ticks[i];
            const bool lit = i >= quiet;
            EXPECT_EQ(t.r, lit ? 139 : 22) << "step " << t.step;
            EXPECT_EQ(t.g, lit ? 175 : 46) << "step " << t.step;
            EXPECT_EQ(t.b, lit ? 198 : 64) << "step " << t.step;
            if (lit) sounding.push_back(t.step);
        }
        EXPECT_EQ(sounding, c.lastSounding);
    }
}

} // namespace
