// The cell of a periodicity block on its own: one point per class whatever
// float values are stored, edge points placed by the exact position however
// close it is to an edge, and empty cells.
#include "tuning-source/generators/PeriodicityBlockCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

using namespace zirade;

namespace {

using Cell = PeriodicityBlockCell;

Cell::Params params(long long h, long long i, long long j, long long k, int shape, float pos1, float pos2, float skew,
                    float hexPosition) {
    Cell::Params p;
    p.first[0] = h;
    p.first[1] = i;
    p.second[0] = j;
    p.second[1] = k;
    p.shape = shape;
    p.pos1 = pos1;
    p.pos2 = pos2;
    p.skew = skew;
    p.hexPosition = hexPosition;
    return p;
}

} // namespace

TEST(PeriodicityBlockCell, OnePointPerClassForAnyStoredValues) {
    const float tiny = std::ldexp(1.0f, -60), least = std::numeric_limits<float>::denorm_min();
    struct Values {
        float pos1, pos2, skew, hexPosition;
    };
    // Offsets far below a double's resolution at the edges, the range limits,
    // and values inexact in binary.
    const Values values[] = {
        {tiny, -tiny, 0.5f, 0},        {-least, least, 0.5f, least}, {0, 0.25f, tiny, -tiny},
        {0.25f, 0, 0.5f, tiny},        {0.4999f, -0.4999f, 0.9999f, 0.4999f}, {0.1f, 0.3f, 0.1f, -0.3f},
        {1.0f / 3, -1.0f / 3, 1.0f / 3, 1.0f / 3},
    };
    constexpr int reach = 3;
    int cells = 0;
    for (int shape = 0; shape <= 2; ++shape)
        for (const Values& v : values)
            for (int h = -reach; h <= reach; ++h)
                for (int i = -reach; i <= reach; ++i)
                    for (int j = -reach; j <= reach; ++j)
                        for (int k = -reach; k <= reach; ++k) {
                            const long long det = std::llabs(1LL * h * k - 1LL * j * i);
                            if (det == 0)
                                continue;
                            const Cell cell(params(h, i, j, k, shape, v.pos1, v.pos2, v.skew, v.hexPosition));
                            ASSERT_EQ(cell.size(), det);
                            ASSERT_TRUE(cell.contains(0, 0));
                            std::set<std::pair<long long, long long>> classes;
                            long long points = 0;
                            const int r1 = cell.window1(1 << 20), r2 = cell.window2(1 << 20);
                            for (int x = -r1; x <= r1; ++x)
                                for (int y = -r2; y <= r2; ++y)
                                    if (cell.contains(x, y)) {
                                        ++points;
                                        auto mod = [det](long long a) { return ((a % det) + det) % det; };
                                        classes.insert({mod(1LL * k * x - 1LL * j * y), mod(1LL * h * y - 1LL * i * x)});
                                    }
                            ASSERT_EQ(points, det) << "shape " << shape << " vectors " << h << "," << i << " " << j
                                                   << "," << k << " pos " << v.pos1 << "," << v.pos2 << " skew "
                                                   << v.skew << " hex " << v.hexPosition;
                            ASSERT_EQ(static_cast<long long>(classes.size()), det);
                            ++cells;
                        }
    EXPECT_GT(cells, 1000);
}

TEST(PeriodicityBlockCell, EdgePointsFollowTheExactPosition) {
    // Vectors (2, 0) and (0, 1): the points (-1, 0) and (1, 0) lie on the two
    // edges across generator 1 when the block is centred, and one class.
    const float tiny = std::ldexp(1.0f, -60), least = std::numeric_limits<float>::denorm_min();
    struct Case {
        int shape;
        float pos1, hexPosition;
        bool left, right;  // (-1, 0) and (1, 0) inside
    };
    const Case cases[] = {
        {0, 0, 0, true, false},
        {0, tiny, 0, false, true},
        {0, -tiny, 0, true, false},
        {0, least, 0, false, true},
        {0, 0.25f, 0, false, true},
        {0, -0.25f, 0, true, false},
        // A hexagon's HEX POSITION moves it along generator 1 one way for
        // hexagon +, the other way for hexagon -.
        {1, 0, 0, true, false},
        {1, 0, tiny, false, true},
        {2, 0, tiny, true, false},
        {2, 0, -tiny, false, true},
    };
    for (const Case& c : cases) {
        const Cell cell(params(2, 0, 0, 1, c.shape, c.pos1, 0, 0.5f, c.hexPosition));
        EXPECT_EQ(cell.contains(-1, 0), c.left) << c.shape << " " << c.pos1 << " " << c.hexPosition;
        EXPECT_EQ(cell.contains(1, 0), c.right) << c.shape << " " << c.pos1 << " " << c.hexPosition;
        EXPECT_TRUE(cell.contains(0, 0));
    }
}

TEST(PeriodicityBlockCell, EmptyCells) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Cell::Params cases[] = {
        params(2, 1, 4, 2, 0, 0, 0, 0.5f, 0),  // parallel vectors
        params(0, 0, 0, 1, 1, 0, 0, 0.5f, 0),  // a zero vector
        params(4, -1, 0, -3, 1, 0, 0, 1.0f, 0),  // no shaping transform
        params(4, -1, 0, -3, 0, nan, 0, 0.5f, 0),
        params(4, -1, 0, -3, 2, 0, inf, 0.5f, 0),
    };
    for (const auto& p : cases) {
        const Cell cell(p);
        EXPECT_EQ(cell.size(), 0);
        EXPECT_FALSE(cell.contains(0, 0));
    }
    // SKEW does not shape a parallelogram.
    EXPECT_EQ(Cell(params(4, -1, 0, -3, 0, 0, 0, 1.0f, 0)).size(), 12);
}
