// The information box's field rules: the reset click's entries by field, the
// reference key's positions by mapping, the map size range and the width
// fitting of a row, and the icons beside MAP START and REF NOTE clear of the
// link between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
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
    // Casts are tried in turn, and an entry of another class is written as its kind number alone.
    // Period parts and the frequency are cut to whole numbers, so a difference behind the decimal
    // point does not show: 440.5 would read as 440.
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
    // Default values play the saved scale: period 2/1, 12 steps, map size 12 from key 60,
    // reference key 69 at 440. Each value set on changed below differs from these, so a reset that
    // picked the wrong side would show in the text.
    const Values saved;
    Values changed;
    changed.periodNum = 3;
    changed.periodDen = 2;
    changed.steps = 7;
    changed.mapSize = 5;
    changed.mapStart = 48;
    changed.refKey = 62;
    changed.refFreq = 432;
    // A period reset posts two entries, the adjusters first and then the period; the other fields
    // post one entry without the adjusters.
    const std::string adjusters = "kind " + std::to_string(EDLKind::kApplyAdjusters);
    struct Case {
        int tag;
        // Tells whether the saved reference key is mapped. When it is not, the reference key's
        // reset posts nothing, even though 62 and 69 differ.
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
        // The changed values are the current ones here. Map size and start travel in one entry, so
        // resetting one must carry the other's current value: size 12 goes with start 48, start 60
        // with size 5.
        EXPECT_EQ(describe(scaleinfo::resetEntries(c.tag, 3, changed, saved, c.savedKeyMapped)), c.entries) << c.tag;
        // Values that agree post nothing.
        EXPECT_EQ(describe(scaleinfo::resetEntries(c.tag, 3, saved, saved, c.savedKeyMapped)), "") << c.tag;
    }
}

TEST(ScaleInfoFields, PeriodResetComparesNumeratorAndDenominator) {
    Values now, saved;
    now.periodNum = 4;
    now.periodDen = 2; // the same ratio, written otherwise
    // 4/2 equals the saved 2/1 as a ratio, yet both the adjusters and the period are posted,
    // because numerator and denominator are compared one by one.
    EXPECT_EQ(scaleinfo::resetEntries(tags::kScaleInfoPeriod, 0, now, saved, true).size(), 2u);
}

TEST(ScaleInfoFields, MapSizeRunsFromOneTo128) {
    struct Case {
        int typed, size;
    } cases[] = {{0, 1}, {1, 1}, {12, 12}, {128, 128}, {129, 128}, {-5, 1}};
    // Typed sizes are clamped to 1..128, so 0 and -5 become 1 and 129 becomes 128.
    for (const Case& c : cases) EXPECT_EQ(scaleinfo::fieldMapSize(c.typed), c.size) << c.typed;
    // A saved map size of 0 (an old state) is set back as 1.
    Values now, saved;
    // The current size is the default 12, which differs from the saved one, so an entry is posted;
    // its size goes through the same lower bound of 1.
    saved.mapSize = 0;
    auto entries = scaleinfo::resetEntries(tags::kMapSize, 0, now, saved, true);
    // Stops the test before entries[0] is read from an empty list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(static_cast<MapEDLEntry*>(entries[0].get())->size, 1);
}

TEST(ScaleInfoFields, ReferenceKeyPositionsByMapping) {
    // The white keys from 60 to 71. Where the field counts mapped keys, its value is the index in
    // this list: 69 stands at index 5 of 7, and 61 is absent and gives -1.
    const std::vector<int> mapped = {60, 62, 64, 65, 67, 69, 71};
    // Values count from 0 and positions is how many there are. Keys 0 to 127 hold 75 white and 53
    // black ones: ten full octaves give 70 and 50, and keys 120 to 127 add 5 and 3. Key 61 has
    // five octaves of five black keys below it, hence 25; key 69 has 35 white keys plus C, D, E, F
    // and G below it, hence 40.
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
        // The editor's reference-key notices read the same field.
        {"linked generated, white keys: C5 is the 35th white key", 60, true, 618, true, 35, 75},
        {"linked generated, black keys: C#5", 61, true, 622, true, 25, 53},
        {"linked generated, a white key on black keys", 60, true, 625, true, -1, 53},
        {"linked generated, no key-list mapping: the key itself", 60, true, 617, true, 60, 128},
        {"unmapped reference key", 61, false, -1, false, -1, 7},
    };
    for (const Case& c : cases) {
        // A black-key or white-key mapping counts when the scale is generated, linked or not.
        // Otherwise a linked field shows the key itself out of 128, and an unlinked one the index
        // among the mapped keys. A key of the wrong colour gives -1 but leaves the number of
        // positions as it is.
        const scaleinfo::RefKeyField f = scaleinfo::refKeyField(c.refKey, c.generated, c.autoMap, c.linked, mapped);
        EXPECT_EQ(f.value, c.value) << c.name;
        EXPECT_EQ(f.positions, c.positions) << c.name;
    }
}

