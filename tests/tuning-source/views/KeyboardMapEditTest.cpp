// The keyboard's map editing on a live scale: the menu offered on a key and
// the entries its choices post, and drags of .kbm files and tuning-table rows
// (what is accepted, the preview, what a drop posts).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tests/tuning-source/views/FakeEngine.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/KeyboardPort.h"

using namespace zirade;
using namespace VSTGUI;

namespace keyboard_map_edit {

// Records what the keyboard tells; what it posts reaches the engine's edit port.
struct RecordingPort : KeyboardPort {
    explicit RecordingPort(EngineFace* engine) : KeyboardPort(engine, nullptr, nullptr) {}
    // The value is cut to a whole number for the text, so a tell of 1.0 on tag 751 reads "tell
    // 751=1".
    void tellEditor(long tag, float value) override { told.push_back("tell " + std::to_string(tag) + "=" + std::to_string(int(value))); }
    void editEditor(long tag, float value) override { told.push_back("edit " + std::to_string(tag) + "=" + std::to_string(int(value))); }
    // Any JSON passes as the program's own, so the drag tests depend only on the rows they carry.
    bool isOwnJson(const JsonNode*) const override { return true; }
    bool altKeyDown() const override { return alt; }
    int transposition() const override { return transpose; }
    void alert(const std::string& text) override { alerts.push_back(text); }
    std::vector<std::string> told, alerts;
    // Cases set these directly; the keyboard asks for them through altKeyDown and transposition.
    bool alt = false;
    int transpose = 0;
};

// One line per posted entry, groups opened.
std::string describe(const std::vector<EDLEntryPtr>& entries) {
    std::string out;
    // Appends to out by reference and puts the separator in front whenever out already has text.
    // The group branch below relies on that.
    auto one = [&](const EDLEntry* e) {
        if (!out.empty()) out += " | ";
        if (auto* k = dynamic_cast<const KeyboardEDLEntry*>(e))
            out += std::string(KeyboardEDLEntry::kActionNames[k->action]) + " pos " + std::to_string(k->noteNum) +
                   " step " + std::to_string(k->step);
        else if (auto* m = dynamic_cast<const KeyboardMenuEDLEntry*>(e))
            out += std::string(KeyboardMenuEDLEntry::kActionNames[m->action]) + (m->kbm ? " kbm" : "");
        else if (auto* d = dynamic_cast<const KeyboardDropEDLEntry*>(e)) {
            out += "drop key " + std::to_string(d->dragKey) + " alt " + std::to_string(d->altDown) + " steps";
            for (int s : d->dragSteps) out += " " + std::to_string(s);
        } else if (auto* r = dynamic_cast<const RefKeyEDLEntry*>(e))
            out += "refkey " + std::to_string(r->noteNum);
        else
            out += "kind " + std::to_string(e->kind);
    };
    for (const EDLEntryPtr& e : entries) {
        if (auto* g = dynamic_cast<const EDLGroupEntry*>(e.get())) {
            out += out.empty() ? "[" : " | [";
            std::string inner;
            // Sets the outer text aside so that the group's first entry sees an empty out and gets
            // no separator; the second swap brings the outer text back. With "a" before a group of
            // x and y the result is "a | [x | y]". Only one level is opened: a group inside a
            // group prints as its kind number.
            std::swap(inner, out);
            for (const EDLEntryPtr& x : g->entries) one(x.get());
            std::swap(inner, out);
            out += inner + "]";
        } else {
            one(e.get());
        }
    }
    return out;
}

// Holds a keyboard on a live 12-step scale whose map starts at key 60. Menu choices are scripted
// in menus.answers, entries come back through posted(), and calls to the editor end up in
// port->told.
class KeyboardMapMenuView : public ::testing::Test {
protected:
    void SetUp() override {
        setMenuDriver(&menus);
        {
            // Locked in a block of its own, so the scale is free again before the keyboard is
            // built and reads it.
            auto held = engine.getActiveScale().lock();
            held->setSize(12);
            held->setMapSize(12);
            // Positions 0 to 11 map to the same steps and the rest are unmapped. With the tonic on
            // key 60, key 62 is position 2 and key 71 the last mapped one.
            std::vector<int32_t> map(keys::kKeyCount, -1);
            for (int i = 0; i < 12; ++i) map[size_t(i)] = i;
            held->setMapping(map, true);
            held->setTonicKey(60, true);
            held->setRefKey(69, true);
            // Automatic mapping is off, so a menu choice posts no setAutoMap unless a case
            // switches it on.
            held->setAutoMapping(-1, 0);
        }
        keyboard = new Keyboard(CRect(0, 0, 960, 105), frame, 594, nullptr, &engine, nullptr);
        auto p = std::make_unique<RecordingPort>(&engine);
        // The keyboard takes ownership on the next line; this plain pointer is kept for reading
        // the records and is valid as long as the keyboard holds the port.
        port = p.get();
        keyboard->setPort(std::move(p));
        frame->addView(keyboard);
    }
    void TearDown() override {
        // The driver is a member of the fixture, so it is taken out of use before it is destroyed.
        setMenuDriver(nullptr);
        // Must come before forget: the lock belongs to the frame, and hold would otherwise release
        // it after the frame is gone.
        hold.unlock();
        frame->forget();
    }
    // A right click on a key, scrolled into view first.
    void rightClick(int key) {
        const float x = scrollTo(key);
        const auto& k = keyboard->getKeys()[size_t(key)];
        // Aims at the middle of the key. White keys are hit low, at 70, where no black key covers
        // them, and black keys high, at 10.
        CPoint p(x + k.width / 2, keys::isBlack(key) ? 10 : 70);
        // Confirms that the point really hits the key. A failure here leaves only this helper, not
        // the calling test.
        ASSERT_EQ(keyboard->keyAt(float(p.h), float(p.v)), key);
        keyboard->onMouseDown(p, kRButton);
    }
    // Scrolls the key towards the left edge; answers its x in the view.
    float scrollTo(int key) {
        // The distance the keyboard can scroll: its full width up to the end marker less the 960
        // pixels in view. setScroll takes a fraction of it.
        const float room = keys::endMarkerRect(keyboard->getWhiteWidth()).x + 1 - 960;
        const float x = keyboard->getKeys()[size_t(key)].x;
        keyboard->setScroll(x / room);
        // Uses the scroll the view reports, not the one asked for, so the answer stays right if
        // the view limits it for keys near the right end.
        return x - keyboard->getScroll() * room;
    }
    // The entries pushed so far (cleared by the case when it wants).
    std::vector<EDLEntryPtr>& entries() {
        // Moves new entries over from the engine and adds them to those already seen, so posted()
        // can be called repeatedly with the same result. entries().clear() therefore discards both
        // the engine's record and the collected ones.
        for (EDLEntryPtr& e : engine.takePushed()) pushed.push_back(std::move(e));
        return pushed;
    }
    std::string posted() { return describe(entries()); }

