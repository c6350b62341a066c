// Two-generator lattices with their link relationship, and periodicity blocks.
#include "tests/tuning-source/generators/creators/CreatorTestSupport.h"

#include "tuning-source/generators/Rank3PBScaleCreator.h"

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <set>

using namespace zirade;

// Tests the creators that combine two generators. In the lattice, intervals are products of powers
// of both, and each has two coordinates. Each coefficient row can state an equation, A times its
// own generator plus B times the other equals a number of periods, which locks or solves a
// generator when a parameter is set. In periodicity blocks the same A and B values form two unison
// vectors that bound the block, and the equation applies only while TEMPER is on. The block test
// checks the notes by arithmetic on their coordinates instead of fixed lists.
TEST_F(CreatorTest, LatticeProductsWithCoordinates) {
    set(kCreatorRank3, "UP 1", 2);
    set(kCreatorRank3, "UP 2", 1);
    // Powers 0 to 2 of 3/2 times powers 0 to 1 of 5/4 make six points, and 1/1 is left out. The
    // pair {2, 1} is 9/4 times 5/4, folded to 45/32.
    const auto list = generate(kCreatorRank3);
    EXPECT_EQ(ratioTexts(list), (std::vector<std::string>{"9/8", "5/4", "45/32", "3/2", "15/8"}));
    EXPECT_EQ(coordsOf(list), (std::vector<std::vector<int32_t>>{{2, 0}, {0, 1}, {2, 1}, {1, 0}, {1, 1}}));
    std::vector<CreatorGenerator> gens;
    build(kCreatorRank3, &gens);
    ASSERT_EQ(gens.size(), 2u);
    // The largest prime in 3/2 is 3 and in 5/4 it is 5.
    EXPECT_EQ(gens[0].maxPrime, 3);
    EXPECT_EQ(gens[1].maxPrime, 5);
    EXPECT_EQ(gens[0].maxSpan, 2);
    // For each generator the spans are its column of the coordinates, in scale order.
    EXPECT_EQ(gens[1].stepSpans, (std::vector<int32_t>{0, 1, 1, 0, 1}));
    // All four quadrants.
    set(kCreatorRank3, "UP 1", 1);
    set(kCreatorRank3, "DOWN 1", 1);
    set(kCreatorRank3, "UP 2", 1);
    set(kCreatorRank3, "DOWN 2", 1);
    // Powers -1 to 1 of both generators make nine points, and without 1/1 eight remain.
    EXPECT_EQ(ratioTexts(generate(kCreatorRank3)),
              (std::vector<std::string>{"16/15", "6/5", "5/4", "4/3", "3/2", "8/5", "5/3", "15/8"}));
    // Full chains stop at 2047 intervals.
    set(kCreatorRank3, "GENERATOR 1 RATIO", 1.6180339887, 1);
    set(kCreatorRank3, "GENERATOR 2 RATIO", 1.4142, 1);
    for (const char* n : {"UP 1", "UP 2", "DOWN 1", "DOWN 2"})
        set(kCreatorRank3, n, 2047);
    const size_t n = generate(kCreatorRank3).size();
    EXPECT_LE(n, 2047u);  // duplicates on the axes go after the cap
    // The lower bound makes sure that the limit cuts the lattice only where it must.
    EXPECT_GT(n, 1900u);
}