TEST(ScaleInfoFields, RowWidthGrowsToItsTextAndShrinksOnlyWhenReleased) {
    // The result is measured minus current. A press holds back shrinking, so 25 against 40 gives 0
    // instead of -15, while growing by 15 goes through either way. A difference as small as 0.0005
    // counts as no change, so rounding in the measured text does not move the row.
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
        // The handle keeps the scale locked, so it lives in its own block and is gone before the
        // box reads the scale.
        auto held = scale.lock();
        savedSize = held->savedDefinition().mapsize;
        // The size has to differ from the saved one whatever that is, or the reset would post
        // nothing: 5 normally, 6 if 5 is the saved size.
        held->setMapSize(savedSize == 5 ? 6 : 5);
        held->setTonicKey(48, true);
    }
    auto* box = new ScaleInfoBox(VSTGUI::CRect(0, 0, 472, 178), nullptr, 1, 0, nullptr, nullptr, &plug,
                                 [&] { return plug.getActiveScale(); }, nullptr);
    std::vector<EDLEntryPtr> posted;
    // The sink collects the entries here, so the test sees what a reset posts.
    box->setEntrySink([&](EDLEntryPtr e) { posted.push_back(std::move(e)); });
    box->resetField(tags::kMapSize);
    // Steps and reference frequency still have their saved values, so these two calls add nothing
    // and one entry remains in the list.
    box->resetField(tags::kSteps);
    box->resetField(tags::kRefFreq);
    ASSERT_EQ(posted.size(), 1u);
    auto* map = dynamic_cast<MapEDLEntry*>(posted[0].get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size, savedSize);
    // 48 is the start set above, which shows that the entry takes the current start along with the
    // saved size.
    EXPECT_EQ(map->start, 48);
    // No frame has taken the box, so the test gives up its own reference. This comes before plug
    // and posted go out of scope, which the box's callbacks refer to.
    box->forget();
}

// ---- drops ----

struct TagListener : VSTGUI::CControlListener {
    std::vector<std::pair<long, float>> got;
    // Runs inside the notice, after it has been recorded, for tests that need to ask something
    // while the sender is still in the call. When left empty, notices are just recorded.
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
    // A drag is accepted when exactly one of its files is a scale file. The extension is matched
    // without regard to case, and files such as .txt or .kbm neither count nor get in the way.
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
        // Entering and moving must give the same answer, since either can be the last one before a
        // drop.
        EXPECT_EQ(box->onDragEnter(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        EXPECT_EQ(box->onDragMove(&drag, at) != VSTGUI::CView::kDropNone, c.accepted) << c.name;
        if (c.accepted) {
            // One notice for both calls: entering switches the highlight on, and moving does not
            // send it again.
            EXPECT_EQ(editor.got, (std::vector<std::pair<long, float>>{{748, 1.0f}})) << c.name;
        } else {
            EXPECT_TRUE(editor.got.empty()) << c.name << ": nothing is highlighted";
        }
        box->onDragLeave(&drag, at);
        // Leaving clears the drag kind, to -1, after refused drags too, so the next case starts
        // without a drag.
        EXPECT_EQ(box->getDragKind(), -1) << c.name;
    }
    // A drop on a plain scale: the adjusters, then the load alone.
    VSTGUI::CDragContainer drag = filesDrag({"/tmp/x.txt", "/tmp/b.tun"});
    // A drop counts after an accepted enter, so each drop below is preceded by one.
    box->onDragEnter(&drag, at);
    EXPECT_TRUE(box->onDrop(&drag, at));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->kind, EDLKind::kApplyAdjusters);
    // The load comes wrapped in a group, which leaves room for further steps in the same entry, as
    // the generated scale below needs.
    auto* group = dynamic_cast<EDLGroupEntry*>(posted[1].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 1u);
    auto* load = dynamic_cast<ScaleListEDLEntry*>(group->entries[0].get());
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->action, ScaleListEDLEntry::kLoad);
    EXPECT_EQ(load->index, plug.getActiveScaleIndex());
    // The .txt file of the drag is left out; the load names the scale file alone.
    EXPECT_EQ(load->sources, (std::vector<std::string>{"/tmp/b.tun"}));
    // On a generated scale the generator is left first.
    posted.clear();
    // The temporary handle unlocks the scale at the end of this statement, before the drop reads
    // it.
    plug.getActiveScale().lock()->beginScaleCreator(nullptr);
    box->onDragEnter(&drag, at);
    EXPECT_TRUE(box->onDrop(&drag, at));
    ASSERT_EQ(posted.size(), 2u);
    group = dynamic_cast<EDLGroupEntry*>(posted[1].get());
    ASSERT_NE(group, nullptr);
    // The group's order matters: the generator is cancelled first, then the file is loaded into
    // the scale it has left.
    ASSERT_EQ(group->entries.size(), 2u);
    auto* leave = dynamic_cast<ScaleCreatorEDLEntry*>(group->entries[0].get());
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->action, ScaleCreatorEDLEntry::kExitScaleCreatorCancel);
    EXPECT_NE(dynamic_cast<ScaleListEDLEntry*>(group->entries[1].get()), nullptr);
    // A drop that was never accepted posts nothing.
    posted.clear();
    VSTGUI::CDragContainer two = filesDrag({"/tmp/a.scl", "/tmp/b.scl"});
    box->onDragEnter(&two, at);
    // The refusal at the enter carries over to the drop: with two scale files there is no telling
    // which one to load.
    EXPECT_FALSE(box->onDrop(&two, at));
    EXPECT_TRUE(posted.empty());
    box->forget();
}