    // The keyboard reads the active scale and pushes entries: a stand-in engine.
    viewtest::FakeEngine engine;
    std::vector<EDLEntryPtr> pushed;
    CFrame* frame = new CFrame(CRect(0, 0, 960, 200), nullptr, nullptr);
    // Declared after frame because its initialiser uses it. The view lock is held from
    // construction until TearDown, through the whole test.
    std::unique_lock<ViewLock> hold{frame->viewLock()};
    ScriptedMenuDriver menus;
    Keyboard* keyboard = nullptr;
    RecordingPort* port = nullptr;
};

TEST_F(KeyboardMapMenuView, MenuOnAKeyByMapping) {
    struct Case {
        const char* name;
        int key;
        std::vector<int32_t> map; // empty: the 12-step identity
        std::string entries;
    } cases[] = {
        {"mapped key in range", 62, {}, "Map To Step...>|Remove mapping|Set map start|Set reference note"},
        {"outside the map range", 40, {}, "Set map start|Set reference note"},
        {"single mapped position", 60, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         "Map To Step...>|Set map start|Set reference note"},
        {"unmapped key", 61, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, "Map To Step...>|Set map start"},
    };
    for (const Case& c : cases) {
        // A map stays in place for the cases that follow, so the two that need the mapping from
        // SetUp come first.
        if (!c.map.empty()) {
            std::vector<int32_t> map = c.map;
            map.resize(keys::kKeyCount, -1);
            engine.getActiveScale().lock()->setMapping(map, true);
        }
        menus.record.clear();
        // An empty answer closes the menu without a choice, so only what was offered is under
        // test.
        menus.answers.push_back({});
        rightClick(c.key);
        ASSERT_EQ(menus.record.size(), 1u) << c.name;
        EXPECT_EQ(menus.record[0], "popup 94000 \"" + c.entries + "\"") << c.name;
        EXPECT_EQ(keyboard->mapEdit().menuKey, -1) << c.name;
        EXPECT_FALSE(keyboard->getKeys()[size_t(c.key)].pressed) << c.name << ": the key is released after the menu";
    }
    EXPECT_TRUE(entries().empty());
}

// Key 69 is the reference key from SetUp: its entry is listed but disabled, and picking it posts
// nothing. The same entry on key 67 does post, which shows that the scripted answer itself works.
TEST_F(KeyboardMapMenuView, ReferenceEntryIsDisabledOnTheReferenceKey) {
    menus.answers.push_back({3});
    rightClick(69);
    const COptionMenu* menu = keyboard->getMenu();
    ASSERT_EQ(menu->getNbEntries(), 4);
    EXPECT_STREQ(menu->getEntry(3), "Set reference note");
    EXPECT_FALSE(menu->isEntryEnabled(3));
    EXPECT_TRUE(entries().empty()) << "a disabled entry chooses nothing";
    menus.answers.push_back({3});
    rightClick(67);
    EXPECT_EQ(posted(), "kind " + std::to_string(EDLKind::kApplyAdjusters) + " | [refkey 67]");
}

// The position is the key less the tonic and the step is the chosen one plus the transposition,
// wrapped to the scale. Key 64 is position 4 and 3 + 2 gives step 5; on key 61 step 0 with -1
// wraps to 11. Setting the map start posts no entry and edits a field with the key number instead.
TEST_F(KeyboardMapMenuView, ChoicesPostTheirEntries) {
    const std::string adjusters = "kind " + std::to_string(EDLKind::kApplyAdjusters) + " | ";
    struct Case {
        const char* name;
        int key, transpose;
        std::vector<long> path;
        std::string posted, told;
    } cases[] = {
        {"step 3 under a transposition of 2", 64, 2, {0, 3}, adjusters + "[map pos 4 step 5]", ""},
        {"tonic wraps with the transposition", 61, -1, {0, 0}, adjusters + "[map pos 1 step 11]", ""},
        {"remove mapping", 62, 0, {1}, adjusters + "[removeMap pos 2 step 2]", ""},
        {"set map start edits the field", 55, 0, {0}, "", "edit 567=55"},
    };
    for (const Case& c : cases) {
        entries().clear();
        port->told.clear();
        port->transpose = c.transpose;
        // The path goes down the menu level by level: {0, 3} opens the first entry and picks item
        // 3 in it. For key 55, below the map, the first entry is the map start.
        menus.answers.push_back(c.path);
        rightClick(c.key);
        EXPECT_EQ(posted(), c.posted) << c.name;
        EXPECT_EQ(port->told.empty() ? "" : port->told[0], c.told) << c.name;
    }
}

TEST_F(KeyboardMapMenuView, AutomaticMappingIsSwitchedOffByAChoice) {
    // With automatic mapping on, the choice posts setAutoMap ahead of the map entry, both in the
    // same group.
    engine.getActiveScale().lock()->setAutoMapping(614, 1);
    menus.answers.push_back({0, 2});
    rightClick(60);
    EXPECT_EQ(posted(), "kind " + std::to_string(EDLKind::kApplyAdjusters) + " | [setAutoMap | map pos 0 step 2]");
}

// ---- drags ----

CDragContainer dragOf(const std::vector<std::pair<long, std::string>>& items) {
    CDropSource source;
    // The length is passed along, so the bytes need no terminator.
    for (const auto& [type, bytes] : items) source.add(bytes.data(), long(bytes.size()), type);
    return CDragContainer(source);
}

std::string rows(const std::string& list) {
    return "{\"plug\":\"x\",\"TuningTable\":" + list + "}";
}

TEST_F(KeyboardMapMenuView, WhichDragsAreAccepted) {
    const long file = CDropSource::kFilePath, text = CDropSource::kText;
    std::string many = "[";
    // Builds 129 rows, one more than there are keys. Each row is a valid step, so the number of
    // rows is the only ground for refusal.
    for (int i = 0; i < 129; ++i) many += (i ? ",1" : "1");
    many += "]";
    struct Case {
        const char* name;
        std::vector<std::pair<long, std::string>> items;
        int kind;
        std::vector<std::string> told;
    } cases[] = {
        {"one kbm", {{file, "/tmp/a.KBM"}}, 0, {"tell 751=1"}},
        {"one kbm among other files", {{file, "/tmp/a.scl"}, {file, "/tmp/b.kbm"}, {file, "/tmp/c.txt"}}, 0,
         {"tell 751=1"}},
        {"two kbm", {{file, "/tmp/a.kbm"}, {file, "/tmp/b.kbm"}}, -1, {}},
        {"a kbm folder name only", {{file, "/tmp/x.kbm/readme"}}, -1, {}},
        {"rows", {{text, rows("[1,2,3]")}}, 3, {}},
        {"rows all past the period", {{text, rows("[12]")}}, -1, {}},
        {"negative step", {{text, rows("[-1]")}}, -1, {}},
        {"huge step", {{text, rows("[5000]")}}, -1, {}},
        {"text step", {{text, rows("[\"a\"]")}}, -1, {}},
        {"129 rows", {{text, rows(many)}}, -1, {}},
        {"no rows", {{text, rows("[]")}}, -1, {}},
        {"not JSON", {{text, "tuningtable"}}, -1, {}},
    };
    for (const Case& c : cases) {
        port->told.clear();
        CDragContainer drag = dragOf(c.items);
        const long effect = keyboard->onDragEnter(&drag, CPoint(100, 10));
        EXPECT_EQ(keyboard->mapEdit().dragKind, c.kind) << c.name;
        // The drop effect and the stored kind have to agree: a kind of -1 goes with no drop. File
        // drags are judged by name here, so the paths need not exist.
        EXPECT_EQ(effect != CView::kDropNone, c.kind >= 0) << c.name;
        EXPECT_EQ(port->told, c.told) << c.name;
        // Leaving resets the kind after refused drags as well, so each case starts clean.
        keyboard->onDragLeave(&drag, CPoint(100, 10));
        EXPECT_EQ(keyboard->mapEdit().dragKind, -1) << c.name;
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(KeyboardMapMenuView, RowsOverKey126PreviewTheKeysUpTo127AndDropTransposed) {
    CDragContainer drag = dragOf({{CDropSource::kText, rows("[1,2,3]")}});
    keyboard->setScroll(1);
    const auto& k = keyboard->getKeys();
    const float room = keys::endMarkerRect(keyboard->getWhiteWidth()).x + 1 - 960;
    // At scroll 1 the view is shifted by the whole of room, so that is taken off the key's place.
    // Key 126 is a black key, hence the height of 10.
    const CPoint over126(k[126].x - room + k[126].width / 2, 10);
    ASSERT_NE(keyboard->onDragEnter(&drag, over126), CView::kDropNone);
    EXPECT_EQ(keyboard->mapEdit().dropKey, 126);
    // Brings the preview marks on the keys up to date before they are read.
    keyboard->refreshMarks();
    std::vector<int> previewed;
    for (const auto& key : k)
        if (key.preview) previewed.push_back(key.note);
    // Three rows would cover keys 126 to 128, but the keyboard ends at 127. Only the preview is
    // cut: the drop below still posts all three steps.
    EXPECT_EQ(previewed, (std::vector<int>{126, 127}));
    // Changed between entering and dropping, so the drop has to ask for it anew: rows 1, 2 and 3
    // plus 11 are 12, 13 and 14, which wrap to steps 0, 1 and 2.
    port->transpose = 11;
    EXPECT_TRUE(keyboard->onDrop(&drag, over126));
    EXPECT_EQ(posted(), "[drop key 126 alt 0 steps 0 1 2]");
    keyboard->refreshMarks();
    for (const auto& key : k) EXPECT_FALSE(key.preview) << key.note;
    EXPECT_EQ(port->told.back(), "tell 751=0");
}

// A generated scale with an automatic white-key mapping: the map start moves
// only onto white keys, and rows may not be dropped.
TEST_F(KeyboardMapMenuView, GeneratedWhiteKeyMappingLimitsTheMenuAndRefusesRows) {
    {
        // The block releases the scale before the keyboard reads it for the menu.
        auto held = engine.getActiveScale().lock();
        held->beginScaleCreator(nullptr);
        held->setAutoMapping(618, 1);
        ASSERT_TRUE(held->hasScaleCache());
    }
    // Key 61 is black and key 60 white; the map start may be offered only on the white one, and
    // mapping to a step on neither.
    for (int key : {61, 60}) {
        menus.record.clear();
        menus.answers.push_back({});
        rightClick(key);
        const COptionMenu* menu = keyboard->getMenu();
        bool mapStart = false;
        for (long i = 0; i < menu->getNbEntries(); ++i) mapStart |= std::string(menu->getEntry(i)) == "Set map start";
        EXPECT_EQ(mapStart, key == 60) << key;
        for (long i = 0; i < menu->getNbEntries(); ++i) EXPECT_STRNE(menu->getEntry(i), "Map To Step...") << key;
    }
    CDragContainer drag = dragOf({{CDropSource::kText, rows("[1]")}});
    EXPECT_EQ(keyboard->onDragEnter(&drag, CPoint(100, 70)), CView::kDropNone);
    // The drop has to refuse by itself too, not just rely on the refusal at entering.
    EXPECT_FALSE(keyboard->onDrop(&drag, CPoint(100, 70)));
    EXPECT_TRUE(entries().empty());
}

TEST_F(KeyboardMapMenuView, DroppedKbmIsReadAloneOrAlerts) {
    const std::string good = ::testing::TempDir() + "keyboard_map_good.kbm";
    const std::string bad = ::testing::TempDir() + "keyboard_map_bad.kbm";
    // The stream is a temporary that closes at the end of the statement, so the file is fully
    // written before the drop reads it.
    std::ofstream(good) << "12\n0\n127\n60\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    std::ofstream(bad) << "not a keyboard map\n";
    const long file = CDropSource::kFilePath;
    // Only the .kbm is read; the .scl path beside it plays no part in the drop.
    CDragContainer withOthers = dragOf({{file, "/tmp/none.scl"}, {file, good}});
    keyboard->onDragEnter(&withOthers, CPoint(100, 10));
    EXPECT_TRUE(keyboard->onDrop(&withOthers, CPoint(100, 10)));
    EXPECT_EQ(posted(), "[kbmMap kbm]");
    EXPECT_TRUE(port->alerts.empty());
    entries().clear();
    CDragContainer broken = dragOf({{file, bad}});
    keyboard->onDragEnter(&broken, CPoint(100, 10));
    // The contents are read at the drop, so this is where the bad file shows: the drop fails,
    // nothing is posted and one alert is raised.
    EXPECT_FALSE(keyboard->onDrop(&broken, CPoint(100, 10)));
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(port->alerts, (std::vector<std::string>{"Error reading kbm file."}));
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

} // namespace keyboard_map_edit