TEST_F(CreatorTest, DivisionOfThePeriodLocksAGenerator) {
    set(kCreatorRank3, "COEFF A 1", 12);
    set(kCreatorRank3, "PERIOD COEFF 1", 7);
    // The row reads 12 g1 = 7 periods, so g1 is 7/12 of 1200 cents.
    EXPECT_NEAR(converter->ratioToUnits(get(kCreatorRank3, "GENERATOR 1 RATIO").ratio.value()), 700.0, 1e-9);
    // A generator computed from its row can't be edited, or the equation would no longer hold.
    EXPECT_FALSE(enabled(kCreatorRank3, "GENERATOR 1 RATIO"));
    EXPECT_TRUE(enabled(kCreatorRank3, "COEFF A 1"));
    EXPECT_TRUE(enabled(kCreatorRank3, "GENERATOR 2 RATIO"));
    // Row 2 has no period coefficient yet, so its A value has no effect and is shown as a dash.
    EXPECT_FALSE(enabled(kCreatorRank3, "COEFF A 2"));
    EXPECT_EQ(text(kCreatorRank3, "COEFF A 2"), "-");
    EXPECT_EQ(text(kCreatorRank3, "COEFF A 1"), "12");
    // The B text names the generator it multiplies, which is the other one in each row.
    EXPECT_EQ(text(kCreatorRank3, "COEFF B 1"), "0 (g2)");
    EXPECT_EQ(text(kCreatorRank3, "COEFF B 2"), "0 (g1)");
    set(kCreatorRank3, "PERIOD COEFF 1", 0);
    // Without a period coefficient the row states nothing, and the generator is free again.
    EXPECT_TRUE(enabled(kCreatorRank3, "GENERATOR 1 RATIO"));
    EXPECT_FALSE(enabled(kCreatorRank3, "COEFF A 1"));
    // Stored COEFF A 0 means -1.
    set(kCreatorRank3, "COEFF A 2", creators.parseValueText(kCreatorRank3, 7, "-1"));
    set(kCreatorRank3, "PERIOD COEFF 2", 1);
    EXPECT_EQ(text(kCreatorRank3, "COEFF A 2"), "-1");
    // The row now reads -g2 = 1 period, which puts g2 one octave down at 1/2.
    EXPECT_NEAR(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio.value(), 0.5, 1e-12);
}

TEST_F(CreatorTest, LinkEquationSolvesTheOtherGenerator) {
    set(kCreatorRank3, "COEFF B 1", 1);
    set(kCreatorRank3, "PERIOD COEFF 1", 1);
    set(kCreatorRank3, "GENERATOR 1 RATIO", 3, 2);
    // The row reads g1 + g2 = 1 period, so g2 is 2 divided by 3/2.
    EXPECT_NEAR(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio.value(), 4.0 / 3.0, 1e-12);
    // One equation already ties both generators together, so the second row is switched off.
    for (const char* n : {"COEFF A 2", "COEFF B 2", "PERIOD COEFF 2"})
        EXPECT_FALSE(enabled(kCreatorRank3, n)) << n;
    EXPECT_TRUE(enabled(kCreatorRank3, "GENERATOR 1 RATIO"));
    EXPECT_TRUE(enabled(kCreatorRank3, "COEFF B 1"));
    // Editing generator 2 solves generator 1 from row 1.
    set(kCreatorRank3, "GENERATOR 2 RATIO", 5, 4);
    // The edited generator is kept and the other one gives way: 2 divided by 5/4 is 8/5.
    EXPECT_NEAR(get(kCreatorRank3, "GENERATOR 1 RATIO").ratio.value(), 8.0 / 5.0, 1e-12);

    // A solution at or below 0 units is a unison, which the lattice drops.
    set(kCreatorRank3, "GENERATOR 1 RATIO", 5, 2);
    // 2 divided by 5/2 would be 4/5, which is below 0 units, so the result is held at 1/1.
    EXPECT_EQ(ratioText(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio), "1/1");
    set(kCreatorRank3, "UP 2", 2);
    set(kCreatorRank3, "UP 1", 2);
    // With g2 at 1/1 its powers add no new notes, and those that fall on the unison must not
    // appear.
    for (const auto& i : generate(kCreatorRank3))
        EXPECT_GT(std::fabs(i.ratio.value() - 1.0), 1e-6);
    set(kCreatorRank3, "GENERATOR 1 RATIO", 2, 1);  // exactly 0 units left
    EXPECT_EQ(ratioText(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio), "1/1");
}

TEST_F(CreatorTest, LinkWithWholePeriodUnitsIsExact) {
    // One unit is one octave here. 3 periods less the 2 of 4/1 leave exactly 1, and the result has
    // to be a true 2/1 and not a rounded decimal.
    usePeriodUnits(1, 2, 1, "periods");
    set(kCreatorRank3, "COEFF B 1", 1);
    set(kCreatorRank3, "PERIOD COEFF 1", 3);
    set(kCreatorRank3, "GENERATOR 1 RATIO", 4, 1);
    EXPECT_EQ(ratioText(get(kCreatorRank3, "GENERATOR 2 RATIO").ratio), "2/1");
}

