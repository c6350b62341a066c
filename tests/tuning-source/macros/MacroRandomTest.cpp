#include "tuning-source/macros/Macro.h"
#include "tests/tuning-source/macros/ReferenceRandom.h"

#include <gtest/gtest.h>

using namespace zirade;

namespace {

// The first draws of a fresh process follow the seed-0 sequence, and the
// first macro built takes the next 2048 of them.
TEST(UniformRandom, SeedZeroSequenceMatchesReference) {
    ReferenceRandom ref;
    for (int i = 0; i < 10000; ++i) {
        const double expected = ref.next();
        const double got = uniformRandom();
        ASSERT_NEAR(got, expected, 1e-15) << "draw " << i;
        ASSERT_GT(got, 0.0);
        ASSERT_LE(got, 0.99999988);
    }
    Macro first(kMacroKindRandomise);
    for (int i = 0; i < kMacroTableSize; ++i)
        ASSERT_NEAR(first.randomTable[i], 2 * ref.next() - 1, 1e-15) << i;
    Macro second(kMacroKindRandomise);
    EXPECT_NE(first.randomTable, second.randomTable);
}

} // namespace