TEST(ScaleInfoBoxDrop, MidiFilesOnTheMiddleFrame) {
    Plug plug(nullptr);
    TagListener editor;
    auto* frame = new MiddleBoxDragFrame(VSTGUI::CRect(0, 0, 400, 300), nullptr, 811, VSTGUI::CColor{},
                                         VSTGUI::CColor{}, 0, 6, &plug, &editor);
    // MIDI files inside this folder are exported ones. A drag with nothing else is refused, so
    // dragging out an export does not offer to take it straight back in.
    frame->setExportFolder([] { return std::string("/tmp/exported/"); });
    std::vector<std::string> dropped;
    // Fetches the files during each notice, as the list can be read just while the frame is
    // reporting a drop.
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
            // Entering sends 1 and leaving sends 0, both under the frame's own tag 811; the move
            // in between sends nothing.
            EXPECT_EQ(editor.got, (std::vector<std::pair<long, float>>{{811, 1.0f}, {811, 0.0f}})) << c.name;
        }
    }
    // The file outside the export folder makes the drag acceptable. After that the exported file
    // is taken along with it, and the .scl file is dropped from the list.
    VSTGUI::CDragContainer drag = filesDrag({"/tmp/a.scl", "/tmp/b.mid", "/tmp/exported/c.mid"});
    editor.got.clear();
    frame->onDragEnter(&drag, at);
    EXPECT_TRUE(frame->onDrop(&drag, at));
    // The drop is told apart from the highlight by its value: 797 under the same tag, and as the
    // last notice.
    EXPECT_EQ(editor.got.back(), (std::pair<long, float>(811, 797.0f)));
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/b.mid", "/tmp/exported/c.mid"}));
    // Asking again after the notice has to empty the vector, which still holds two files from the
    // callback.
    frame->droppedMidiFiles(dropped);
    EXPECT_TRUE(dropped.empty()) << "outside the drop notice there is no drop";
    // A full scale list refuses the drag and the drop.
    std::vector<ScaleRef> full;
    // 128 scales fill the list. The same drag was accepted a moment ago, so the refusals below
    // come from the full list and not from the files.
    for (int i = 0; i < 128; ++i) full.emplace_back(std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr));
    plug.setScaleList(std::move(full));
    ASSERT_EQ(plug.getNumScales(), 128);
    EXPECT_EQ(frame->onDragEnter(&drag, at), VSTGUI::CView::kDropNone);
    EXPECT_FALSE(frame->onDrop(&drag, at));
    frame->forget();
}

} // namespace

// ---- the fields ----

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"

namespace {

using VSTGUI::kAlt;
using VSTGUI::kControl;
using VSTGUI::kDoubleClick;
using VSTGUI::kLButton;
using VSTGUI::kShift;
using VSTGUI::ViewLock;
using VSTGUI::VKEY_RETURN;

// The editor as the fields see it: a text per tag, typed texts recorded.
struct TextEditor : VSTGUI::CControlListener, iWidgetEditor {
    // Filled by the tests. A tag without an entry gets an empty text, because operator[] creates
    // one on first use.
    std::map<int32_t, std::string> texts;
    // Texts as the fields hand them over, before anything parses or limits them.
    std::vector<std::pair<int32_t, std::string>> typed;
    std::vector<long> changed;
    void valueChanged(VSTGUI::CControl* c) override { changed.push_back(c->getTag()); }
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int, int) override {
        // snprintf cuts a long text to the capacity and still ends it with a zero.
        std::snprintf(text, capacity, "%s", texts[tag].c_str());
    }
    void getTagText(int32_t tag, char* text, size_t capacity, int) override {
        std::snprintf(text, capacity, "%s", texts[tag].c_str());
    }
    void getParameterName(int32_t, char* text, size_t capacity) override {
        // The terminating zero needs room for one character, so a capacity of 0 writes nothing.
        if (capacity) text[0] = 0;
    }
    void setParameterText(int32_t tag, const char* text, int) override { typed.emplace_back(tag, text); }
    float getParameter(int32_t) override { return 0; }
};