TEST_F(CreatorTest, RelinkFollowsThePeriod) {
    set(kCreatorRank3, "COEFF B 1", 1);
    set(kCreatorRank3, "PERIOD COEFF 1", 1);
    set(kCreatorRank3, "GENERATOR 1 RATIO", 3, 2);
    std::lock_guard<Scale> lock(*scale);
    scale->setPeriodRatio(3, 1, true);
    // The second argument asks for the generators to be fitted to the changed period before the
    // intervals are made.
    creators.creator(kCreatorRank3)->generate(*scale, true);
    const double g1 = get(kCreatorRank3, "GENERATOR 1 RATIO").ratio.value();
    const double g2 = get(kCreatorRank3, "GENERATOR 2 RATIO").ratio.value();
    EXPECT_NEAR(g1 * g2, 3.0, 1e-9);
    // g1 keeps its share of the period: 3/2 was 0.585 of an octave, and the same share of 3/1 is
    // about 1.90. g2 takes the rest.
    EXPECT_NEAR(std::log(g1) / std::log(3.0), std::log(1.5) / std::log(2.0), 1e-9);
}

namespace {

struct Block {
    int h, i, j, k;  // unison vectors (h, i) and (j, k) in powers of 3/2 and 5/4
};

// Steps of the n-division mapping 3/2 and 5/4 so both vectors vanish and the
// block's points land on distinct steps; -1 when there is none.
std::pair<int, int> temperingSteps(const Block& b, int n, const std::vector<std::pair<int, int>>& points) {
    // Tries all pairs of step counts, which is cheap for the small blocks used here.
    for (int s1 = 0; s1 < n; ++s1)
        for (int s2 = 0; s2 < n; ++s2) {
            // The % operator keeps the sign of its left side, so n is added to bring the result
            // into 0 to n - 1.
            auto mod = [n](long long x) { return static_cast<int>(((x % n) + n) % n); };
            // Both vectors must map to step 0. For n = 12 the pair 7 and 4 does so: (4, -1) gives
            // 28 - 4 = 24 and (0, -3) gives -12.
            if (mod(1LL * b.h * s1 + 1LL * b.i * s2) || mod(1LL * b.j * s1 + 1LL * b.k * s2))
                continue;
            std::set<int> steps;
            for (auto [x, y] : points)
                steps.insert(mod(1LL * x * s1 + 1LL * y * s2));
            // The points number n as well, so n different steps mean that each step is used
            // exactly once.
            if (static_cast<int>(steps.size()) == n)
                return {s1, s2};
        }
    return {-1, -1};
}

} // namespace

