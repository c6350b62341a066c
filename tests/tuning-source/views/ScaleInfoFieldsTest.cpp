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
#include "tuning-source/views/MiddleBoxDragFrame.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDragContainer.h"
#include <functional>
#include <memory>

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

// ---- drops ----

struct TagListener : VSTGUI::CControlListener {
    std::vector<std::pair<long, float>> got;
    std::function<void()> during;
    void valueChanged(VSTGUI::CControl* c) override {
        got.emplace_back(c->getTag(), c->getValue());
        if (during) during();
    }
};

VSTGUI::CDragContainer filesDrag(const std::vector<std::string>& paths) { return VSTGUI::CDragContainer(paths); }

TEST(ScaleInfoBoxDrop, OneScaleFileLoadsIntoTheActiveScale) {
    Plug plug(nullptr);
    TagListener editor;
    auto* box = new ScaleInfoBox(VSTGUI::CRect(0, 0, 472, 178), nullptr, 1, 0, &editor, nullptr, &plug,
                                 [&] { return plug.getActiveScale(); }, nullptr);
    std::vector<EDLEntryPtr> posted;
    box->setEntrySink([&](EDLEntryPtr e) { posted.push_back(std::move(e)); });
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool accepted;
    } cases[] = {
        {"one scl", {"/tmp/a.scl"}, true},
        {"one tun among others", {"/tmp/a.txt", "/tmp/b.TUN", "/tmp/c.kbm"}, true},
        {"one own scale file", {"/tmp/a.roredoruzod"}, true},
        {"two scl", {"/tmp/a.scl", "/tmp/b.scl"}, false},
        {"no scale file", {"/tmp/a.mid"}, false},
    };
    const VSTGUI::CPoint at(10, 10);
    for (const Case& c : cases) {
        editor.got.clear();
        VSTGUI::CDragContainer drag = filesDrag(c.files);
        EXPECT_EQ(box->onDragEnter(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        EXPECT_EQ(box->onDragMove(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(editor.got, (std::vector<std::pair<long, float>>{{748, 1.0f}})) << c.name;
        } else {
            EXPECT_TRUE(editor.got.empty()) << c.name << ": nothing is highlighted";
        }
        box->onDragLeave(&drag, at);
        EXPECT_EQ(box->getDragKind(), -1) << c.name;
    }
    // A drop on a plain scale: the adjusters, then the load alone.
    VSTGUI::CDragContainer drag = filesDrag({"/tmp/x.txt", "/tmp/b.tun"});
    box->onDragEnter(&drag, at);
    EXPECT_TRUE(box->onDrop(&drag, at));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->kind, EDLKind::kApplyAdjusters);
    auto* group = dynamic_cast<EDLGroupEntry*>(posted[1].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 1u);
    auto* load = dynamic_cast<ScaleListEDLEntry*>(group->entries[0].get());
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->action, ScaleListEDLEntry::kLoad);
    EXPECT_EQ(load->index, plug.getActiveScaleIndex());
    EXPECT_EQ(load->sources, (std::vector<std::string>{"/tmp/b.tun"}));
    // On a generated scale the generator is left first.
    posted.clear();
    plug.getActiveScale().lock()->beginScaleCreator(nullptr);
    box->onDragEnter(&drag, at);
    EXPECT_TRUE(box->onDrop(&drag, at));
    ASSERT_EQ(posted.size(), 2u);
    group = dynamic_cast<EDLGroupEntry*>(posted[1].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 2u);
    auto* leave = dynamic_cast<ScaleCreatorEDLEntry*>(group->entries[0].get());
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->action, ScaleCreatorEDLEntry::kExitScaleCreatorCancel);
    EXPECT_NE(dynamic_cast<ScaleListEDLEntry*>(group->entries[1].get()), nullptr);
    // A drop that was never accepted posts nothing.
    posted.clear();
    VSTGUI::CDragContainer two = filesDrag({"/tmp/a.scl", "/tmp/b.scl"});
    box->onDragEnter(&two, at);
    EXPECT_FALSE(box->onDrop(&two, at));
    EXPECT_TRUE(posted.empty());
    box->forget();
}

TEST(ScaleInfoBoxDrop, MidiFilesOnTheMiddleFrame) {
    Plug plug(nullptr);
    TagListener editor;
    auto* frame = new MiddleBoxDragFrame(VSTGUI::CRect(0, 0, 400, 300), nullptr, 811, VSTGUI::CColor{},
                                         VSTGUI::CColor{}, 0, 6, &plug, &editor);
    frame->setExportFolder([] { return std::string("/tmp/exported/"); });
    std::vector<std::string> dropped;
    editor.during = [&] { frame->droppedMidiFiles(dropped); };
    const VSTGUI::CPoint at(10, 10);
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool accepted;
    } cases[] = {
        {"one mid", {"/tmp/a.MID"}, true},
        {"mid among others", {"/tmp/a.scl", "/tmp/b.mid"}, true},
        {"only exported files", {"/tmp/exported/a.mid"}, false},
        {"no mid", {"/tmp/a.scl"}, false},
    };
    for (const Case& c : cases) {
        editor.got.clear();
        VSTGUI::CDragContainer drag = filesDrag(c.files);
        EXPECT_EQ(frame->onDragEnter(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        EXPECT_EQ(frame->onDragMove(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        frame->onDragLeave(&drag, at);
        if (c.accepted) {
            EXPECT_EQ(editor.got, (std::vector<std::pair<long, float>>{{811, 1.0f}, {811, 0.0f}})) << c.name;
        }
    }
    VSTGUI::CDragContainer drag = filesDrag({"/tmp/a.scl", "/tmp/b.mid", "/tmp/exported/c.mid"});
    editor.got.clear();
    frame->onDragEnter(&drag, at);
    EXPECT_TRUE(frame->onDrop(&drag, at));
    EXPECT_EQ(editor.got.back(), (std::pair<long, float>(811, 797.0f)));
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/b.mid", "/tmp/exported/c.mid"}));
    frame->droppedMidiFiles(dropped);
    EXPECT_TRUE(dropped.empty()) << "outside the drop notice there is no drop";
    // A full scale list refuses the drag and the drop.
    std::vector<ScaleRef> full;
    for (int i = 0; i < 128; ++i) full.emplace_back(std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr));
    plug.setScaleList(std::move(full));
    ASSERT_EQ(plug.getNumScales(), 128);
    EXPECT_EQ(frame->onDragEnter(&drag, at), VSTGUI::CView::kDropNone);
    EXPECT_FALSE(frame->onDrop(&drag, at));
    frame->forget();
}

} // namespace
