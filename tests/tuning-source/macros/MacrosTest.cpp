/*
 * Google Test cases for the Macros list: index rules, per-kind counts, JSON loading, copying and
 * deferred destruction. Most cases fill a list through a helper that takes the list's lock, then
 * read it back through at, getMacro and countOfKind. The counts are checked after inserts,
 * removals, loads and clears because they must stay in step with the list's contents. One case
 * keeps a raw pointer across a clear to show how long a macro lives.
 */
#include "tuning-source/macros/Macros.h"

#include "Libraries/Framework/JsonNode.h"

#include <gtest/gtest.h>

#include <string>

using namespace zirade;

namespace {

std::string printed(const Macros& list) {
    JsonPtr json(list.toJson());
    JsonText text(jsonPrintUnformatted(json.get()));
    return text.get();
}

// Holds the lock for the whole batch. The index is read from count() each time round, so the kinds
// are appended in the order given.
void fill(Macros& list, std::initializer_list<int> kinds) {
    list.lock();
    for (int k : kinds)
        list.insertNewMacro(list.count(), k);
    list.unlock();
}

TEST(Macros, GetMacroClampsAndFallsBack) {
    Macros list(kMacro0);
    // An empty list still answers with a macro, a bypassed Bend, so a caller gets no null. Once
    // filled, indexes are clamped: -5 gives the first entry and 7 the last of three.
    Macro* fallback = list.getMacro(3);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->bypass);
    EXPECT_EQ(fallback->type, kMacroKindBend);
    fill(list, {kMacroKindBend, kMacroKindSwitch, kMacroKindTranspose});
    EXPECT_EQ(list.getMacro(-5), list.at(0));
    EXPECT_EQ(list.getMacro(7), list.at(2));
}

TEST(Macros, InsertAndRemoveRules) {
    Macros list(kScaleMacro0);
    list.lock();
    list.insertNewMacro(0, kMacroKindSwitch);
    list.insertNewMacro(1, kMacroKindSwitch);
    // Valid insert positions run from 0 to count(). With two macros 3 is refused, and no gap is
    // created.
    list.insertNewMacro(3, kMacroKindBend);  // above the count
    list.insertNewMacro(-1, kMacroKindBend);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.countOfKind(kMacroKindSwitch), 2);
    // Ownership passes to the call even when the position is refused, so the rejected macro is
    // freed and not handed back.
    list.insertMacro(5, std::make_unique<Macro>(kMacroKindBend));  // refused and destroyed
    list.insertMacro(0, std::make_unique<Macro>(kMacroKindScaleMorph));
    EXPECT_EQ(list.at(0)->type, kMacroKindScaleMorph);
    // Removal stops one short of insertion: count() is a valid place to insert but not an entry to
    // remove.
    list.removeMacro(list.count());
    list.removeMacro(-1);
    EXPECT_EQ(list.count(), 3);
    list.removeMacro(1);
    EXPECT_EQ(list.countOfKind(kMacroKindSwitch), 1);
    EXPECT_EQ(list.countOfKind(10), 0);
    EXPECT_EQ(list.countOfKind(-1), 0);
    while (list.count() < kNumMacros)
        list.insertNewMacro(list.count(), kMacroKindBend);
    // The limit of 146 applies wherever the insert lands, so both the end and the front are tried
    // on a full list.
    list.insertNewMacro(kNumMacros, kMacroKindBend);  // a 147th is refused
    list.insertNewMacro(0, kMacroKindBend);
    EXPECT_EQ(list.count(), kNumMacros);
    list.unlock();
}

// The two queries look at different flags. The active one ignores bypass but needs fixedScale off;
// the unbypassed one ignores fixedScale but needs bypass off.
TEST(Macros, ActiveScaleMorph) {
    Macros list(kMacro0);
    fill(list, {kMacroKindScaleMorph});
    list.at(0)->bypass = true;
    EXPECT_TRUE(list.hasActiveScaleMorph());
    EXPECT_FALSE(list.hasUnbypassedScaleMorph());
    list.at(0)->fixedScale = true;
    EXPECT_FALSE(list.hasActiveScaleMorph());
    list.at(0)->bypass = false;
    EXPECT_TRUE(list.hasUnbypassedScaleMorph());
}

