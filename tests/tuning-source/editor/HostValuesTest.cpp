// The switch position a macro parameter selects in a discrete entry's 128
// ratios: rounded half away from zero, and none outside the entry.
#include "tuning-source/editor/HostValues.h"

#include <gtest/gtest.h>

namespace {

TEST(HostValues, SwitchPositionStaysInsideTheEntry) {
    struct Case {
        double plain;
        int position;
    };
    const Case cases[] = {{0.0, 0},    {0.49, 0},    {0.5, 1},      {3.2, 3},   {126.5, 127}, {127.4, 127},
                          {127.5, -1}, {128.0, -1},  {-0.4, 0},     {-0.5, -1}, {-3.0, -1},   {1e9, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(zirade::HostValues::switchPosition(c.plain), c.position) << c.plain;
}

} // namespace