// Builds a box on a live Plug without a frame. The box's callbacks capture this fixture's address,
// so a fixture must stay where it was made and not be copied or moved.
struct BoxFixture {
    Plug plug{nullptr};
    TextEditor editor;
    std::vector<EDLEntryPtr> posted;
    ScaleInfoBox* box = nullptr;
    const TTFont* font = getFont("Montserrat-Bold");

    BoxFixture() {
        box = new ScaleInfoBox(VSTGUI::CRect(0, 0, 472, 178), nullptr, 1, 0, &editor, nullptr, &plug,
                               [this] { return plug.getActiveScale(); }, font);
        box->setEntrySink([this](EDLEntryPtr e) { posted.push_back(std::move(e)); });
    }
    // The destructor's body runs before the members are destroyed, so plug, editor and posted are
    // still there while the box is released.
    ~BoxFixture() { box->forget(); }
    VSTGUI::CRect rectOf(VSTGUI::CView* v) const { return v->getViewSize(); }
    // Measures with the font and size that the box fits its rows by, so the expected widths follow
    // the font instead of being written down as numbers.
    float measured(const char* text) const {
        float w = 0;
        measureText(font, ScaleInfoBox::kFitTextSize, text, &w, nullptr);
        return w;
    }
    // Sends the press alone; the caller calls release when the button is to come up, which lets a
    // test look at the box while it is held.
    VSTGUI::CMouseEventResult click(double x, double y, long buttons) {
        VSTGUI::CPoint p(x, y);
        return box->onMouseDown(p, buttons);
    }
    void release(double x, double y) {
        VSTGUI::CPoint p(x, y);
        box->onMouseUp(p, kLButton);
    }
};