TEST(Macros, JsonRoundTripAndLimits) {
    Macros list(kMacro0);
    // Both an empty macro list and a false parallel flag are left out of the text.
    EXPECT_EQ(printed(list), R"({"versionNumber":110})");
    list.setParallel(true);
    EXPECT_EQ(printed(list), R"({"parallel":true,"versionNumber":110})");
    fill(list, {kMacroKindBend, kMacroKindPriorityAdjuster, kMacroKindTranspose});
    const std::string text = printed(list);
    JsonPtr json(jsonParse(text.c_str()));
    Macros copy(kMacro0);
    copy.fromJson(json.get(), false, -1, -1);
    EXPECT_EQ(printed(copy), text);
    EXPECT_TRUE(copy.isParallel());
    EXPECT_EQ(copy.countOfKind(kMacroKindPriorityAdjuster), 1);

    Macros scaleList(kScaleMacro0);
    // Passing true skips priority adjusters while loading, so three saved macros become two and
    // keep their order.
    scaleList.fromJson(json.get(), true, -1, -1);
    ASSERT_EQ(scaleList.count(), 2);
    EXPECT_EQ(scaleList.at(0)->type, kMacroKindBend);
    EXPECT_EQ(scaleList.at(1)->type, kMacroKindTranspose);

    std::string many = R"({"macros": [)";
    for (int i = 0; i < 200; ++i)
        many += std::string(i ? "," : "") + "{\"type\": 1}";
    many += "]}";
    JsonPtr big(jsonParse(many.c_str()));
    // Loading replaces everything: 200 entries stop at the limit, and the parallel flag, true from
    // the earlier load, falls back to false because the text lacks it.
    copy.fromJson(big.get(), false, -1, -1);
    EXPECT_EQ(copy.count(), kNumMacros);
    EXPECT_EQ(copy.countOfKind(kMacroKindSwitch), kNumMacros);
    EXPECT_FALSE(copy.isParallel());

    // A null root also counts as a load, and empties the list.
    copy.fromJson(nullptr, false, -1, -1);
    EXPECT_EQ(copy.count(), 0);
}

TEST(Macros, DeferredClearKeepsMacrosUntilReleased) {
    Macros list(kMacro0);
    fill(list, {kMacroKindBend, kMacroKindSwitch});
    Macro* held = list.getMacro(1);
    // A deferred clear empties the list and its counts at once but parks the macros, so held stays
    // valid until releaseDeferred. It must not be used after that call.
    list.clear(true);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.countOfKind(kMacroKindSwitch), 0);
    EXPECT_EQ(held->type, kMacroKindSwitch);  // still alive
    EXPECT_EQ(list.deferredCount(), 2);
    EXPECT_TRUE(list.hasDeferred()); // what the editor's idle asks before it releases
    list.releaseDeferred();
    EXPECT_EQ(list.deferredCount(), 0);
    EXPECT_FALSE(list.hasDeferred());
    fill(list, {kMacroKindBend});
    // Without deferral nothing is parked, so there is nothing to release later.
    list.clear(false);
    EXPECT_EQ(list.deferredCount(), 0);
    EXPECT_FALSE(list.hasDeferred());
}

TEST(Macros, CopyFromCopiesEachMacro) {
    Macros a(kScaleMacro0), b(kScaleMacro0);
    fill(a, {kMacroKindExpandContract, kMacroKindSnapToRatio});
    a.setParallel(true);
    b.copyFrom(a);
    ASSERT_EQ(b.count(), 2);
    // The copy owns separate macros; sharing them would let an edit in one list change the other.
    EXPECT_NE(b.at(0), a.at(0));
    EXPECT_EQ(b.at(1)->type, kMacroKindSnapToRatio);
    EXPECT_TRUE(b.isParallel());
    EXPECT_EQ(b.countOfKind(kMacroKindExpandContract), 1);
}

} // namespace
