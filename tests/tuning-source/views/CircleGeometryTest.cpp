// Circle graph geometry: positions round the circle, label texts and clash
// rules, hover zones, the angle drag's turns and rim insertion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/views/CircleGeometry.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/CirclePress.h"
#include "tuning-source/views/CircleStepMarker.h"

using namespace zirade;
using namespace zirade::circle;

namespace {
const Point kCentre{236, 191};
// Positions run along the rim from 0 at the top clockwise to kC for a whole turn, so kC / 4 is
// three o'clock.
constexpr float kC = kCircumference;
} // namespace

TEST(CircleGeometry, PointsAndAnglesAgreeRoundTheCircle) {
    struct Case {
        float angle;
        float dx, dy; // expected offset from the centre at radius 150
    };
    // Angles count clockwise from the top while y grows downwards, which is why angle 0 lies at
    // -150 and pi at +150.
    const Case cases[] = {{0, 0, -150}, {kPi / 2, 150, 0}, {kPi, 0, 150}, {-kPi / 2, -150, 0}};
    for (const Case& c : cases) {
        Point p = pointAt(kCentre, kRadius, c.angle);
        EXPECT_NEAR(p.x - kCentre.x, c.dx, 1e-3) << c.angle;
        EXPECT_NEAR(p.y - kCentre.y, c.dy, 1e-3) << c.angle;
        // The pointer's angle reads it back (pi and -pi are the same point).
        float back = pointerAngle(kCentre, p);
        EXPECT_NEAR(std::fabs(std::remainder(back - c.angle, 2 * kPi)), 0, 1e-4) << c.angle;
    }
    // 122 is also where the inner hover zone and the harmonic band end for the same argument 6.
    EXPECT_FLOAT_EQ(innerRing(6), 122);
    EXPECT_FLOAT_EQ(angleOf(kC / 4), kPi / 2);
}