TEST(ScaleInfoBoxFields, EachFieldHasItsPlaceRangeAndDrag) {
    BoxFixture f;
    // For a stepped field, positions is max - min + 1: steps 1..2048 have 2048, keys 0..127 have
    // 128. A left of -1 is not checked, because the frequency sits behind a key field whose width
    // follows its text.
    struct Case {
        long tag;
        double left, top;
        float min, max;
        int positions; // 0: a continuous drag
    } cases[] = {
        {tags::kScaleInfo, 116, 4, 0, 1, 0},
        {tags::kScaleInfoPeriod, 116, 68, 0, 1, 0},
        {tags::kSteps, 116, 88, 1, 2048, 2048},
        {tags::kMapSize, 116, 112, 1, 128, 128},
        {tags::kMapStartKey, 116, 132, 0, 127, 128},
        {tags::kRefKey, 116, 152, 0, -1, -1}, // the range follows the mapping (below)
        {tags::kRefFreq, -1, 152, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CTTText* t = f.box->field(c.tag);
        ASSERT_NE(t, nullptr) << c.tag;
        if (c.left >= 0) {
            EXPECT_EQ(t->getViewSize().left, c.left) << c.tag;
        }
        EXPECT_EQ(t->getViewSize().top, c.top) << c.tag;
        // The reference key's range depends on which keys are mapped, so just its place is checked
        // here.
        if (c.positions < 0) continue;
        EXPECT_EQ(t->getMin(), c.min) << c.tag;
        EXPECT_EQ(t->getMax(), c.max) << c.tag;
        EXPECT_EQ(t->getNumSteps(), c.positions) << c.tag;
    }
    // The concrete class decides how a field shows and takes its value, so a field built as
    // another class would fail here even with the right range.
    EXPECT_NE(dynamic_cast<CMultiLineNameTTText*>(f.box->field(tags::kScaleInfo)), nullptr);
    EXPECT_NE(dynamic_cast<nSnappedTTText*>(f.box->field(tags::kMapSize)), nullptr);
    EXPECT_NE(dynamic_cast<CNoteTTText*>(f.box->field(tags::kRefKey)), nullptr);
    EXPECT_NE(dynamic_cast<CTuningTTText*>(f.box->field(tags::kScaleInfoPeriodLog)), nullptr);
    ASSERT_NE(f.box->linkButton(), nullptr);
    EXPECT_EQ(f.box->linkButton()->getTag(), 573);
    // Period and frequency drag continuously.
    CTTText* period = f.box->field(tags::kScaleInfoPeriod);
    EXPECT_EQ(period->getCoarseSpeed(), 0.05);
    EXPECT_EQ(period->getFineSpeed(), 0.0005);
    CTTText* freq = f.box->field(tags::kRefFreq);
    EXPECT_EQ(freq->getCoarseSpeed(), 0.1);
    EXPECT_EQ(freq->getFineSpeed(), 0.001);
}

// Values from the current definition, defaults from the saved one; the
// extremes of the map size are shown as they are.
TEST(ScaleInfoBoxFields, ValuesAreCurrentAndDefaultsSaved) {
    BoxFixture f;
    ScaleRef scale = f.plug.getActiveScale();
    // Both ends of the range and a value between them, each a change of the current scale that
    // leaves the saved one alone.
    for (int size : {1, 128, 7}) {
        int saved = 0;
        {
            auto held = scale.lock();
            held->setMapSize(size);
            held->setTonicKey(48, true);
            held->setPeriodRatio(3, 2, true);
            saved = held->savedDefinition().mapsize;
        }
        // The fields do not follow the scale by themselves; the new values show after this call,
        // made once the scale's lock is released.
        f.box->updateFields();
        CTTText* mapSize = f.box->field(tags::kMapSize);
        EXPECT_EQ(mapSize->getValue(), float(size));
        // The default is what a reset goes back to, so it stays at the saved size while the value
        // changes.
        EXPECT_EQ(mapSize->getDefaultValue(), float(saved));
        EXPECT_EQ(f.box->field(tags::kMapStartKey)->getValue(), 48.0f);
    }
    // A period's field value is (log2(ratio) / 20 + 1) / 2, which puts 1/1 at 0.5. For 3/2, log2
    // is about 0.585, so the value is about 0.5146. One step of 0.025 is an octave.
    const float threeHalves = float((std::log2(1.5) / 20 + 1) / 2);
    EXPECT_FLOAT_EQ(f.box->field(tags::kScaleInfoPeriod)->getValue(), threeHalves);
    EXPECT_FLOAT_EQ(f.box->field(tags::kScaleInfoPeriodLog)->getValue(), threeHalves);
    const ScaleDefinition& s = scale.lock()->savedDefinition();
    EXPECT_FLOAT_EQ(f.box->field(tags::kScaleInfoPeriod)->getDefaultValue(),
                    float((std::log2(s.period.num / s.period.den) / 20 + 1) / 2));
    // The period's value reaches its logarithmic field too; others stay alone.
    f.box->setTagValue(tags::kScaleInfoPeriod, 0.6f);
    EXPECT_EQ(f.box->getTagValue(tags::kScaleInfoPeriodLog), 0.6f);
    f.box->setTagValue(tags::kRefFreq, 0.25f);
    EXPECT_EQ(f.box->getTagValue(tags::kRefFreq), 0.25f);
    // Still 0.6, so setting the frequency has not touched the period.
    EXPECT_EQ(f.box->getTagValue(tags::kScaleInfoPeriod), 0.6f);
}

// The editor answers a field's tag with the scale as it is now, so a field
// that commits typed text shows the new value before any notice refreshes the
// box (it showed 0 before); a refresh leaves every field at that same value.
TEST(ScaleInfoBoxFields, CurrentValueIsWhatARefreshShows) {
    BoxFixture f;
    ScaleRef scale = f.plug.getActiveScale();
    {
        auto held = scale.lock();
        // Each property gets a value of its own, so an answer taken from the wrong one would not
        // pass.
        held->setSize(7);
        held->setMapSize(5);
        held->setTonicKey(48, true);
        held->setRefKey(50, true);
        held->setRefFreq(432.0, true);
        held->setPeriodRatio(3, 2, true);
    }
    const float threeHalves = float((std::log2(1.5) / 20 + 1) / 2);
    // The frequency runs from 0.001 to 22000 over 0..1, so 432 becomes 431.999 / 21999.999, about
    // 0.0196. The reference key is missing from this list because its value depends on the
    // mapping; the loop after the refresh covers it.
    struct Case {
        long tag;
        float value;
    } cases[] = {
        {tags::kSteps, 7.0f},
        {tags::kMapSize, 5.0f},
        {tags::kMapStartKey, 48.0f},
        {tags::kScaleInfoPeriod, threeHalves},
        {tags::kScaleInfoPeriodLog, threeHalves},
        {tags::kRefFreq, float((432.0 - 0.001) / 21999.999)},
    };
    for (const Case& c : cases) {
        const std::optional<float> v = f.box->currentValue(c.tag);
        // An empty optional must not be dereferenced, so the test stops here if there is no
        // answer.
        ASSERT_TRUE(v) << c.tag;
        EXPECT_FLOAT_EQ(*v, c.value) << c.tag;
    }
    // No field, no answer: the editor's own value stands.
    EXPECT_FALSE(f.box->currentValue(tags::kMapSizeSnap));
    EXPECT_FALSE(f.box->currentValue(tags::kScaleName));
    // Comes after the checks above on purpose: the answers had to be right before the fields were
    // refreshed.
    f.box->updateFields();
    // Compared for exact equality, since a field and currentValue must agree to the bit or the
    // shown value would jump at a refresh.
    for (long tag : {tags::kSteps, tags::kMapSize, tags::kMapStartKey, tags::kRefKey, tags::kRefFreq,
                     tags::kScaleInfoPeriod, tags::kScaleInfoPeriodLog})
        EXPECT_EQ(f.box->field(tag)->getValue(), *f.box->currentValue(tag)) << tag;
    EXPECT_EQ(f.box->linkButton()->getValue(), *f.box->currentValue(guiTag("kLinkTonicKey")));
}

// On a generated scale with a black-key automatic mapping the reference key
// counts the 53 black keys and the map size is fixed; the first fill uses
// only the mapped keys.
TEST(ScaleInfoBoxFields, ReferenceKeyRangeFollowsTheMapping) {
    BoxFixture f;
    CTTText* refKey = f.box->field(tags::kRefKey);
    int mapped = 0;
    {
        auto held = f.plug.getActiveScale().lock();
        mapped = int(held->mappedKeys().size());
    }
    // The range runs from 0 to the number of mapped keys, both ends included, which makes one
    // position more than there are keys.
    EXPECT_EQ(refKey->getMax(), float(mapped));
    EXPECT_EQ(refKey->getNumSteps(), mapped + 1);
    EXPECT_FALSE(f.box->field(tags::kMapSize)->isDisabled());
    {
        // The mapping counts on a generated scale, so the scale creator is started before 622 is
        // set; the block then unlocks the scale for updateFields.
        auto held = f.plug.getActiveScale().lock();
        held->beginScaleCreator(nullptr);
        held->setAutoMapping(622, 1);
    }
    f.box->updateFields();
    // 622 maps onto black keys, of which 0..127 holds 53, so the maximum is 53 with 54 positions
    // from 0 to 53.
    EXPECT_EQ(refKey->getMax(), 53.0f);
    EXPECT_EQ(refKey->getNumSteps(), 54);
    EXPECT_EQ(refKey->getWheelInc(), 53.0f);
    EXPECT_TRUE(f.box->field(tags::kMapSize)->isDisabled()) << "the automatic mapping fixes the map size";
}

// A longer period widens its field and moves " = " and the log field right by
// as much; while the mouse is held the field does not shrink.
TEST(ScaleInfoBoxFields, PeriodRowFitsItsText) {
    BoxFixture f;
    // The expected widths are measured with this font, so without it the comparisons would mean
    // nothing.
    ASSERT_NE(f.font, nullptr);
    CTTText* period = f.box->field(tags::kScaleInfoPeriod);
    CTTText* log = f.box->field(tags::kScaleInfoPeriodLog);
    CStaticTextLabel* equals = f.box->periodEquals();
    // The editor's text decides the width, so it is put in place first, then the value is set and
    // the rows are fitted.
    auto show = [&](const char* text) {
        f.editor.texts[tags::kScaleInfoPeriod] = text;
        f.box->setTagValue(tags::kScaleInfoPeriod, 0.5f);
        f.box->fitRows();
    };
    show("3/2");
    // Taken at the short text as a reference: the gap and the width of the equals sign must come
    // out the same after the row has grown.
    const double gap = log->getViewSize().left - equals->getViewSize().right;
    EXPECT_NEAR(period->getViewSize().getWidth(), f.measured("3/2"), 0.001);
    EXPECT_NEAR(equals->getViewSize().left, period->getViewSize().right, 0.001);
    const double equalsWidth = equals->getViewSize().getWidth();
    show("1200/601");
    const double wide = period->getViewSize().getWidth();
    EXPECT_NEAR(wide, f.measured("1200/601"), 0.001);
    EXPECT_GT(wide, f.measured("3/2"));
    EXPECT_NEAR(equals->getViewSize().left, period->getViewSize().right, 0.001) << "\" = \" moves along";
    EXPECT_NEAR(equals->getViewSize().getWidth(), equalsWidth, 0.001);
    EXPECT_NEAR(log->getViewSize().left - equals->getViewSize().right, gap, 0.001);
    // The log field is moved but not resized.
    EXPECT_NEAR(log->getViewSize().getWidth(), 150, 0.001);
    // Held: a shorter text keeps the width; released, the row shrinks.
    f.click(period->getViewSize().left + 2, 78, kLButton);
    ASSERT_TRUE(f.box->isPressed());
    show("3/2");
    EXPECT_NEAR(period->getViewSize().getWidth(), wide, 0.001);
    f.release(period->getViewSize().left + 2, 78);
    EXPECT_FALSE(f.box->isPressed());
    // Releasing allows the row to shrink; the new width is checked after another fitting pass.
    f.box->fitRows();
    EXPECT_NEAR(period->getViewSize().getWidth(), f.measured("3/2"), 0.001);
    EXPECT_NEAR(equals->getViewSize().left, period->getViewSize().right, 0.001);
    // The reference row fits its key the same way.
    f.editor.texts[tags::kRefKey] = "C#10";
    f.box->setTagValue(tags::kRefKey, 3);
    f.box->fitRows();
    EXPECT_NEAR(f.box->field(tags::kRefKey)->getViewSize().getWidth(), f.measured("C#10"), 0.001);
    // The equals sign of the reference row follows the key's right edge just as the period's does.
    EXPECT_NEAR(f.box->refEquals()->getViewSize().left, f.box->field(tags::kRefKey)->getViewSize().right, 0.001);
}

// The reset click: on a value field whose value changed it posts the saved
// value back and ends the click; on an unchanged one it only ends the click;
// with Shift, or on the description, it goes to the field.
TEST(ScaleInfoBoxFields, ResetClickOnAFieldPostsItsSavedValue) {
    BoxFixture f;
    int savedSize = 0;
    {
        auto held = f.plug.getActiveScale().lock();
        savedSize = held->savedDefinition().mapsize;
        // A size other than the saved one, and a start of 48 that the posted entry has to carry
        // along.
        held->setMapSize(savedSize == 5 ? 6 : 5);
        held->setTonicKey(48, true);
    }
    f.box->updateFields();
    const std::string mapBack = "map size " + std::to_string(savedSize) + " start 48";
    // Points are picked by the fields' rows: y 120 lies in the map size (from 112), y 96 in the
    // steps (from 88) and y 20 in the description (from 4). Without ProTools modifiers the reset
    // key is Control; with them it is Alt, and Control then goes to the field.
    struct Case {
        const char* name;
        double x, y;
        long buttons;
        bool proTools;
        std::string posted;
        bool endsClick;
    } cases[] = {
        {"map size", 120, 120, kLButton | kControl, false, mapBack, true},
        {"steps unchanged", 120, 96, kLButton | kControl, false, "", true},
        {"map size with shift", 120, 120, kLButton | kControl | kShift, false, "", false},
        {"description", 200, 20, kLButton | kControl, false, "", false},
        {"ProTools reset key", 120, 120, kLButton | kAlt, true, mapBack, true},
        {"ProTools control is fine", 120, 120, kLButton | kControl, true, "", false},
    };
    for (const Case& c : cases) {
        f.posted.clear();
        // This setting is shared by all widgets, so it is on just for the press and switched back
        // before any check, leaving nothing behind for other tests.
        widgets::setProToolsModifiers(c.proTools);
        const VSTGUI::CMouseEventResult r = f.click(c.x, c.y, c.buttons);
        widgets::setProToolsModifiers(false);
        f.release(c.x, c.y);
        EXPECT_EQ(describe(f.posted), c.posted) << c.name;
        if (c.endsClick) {
            // This result tells the frame to send no move or release, so a reset cannot turn into
            // a drag of the field.
            EXPECT_EQ(r, VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents) << c.name;
        }
        // After the release the box must be free in both kinds of case; a box left pressed would
        // no longer shrink its rows.
        EXPECT_FALSE(f.box->isPressed()) << c.name;
    }
}

// A double-click opens a field's entry; the typed value goes through the
// editor's typed text path under the field's tag.
TEST(ScaleInfoBoxFields, TypedTextGoesToTheEditor) {
    BoxFixture f;
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 500, 200), nullptr, nullptr);
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        // The frame gives up a reference when its views are removed, and the fixture's destructor
        // gives up another, so the box needs one more before it is added.
        f.box->remember();
        frame->addView(f.box);
        VSTGUI::CPoint at(120, 120);
        f.box->onMouseDown(at, kLButton | kDoubleClick);
        // Without an open entry the keys below would go nowhere, so the test stops here.
        ASSERT_TRUE(f.box->field(tags::kMapSize)->isOpen());
        for (char c : std::string("0")) {
            VstKeyCode k{c, 0, 0};
            frame->onKeyDown(k);
        }
        // Return commits the entry; the character alone hands nothing to the editor.
        VstKeyCode enter{0, VKEY_RETURN, 0};
        frame->onKeyDown(enter);
        frame->removeAll();
    }
    // The lock guard's block has ended by now, which matters because the lock is part of the frame
    // being released.
    frame->forget();
    ASSERT_EQ(f.editor.typed.size(), 1u);
    // 0 lies below the smallest map size of 1 and still arrives as typed: limiting it is not the
    // field's job.
    EXPECT_EQ(f.editor.typed[0], (std::pair<int32_t, std::string>(tags::kMapSize, "0")));
}

} // namespace

