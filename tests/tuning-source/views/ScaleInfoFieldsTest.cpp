// The information box's field rules: the reset click's entries by field, the
// reference key's positions by mapping, the map size range and the width
// fitting of a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/ScaleInfoFields.h"

using namespace zirade;
using scaleinfo::Values;

namespace {

// One line per entry: kind and the fields that matter.
std::string describe(const std::vector<EDLEntryPtr>& entries) {
    std::string out;
    for (const EDLEntryPtr& e : entries) {
        if (!out.empty()) out += " | ";
        if (auto* p = dynamic_cast<PeriodEDLEntry*>(e.get()))
            out += "period " + std::to_string(int(p->num)) + "/" + std::to_string(int(p->den)) + " u" +
                   std::to_string(p->update);
        else if (auto* s = dynamic_cast<StepsEDLEntry*>(e.get()))
            out += "steps " + std::to_string(s->numSteps);
        else if (auto* m = dynamic_cast<MapEDLEntry*>(e.get()))
            out += "map size " + std::to_string(m->size) + " start " + std::to_string(m->start);
        else if (auto* r = dynamic_cast<RefKeyEDLEntry*>(e.get()))
            out += "refkey " + std::to_string(r->noteNum);
        else if (auto* f = dynamic_cast<RefFreqEDLEntry*>(e.get()))
            out += "reffreq " + std::to_string(int(f->freq));
        else
            out += "kind " + std::to_string(e->kind);
    }
    return out;
}

TEST(ScaleInfoFields, ResetClickSetsTheSavedValueBack) {
    const Values saved;
    Values changed;
    changed.periodNum = 3;
    changed.periodDen = 2;
    changed.steps = 7;
    changed.mapSize = 5;
    changed.mapStart = 48;
    changed.refKey = 62;
    changed.refFreq = 432;
    const std::string adjusters = "kind " + std::to_string(EDLKind::kApplyAdjusters);
    struct Case {
        int tag;
        bool savedKeyMapped;
        std::string entries;
    } cases[] = {
        {tags::kScaleInfoPeriod, true, adjusters + " | period 2/1 u1"},
        {tags::kScaleInfoPeriodLog, true, adjusters + " | period 2/1 u1"},
        {tags::kSteps, true, "steps 12"},
        // The other map value stays as it is now.
        {tags::kMapSize, true, "map size 12 start 48"},
        {tags::kMapStartKey, true, "map size 5 start 60"},
        {tags::kRefKey, true, "refkey 69"},
        {tags::kRefKey, false, ""},
        {tags::kRefFreq, true, "reffreq 440"},
        {tags::kScaleName, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(scaleinfo::resetEntries(c.tag, 3, changed, saved, c.savedKeyMapped)), c.entries) << c.tag;
        // Values that agree post nothing.
        EXPECT_EQ(describe(scaleinfo::resetEntries(c.tag, 3, saved, saved, c.savedKeyMapped)), "") << c.tag;
    }
}

TEST(ScaleInfoFields, PeriodResetComparesNumeratorAndDenominator) {
    Values now, saved;
    now.periodNum = 4;
    now.periodDen = 2; // the same ratio, written otherwise
    EXPECT_EQ(scaleinfo::resetEntries(tags::kScaleInfoPeriod, 0, now, saved, true).size(), 2u);
}

TEST(ScaleInfoFields, MapSizeRunsFromOneTo128) {
    struct Case {
        int typed, size;
    } cases[] = {{0, 1}, {1, 1}, {12, 12}, {128, 128}, {129, 128}, {-5, 1}};
    for (const Case& c : cases) EXPECT_EQ(scaleinfo::fieldMapSize(c.typed), c.size) << c.typed;
    // A saved map size of 0 (an old state) is set back as 1.
    Values now, saved;
    saved.mapSize = 0;
    auto entries = scaleinfo::resetEntries(tags::kMapSize, 0, now, saved, true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(static_cast<MapEDLEntry*>(entries[0].get())->size, 1);
}

TEST(ScaleInfoFields, ReferenceKeyPositionsByMapping) {
    const std::vector<int> mapped = {60, 62, 64, 65, 67, 69, 71};
    struct Case {
        const char* name;
        int refKey;
        bool generated;
        int autoMap;
        bool linked;
        int value, positions;
    } cases[] = {
        {"black-key automatic mapping", 61, true, 622, false, 25, 53},
        {"black-key mapping, white key", 60, true, 625, false, -1, 53},
        {"white-key automatic mapping", 69, true, 618, false, 40, 75},
        {"not generated: mapped keys", 69, false, 622, false, 5, 7},
        {"chromatic automatic mapping", 69, true, 614, false, 5, 7},
        {"linked", 69, false, -1, true, 69, 128},
        {"unmapped reference key", 61, false, -1, false, -1, 7},
    };
    for (const Case& c : cases) {
        const scaleinfo::RefKeyField f = scaleinfo::refKeyField(c.refKey, c.generated, c.autoMap, c.linked, mapped);
        EXPECT_EQ(f.value, c.value) << c.name;
        EXPECT_EQ(f.positions, c.positions) << c.name;
    }
}

TEST(ScaleInfoFields, RowWidthGrowsToItsTextAndShrinksOnlyWhenReleased) {
    struct Case {
        float measured, current;
        bool pressed;
        float change;
    } cases[] = {{40, 25, false, 15}, {40, 25, true, 15}, {25, 40, false, -15},
                 {25, 40, true, 0},   {25.0005f, 25, false, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(scaleinfo::widthChange(c.measured, c.current, c.pressed), c.change)
            << c.measured << " " << c.current << " " << c.pressed;
}

} // namespace

namespace {

// The reset click on a live scale: only the changed value goes back, the
// other map value is taken as it is now.
TEST(ScaleInfoBoxReset, MapSizeGoesBackWithTheCurrentStart) {
    Plug plug(nullptr);
    ScaleRef scale = plug.getActiveScale();
    ASSERT_TRUE(scale);
    int savedSize = 0;
    {
        auto held = scale.lock();
        savedSize = held->savedDefinition().mapsize;
        held->setMapSize(savedSize == 5 ? 6 : 5);
        held->setTonicKey(48, true);
    }
    auto* box = new ScaleInfoBox(VSTGUI::CRect(0, 0, 472, 178), nullptr, 1, 0, nullptr, nullptr, &plug,
                                 [&] { return plug.getActiveScale(); }, nullptr);
    std::vector<EDLEntryPtr> posted;
    box->setEntrySink([&](EDLEntryPtr e) { posted.push_back(std::move(e)); });
    box->resetField(tags::kMapSize);
    box->resetField(tags::kSteps);
    box->resetField(tags::kRefFreq);
    ASSERT_EQ(posted.size(), 1u);
    auto* map = dynamic_cast<MapEDLEntry*>(posted[0].get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size, savedSize);
    EXPECT_EQ(map->start, 48);
    box->forget();
}

} // namespace
