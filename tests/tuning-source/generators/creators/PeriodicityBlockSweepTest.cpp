// Periodicity blocks over many small unison-vector pairs, every shape and
// placements that put lattice points on the edges: each block holds exactly
// one note per class, and parallelograms that the former floating-point test
// already got right keep their notes.
#include "tests/tuning-source/generators/creators/CreatorTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define BLOCK_SWEEP_THIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCK_SWEEP_THIN 1
#endif
#endif

using namespace zirade;

namespace {

#ifdef BLOCK_SWEEP_THIN
constexpr int kSweepStride = 4;  // the sanitizer build takes every fourth pair
#else
constexpr int kSweepStride = 1;
#endif

struct Placement {
    float pos1, pos2, skew, hexPosition;
};

// Defaults first; the dyadic values put lattice points on edges and corners
// of many blocks, the others are inexact in binary or at the range limits.
const Placement kParallelograms[] = {
    {0, 0, 0.5f, 0},       {0.25f, -0.25f, 0.5f, 0}, {0.375f, 0.125f, 0.5f, 0},
    {0.1f, -0.3f, 0.5f, 0}, {-0.4999f, 0.4999f, 0.5f, 0},
};
const Placement kHexagons[] = {
    {0, 0, 0.5f, 0},          {0, 0.25f, 0.5f, 0},           {0.25f, -0.25f, 0.75f, 0.25f},
    {0.375f, 0.125f, 0.25f, -0.25f}, {0.1f, -0.3f, 0.2f, 0.4999f}, {-0.4999f, 0.4999f, 0.9999f, -0.4999f},
    {0, 0, 0, 0},             {0.25f, 0.25f, 0.5f, -0.5f / 3},
};

struct SweepBlock {
    int a1, b1, a2, b2;  // effective coefficients
    int m1, m2, shape;
    Placement place;
    long long h() const { return 1LL * m1 * a1; }
    long long i() const { return 1LL * m1 * b1; }
    long long j() const { return 1LL * m2 * b2; }
    long long k() const { return 1LL * m2 * a2; }
    long long det() const { return std::llabs(h() * k() - j() * i()); }
};

std::ostream& operator<<(std::ostream& os, const SweepBlock& b) {
    return os << "COEFF A/B 1 " << b.a1 << "," << b.b1 << " COEFF A/B 2 " << b.a2 << "," << b.b2 << " MULT " << b.m1
              << "," << b.m2 << " SHAPE " << b.shape << " POS " << b.place.pos1 << "," << b.place.pos2 << " SKEW "
              << b.place.skew << " HEX " << b.place.hexPosition;
}

// Every pair of unison vectors with coefficients in -6..6 (COEFF A never 0),
// each with one multiplier pair, shape and placement taken in turn.
template <typename Fn>
void forEachSweepBlock(Fn&& fn) {
    int n = 0;
    for (int a1 = -6; a1 <= 6; ++a1)
        for (int b1 = -6; b1 <= 6; ++b1)
            for (int a2 = -6; a2 <= 6; ++a2)
                for (int b2 = -6; b2 <= 6; ++b2) {
                    if (a1 == 0 || a2 == 0 || a1 * a2 == b1 * b2)
                        continue;
                    if (::testing::Test::HasFailure())
                        return;  // the first faulty block tells enough
                    const int s = n++;
                    if (s % kSweepStride != 0)
                        continue;
                    SweepBlock b{a1, b1, a2, b2, 1 + s % 3, 1 + s / 3 % 3, s / 9 % 3, {}};
                    b.place = b.shape == 0 ? kParallelograms[s / 27 % std::size(kParallelograms)]
                                           : kHexagons[s / 27 % std::size(kHexagons)];
                    fn(b);
                }
}

// Class of a lattice point modulo the unison vectors: its block coordinates
// modulo the determinant.
std::pair<long long, long long> classOf(const SweepBlock& b, long long j, long long k) {
    const long long d = b.det();
    auto mod = [d](long long x) { return ((x % d) + d) % d; };
    return {mod(b.k() * j - b.j() * k), mod(b.h() * k - b.i() * j)};
}

// The former test of a parallelogram, in doubles, kept as the reference.
std::set<std::pair<int, int>> formerParallelogram(const SweepBlock& b) {
    const double d = std::fabs(double(b.h()) * double(b.k()) - double(b.j()) * double(b.i()));
    const double p1 = b.place.pos1, p2 = b.place.pos2, e = 0.5;
    const double uMax = std::fabs(p1) + e, vMax = std::fabs(p2) + e;
    auto window = [](double x) { return static_cast<int>(std::min(std::ceil(x) + 1.0, 2047.0)); };
    const int r1 = window(uMax * std::fabs(double(b.h())) + vMax * std::fabs(double(b.j())));
    const int r2 = window(uMax * std::fabs(double(b.i())) + vMax * std::fabs(double(b.k())));
    std::set<std::pair<int, int>> points;
    for (int j = -r1; j <= r1; ++j)
        for (int k = -r2; k <= r2; ++k) {
            const double u = (double(b.k()) * j - double(b.j()) * k) / d;
            const double v = (double(b.h()) * k - double(b.i()) * j) / d;
            if (p1 - e <= u && u < p1 + e && p2 - e <= v && v < p2 + e)
                points.insert({j, k});
        }
    return points;
}

bool onePerClass(const SweepBlock& b, const std::set<std::pair<int, int>>& points) {
    std::set<std::pair<long long, long long>> classes;
    for (auto [j, k] : points)
        classes.insert(classOf(b, j, k));
    return static_cast<long long>(points.size()) == b.det() && classes.size() == points.size();
}

} // namespace