namespace {

// The device pixels a view inks when drawn alone at a pixel scale (alpha
// above a faint fringe), as row-major flags over the box.
std::vector<bool> inkOf(VSTGUI::CView* v, const VSTGUI::CRect& box, float scale) {
    // Rounded to the nearest pixel: a 472 wide box at 980/750 is about 616.7 and becomes 617. The
    // caller works out the same width to index the flags, so both places must round alike.
    const int w = int(box.getWidth() * scale + 0.5f), h = int(box.getHeight() * scale + 0.5f);
    VSTGUI::CBitmap target(w, h);
    VSTGUI::CDrawContext ctx(target, scale);
    // Starts from empty pixels, so whatever alpha is found afterwards was drawn by this view.
    ctx.clear();
    v->draw(&ctx);
    std::vector<bool> ink(size_t(w) * size_t(h));
    // The bitmap's rows are getStride() bytes apart with four bytes to a pixel, the fourth being
    // alpha; the flags are packed without padding, w to a row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[size_t(y) * w + x] = target.getPixels()[size_t(y) * target.getStride() + x * 4 + 3] > 24;
    return ink;
}

// Pixels of a within one pixel (8 neighbours included) of an inked pixel of b.
int touching(const std::vector<bool>& a, const std::vector<bool>& b, int w) {
    // Both vectors must come from the same box and scale, or an index would mean different pixels
    // in a and b.
    const int h = int(a.size()) / w;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!a[size_t(y) * w + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    // The bounds are tested before b is read, so pixels on the border look at the
                    // neighbours they have.
                    near = yy >= 0 && yy < h && xx >= 0 && xx < w && b[size_t(yy) * w + xx];
                }
            // Adds at most 1 for a pixel of a, however many inked neighbours it has in b.
            n += near;
        }
    return n;
}

} // namespace

