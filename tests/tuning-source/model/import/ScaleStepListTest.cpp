// The step list's spare mark: every way of writing a slot must keep the
// slot out of the part a reset or a copy leaves alone, or an import would
// keep a stale step and a saved copy would miss one.
#include "tuning-source/model/ScaleDefinition.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace zirade;

namespace {

constexpr size_t kSlots = 2048;

void expectAllSpare(const ScaleStepList& list, const char* what) {
    for (size_t i = 0; i < list.size(); ++i)
        ASSERT_TRUE(list[i].isSpare()) << what << ": slot " << i;
}

struct Write {
    const char* what;
    std::function<void(ScaleStepList&)> write;
    size_t slot; // the slot that ends up written
};

const std::vector<Write>& writes() {
    static const std::vector<Write> all = {
        {"operator[]", [](ScaleStepList& l) { l[1500].num = 3; }, 1500},
        {"at", [](ScaleStepList& l) { l.at(2000).name = "x"; }, 2000},
        {"back", [](ScaleStepList& l) { l.back().col = 0; }, kSlots - 1},
        {"iterator", [](ScaleStepList& l) { (l.begin() + 1800)->den = 7; }, 1800},
        {"data", [](ScaleStepList& l) { l.data()[1700].num = 5; }, 1700},
        {"range for",
         [](ScaleStepList& l) {
             size_t i = 0;
             for (ScaleStep& s : l)
                 if (i++ == 1600)
                     s.num = 9;
         },
         1600},
        {"insert", [](ScaleStepList& l) { l.insert(l.cbegin() + 1400, ScaleStep(3, 2)); l.resize(kSlots); }, 1400},
        {"erase moves a written slot down",
         [](ScaleStepList& l) { l[1901].num = 11; l.erase(l.cbegin() + 5); l.resize(kSlots); }, 1900},
        {"push_back", [](ScaleStepList& l) { l.resize(kSlots - 1); l.push_back(ScaleStep(5, 4)); }, kSlots - 1},
        {"emplace_back", [](ScaleStepList& l) { l.resize(kSlots - 1); l.emplace_back(7.0, 4.0); }, kSlots - 1},
        {"assign", [](ScaleStepList& l) { l.assign(kSlots, ScaleStep(9, 8)); }, 1999},
    };
    return all;
}

} // namespace

TEST(ScaleStepList, EveryWriteIsUndoneByTheResetAndCarriedByACopy) {
    for (const Write& w : writes()) {
        ScaleStepList list(kSlots);
        list.makeAllSpare();
        w.write(list);
        ASSERT_EQ(list.size(), kSlots) << w.what;
        ASSERT_FALSE(std::as_const(list)[w.slot].isSpare()) << w.what;
        EXPECT_GT(list.spareFrom(), w.slot) << w.what;

        // A copy into a list of the same size that was clean, and into one
        // that was dirty in other places, gives the same slots.
        ScaleStepList clean(kSlots), dirty(kSlots);
        dirty[3].num = 2;
        dirty[kSlots - 2].name = "old";
        clean = list;
        dirty = list;
        for (size_t i = 0; i < kSlots; ++i) {
            const ScaleStep& a = std::as_const(list)[i];
            for (const ScaleStepList* copy : {&clean, &dirty}) {
                const ScaleStep& b = (*copy)[i];
                ASSERT_TRUE(a.num == b.num && a.den == b.den && a.name == b.name && a.col == b.col)
                    << w.what << ": slot " << i;
            }
        }

        list.makeAllSpare();
        expectAllSpare(list, w.what);
        dirty.makeAllSpare();
        expectAllSpare(dirty, w.what);
    }
}

// Reading through the const view marks nothing, so a reset after reads is cheap
// and still complete; a copy of a copy keeps what the first had.
TEST(ScaleStepList, ReadsMarkNothingAndShrinkingForgetsDroppedSlots) {
    ScaleStepList list(kSlots);
    const ScaleStepList& view = list;
    double sum = 0;
    for (size_t i = 0; i < kSlots; ++i)
        sum += view[i].value();
    EXPECT_EQ(sum, double(kSlots));
    EXPECT_EQ(list.spareFrom(), 0u);

    list[100].num = 3;
    list.resize(50);
    EXPECT_EQ(list.spareFrom(), 50u);
    list.resize(kSlots); // the slots coming back are new and spare
    expectAllSpare(list, "grown again");
}

// A definition imported over one that held a long scale keeps none of it.
TEST(ScaleStepList, DefinitionCopiesAndResetsThroughTheList) {
    ScaleDefinition big;
    big.octsize = 2000;
    for (int i = 0; i < 1999; ++i)
        big.steps[i] = ScaleStep(1000 + i, 1000);
    ScaleDefinition small;
    small.steps.resize(big.steps.size());
    small = big;
    EXPECT_EQ(small.steps[1998].num, 2998);
    ScaleDefinition fresh;
    fresh.steps.resize(big.steps.size());
    small = fresh;
    for (size_t i = 11; i < small.steps.size(); ++i)
        ASSERT_TRUE(std::as_const(small.steps)[i].isSpare()) << "slot " << i;
}