TEST(CircleGeometry, StepPositions) {
    struct Case {
        const char* name;
        double interval, period, start, span;
        bool cip;
        float expected;
    };
    // With cip set, the interval is wrapped into the size of the period: 1500 becomes 300 of 1200,
    // a quarter turn, and -300 becomes 900. Without it the position is (interval - start) / span,
    // so 400 from 100 is 300 of 1200. That form does not wrap: it goes negative before the range
    // and stops at kC beyond it.
    const Case cases[] = {
        {"half period", 600, 1200, 0, 1200, true, kC / 2},
        {"beyond the period wraps", 1500, 1200, 0, 1200, true, kC / 4},
        {"below the tonic wraps", -300, 1200, 0, 1200, true, kC * 3 / 4},
        {"negative period measures by its size", 300, -1200, 0, 1200, true, kC / 4},
        {"period 0 puts it at the top", 700, 0, 0, 0, true, 0},
        {"range start", 400, 1200, 100, 1200, false, kC / 4},
        {"before the range is negative", 0, 1200, 300, 1200, false, -kC / 4},
        {"capped at the circumference", 5000, 1200, 0, 1200, false, kC},
        {"empty span", 500, 1200, 0, 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stepPosition(c.interval, c.period, c.start, c.span, c.cip), c.expected, 1e-2) << c.name;
}

TEST(CircleGeometry, LabelCentreMovesOutByHalfTheWidthSideways) {
    // At the top the width does not matter; at three o'clock half of it is added.
    EXPECT_NEAR(labelCentre(kCentre, 0, 40).y, kCentre.y - kStepLabel, 1e-3);
    // Half of the 40 px width is added, so the label's inner edge stays at the same distance
    // however wide its text is.
    EXPECT_NEAR(labelCentre(kCentre, kPi / 2, 40).x, kCentre.x + kStepLabel + 20, 1e-3);
}

TEST(CircleGeometry, LabelTexts) {
    struct Case {
        const char* name;
        std::string got, expected;
    };
    // A step's ratio is written as a fraction only when both parts are whole and below 1000;
    // otherwise it becomes three decimals, as 1000/999 does with 1.001. Reference labels are
    // tighter: the limit is 100, ratios get two decimals and units none, so 3/128 reads 0.02.
    const Case cases[] = {
        {"tonic", stepNumberText(0, 12), "T"},
        {"period", stepNumberText(12, 12), "P"},
        {"step", stepNumberText(7, 12), "7"},
        {"units", stepIntervalText(true, 701.955, 3, 2), "701.96"},
        {"ratio below 1000", stepIntervalText(false, 0, 999, 998), "999/998"},
        {"ratio from 1000", stepIntervalText(false, 0, 1000, 999), "1.001"},
        {"ratio not whole", stepIntervalText(false, 0, 1.5, 1), "1.500"},
        {"ref units", refIntervalText(true, 701.955, 3, 2), "702"},
        {"ref ratio below 100", refIntervalText(false, 0, 99, 98), "99/98"},
        {"ref ratio from 100", refIntervalText(false, 0, 100, 99), "1.01"},
        {"ref denominator from 100", refIntervalText(false, 0, 3, 128), "0.02"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(CircleGeometry, DifferenceLabels) {
    // A reference scale of 12-tone equal steps 0, 100 .. 1200 and two harmonics.
    std::vector<Against> reference;
    for (int i = 0; i <= 12; ++i) reference.push_back({100.0 * i, std::pow(2.0, i / 12.0), 1});
    // Three entries get whole ratios, so that a difference from them can come out as a fraction;
    // the rest stay decimal.
    reference[0] = {0, 1, 1};
    reference[7] = {701.955, 3, 2};
    reference[12] = {1200, 2, 1};
    // The list is not in order of size, so the nearest entry cannot be found by stopping at the
    // first one that is larger.
    const std::vector<Against> harmonics{{701.955, 3, 2}, {386.314, 5, 4}};
    const std::vector<Against> none;
    struct Case {
        const char* name;
        bool asUnits, tonicIsUnison;
        int step;
        double units, num, den;
        const std::vector<Against>* against;
        std::string expected;
    };
    // The step is compared with the entry nearest in units, and ratios are divided and reduced.
    // 81/64 lies nearest to 5/4 and gives 324/320 = 81/80. 9/5 is nearest to the 1000-unit step,
    // whose ratio is a decimal, so the result is 1.8 / 1.7818 = 1.010. 1499/1000 against 3/2
    // reduces to 1499/1500, whose parts are too large for a fraction. Without tonicIsUnison even
    // step 0 is measured against the nearest harmonic, here 386.31 above it.
    const Case cases[] = {
        {"no reference scale", true, true, 3, 300, 6, 5, &none, ""},
        {"no harmonics", false, false, 3, 300, 6, 5, &none, ""},
        {"tonic in units", true, true, 0, 0, 1, 1, &reference, "0.00"},
        {"tonic as ratio", false, true, 0, 0, 1, 1, &reference, "1/1"},
        {"units against the nearest", true, true, 2, 315.641, 6, 5, &reference, "15.64"},
        {"ratio reduced", false, true, 4, 701.955, 9, 6, &reference, "1/1"},
        {"ratio against a whole step", false, true, 5, 1017.596, 9, 5, &reference, "1.010"},
        {"harmonic ratio", false, false, 2, 407.82, 81, 64, &harmonics, "81/80"},
        {"harmonic in units", true, false, 0, 0, 1, 1, &harmonics, "-386.31"},
        {"parts from 1000 go decimal", false, false, 2, 700, 1499, 1000, &harmonics, "0.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(differenceText(c.asUnits, c.tonicIsUnison, c.step, c.units, c.num, c.den, *c.against), c.expected)
            << c.name;
    // Measured from the nearest mark, with a sign: 712.5 is 12.5 above 700, and 760 is closer to
    // 800 than to 700, so -40.
    EXPECT_EQ(rulerDifferenceText(712.5, {0, 100, 700, 800}), "12.50");
    EXPECT_EQ(rulerDifferenceText(760, {0, 100, 700, 800}), "-40.00");
    EXPECT_EQ(rulerDifferenceText(760, {}), "");
}

TEST(CircleGeometry, StepLabelClashes) {
    // The boxes share one height and are 10 wide, so only those whose x differs by less than 10
    // overlap.
    auto box = [](float x) { return LabelBox{x, 0, 10, 8}; };
    struct Case {
        const char* name;
        std::vector<float> xs; // tonic .. period
        // The step whose label has priority, or -1 when nothing is selected.
        int selected;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        // The tonic's label never shows; with the circumference as the period
        // the period sits on the tonic and shows "P".
        {"apart", {0, 100, 200, 0}, -1, {false, true, true, true}},
        // Steps 1 and 2 overlap: both vanish, the pair rule.
        {"pair vanishes", {0, 100, 105, 300, 500}, -1, {false, false, false, true, true}},
        // Step 3 overlaps the period: step 3 vanishes while nothing is selected.
        {"near the period", {0, 100, 200, 495, 500}, -1, {false, true, true, false, true}},
        // A selected step 3 overlapping the period hides the period instead.
        {"selected hides the period", {0, 100, 200, 495, 500}, 3, {false, true, true, false, false}},
        {"selected apart", {0, 100, 200, 300, 500}, 1, {false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<LabelBox> boxes;
        for (float x : c.xs) boxes.push_back(box(x));
        EXPECT_EQ(stepLabelsShown(boxes, c.selected), c.shown) << c.name;
    }
}

TEST(CircleGeometry, ReferenceLabelClashesWrapRound) {
    auto box = [](float x) { return LabelBox{x, 0, 10, 8}; };
    struct Case {
        const char* name;
        std::vector<float> xs;
        std::vector<bool> shown;
    };
    // Neighbours that overlap both vanish, and the last label counts as a neighbour of the first:
    // at 3 and 0 they clash although 50 stands between them in the list. A single label must not
    // clash with itself.
    const Case cases[] = {
        {"apart", {0, 50, 100}, {true, true, true}},
        {"neighbours", {0, 50, 55, 100}, {true, false, false, true}},
        {"last against first", {0, 50, 3}, {false, true, false}},
        {"single", {0}, {true}},
    };
    for (const Case& c : cases) {
        std::vector<LabelBox> boxes;
        for (float x : c.xs) boxes.push_back(box(x));
        EXPECT_EQ(refLabelsShown(boxes), c.shown) << c.name;
    }
}

TEST(CircleGeometry, HarmonicBrightness) {
    struct Case {
        int number, lowest, highest;
        float expected;
    };
    // Falls evenly from 1 at the lowest number to 0.2 at the highest: 4 of 0..8 is halfway, 0.6. A
    // range of one number gives 1 and must not divide by its width of 0. In 120..150 the 30
    // numbers are divided by 51, so the lowest reaches only about 0.67.
    const Case cases[] = {{0, 0, 8, 1},     {8, 0, 8, 0.2f},      {4, 0, 8, 0.6f},
                          {5, 5, 5, 1},     {150, 120, 150, 0.2f}, {120, 120, 150, 0.2f + 0.8f * 30 / 51}};
    for (const Case& c : cases)
        EXPECT_NEAR(harmonicBrightness(c.number, c.lowest, c.highest), c.expected, 1e-6) << c.number;
}

TEST(CircleGeometry, HoverZones) {
    struct Case {
        float dist;
        int mode;
        Zone zone;
        bool band;
    };
    // The rim takes 146 to 154 with both ends included. Below 122 the mode decides: 0 gives the
    // inner zone, 2 the reference zone, 1 nothing. The band from 116 up to but not including 122
    // does not depend on the mode, so callers have to check the mode themselves.
    const Case cases[] = {
        {10, 0, Zone::Inner, false},      {115.9f, 0, Zone::Inner, false}, {116, 0, Zone::Inner, true},
        {121.9f, 0, Zone::Inner, true},   {122, 0, Zone::None, false},     {10, 2, Zone::None, false},
        {50, 2, Zone::Reference, false},  {121, 1, Zone::None, true},      {146, 0, Zone::Rim, false},
        {154, 2, Zone::Rim, false},       {154.1f, 0, Zone::None, false},  {145.9f, 1, Zone::None, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hoverZone(c.dist, c.mode, 6), c.zone) << c.dist << " mode " << c.mode;
        EXPECT_EQ(inHarmonicBand(c.dist, 6), c.band) << c.dist;
    }
}

TEST(CircleGeometry, DotBoxIsAsymmetric) {
    const Point h{100, 100};
    struct Case {
        float dx, dy;
        bool inside;
    };
    // On both axes the box runs from 4 before the handle, included, to 5 after it, not included.
    const Case cases[] = {{0, 0, true}, {-4, -4, true}, {-4.1f, 0, false}, {4.9f, 4.9f, true}, {5, 0, false},
                          {0, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(dotContains(h, {h.x + c.dx, h.y + c.dy}, 6), c.inside) << c.dx << "," << c.dy;
}

TEST(CircleGeometry, NearestMarkerByAngle) {
    // Tonic, three steps and the period at the tonic's angle.
    const std::vector<float> pos{0, kC / 4, kC / 2, kC * 3 / 4, kC};
    struct Case {
        const char* name;
        float angle;
        bool skipEnds;
        int expected;
    };
    // -0.05 reads as a position just short of kC. With the ends skipped, step 3 at three quarters
    // is the nearest from there, while 0.05 on the other side leads to step 1.
    const Case cases[] = {
        {"on a step", kPi / 2, false, 1},
        {"between, nearer the second", kPi * 0.9f, false, 2},
        {"just left of the top is the period", -0.05f, false, 4},
        {"just right of the top is the tonic", 0.05f, false, 0},
        {"skipping the ends", 0.05f, true, 1},
        {"skipping the ends across the top", -0.05f, true, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestByAngle(c.angle, pos, c.skipEnds, true), c.expected) << c.name;
    // Markers before the range are never picked.
    EXPECT_EQ(nearestByAngle(0, {-20, 30, 60}, false, false), 1);
    // An empty list gives -1, so the result has to be checked before it is used as an index.
    EXPECT_EQ(nearestByAngle(0, {}, false, false), -1);
}

TEST(CircleGeometry, AngleDragTurns) {
    // Pointer positions given by angle; x follows the angle's sine.
    auto run = [](float startAngle, const std::vector<float>& path) {
        AngleDrag drag;
        drag.start(startAngle, 150 * std::sin(startAngle));
        for (float a : path) drag.move(a, 150 * std::sin(a));
        return drag;
    };
    struct Case {
        const char* name;
        float start;
        std::vector<float> path;
        int turns;
        double arc; // units at 1200 per turn
    };
    const float q = kPi / 2;
    // The arc is the angle taken in 0..2 pi minus the start, plus whole turns. From 0.5 to -1
    // counter-clockwise this is (2 pi - 1 - 0.5) - 2 pi = -1.5. Only crossing the top changes the
    // turn count, up when clockwise and down when not. From 3 to -3 the sign flips at the bottom,
    // so no turn is counted and the arc is 2 pi - 6, just over a quarter of a unit of angle.
    const Case cases[] = {
        {"quarter clockwise", 0.1f, {0.1f + q}, 0, 300},
        {"one and a half turns", 0.1f, {1.5f, 3, -3, -1.5f, -0.05f, 0.05f, 1.5f, 3, 0.1f - kPi}, 1, 1800},
        {"back over the top removes the turn", 0.1f, {1.5f, 3, -3, -1.5f, -0.05f, 0.05f, -0.05f, -1.5f}, 0,
         (2 * kPi - 1.5f - 0.1f) / (2 * kPi) * 1200},
        {"counter-clockwise from the start", 0.5f, {0.2f, -0.2f, -1}, -1, -(1.5f / (2 * kPi)) * 1200},
        {"two turns", 0.2f, {2, -2, -0.1f, 0.1f, 2, -2, -0.1f, 0.1f, 0.2f}, 2, 2400},
        {"crossing the bottom is no turn", 3, {-3}, 0, (2 * kPi - 6) / (2 * kPi) * 1200},
    };
    for (const Case& c : cases) {
        AngleDrag d = run(c.start, c.path);
        EXPECT_EQ(d.turns, c.turns) << c.name;
        EXPECT_NEAR(d.arc(1200), c.arc, 0.05) << c.name;
    }
    AngleDrag d;
    d.start(0.3f, 10);
    // The false tells the caller that there is nothing to redraw or change.
    EXPECT_FALSE(d.move(0.3f, 10)) << "an unchanged angle ends the move";
    EXPECT_DOUBLE_EQ(d.arc(1200), 0);
}

TEST(CircleGeometry, DragChangeAndValue) {
    // A full turn over a 2/1 period multiplies by 2. Fine dragging takes a tenth of the way in
    // pitch, so the factor is 2^0.1, about 1.072, and not a tenth of the ratio.
    EXPECT_NEAR(dragChange(1200, 2, 1200, false, false), 2, 1e-12);
    EXPECT_NEAR(dragChange(1200, 2, 1200, true, false), std::pow(2, 0.1), 1e-12);
    EXPECT_NEAR(dragChange(1200, 2, 1200, true, true), 2, 1e-12) << "fine by default, fine held: coarse";
    EXPECT_NEAR(dragChange(1200, 2, 1200, false, true), std::pow(2, 0.1), 1e-12);
    // The value scale: 40 octaves across 0..1, so an octave is 1/40.
    EXPECT_NEAR(dragValue(0.5, 2), 0.5 + 1.0 / 40, 1e-12);
    EXPECT_NEAR(dragValue(0.5, 1), 0.5, 1e-12);
    // 1e12 is nearly 40 octaves, almost the whole scale, so from 0.99 the sum passes 1 and is held
    // there; its inverse is held at 0 in the same way.
    EXPECT_DOUBLE_EQ(dragValue(0.99, 1e12), 1);
    EXPECT_DOUBLE_EQ(dragValue(0.01, 1e-12), 0);
    EXPECT_DOUBLE_EQ(dragValue(0.4, 0), 0.4) << "a zero change keeps the start";
}

TEST(CircleGeometry, RimInsertion) {
    // Tonic, steps 1..3 and the period (step 4) of a 1200-unit period.
    const std::vector<RimMarker> cip{{0, 0}, {kC / 4, 1}, {kC / 2, 2}, {kC * 3 / 4, 3}, {kC, 4}};
    const std::vector<RimMarker> range{{0, 0}, {kC / 4, 1}, {kC / 2, 2}};
    struct Case {
        const char* name;
        float dist, position;
        const std::vector<RimMarker>* markers;
        double period;
        bool cip;
        bool inserts;
        int index;
        double units;
    };
    // The index is the step number of the last marker strictly before the click, so a click
    // exactly on step 2 gives 1. The units follow the position: kC / 8 of 1200 is 150. In the
    // range case the start is added, 100 + 900. Distances of 146 and 154 are refused here,
    // although hoverZone still counts both as the rim.
    const Case cases[] = {
        {"between tonic and step 1", 150, kC / 8, &cip, 1200, true, true, 0, 150},
        {"exactly on step 2 inserts before it", 150, kC / 2, &cip, 1200, true, true, 1, 600},
        {"after the last step", 152, kC * 7 / 8, &cip, 1200, true, true, 3, 1050},
        {"negative period", 150, kC / 4, &cip, -1200, true, true, 0, 900},
        {"beyond the last marker appends", 148, kC * 3 / 4, &range, 1200, false, true, 2, 100 + 900},
        {"off the rim", 154, kC / 8, &cip, 1200, true, false, 0, 0},
        {"inside the rim", 146, kC / 8, &cip, 1200, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The start of 100 and the span of 1200 matter only when cip is off; the other cases have
        // to ignore them.
        auto ins = rimInsertion(c.dist, 6, c.position, *c.markers, 4, c.period, 100, 1200, c.cip);
        ASSERT_EQ(ins.has_value(), c.inserts) << c.name;
        // With no insertion there is nothing to look into, and reading the empty optional would be
        // undefined.
        if (!ins) continue;
        EXPECT_EQ(ins->index, c.index) << c.name;
        EXPECT_NEAR(ins->units, c.units, 1e-3) << c.name;
    }
}

TEST(CircleGeometry, RulerTicks) {
    struct Case {
        const char* name;
        double start, span;
        double unit;     // expected spacing
        double first;
        size_t count;
    };
    // Ticks stand on multiples of the spacing, so a start of 5 begins at 10. The end of the span
    // gets no tick of its own: 0 to 1190 makes 120, as 1200 would fall on the first one. An empty
    // span still answers one tick, at the next whole unit after 3.5.
    const Case cases[] = {
        // 782 / 1200 px per cent: ten cents make 6.5 px.
        {"an octave in cents", 0, 1200, 10, 0, 120},
        {"starts at the next multiple", 5, 1200, 10, 10, 120},
        {"a wide span", 0, 12000, 100, 0, 120},
        {"empty span", 3.5, 0, 1, 4, 1},
    };
    for (const Case& c : cases) {
        auto ticks = rulerTicks(c.start, c.span);
        ASSERT_EQ(ticks.size(), c.count) << c.name;
        EXPECT_NEAR(ticks[0].units, c.first, 1e-9) << c.name;
        // A lone tick has no spacing to check.
        if (ticks.size() > 1) {
            EXPECT_NEAR(ticks[1].units - ticks[0].units, c.unit, 1e-9) << c.name;
        }
    }
    auto ticks = rulerTicks(0, 1200);
    // At ten cents per tick these are 0, 50 and 100 cents, so the labels fall on the hundreds.
    EXPECT_TRUE(ticks[0].labelled);
    EXPECT_FALSE(ticks[5].labelled);
    EXPECT_TRUE(ticks[10].labelled);
    // 600 cents are 391 of the 782 px, half the way round, which makes the angle pi.
    EXPECT_NEAR(ticks[60].angle, kPi * 600 * 782 / 1200 / 391, 1e-4);
}

TEST(CircleGeometry, SpanSectorPieces) {
    struct Case {
        const char* name;
        float from, sweep;
        bool pieces;
        int count;
        Box first; // the first piece's box, relative to the centre, radius 125
    };
    // h is the offset of a point at 45 degrees, about 88.4 on both axes.
    const float r = 125, h = r * std::sqrt(0.5f);
    // A sector is cut into pieces of a quarter turn at most, hence up to four boxes. Each box
    // includes the centre as well as the arc, so the eighth from three o'clock starts at 0 on the
    // left. Across the top both ends lie at -h but the arc between them rises to -r, so a box made
    // from the ends alone would cut it off.
    const Case cases[] = {
        {"a quarter turn clockwise from the top", 0, kPi / 2, true, 1, {0, -r, r, 0}},
        {"an eighth anticlockwise from three o'clock", kPi / 2, -kPi / 4, true, 1, {0, -h, r, 0}},
        {"across the top: the arc's highest point counts", -kPi / 4, kPi / 2, true, 1, {-h, -r, h, 0}},
        {"three quarters in three pieces", 0, 1.5f * kPi, true, 3, {0, -r, r, 0}},
        {"just short of a full turn in four pieces", 0, 2 * kPi - 0.01f, true, 4, {0, -r, r, 0}},
        {"a full turn or more is the whole disc", 1, -2 * kPi, false, 0, {}},
        {"no sweep, no sector", 1, 0, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Box, 4> boxes;
        // Starting from -1 shows that the count is written even when there are no pieces.
        int count = -1;
        EXPECT_EQ(sectorPieces(c.from, c.sweep, r, boxes, count), c.pieces);
        EXPECT_EQ(count, c.count);
        if (!c.pieces) continue;
        EXPECT_NEAR(boxes[0].left, c.first.left, 1e-3);
        EXPECT_NEAR(boxes[0].top, c.first.top, 1e-3);
        EXPECT_NEAR(boxes[0].right, c.first.right, 1e-3);
        EXPECT_NEAR(boxes[0].bottom, c.first.bottom, 1e-3);
        // Every point of the arc lies in some piece's box.
        for (int k = 0; k <= 64; ++k) {
            // Walks 65 points from one end of the sweep to the other; the small margin below
            // absorbs float rounding at the box edges.
            const Point p = pointAt({0, 0}, r, c.from + c.sweep * float(k) / 64);
            bool inside = false;
            for (int i = 0; i < count; ++i) {
                const Box& b = boxes[size_t(i)];
                inside = inside || (p.x >= b.left - 1e-3f && p.x <= b.right + 1e-3f && p.y >= b.top - 1e-3f &&
                                    p.y <= b.bottom + 1e-3f);
            }
            EXPECT_TRUE(inside) << k;
        }
    }
}

TEST(CircleGeometry, NamesShortenOnCharacterBoundaries) {
    auto validUtf8 = [](const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            unsigned char c = s[i];
            // The lead byte's high bits give the length: 0xxxxxxx is 1, 110 is 2, 1110 is 3 and
            // 11110 is 4. Anything else, such as a continuation byte standing first, gives 0 and
            // fails.
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            // The length check comes first so that the loop below never reads past the end of a
            // name cut inside a character.
            if (len == 0 || i + len > s.size()) return false;
            for (size_t k = 1; k < len; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += len;
        }
        return true;
    };
    // These letters take two bytes each, so a cut at an odd count such as 255 or 41 would split
    // one.
    std::string cyrillic;
    while (cyrillic.size() < 300) cyrillic += "Строй";
    struct Case {
        const char* name;
        std::string text;
        size_t fitBytes; // the space, in bytes, the name may take
        bool truncated;
    };
    // A name is shortened either because it exceeds 255 bytes, even with space to spare, or
    // because the fit test refuses it. With room for 2 bytes not even the dots fit, yet they are
    // still the answer.
    const Case cases[] = {
        {"fits", "Meantone", 100, false},
        {"Cyrillic over 255 bytes", cyrillic, 1000, true},
        {"Cyrillic over the space", cyrillic.substr(0, 100), 41, true},
        {"nothing fits", "Meantone", 2, true},
    };
    for (const Case& c : cases) {
        FittedName f = fitName(c.text, 255, [&](const std::string& s) { return s.size() <= c.fitBytes; });
        EXPECT_EQ(f.truncated, c.truncated) << c.name;
        EXPECT_TRUE(validUtf8(f.text)) << c.name;
        if (c.truncated) {
            EXPECT_EQ(f.text.substr(f.text.size() - 3), "...") << c.name;
            // 255 bytes of name plus the three dots.
            EXPECT_LE(f.text.size(), 258u) << c.name;
        } else {
            EXPECT_EQ(f.text, c.text) << c.name;
        }
    }
}

TEST(CircleGeometry, MarkerCopyDropsItsLabel) {
    CircleStepMarker m;
    m.position = 12;
    m.step = 3;
    m.labelShown = true;
    m.adjustedPosition = 20;
    m.handle = {4, 5};
    m.labelPoint = {6, 7};
    m.label = "3";
    auto copy = m.clone();
    // The clone comes back through a base pointer, and the cast proves that its real type was
    // kept.
    auto* c = dynamic_cast<CircleStepMarker*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->step, 3);
    EXPECT_FLOAT_EQ(c->position, 12);
    EXPECT_TRUE(c->labelShown);
    EXPECT_FLOAT_EQ(c->adjustedPosition, 20);
    EXPECT_FLOAT_EQ(c->handle.y, 5);
    // The label's place and text start empty in the copy, while the shown flag is carried over, so
    // a copied marker needs its label laid out again before it is drawn.
    EXPECT_FLOAT_EQ(c->labelPoint.x, 0);
    EXPECT_TRUE(c->label.empty());
}

namespace {
class CircleGraphState : public ::testing::Test {
protected:
    VSTGUI::CFrame frame{VSTGUI::CRect(0, 0, 800, 600), nullptr, nullptr};
    // Holds the view lock for the whole test, since the views are built and changed from here. It
    // is declared after the frame so that it is released before the frame goes.
    std::unique_lock<VSTGUI::ViewLock> hold{frame.viewLock()};
    LabelWidths widths;
    std::vector<Harmonic> harmonics;
    CircleGraph* make() {
        auto* g = new CircleGraph(VSTGUI::CRect(0, 0, 472, 382), nullptr, 1, nullptr, nullptr, &widths, &harmonics);
        // The frame takes ownership of the view, so the test never deletes the graph.
        frame.addView(g);
        return g;
    }
};
} // namespace

TEST_F(CircleGraphState, OnlyJsonFalseTurnsTheCircumferenceOff) {
    struct Case {
        const char* state; // nullptr: no tree at all
        bool expected;
    };
    // Only the JSON value false turns the setting off. A 0, a text or a missing key all mean true,
    // as does having no tree, and key names match in any letter case.
    const Case cases[] = {
        {R"({"CircleGraph":{"circumferenceIsPeriod":false}})", false},
        {R"({"circlegraph":{"CIRCUMFERENCEISPERIOD":false}})", false},
        {R"({"CircleGraph":{"circumferenceIsPeriod":true}})", true},
        {R"({"CircleGraph":{"circumferenceIsPeriod":0}})", true},
        {R"({"CircleGraph":{"circumferenceIsPeriod":"no"}})", true},
        {R"({"CircleGraph":{}})", true},
        {R"({"LineGraph":{"zoom":2}})", true},
        {nullptr, true},
    };
    for (const Case& c : cases) {
        CircleGraph* g = make();
        // Starts from the opposite value, so a load that changed nothing would be noticed.
        g->setCircumferenceIsPeriod(!c.expected);
        JsonPtr tree(c.state ? jsonParse(c.state) : nullptr);
        g->loadViewState(tree.get());
        EXPECT_EQ(g->isCircumferenceIsPeriod(), c.expected) << (c.state ? c.state : "null");
        // What it writes reads back the same.
        JsonPtr out(jsonCreateObject());
        g->saveViewState(out.get());
        CircleGraph* again = make();
        again->setCircumferenceIsPeriod(!c.expected);
        again->loadViewState(out.get());
        EXPECT_EQ(again->isCircumferenceIsPeriod(), c.expected);
    }
}

TEST(CircleGraphPress, PressRulesInOrder) {
    // Bits of one button mask: L | DBL is 1026, a double-click with the left button.
    constexpr long L = 2, R = 8, CTX = 128, DBL = 1024;
    using A = PressAction;
    auto in = [](long buttons, float dist) {
        PressInput p;
        p.buttons = buttons;
        p.distance = dist;
        return p;
    };
    struct Case {
        const char* name;
        PressInput input;
        A expected;
    };
    // Takes the press by value and answers the changed copy, so each row can set just the flags it
    // needs.
    auto with = [](PressInput p, auto change) {
        change(p);
        return p;
    };
    // Many rows meet more than one rule, and the expected action shows which comes first. A
    // double-click on the name opens the menu before the name's plain click counts, and a caption
    // word wins over a dot beneath it. A right click on a dot is the step's and does not open the
    // menu. At 118 a click toggles harmonics only while the inner mode allows it, and a generated
    // scale swallows what would insert or drag.
    const Case cases[] = {
        {"double-click on the name opens the menu", with(in(L | DBL, 0), [](PressInput& p) { p.onName = true; }),
         A::OpenInnerMenu},
        {"right double-click on the name too", with(in(R | DBL, 0), [](PressInput& p) { p.onName = true; }),
         A::OpenInnerMenu},
        {"HARMONICS", with(in(L, 0), [](PressInput& p) { p.onHarmonics = true; }), A::ShowHarmonics},
        {"unit name", with(in(L, 0), [](PressInput& p) { p.onUnits = true; }), A::ShowRuler},
        {"reference name", with(in(L, 0), [](PressInput& p) { p.onName = true; }), A::ShowReference},
        {"caption word with a dot under it still switches",
         with(in(L, 0), [](PressInput& p) { p.onUnits = p.dotUnderPointer = true; }), A::ShowRuler},
        {"right click on a word opens the menu", with(in(R, 0), [](PressInput& p) { p.onUnits = true; }),
         A::OpenInnerMenu},
        {"context click opens the menu", in(L | CTX, 40), A::OpenInnerMenu},
        {"bottom strip opens the menu", with(in(L, 200), [](PressInput& p) { p.inBottomStrip = true; }),
         A::OpenInnerMenu},
        {"right click on a dot goes to the step", with(in(R, 150), [](PressInput& p) { p.dotUnderPointer = true; }),
         A::StepPress},
        {"double-click on the rim inserts", in(L | DBL, 147), A::InsertStep},
        {"double-click off the rim does nothing", in(L | DBL, 154), A::Consumed},
        {"double-click on a generated scale does nothing",
         with(in(L | DBL, 150), [](PressInput& p) { p.generatorDriven = true; }), A::Consumed},
        {"reset click inside clears the harmonics", with(in(L, 30), [](PressInput& p) { p.resetHeld = true; }),
         A::ClearHarmonics},
        {"band click toggles a step's", in(L, 118), A::ToggleHarmonics},
        {"plain click inside goes to the step press", in(L, 30), A::StepPress},
        {"no harmonics clicks on the ruler", with(in(L, 118), [](PressInput& p) { p.innerMode = 1; }), A::StepPress},
        {"a generated scale is not dragged", with(in(L, 150), [](PressInput& p) { p.generatorDriven = true; }),
         A::Consumed},
    };
    for (const Case& c : cases) EXPECT_EQ(pressAction(c.input), c.expected) << c.name;
}

TEST(CircleGraphPress, ValueEntryAtALabel) {
    struct Case {
        int labelMode, step;
        bool asUnits;
        long tag;
    };
    // The tag is the step plus 2000 for ratio entry or 5000 for units. Only label mode 1 offers
    // entry, and the tonic never does, while the period at step 12 gives 2012.
    const Case cases[] = {{1, 3, false, 2003}, {1, 3, true, 5003}, {1, 12, false, 2012}, {1, 0, false, -1},
                          {0, 3, false, -1},   {2, 3, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(labelEntryTag(c.labelMode, c.step, c.asUnits), c.tag) << c.labelMode << " " << c.step;
}

namespace {
// Shares one Plug among all tests of the suite, so a test that changes the active scale has to put
// it back.
class CircleGraphMarkers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        // Fixed text sizes make label boxes, and so the clashes between them, independent of the
        // fonts installed.
        for (float& w : build.widths.width) w = 8;
        build.widths.tallest = 10;
        graph = new CircleGraph(VSTGUI::CRect(0, 0, 472, 382), nullptr, 1, nullptr, plug, &build.widths, &harmonics);
        build.frame->addView(graph);
    }
    std::vector<CircleStepMarker> rebuild() {
        // Marks the graph for a refresh and then rebuilds on the spot, so the markers read below
        // already show the latest scale and label modes.
        graph->refresh(true);
        graph->rebuildNow();
        return graph->circleMarkersSnapshot();
    }
    // The answer points into the list passed in, so it is valid only as long as that list; null
    // means the step has no marker.
    static const CircleStepMarker* find(const std::vector<CircleStepMarker>& list, int step) {
        for (const CircleStepMarker& m : list)
            if (m.step == step) return &m;
        return nullptr;
    }
    static Plug* plug;
    // Made anew for each test, after the suite set-up has filled in the static pointer it is
    // given.
    elementtest::Build build{plug};
    std::vector<Harmonic> harmonics;
    CircleGraph* graph = nullptr;
};
Plug* CircleGraphMarkers::plug = nullptr;
} // namespace

TEST_F(CircleGraphMarkers, TwelveStepsRoundThePeriod) {
    const auto list = rebuild();
    // The tonic, eleven steps and the period, which has a marker of its own.
    ASSERT_EQ(list.size(), 13u);
    const Point centre{236, 191};
    for (int s = 0; s <= 12; ++s) {
        const CircleStepMarker* m = find(list, s);
        ASSERT_NE(m, nullptr) << s;
        EXPECT_NEAR(m->position, s * kC / 12, 1e-2) << s;
        const Point p = pointAt(centre, kRadius, s * 2 * kPi / 12);
        EXPECT_NEAR(m->handle.x, p.x, 1e-2) << s;
        EXPECT_NEAR(m->handle.y, p.y, 1e-2) << s;
        // The tonic's label never shows: the period's "P" stands at its angle.
        EXPECT_EQ(m->labelShown, s != 0) << s;
    }
    EXPECT_EQ(find(list, 0)->label, "T");
    EXPECT_EQ(find(list, 5)->label, "5");
    EXPECT_EQ(find(list, 12)->label, "P");
    graph->setLabelModes(1, 0);
    // The pointer leads into the temporary list, which lives just long enough for this comparison.
    EXPECT_EQ(find(rebuild(), 7)->label, "700.00");
}

TEST_F(CircleGraphMarkers, WrappingAndAZeroPeriod) {
    struct Case {
        const char* name;
        double num, den;        // step 3's ratio
        double periodNum;       // period ratio over 1
        float step3, period;    // expected positions
    };
    // Both wrapped ratios land here: 5/2 is 1586.31 cents, less 1200, and 5/8 is -813.69, plus
    // 1200, so each gives 386.31, about 0.32 of the way round.
    const double third = 1200 * std::log2(1.25);
    const Case cases[] = {
        {"beyond the period wraps", 5, 2, 2, float(third / 1200 * kC), kC},
        {"below the tonic wraps", 5, 8, 2, float(third / 1200 * kC), kC},
        {"a period of 0 puts every marker at the top", 5, 4, 1, 0, 0},
    };
    ScaleRef scale = plug->getActiveScale();
    for (const Case& c : cases) {
        // Scale steps are indexed without the tonic, so index 2 is the step the markers number 3.
        scale.lock()->setStepRatio(2, c.num, c.den, true);
        scale.lock()->setPeriodRatio(c.periodNum, 1, true);
        const auto list = rebuild();
        ASSERT_NE(find(list, 3), nullptr) << c.name;
        EXPECT_NEAR(find(list, 3)->position, c.step3, 0.05) << c.name;
        EXPECT_NEAR(find(list, 12)->position, c.period, 0.05) << c.name;
    }
    // Puts back the octave and the 300-cent third step, because the scale belongs to the Plug that
    // the suite shares.
    scale.lock()->setPeriodRatio(2, 1, true);
    scale.lock()->setStepRatio(2, std::pow(2.0, 0.25), 1, true);
}