// The map start and reference icons left of their captions and the link
// button between them: each glyph's ink stays clear of the link's, at scale 1
// and at the fractional and whole scales a host gives, linked or not; the
// link keeps its place.
TEST(ScaleInfoBoxFields, TheIconsBesideMapStartAndRefNoteKeepClearOfTheLink) {
    BoxFixture f;
    VSTGUI::CView* mapStartIcon = nullptr;
    VSTGUI::CView* refIcon = nullptr;
    // The icons are plain labels without a named accessor, so they are recognised by their glyph
    // text; a changed glyph stops the test at the assertions below instead of passing unchecked.
    for (VSTGUI::CView* v : f.box->getChildren())
        if (auto* l = dynamic_cast<CStaticTextLabel*>(v)) {
            if (std::string(l->getText()) == "\xC6\xA3") mapStartIcon = l;
            if (std::string(l->getText()) == "\xC6\xA2") refIcon = l;
        }
    ASSERT_NE(mapStartIcon, nullptr);
    ASSERT_NE(refIcon, nullptr);
    nLinkIconButton* link = f.box->linkButton();
    // The button spans y 142 to 162, across the border at 152 between the map start row and the
    // reference row, so either icon could run into it.
    EXPECT_EQ(link->getViewSize(), VSTGUI::CRect(0, 142, 29, 162));
    const VSTGUI::CRect box = f.box->getViewSize();
    for (float scale : {1.0f, 980.0f / 750.0f, 1.5f, 2.0f})
        for (float linked : {0.0f, 1.0f}) {
            // Both states are drawn, as each must keep clear of the icons by itself.
            link->setValue(linked);
            const int w = int(box.getWidth() * scale + 0.5f);
            const std::vector<bool> linkInk = inkOf(link, box, scale);
            // Zero means at least one pixel without ink between the two glyphs, diagonals
            // included. The gap is counted in device pixels, so it has to hold at each scale
            // separately.
            EXPECT_EQ(touching(inkOf(mapStartIcon, box, scale), linkInk, w), 0) << "map start, scale " << scale;
            EXPECT_EQ(touching(inkOf(refIcon, box, scale), linkInk, w), 0) << "reference, scale " << scale;
        }
}