TEST_F(CreatorTest, PeriodicityBlocks) {
    // Defaults: one point, the scale is the period alone.
    EXPECT_TRUE(generate(kCreatorRank3PB).empty());
    const Block blocks[] = {
        {4, -1, 0, -3},   // 81/80, 128/125: 12
        {4, -1, -4, -2},  // 81/80, 2048/2025: 12
        {4, -1, -1, 2},   // 81/80, 25/24: 7
        {-1, 2, 0, -3},   // 25/24, 128/125: 3
        {4, -1, -1, 5},   // 81/80, 3125/3072: 19
        {4, -1, 4, -4},   // 81/80, 648/625: 12
        {-4, -2, 0, -3},  // 2048/2025, 128/125: 12
        {3, 2, 1, -5},    // 17
    };
    // The middle, an arbitrary shift and the outer limits of the position rows, as the note count
    // must not depend on where the block lies.
    const float positions[][2] = {{0, 0}, {0.3f, -0.2f}, {-0.4999f, 0.4999f}};
    for (const Block& b : blocks) {
        for (const auto& pos : positions) {
            SCOPED_TRACE(testing::Message() << b.h << "," << b.i << " " << b.j << "," << b.k << " pos " << pos[0]
                                            << "," << pos[1]);
            set(kCreatorRank3PB, "COEFF A 1", b.h >= 1 ? b.h : b.h + 1);
            set(kCreatorRank3PB, "COEFF B 1", b.i);
            set(kCreatorRank3PB, "COEFF B 2", b.j);
            set(kCreatorRank3PB, "COEFF A 2", b.k >= 1 ? b.k : b.k + 1);
            set(kCreatorRank3PB, "POS 1", pos[0]);
            set(kCreatorRank3PB, "POS 2", pos[1]);
            // The number of notes is the area spanned by the two vectors. For (4, -1) and (0, -3)
            // it is |4 * -3 - 0 * -1| = 12.
            const int det = std::abs(b.h * b.k - b.j * b.i);
            const auto list = generate(kCreatorRank3PB);
            // The period closes the block: |det| notes in all.
            ASSERT_EQ(static_cast<int>(list.size()) + 1, det);
            // Back to lattice points, 1/1 (the origin's class) included.
            std::vector<std::pair<int, int>> points{{0, 0}};
            for (const auto& i : list)
                points.push_back({i.coords[0], i.coords[1]});
            bool hasOrigin = false;
            for (const auto& i : list)
                hasOrigin |= i.coords[0] == 0 && i.coords[1] == 0;
            // If the list held the origin too, the point put in by hand would go, and the count
            // below would then fall one short.
            if (hasOrigin)
                points.erase(points.begin());
            ASSERT_EQ(static_cast<int>(points.size()), det);
            // No two points differ by a combination of the unison vectors.
            for (size_t x = 0; x < points.size(); ++x)
                for (size_t y = x + 1; y < points.size(); ++y) {
                    const long long dj = points[x].first - points[y].first, dk = points[x].second - points[y].second;
                    // Solves the difference as a combination of the two vectors by Cramer's rule.
                    // If both numerators divide by det, the factors are whole and the two points
                    // are the same note. For the first block a difference of (4, -1) gives a = -12
                    // and c = 0, so such a pair would fail.
                    const long long a = dj * b.k - dk * b.j, c = b.h * dk - b.i * dj;
                    EXPECT_FALSE(a % det == 0 && c % det == 0) << x << " " << y;
                }
            // A second, independent check: an equal division with det steps must exist that gives
            // each note its own step.
            EXPECT_NE(temperingSteps(b, det, points).first, -1);
        }
    }
}

TEST_F(CreatorTest, PeriodicityBlockExampleAndEdges) {
    set(kCreatorRank3PB, "COEFF A 1", 4);
    set(kCreatorRank3PB, "COEFF B 1", -1);
    set(kCreatorRank3PB, "COEFF A 2", -2);  // effective -3
    // COEFF A skips zero, so stored -2 stands for -3, and that is the value the block uses.
    EXPECT_EQ(text(kCreatorRank3PB, "COEFF A 2"), "-3");
    // Eleven intervals and the period make up the 12 notes of this block.
    EXPECT_EQ(ratioTexts(generate(kCreatorRank3PB)),
              (std::vector<std::string>{"16/15", "9/8", "6/5", "5/4", "4/3", "36/25", "3/2", "8/5", "5/3", "9/5",
                                        "15/8"}));
    // 12-EDO tempers both vectors: every note sits near its own step.
    for (const auto& i : generate(kCreatorRank3PB)) {
        const double steps = 12.0 * std::log2(i.ratio.value());
        EXPECT_LT(std::fabs(steps - std::round(steps)), 0.5);
    }
    // Parallel unison vectors: no block.
    set(kCreatorRank3PB, "COEFF A 1", 1);
    set(kCreatorRank3PB, "COEFF B 1", 1);
    set(kCreatorRank3PB, "COEFF A 2", 1);
    set(kCreatorRank3PB, "COEFF B 2", 1);
    // Both vectors are (1, 1), so the area is 0 and no set of notes can be bounded.
    EXPECT_TRUE(generate(kCreatorRank3PB).empty());
    // A huge block stops at 2047 intervals.
    set(kCreatorRank3PB, "COEFF B 1", 0);
    set(kCreatorRank3PB, "COEFF B 2", 0);
    set(kCreatorRank3PB, "COEFF A 1", 2048);
    set(kCreatorRank3PB, "COEFF A 2", 2048);
    set(kCreatorRank3PB, "GENERATOR 1 RATIO", 1.6180339887, 1);
    set(kCreatorRank3PB, "GENERATOR 2 RATIO", 1.4142, 1);
    // The vectors (2048, 0) and (0, 2048) span about 4.2 million points, so the limit has to stop
    // the walk early.
    EXPECT_EQ(generate(kCreatorRank3PB).size(), 2047u);
}

