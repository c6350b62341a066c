/*
 * One thread reads a shared converter in a loop while the main thread switches it between cents
 * and commas. Each pass takes a single snapshot and checks that its name and size belong together.
 */
#include "tuning-source/model/LIMConvert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zirade;

namespace {

// Readers always see a whole converter: cents or commas, never a mix.
TEST(SharedLIMConvert, ReadersSeeWholeConverters) {
    SharedLIMConvert shared;
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop.load()) {
            auto c = shared.get();
            double units = c->ratioToUnits(2.0);
            bool cents = c->unitName == "cents" && units == 1200.0;
            bool commas = c->unitName == "commas" && std::abs(units - 55.79) < 0.01;
            if (!cents && !commas)
                ++mixed;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(i % 2 ? shared.set(1200, 2, 1, "cents") : shared.set(1, 81, 80, "commas"));
    }
    // The last round, i = 1999, set cents, and this refused measure must leave them in place.
    EXPECT_FALSE(shared.set(1, 1, 1, "commas"));
    stop = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(shared.get()->unitName, "cents");
}

} // namespace