class PeriodicityBlockSweep : public CreatorTest {
protected:
    void use(const SweepBlock& b) {
        set(kCreatorRank3PB, "COEFF A 1", b.a1 >= 1 ? b.a1 : b.a1 + 1);
        set(kCreatorRank3PB, "COEFF B 1", b.b1);
        set(kCreatorRank3PB, "COEFF A 2", b.a2 >= 1 ? b.a2 : b.a2 + 1);
        set(kCreatorRank3PB, "COEFF B 2", b.b2);
        set(kCreatorRank3PB, "MULT 1", b.m1);
        set(kCreatorRank3PB, "MULT 2", b.m2);
        set(kCreatorRank3PB, "SHAPE", b.shape);
        set(kCreatorRank3PB, "POS 1", b.place.pos1);
        set(kCreatorRank3PB, "POS 2", b.place.pos2);
        set(kCreatorRank3PB, "SKEW", b.place.skew);
        set(kCreatorRank3PB, "HEX POSITION", b.place.hexPosition);
    }
    // The block's lattice points, the origin (the 1/1 the creator leaves
    // out) included; a repeated class or a second 1/1 fails the test.
    std::set<std::pair<int, int>> blockPoints(const SweepBlock& b) {
        use(b);
        std::set<std::pair<int, int>> points{{0, 0}};
        std::set<std::pair<long long, long long>> classes{{0, 0}};
        for (const auto& n : generate(kCreatorRank3PB)) {
            EXPECT_TRUE(classes.insert(classOf(b, n.coords[0], n.coords[1])).second)
                << b << ": second note of a class at " << n.coords[0] << "," << n.coords[1];
            points.insert({n.coords[0], n.coords[1]});
        }
        return points;
    }
};

TEST_F(PeriodicityBlockSweep, EveryBlockHoldsOneNotePerClass) {
    int blocks = 0;
    forEachSweepBlock([&](const SweepBlock& b) {
        const auto points = blockPoints(b);
        ++blocks;
        ASSERT_EQ(static_cast<long long>(points.size()), b.det()) << b;
    });
    EXPECT_GT(blocks, 20000 / kSweepStride);
}

TEST_F(PeriodicityBlockSweep, ParallelogramsRightBeforeKeepTheirNotes) {
    int compared = 0;
    forEachSweepBlock([&](SweepBlock b) {
        if (b.shape != 0) {
            // Every pair is a parallelogram here, at the hexagon's position.
            b.shape = 0;
            b.place.skew = 0.5f;
            b.place.hexPosition = 0;
        }
        const auto former = formerParallelogram(b);
        if (!onePerClass(b, former))
            return;
        ++compared;
        ASSERT_EQ(blockPoints(b), former) << b;
    });
    EXPECT_GT(compared, 20000 / kSweepStride);
}

TEST_F(PeriodicityBlockSweep, ReportedBlocks) {
    struct Case {
        SweepBlock block;
        int notes;  // with the period
    };
    const Case cases[] = {
        // 15625/15552 and 81/80, hexagon + moved by a quarter: was 21.
        {{-5, 6, -1, 4, 1, 1, 1, {0, 0.25f, 0.5f, 0}}, 19},
        // (81/80)^2 and 25/24, hexagon +: was 16.
        {{4, -1, 2, -1, 2, 1, 1, {0, 0, 0.5f, 0}}, 14},
        // 81/80 and 128/125.
        {{4, -1, -3, 0, 1, 1, 0, {0, 0, 0.5f, 0}}, 12},
        {{4, -1, -3, 0, 1, 1, 1, {0, 0, 0.5f, 0}}, 12},
        {{4, -1, -3, 0, 1, 1, 2, {0, 0, 0.5f, 0}}, 12},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.det(), c.notes) << c.block;
        EXPECT_EQ(blockPoints(c.block).size(), static_cast<size_t>(c.notes)) << c.block;
    }
}