TEST_F(CreatorTest, PeriodicityBlockShapeAndTemper) {
    creators.isParamEnabled(kCreatorRank3PB, 0, false);
    // The period coefficients belong to the equations, which play no part while TEMPER is off.
    EXPECT_FALSE(enabled(kCreatorRank3PB, "PERIOD COEFF 1"));
    EXPECT_FALSE(enabled(kCreatorRank3PB, "PERIOD COEFF 2"));
    // SKEW and HEX POSITION only matter for the hexagon shapes, so the parallelogram shows them as
    // dashes.
    EXPECT_FALSE(enabled(kCreatorRank3PB, "SKEW"));
    EXPECT_EQ(text(kCreatorRank3PB, "SKEW"), "-");
    EXPECT_EQ(text(kCreatorRank3PB, "HEX POSITION"), "-");
    set(kCreatorRank3PB, "SHAPE", 1);
    EXPECT_EQ(text(kCreatorRank3PB, "SKEW"), "50 %");
    EXPECT_EQ(text(kCreatorRank3PB, "HEX POSITION"), "0.00");
    // Temper off: coefficients leave the generators alone.
    set(kCreatorRank3PB, "COEFF A 1", 12);
    set(kCreatorRank3PB, "PERIOD COEFF 1", 7);
    // The same values 12 and 7 would give 700 cents if the row were applied.
    EXPECT_EQ(ratioText(get(kCreatorRank3PB, "GENERATOR 1 RATIO").ratio), "3/2");
    EXPECT_TRUE(enabled(kCreatorRank3PB, "GENERATOR 1 RATIO"));
    set(kCreatorRank3PB, "TEMPER", 1);
    EXPECT_NEAR(converter->ratioToUnits(get(kCreatorRank3PB, "GENERATOR 1 RATIO").ratio.value()), 700.0, 1e-9);
    EXPECT_FALSE(enabled(kCreatorRank3PB, "GENERATOR 1 RATIO"));
    EXPECT_TRUE(enabled(kCreatorRank3PB, "PERIOD COEFF 1"));
    // TEMPER 1 brings only the first row into play.
    EXPECT_FALSE(enabled(kCreatorRank3PB, "PERIOD COEFF 2"));
    // Tempered row with a link: generator 2 follows 4 g1 - g2 = 2 periods.
    set(kCreatorRank3PB, "COEFF A 1", 4);
    set(kCreatorRank3PB, "COEFF B 1", -1);
    set(kCreatorRank3PB, "PERIOD COEFF 1", 2);
    set(kCreatorRank3PB, "GENERATOR 1 RATIO", 3, 2);
    // 4 times 701.955 less 2400 gives about 407.82 cents.
    EXPECT_NEAR(converter->ratioToUnits(get(kCreatorRank3PB, "GENERATOR 2 RATIO").ratio.value()),
                4 * converter->ratioToUnits(1.5) - 2400.0, 1e-9);
    // Unlike in the plain lattice, A of row 2 stays open under a link, because it also shapes the
    // second unison vector.
    EXPECT_TRUE(enabled(kCreatorRank3PB, "COEFF A 2"));
    EXPECT_FALSE(enabled(kCreatorRank3PB, "PERIOD COEFF 2"));
    // Hexagons of the 12-note block stay blocks.
    set(kCreatorRank3PB, "COEFF A 2", -2);
    set(kCreatorRank3PB, "TEMPER", 0);
    set(kCreatorRank3PB, "GENERATOR 2 RATIO", 5, 4);
    // Shapes 1 and 2 are the two hexagon forms. Only a non-empty list within the length limit is
    // required of them, not a fixed set of notes.
    for (int shape : {1, 2}) {
        set(kCreatorRank3PB, "SHAPE", shape);
        const auto list = generate(kCreatorRank3PB);
        EXPECT_FALSE(list.empty());
        EXPECT_LE(list.size(), 2047u);
    }
}
