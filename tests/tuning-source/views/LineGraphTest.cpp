// The line graph: the window's rules (kept across range changes and drags,
// wheel zoom bounds, the zoom bar's thumb), harmonic clicks, the hover in the
// harmonics row, the view state, and the wheel axis by modifier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/WheelAxis.h"

using namespace zirade;
using elementtest::Build;
using VSTGUI::CBitmap;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using Window = LineGraph::Window;

namespace {

// Left and right edge (units) of a window over a range.
std::pair<double, double> edges(double a, double span, Window w) {
    // The factor (1 - 1/zoom) * span is the part of the range that does not fit in the window, and
    // scroll picks a share of it. With a 0, span 1200, zoom 2 and scroll 0.5 the left edge is 0.5
    // * 1200 * 0.5 = 300 and the right edge 300 + 600 = 900. At zoom 1 the factor is 0, so scroll
    // has no effect. Zoom must not be 0.
    const double left = a + (1 - 1 / w.zoom) * span * w.scroll;
    return {left, left + span / w.zoom};
}

TEST(LineGraphWindow, RangeChangeKeepsVisibleUnitsAndLeftEdge) {
    struct Case {
        const char* name;
        double a0, s0;
        Window old;
        // The new range's start and span, then the greatest zoom allowed over it, which in these
        // rows is a tenth of the new span.
        double a, s, greatest;
    } cases[] = {
        {"wider range", 0, 1200, {2, 0.5}, 0, 1400, 140},
        {"range grows leftwards", 0, 1200, {2, 0}, -100, 1300, 130},
        {"zoomed far in", 0, 1200, {10, 0.25}, 0, 2400, 240},
        {"narrower range", 0, 1200, {3, 0.5}, 0, 900, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window w = LineGraph::keepWindow(c.a0, c.s0, c.old, c.a, c.s, c.greatest);
        const auto before = edges(c.a0, c.s0, c.old), after = edges(c.a, c.s, w);
        EXPECT_NEAR(after.second - after.first, before.second - before.first, 1e-9) << "units shown";
        EXPECT_NEAR(after.first, before.first, 1e-9) << "left edge";
    }
    // A left edge beyond the new range: as many units, at the range's end.
    const Window end = LineGraph::keepWindow(0, 1200, {3, 1}, 0, 900, 90);
    // The old window shows 400 units at 800..1200, beyond a range that now ends at 900. The width
    // wins over the left edge, so the window slides back to 500..900.
    EXPECT_NEAR(edges(0, 900, end).second, 900, 1e-9);
    EXPECT_NEAR(edges(0, 900, end).second - edges(0, 900, end).first, 400, 1e-9);
    // Too many units for the new range: the whole range.
    const Window far = LineGraph::keepWindow(0, 1200, {2, 1}, 0, 500, 50);
    // The old window showed 1200 / 2 = 600 units but the new range has 500, so zoom stops at its
    // lower bound of 1.
    EXPECT_DOUBLE_EQ(far.zoom, 1.0);
    // A span of 0 on either side: the whole range.
    for (const Window& w : {LineGraph::keepWindow(0, 0, {2, 0.5}, 0, 1200, 120),
                            LineGraph::keepWindow(0, 1200, {2, 0.5}, 0, 0, 1)}) {
        // Neither a share of a range without width nor a window over one can be worked out, so the
        // result falls back to zoom 1 and scroll 0 instead of dividing by 0.
        EXPECT_DOUBLE_EQ(w.zoom, 1.0);
        EXPECT_DOUBLE_EQ(w.scroll, 0.0);
    }
}

// A dragged value that leaves the window must become visible without the opposite edge moving. {4,
// 0.5} over 0..1200 shows 450..750, so dragging to 800 keeps 450 on the left and moves the right
// edge out, while dragging to 300 keeps 750 on the right and moves the left edge out.
TEST(LineGraphWindow, DragPastAnEdgeWidensTheWindowKeepingTheFarEdge) {
    struct Case {
        const char* name;
        Window w;
        double v;
        bool keepsLeft;
    } cases[] = {
        {"past the right edge", {2, 0}, 700, true},
        {"past the left edge", {2, 1}, 500, false},
        {"from the middle rightwards", {4, 0.5}, 800, true},
        {"from the middle leftwards", {4, 0.5}, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = edges(0, 1200, c.w);
        const Window w = LineGraph::keepVisible(0, 1200, c.w, c.v, 120);
        const auto after = edges(0, 1200, w);
        // The value has to lie between the new edges. The small tolerance allows for it landing on
        // an edge after rounding.
        EXPECT_LE(after.first, c.v + 1e-9);
        EXPECT_GE(after.second, c.v - 1e-9);
        if (c.keepsLeft) EXPECT_NEAR(after.first, before.first, 1e-9);
        else EXPECT_NEAR(after.second, before.second, 1e-9);
    }
    // Inside the window nothing moves.
    const Window inside = LineGraph::keepVisible(0, 1200, {2, 0.5}, 600, 120);
    // Zoom 2 and scroll 0.5 show 300..900, which holds 600, so the window has to come back exactly
    // as it went in.
    EXPECT_DOUBLE_EQ(inside.zoom, 2.0);
    EXPECT_DOUBLE_EQ(inside.scroll, 0.5);
}

// The expected values follow zoom - distance, held between 1 and the greatest zoom, so a negative
// distance zooms in. 1.1 with -0.05 gives 1.15, 100 with -30 would give 130 and stops at 120, and
// 2 with 5 would give -3 and stops at 1.
TEST(LineGraphWindow, WheelZoomStaysBetweenOneAndSpanOverTen) {
    struct Case {
        double zoom, distance, greatest, expected;
    } cases[] = {
        {1, -5, 1.2, 1.2}, // 12 units: at most 1.2
        {1, 3, 1.2, 1},
        {1.1, -0.05, 1.2, 1.15},
        {100, -30, 120, 120},
        {2, 5, 120, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LineGraph::wheelZoomAfter(c.zoom, c.distance, c.greatest), c.expected) << c.zoom;
}

TEST(LineGraphWindow, ThumbAtZoomOneRunsFromEightToWidthLessEight) {
    // At zoom 1 nothing is left to scroll, so the thumb fills the bar whatever scroll a window
    // still carries.
    for (double s : {0.0, 0.5, 1.0}) {
        const auto [from, to] = LineGraph::thumbSpan(782, 1, s);
        EXPECT_DOUBLE_EQ(from, 8);
        EXPECT_DOUBLE_EQ(to, 782 - 8);
    }
    // Zoomed: the smallest thumb is 5 % of the bar, at its far end with scroll 1.
    const auto [from, to] = LineGraph::thumbSpan(782, 100, 1);
    // Zoom 100 would leave the thumb 1 % of 774, or 7.74 pixels, which is less than the 8 taken
    // off. The floor of 5 % gives 38.7 - 8 = 30.7 pixels instead, so there is something left to
    // grab.
    EXPECT_NEAR(to - from, 774 * 0.05 - 8, 1e-9);
    EXPECT_DOUBLE_EQ(to, 782 - 8);
}

// The unit count grows by powers of ten until lines are at least 5 pixels apart. At 0.04 pixels a
// unit, 10 and 100 units give 0.4 and 4 pixels, so 1000 units at 40 pixels is taken. Exactly 5
// pixels is enough, and 4.99 is not. A scale of 0 could never reach 5, so it has to return 1 unit
// and step 0 rather than loop.
TEST(LineGraphWindow, GridKeepsLinesAtLeastFivePixelsApart) {
    struct Case {
        double g;
        int units;
        double step;
    } cases[] = {{0.65, 10, 6.5}, {0.04, 1000, 40}, {5, 1, 5}, {4.99, 10, 49.9}, {0, 1, 0}};
    for (const Case& c : cases) {
        // Both outputs start at values no row expects, so an output that gridFor leaves unwritten
        // shows up.
        double step = -1;
        int units = -1;
        LineGraph::gridFor(c.g, step, units);
        EXPECT_EQ(units, c.units) << c.g;
        EXPECT_NEAR(step, c.step, 1e-9) << c.g;
    }
}

// The last row adds another bit to the modifier: the fine modifier has to be tested as a bit,
// since comparing the whole button word would miss it while a button is down.
TEST(WheelAxis, FineModifierTurnsTheWheelHorizontal) {
    struct Case {
        long buttons;
        VSTGUI::CMouseWheelAxis axis;
    } cases[] = {{0, VSTGUI::kMouseWheelAxisY},
                 {widgets::fineModifier, VSTGUI::kMouseWheelAxisX},
                 {widgets::resetModifier, VSTGUI::kMouseWheelAxisY},
                 {widgets::fineModifier | 2, VSTGUI::kMouseWheelAxisX}};
    for (const Case& c : cases) EXPECT_EQ(wheelAxisFor(c.buttons), c.axis) << c.buttons;
}

// ---- on a scale ----

class LineGraphTest : public ::testing::Test {
protected:
    // One plug serves the whole suite. GoogleTest runs this before it constructs the first
    // fixture, which matters because the build member takes the pointer in its initialiser.
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    // Sets up a graph in a frame with fixed text widths, so layout does not depend on a loaded
    // font. The graph's own tag is 33, which a drag replaces for a while. Once added, the graph
    // belongs to the frame and the fixture does not delete it.
    void SetUp() override {
        for (float& w : build.widths.width) w = 8;
        build.widths.tallest = 10;
        graph = new LineGraph(CRect(0, 0, kWidth, 135), nullptr, 33, nullptr, plug, &build.widths, &build.harmonics);
        build.frame->addView(graph);
        // The entries the graph posts are collected here for the tests to inspect.
        graph->setEntrySink([this](EDLEntryPtr e) { entries.push_back(std::move(e)); });
        rebuild();
    }
    // Rebuilds within the call, so marker snapshots read right after a zoom or state change
    // already show the new window. Tests that change the window call this before they compare
    // positions.
    void rebuild() {
        graph->refresh(true);
        graph->rebuildNow();
    }
    // Gives the x of a step's marker in the current window. A step without a marker gives -1000,
    // far left of the graph, so a click or hover placed there misses instead of landing on another
    // step.
    float at(int step) {
        for (const auto& m : graph->markersSnapshot())
            if (m.step == step) return m.position;
        return -1000;
    }
    // Copies out the harmonic entries and passes over other kinds, so a test can count these
    // without regard to what else the graph posted.
    std::vector<HarmonicStepEDLEntry> harmonicEntries() {
        std::vector<HarmonicStepEDLEntry> out;
        for (auto& e : entries)
            if (auto* h = dynamic_cast<HarmonicStepEDLEntry*>(e.get())) out.push_back(*h);
        return out;
    }

    static constexpr int kWidth = 782;
    static Plug* plug;
    Build build{plug};
    LineGraph* graph = nullptr;
    std::vector<EDLEntryPtr> entries;
};
Plug* LineGraphTest::plug = nullptr;

// An unmodified wheel turn scrolls, and at zoom 1 the whole range is visible, so the markers have
// to stay where they were.
TEST_F(LineGraphTest, AtZoomOneScrollChangesNothing) {
    const std::vector<TuningLine::StepMarker> first = graph->markersSnapshot();
    ASSERT_EQ(first.size(), 13u);
    CPoint p(400, 60);
    graph->onWheel(p, VSTGUI::kMouseWheelAxisY, -3.0f, 0);
    rebuild();
    EXPECT_FLOAT_EQ(graph->getZoom(), 1.0f);
    const std::vector<TuningLine::StepMarker> second = graph->markersSnapshot();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_FLOAT_EQ(second[i].position, first[i].position) << i;
    // Thirteen markers are the tonic, eleven steps and the period; the last one lies on the right
    // edge because the window ends with the range.
    EXPECT_NEAR(first[12].position, kWidth, 1e-3);
}

TEST_F(LineGraphTest, FineWheelZoomsWithinTheGreatestZoom) {
    // A tenth of the span as the greatest zoom means that the closest window still shows ten
    // units.
    ASSERT_DOUBLE_EQ(graph->getGreatestZoom(), graph->getViewSpan() / 10);
    CPoint p(400, 60);
    // A distance of -1000 goes far beyond the bound, so what comes back is the bound itself.
    graph->onWheel(p, VSTGUI::kMouseWheelAxisY, -1000.0f, widgets::fineModifier);
    rebuild();
    // The zoom is held as a float, so the double bound is rounded the same way before the exact
    // comparison.
    EXPECT_DOUBLE_EQ(graph->getZoom(), float(graph->getGreatestZoom()));
    // Outside the rows the wheel is taken but changes nothing.
    graph->onWheel(CPoint(400, 5), VSTGUI::kMouseWheelAxisY, 1000.0f, widgets::fineModifier);
    rebuild();
    EXPECT_DOUBLE_EQ(graph->getZoom(), float(graph->getGreatestZoom()));
    graph->resetZoom();
    rebuild();
    EXPECT_FLOAT_EQ(graph->getZoom(), 1.0f);
    EXPECT_FLOAT_EQ(graph->getScroll(), 0.0f);
}

// Clicks at y 67 and 68 hit a triangle while y 80 falls below it. The reset modifier works across
// the row and posts step -1 with enable 0, which stands for clearing them all. The period's
// triangle posts nothing. The ruler changes none of this for clicks, although it does silence the
// hover.
TEST_F(LineGraphTest, HarmonicClicksToggleClearOrDoNothing) {
    const int scaleIndex = plug->getActiveScaleIndex();
    struct Case {
        const char* name;
        bool ruler;
        float x, y;
        long buttons;
        int step, enable; // step -2: no entry
    } cases[] = {
        {"triangle of step 3", false, at(3) + 1, 68, 2, 3, 1},
        {"below the triangles", false, at(3) + 1, 80, 2, -2, 0},
        {"reset anywhere in the row clears all", false, at(5) + 20, 85, 2 | widgets::resetModifier, -1, 0},
        {"the period's triangle", false, at(12) - 1, 68, 2, -2, 0},
        {"with the ruler it still toggles", true, at(4), 67, 2, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries from the row before have to go first, since the checks below count exactly one.
        entries.clear();
        graph->setShowUnitsRuler(c.ruler);
        CPoint p(c.x, c.y);
        graph->onMouseDown(p, c.buttons);
        const std::vector<HarmonicStepEDLEntry> posted = harmonicEntries();
        if (c.step == -2) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].kind, EDLKind::kHarmonicStep);
        EXPECT_EQ(posted[0].scale, scaleIndex);
        EXPECT_EQ(posted[0].step, c.step);
        EXPECT_EQ(posted[0].enable, c.enable);
    }
    graph->setShowUnitsRuler(false);
}

TEST_F(LineGraphTest, RulerSilencesTheHarmonicsRowHover) {
    // One harmonic of ratio 5/4 on step 3. Its marker belongs at log2(1.25) = 0.3219 of the
    // octave, about 251.7 of the 782 pixels.
    build.harmonics = {{0, 3, 5.0, 4.0, 0}};
    auto* tooltip = new GraphTooltip(CRect(0, 140, kWidth, 165), build.frame.get(), 1, nullptr, nullptr, nullptr, plug,
                                     &build.harmonics);
    build.frame->addView(tooltip);
    graph->setTooltip(tooltip);
    // The harmonics list was changed behind the graph's back, so the graph has to be told before
    // the rebuild; otherwise the marker snapshot would not have to contain the new harmonic.
    graph->setHarmonicsPending();
    rebuild();
    const auto hm = graph->harmonicMarkersSnapshot();
    ASSERT_EQ(hm.size(), 1u);
    EXPECT_NEAR(hm[0].position, std::log2(1.25) * kWidth, 1e-2);
    const CPoint over(hm[0].position, 78);
    graph->updateHover(over, false);
    EXPECT_TRUE(graph->areHarmonicsHighlighted());
    // The hovered harmonic is an index into the harmonics list, with -1 for none.
    EXPECT_EQ(tooltip->getHoveredHarmonic(), 0);
    graph->updateHover(CPoint(10, 5), false);
    EXPECT_EQ(tooltip->getHoveredHarmonic(), -1);
    graph->setShowUnitsRuler(true);
    // The same point that highlighted the harmonic before must now leave it alone, so the ruler is
    // the one thing that differs.
    graph->updateHover(over, false);
    EXPECT_FALSE(graph->areHarmonicsHighlighted());
    EXPECT_EQ(tooltip->getHoveredHarmonic(), -1);
    graph->setShowUnitsRuler(false);
    // The graph lets go of the strip before the frame's views are torn down, so it is not left
    // with a pointer to it.
    graph->setTooltip(nullptr);
    build.harmonics.clear();
}

// While the editor's mouseover help times a tooltip, the hover leaves the
// strip alone; once it stops, the step under the pointer shows again.
TEST_F(LineGraphTest, HoverWaitsForTheMouseoverHelp) {
    auto* tooltip = new GraphTooltip(CRect(0, 140, kWidth, 165), build.frame.get(), 1, nullptr, nullptr, nullptr, plug,
                                     &build.harmonics);
    build.frame->addView(tooltip);
    graph->setTooltip(tooltip);
    bool helpPending = true;
    // The callback reads a local by reference, so changing the local changes the answer without
    // registering again. It has to be taken out before the test returns, or the graph would keep a
    // reference to a dead variable.
    graph->setHoverHelpPending([&] { return helpPending; });
    const CPoint overStep5(at(5), 50);
    graph->updateHover(overStep5, true);
    EXPECT_EQ(tooltip->getShownStep(), -1) << "the help's tooltip keeps the strip";
    helpPending = false;
    graph->updateHover(overStep5, false);
    EXPECT_EQ(tooltip->getShownStep(), 5);
    graph->setHoverHelpPending(nullptr);
    graph->setTooltip(nullptr);
}

// The frame hands moves with no button to the graph under the pointer: the
// strip follows the hover, and leaving the graph clears it.
TEST_F(LineGraphTest, HoverThroughTheFrameReachesTheStrip) {
    auto* tooltip = new GraphTooltip(CRect(0, 140, kWidth, 165), build.frame.get(), 1, nullptr, nullptr, nullptr, plug,
                                     &build.harmonics);
    build.frame->addView(tooltip);
    graph->setTooltip(tooltip);
    // The graph starts at 0, 0 in the frame, so its marker positions serve as frame coordinates
    // too. Button word 0 makes this a hover and not a drag.
    auto move = [&](CPoint p) { build.frame->onMouseMoved(p, 0); };
    move(CPoint(at(5), 50));
    EXPECT_EQ(tooltip->getShownStep(), 5);
    move(CPoint(at(7), 50));
    EXPECT_EQ(tooltip->getShownStep(), 7);
    move(CPoint(at(7), 150)); // onto the strip itself
    EXPECT_EQ(tooltip->getShownStep(), -1);
    graph->setTooltip(nullptr);
}

// Names are matched without regard to case. The cases share one graph, so the last two also show
// that a missing value or section goes back to scroll 0 and zoom 1 and does not keep the 0.25 and
// 2 loaded before.
TEST_F(LineGraphTest, ViewStateRestoresTheWindowExactly) {
    struct Case {
        const char* state;
        float scroll, zoom;
    } cases[] = {
        {R"({"LineGraph":{"scroll":0.5,"zoom":3}})", 0.5f, 3.0f},
        {R"({"linegraph":{"SCROLL":0.25,"Zoom":2}})", 0.25f, 2.0f},
        {R"({"LineGraph":{}})", 0.0f, 1.0f},
        {R"({"Other":{}})", 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        JsonPtr tree(jsonParse(c.state));
        graph->loadViewState(tree.get());
        rebuild();
        EXPECT_FLOAT_EQ(graph->getScroll(), c.scroll);
        EXPECT_FLOAT_EQ(graph->getZoom(), c.zoom);
    }
}

// A stored window beyond what the wheel and the bar reach loads clamped to
// it: every marker has a place and the graph draws.
TEST_F(LineGraphTest, ViewStateOutsideTheWheelsReachLoadsClamped) {
    // Zoom and scroll are clamped separately, so a bad one does not spoil the other: {2, nan}
    // keeps zoom 2 and {nan, 0.25} keeps its scroll. NaN passes plain range comparisons unnoticed,
    // and here it has to end at the lower bound, 1 or 0.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double greatest = graph->getGreatestZoom();
    // With a greatest zoom of 1 both bounds would be the same and the clamping rows would prove
    // nothing.
    ASSERT_GT(greatest, 1.0);
    struct Case {
        double zoom, scroll;
        double wantZoom, wantScroll;
    } cases[] = {
        {1e308, 1e308, greatest, 1},
        {inf, inf, greatest, 1},
        {-inf, -inf, 1, 0},
        {nan, nan, 1, 0},
        {-3, -0.5, 1, 0},
        {0, 0, 1, 0},
        {2, nan, 2, 0},
        {nan, 0.25, 1, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " scroll " << c.scroll);
        // The tree is built node by node because JSON text has no way to write NaN or infinity.
        // The inner object belongs to the tree once added, so the one owner frees both.
        JsonPtr tree(jsonCreateObject());
        JsonNode* window = jsonCreateObject();
        jsonAddItemToObject(window, "zoom", jsonCreateNumber(c.zoom));
        jsonAddItemToObject(window, "scroll", jsonCreateNumber(c.scroll));
        jsonAddItemToObject(tree.get(), "LineGraph", window);
        graph->loadViewState(tree.get());
        rebuild();
        EXPECT_DOUBLE_EQ(graph->getZoom(), float(c.wantZoom));
        EXPECT_FLOAT_EQ(graph->getScroll(), float(c.wantScroll));
        for (const auto& m : graph->markersSnapshot()) EXPECT_TRUE(std::isfinite(m.position)) << m.step;
        JsonPtr saved(jsonCreateObject());
        graph->saveViewState(saved.get());
        // Saving has to write the clamped zoom, so that a bad value does not survive a load and
        // save.
        const JsonNode* z = jsonGetObjectItem(jsonGetObjectItem(saved.get(), "LineGraph"), "zoom");
        ASSERT_TRUE(z);
        EXPECT_FLOAT_EQ(float(z->valueDouble), float(c.wantZoom));
        // No pixels are compared; the drawing just has to get through with the clamped window.
        CBitmap target(kWidth, 135);
        VSTGUI::CDrawContext context(target);
        graph->draw(&context);
    }
    // The text a state file holds.
    JsonPtr tree(jsonParse(R"({"LineGraph":{"zoom":1e999,"scroll":1e999}})"));
    // 1e999 is valid JSON but too large for a double, so it arrives at the clamp as an overlarge
    // number and ends like the infinite row above, at the greatest zoom and scroll 1.
    graph->loadViewState(tree.get());
    rebuild();
    EXPECT_DOUBLE_EQ(graph->getZoom(), float(greatest));
    EXPECT_FLOAT_EQ(graph->getScroll(), 1.0f);
}

TEST_F(LineGraphTest, DragOnTheZoomedAxisMovesByTheZoomedSpan) {
    JsonPtr tree(jsonParse(R"({"LineGraph":{"scroll":0,"zoom":2}})"));
    graph->loadViewState(tree.get());
    rebuild();
    ASSERT_FLOAT_EQ(graph->getZoom(), 2.0f);
    // Read before the press, as the value the drag starts from. Index 3 here is the marker with
    // step 4, because this index leaves out the tonic.
    const double start = plug->getActiveScale()->stepNormalized(3);
    const float x = at(4);
    CPoint p(x, 50);
    graph->onMouseDown(p, 2);
    ASSERT_TRUE(graph->isDragging());
    // While the drag lasts, the tag names the dragged step, 2004 for step 4. Releasing the button
    // brings back the constructor's 33.
    EXPECT_EQ(graph->getTag(), 2004);
    CPoint q(x + 20, 50);
    graph->onMouseMoved(q, 2);
    // At zoom 2 the 782 pixels show half the span, so a pixel is worth half as many units. With a
    // span of 1200, 20 pixels make 20 * 1200 / 1564 = 15.3 units.
    const double units = 20 * graph->getViewSpan() / (kWidth * 2.0);
    EXPECT_NEAR(graph->getDragValue(), TuningLine::movedNormalized(start, units, 1200, 2), 1e-9);
    graph->onMouseUp(q, 0);
    EXPECT_FALSE(graph->isDragging());
    EXPECT_EQ(graph->getTag(), 33);
}

} // namespace
