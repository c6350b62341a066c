// The scale list as a view in a headless frame: clicks, keys, the morph cell,
// its menus as a popup shows them, the row drag and drops onto the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <sstream>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/Clock.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/ScaleListDrop.h"
#include "tuning-source/views/ScaleListRow.h"

using namespace zirade;
using namespace VSTGUI;
using namespace std::chrono_literals;

namespace {

// The editor's side: records tags and gestures; tag 531 takes the pending entry.
struct ListListener : CControlListener {
    // The value is logged in thousandths and cut to an int, so parameter 527 set to row 2 reads
    // "527=2000". Entry text, action and positions are pushed together, so one index finds all
    // three. An entry has to be waiting whenever tag 531 arrives, because the result is used at
    // once.
    void valueChanged(CControl* c) override {
        calls.push_back(std::to_string(c->getTag()) + "=" + std::to_string(int(c->getValue() * 1000)));
        if (c->getTag() == 531 && list) {
            // The entry is only read here and not pushed to the plug, so menu and drop tests can
            // check what would be edited while the engine keeps its scales as they are.
            auto e = list->takePendingEntry();
            entries.push_back(e->describeText());
            actions.push_back(e->action);
            positions.push_back(e->positions);
        }
    }
    void controlBeginEdit(CControl* c) override { calls.push_back("begin " + std::to_string(c->getTag())); }
    void controlEndEdit(CControl* c) override { calls.push_back("end " + std::to_string(c->getTag())); }
    void clear() {
        calls.clear();
        entries.clear();
        actions.clear();
        positions.clear();
    }
    // Null until SetUp has built the list; until then tag 531 is logged but no entry is taken.
    views::ScaleList* list = nullptr;
    std::vector<std::string> calls, entries;
    std::vector<int> actions;
    std::vector<std::vector<int32_t>> positions;
};

// Records the drags it would start instead of starting them.
class DragRecordingList : public views::ScaleList {
public:
    using views::ScaleList::ScaleList;
    // The source is copied, so its items can still be examined after the mouse gesture has ended.
    // A drag without an image leaves both sizes at 0.
    long doDrag(CDropSource* s, const CPoint& at, CBitmap* image) override {
        source = *s;
        offset = at;
        imageWidth = image ? image->getWidth() : 0;
        imageHeight = image ? image->getHeight() : 0;
        ++drags;
        return 0;
    }
    CDropSource source;
    CPoint offset;
    int imageWidth = 0, imageHeight = 0;
    int drags = 0;
};

// The plug is static and shared by the tests of a suite, while frame, list and listener are new
// for each test. Scale names and edit marks live in the plug and so outlast a test. SetUp brings
// back the count and the names s0 to s5; a test that sets marks has to revert them itself.
class ScaleListView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        // Entries are applied asynchronously, so the count read by resize is only settled once the
        // log has run dry.
        ASSERT_TRUE(plug->waitForEditLog(5s));
        resize(6);
        list = new DragRecordingList(CRect(0, 0, 600, 400), frame, 527, &editor, nullptr, getFont("Montserrat-Bold"),
                                     plug);
        // The listener needs the list before any gesture can report tag 531, or the entry would go
        // untaken.
        editor.list = list;
        frame->addView(list);
        // The default click position x = 20 falls into this first column, and the morph test's x =
        // 460 into the last one, which starts at 440.
        list->addRowNumberColumn(0, 0, 48, 0xff808080, 1, 0);
        list->addValueColumn(1, 48, 72, 1500, true, 0xff8bafc6, 0xff4ca0df, 1, true);
        list->addNamedValueColumn(2, 128, 240, 1000, false, 0xff8bafc6, 0, true);
        list->addTextColumn(3, 368, 72, 0xff808080, 1, "", true);
        list->addTextColumn(4, 440, 64, 0xff8bafc6, 1, "", true);
        list->setRowCount(6);
        list->setValue(0);
        list->selectOnly(0);
        list->requestRebuild(false, true);
        // The driver is registered globally but is a member of this fixture, which is why TearDown
        // must unregister it.
        setMenuDriver(&driver);
    }
    // The order matters. The views are removed while the view lock is still held, and the lock is
    // released before the frame is given up, because the mutex belongs to the frame and the
    // destructor of hold runs later.
    void TearDown() override {
        setMenuDriver(nullptr);
        frame->removeAll();
        hold.unlock();
        frame->forget();
    }
    // Brings the shared plug to exactly n scales named s0 to s(n-1). Going from 8 to 3 sends one
    // remove entry with positions 3 to 7; going from 6 to 8 sends two insert entries, one after
    // the other.
    void resize(int n) {
        while (plug->getNumScales() < n) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            // An index equal to the count appends at the end.
            insert->index = plug->getNumScales();
            plug->pushEntry(std::move(insert));
            // Waiting inside the loop is required: the loop condition reads the count again, and
            // an entry not yet applied would lead to one insert too many.
            ASSERT_TRUE(plug->waitForEditLog(5s));
        }
        if (plug->getNumScales() > n) {
            auto remove = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
            // All surplus positions go into a single entry, so none of them shifts because of an
            // earlier removal.
            for (int i = n; i < plug->getNumScales(); ++i) remove->positions.push_back(i);
            plug->pushEntry(std::move(remove));
            ASSERT_TRUE(plug->waitForEditLog(5s));
        }
        // Every scale is renamed, not just new ones, which also undoes names such as "a/b" given
        // by an earlier test.
        for (int i = 0; i < n; ++i) plug->getScale(i).lock()->setName(("s" + std::to_string(i)).c_str());
    }
    // Rows are 24 high, so the result is a row's vertical middle: row 5 gives 5 * 24 + 12 = 132.
    // This holds for an unscrolled list at the frame's origin.
    CPoint at(int row, CCoord x = 20) const { return CPoint(x, row * 24 + 12); }
    void click(int row, long buttons = kLButton, CCoord x = 20) {
        // Moving the clock on keeps this click well apart from the one before, so the two are not
        // a quick repeat on the frame's clock.
        clock.advance(1000);
        CPoint p = at(row, x);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    }
    // Row -1 matches no row, so the selection is emptied first and then built up one by one. The
    // active row is not set here; tests use setValue for that.
    void select(std::vector<int> rows) {
        list->selectOnly(-1);
        for (int r : rows) list->setRowSelected(r, true);
    }
    // Right-clicks a row and returns the popup as text. The path holds one entry index per menu
    // level, so {4, 2} picks entry 4 and then entry 2 of its submenu; an empty path picks nothing.
    std::string open(int row, std::vector<long> path = {}) {
        driver.record.clear();
        driver.answers.clear();
        // The answer must be queued before the press, because the popup is shown and answered
        // inside onMouseDown.
        driver.answers.push_back(path);
        clock.advance(1000);
        CPoint p = at(row);
        frame->onMouseDown(p, kRButton);
        return driver.record.empty() ? "" : driver.record.front();
    }

    static Plug* plug;
    // Must stay declared before the frame, whose initialiser takes its address; members are
    // initialised in declaration order and destroyed in reverse.
    ManualClock clock{10000};
    CFrame* frame = new CFrame(CRect(0, 0, 700, 500), nullptr, nullptr, nullptr, &clock);
    // Locks the frame's views from construction until TearDown, so a whole test body runs as the
    // holder. It has to follow the frame, whose lock it takes.
    std::unique_lock<ViewLock> hold{frame->viewLock()};
    ListListener editor;
    DragRecordingList* list = nullptr;
    ScriptedMenuDriver driver;
};
Plug* ScaleListView::plug = nullptr;

TEST_F(ScaleListView, PlainClicks) {
    click(2); // unselected, not active: the parameter
    // Just one call is expected: choosing another row goes through the parameter alone, without a
    // pending entry under tag 531.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"527=2000"}));
    EXPECT_EQ(list->activeRow(), 2);
    editor.clear();
    select({1});
    ASSERT_TRUE(list->isVisible()); // the active scale is no page number
    click(2); // the active scale's row while unselected: a select entry
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kSelect);
    EXPECT_EQ(editor.positions[0], (std::vector<int32_t>{2}));
    editor.clear();
    // Rows 2 and 5 selected: a click on 5 makes it active at mouse-up only.
    select({2, 5});
    clock.advance(1000);
    CPoint p = at(5);
    frame->onMouseDown(p, kLButton);
    // Nothing may be sent yet, as this press could still turn into a drag of both selected rows,
    // and a drag must leave the active scale alone.
    EXPECT_TRUE(editor.calls.empty());
    frame->onMouseUp(p, kLButton);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"527=5000"}));
    EXPECT_EQ(list->activeRow(), 5);
}

// The colours a row's cells draw their texts in: a value text's number (and
// disabled) colour, a label's colour; "#", TYPE, NAME, STEPS.
std::vector<uint32_t> rowColours(views::ScaleList* list, int row) {
    // Colours come in cell order, and a disabled value text adds two. The five columns therefore
    // give six values, the read-only TYPE cell filling the second and third. A row that is not
    // found gives an empty vector, which fails the comparison.
    std::vector<uint32_t> out;
    for (nTableRow* r : list->getRows()) {
        if (r->getRowIndex() != row) continue;
        for (CView* cell : r->getCells()) {
            if (auto* text = dynamic_cast<CTTText*>(cell)) {
                out.push_back(text->getNumberColour());
                if (text->isDisabled()) out.push_back(text->getDisabledColour());
            } else if (auto* label = dynamic_cast<CStaticTextLabel*>(cell)) {
                out.push_back(label->getColour());
            }
        }
    }
    return out;
}

TEST_F(ScaleListView, TheActiveRowDrawsInOneColour) {
    constexpr uint32_t kActive = 0xFFCCCCCC, kGrey = 0xff808080, kBlue = 0xff8bafc6;
    // "#", TYPE number and disabled colour (read-only), NAME, STEPS, MORPH.
    const std::vector<uint32_t> active(6, kActive), plain{kGrey, kBlue, kBlue, kBlue, kGrey, kBlue};
    // Differs from plain only in the third value, the disabled colour of the TYPE cell.
    const std::vector<uint32_t> once{kGrey, kBlue, kGrey, kBlue, kGrey, kBlue}; // grey once selected
    const std::vector<uint32_t> selected(6, kBlue);
    struct Case {
        int active;
        std::vector<int> selected;
        std::vector<std::pair<int, std::vector<uint32_t>>> rows;
    } cases[] = {
        {2, {}, {{2, active}, {1, plain}, {3, plain}}},
        {4, {}, {{4, active}, {2, plain}}},           // the old active row gets its own colours back
        {4, {1}, {{4, active}, {1, selected}}},        // a selected row: the selection's colour, not the active one
        {0, {}, {{0, active}, {4, plain}, {1, once}}}, // deselected: the disabled colour turns grey
    };
    select({});
    list->requestRebuild(false, true);
    // The cases run as a chain and each starts from the colours the last one left. Row 1 shows why
    // this matters: it is plain in the first case, selected in the third and only then grey in the
    // fourth.
    for (const Case& c : cases) {
        select(c.selected);
        list->setValue(float(c.active));
        // Setting the value only leaves a request; the colours change in the drawing pass below,
        // so the flag is checked on both sides of it.
        EXPECT_TRUE(list->recolourPending());
        frame->invalid();
        frame->update(); // the drawing pass recolours
        EXPECT_FALSE(list->recolourPending());
        for (const auto& [row, colours] : c.rows)
            EXPECT_EQ(rowColours(list, row), colours) << "active " << c.active << " row " << row;
    }
    // A rebuild that builds the cells afresh asks for the colours again.
    list->requestRebuild(false, true);
    EXPECT_TRUE(list->recolourPending());
    frame->invalid();
    frame->update();
    EXPECT_EQ(rowColours(list, 0), active);
    // Row 5 has been neither active nor selected in this test, so it shows the column colours
    // untouched.
    EXPECT_EQ(rowColours(list, 5), plain);
    // Without the section the pass leaves the flag for the next one.
    list->setValue(3);
    list->lock();
    // The call comes from another thread so that the lock held here is foreign to it. It has to
    // return false without waiting: get() blocks until it is done, and the unlock comes only after
    // that.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return list->recolourRows(); }).get());
    list->unlock();
    EXPECT_TRUE(list->recolourPending());
    EXPECT_TRUE(list->recolourRows());
    EXPECT_EQ(rowColours(list, 3), active);
}

// The morph marker: ceil(6 x content scale) pixels, drawn from 2.5 left of and
// above to 4 right of and below the MORPH cell's centre.
TEST(ScaleListMorphMarker, SizeAndPlace) {
    const struct {
        float scale;
        // Rounded up, not to nearest: 6 x 1.25 = 7.5 gives 8, and 6 x 0.4 = 2.4 gives 3.
        int pixels;
    } sizes[] = {{1.0f, 6}, {1.25f, 8}, {1.5f, 9}, {2.0f, 12}, {0.4f, 3}};
    for (const auto& c : sizes) EXPECT_EQ(views::ScaleList::morphMarkerPixels(c.scale), c.pixels) << c.scale;
    // For the centre 476, 36 the left edge is 476 - 2.5 = 473.5 and the right edge 476 + 4 = 480,
    // so the rectangle is 6.5 wide and not centred on the point.
    const CRect r = views::ScaleList::morphMarkerRect(476, 36);
    EXPECT_EQ(r, CRect(473.5, 33.5, 480, 40));
}

// The list's reads of the scales (rebuilds at the engine's count, marks,
// drawing, the menu, the drag text) while the worker applies scale-list
// entries one thread pushes and another thread loads states: every read
// takes a scale's own lock or tolerates a scale gone, so a race detector run
// reports nothing and nothing crashes.
TEST_F(ScaleListView, ReadsTheScalesWhileEntriesAndStatesArrive) {
    void* bytes = nullptr;
    const int32_t size = plug->getChunk(&bytes);
    ASSERT_GT(size, 0);
    // Copied out before the threads start, so the loader works from its own bytes and not from
    // memory handed out by the plug.
    const std::vector<char> state(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
    std::thread lists([&] {
        // Each round inserts one scale at 1 and removes the one at 2. Taken alone this swings the
        // count between 6 and 7; state loads may fall between the two entries.
        for (int i = 0; i < 40; ++i) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            insert->index = 1;
            plug->pushEntry(std::move(insert));
            auto remove = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
            remove->positions.push_back(2);
            plug->pushEntry(std::move(remove));
        }
    });
    std::thread loader([&] {
        for (int i = 0; i < 5; ++i) {
            // setChunk gets a writable pointer, so each load is given a fresh copy and the saved
            // state stays unchanged.
            std::vector<char> copy = state;
            plug->setChunk(copy.data(), int32_t(copy.size()));
        }
    });
    for (int i = 0; i < 30; ++i) {
        // The count can be out of date as soon as it is read. Drawing and opening the menu with
        // rows whose scales have since moved or gone is the very case being exercised.
        list->setRowCount(plug->getNumScales());
        list->selectRows({i % 3, 1 + i % 4});
        list->refreshModifiedMarks();
        list->setValue(float(i % 3));
        frame->invalid();
        frame->update();
        (void)list->dragImageText();
        open(i % 3);
    }
    // Both threads must end before the wait, since they could otherwise push more entries after
    // the log was found empty. They also use state and the shared plug, which have to outlive
    // them.
    lists.join();
    loader.join();
    ASSERT_TRUE(plug->waitForEditLog(10s));
}

TEST_F(ScaleListView, TheRowsFollowTheCountTheEditorSets) {
    // The editor sets the count after each change of the engine's list and
    // asks for nothing else: the next drawing pass shows the rows.
    struct Case {
        int count;
    } cases[] = {{8}, {3}, {6}};
    for (const Case& c : cases) {
        // The engine's list reaches the new size first, as resize waits for the log; only then is
        // the view told, in the order the editor follows.
        resize(c.count);
        list->setRowCount(c.count);
        frame->invalid();
        frame->update();
        int shown = 0;
        for (nTableRow* r : list->getRows()) shown += r->isVisible() && r->getRowIndex() < c.count;
        EXPECT_EQ(shown, c.count) << c.count;
    }
}

// Each row's NAME cell marks its own scale's unsaved edits, read again at
// every pass (the editor runs one each idle tick).
TEST_F(ScaleListView, EachRowMarksItsOwnScalesEdits) {
    frame->invalid();
    frame->update();
    // Returns the marked rows and reports through named how many NAME cells were looked at.
    // Without that count, a list with no cells at all would pass for a list with no marks.
    auto marks = [&](int& named) {
        std::vector<int> out;
        named = 0;
        for (nTableRow* r : list->getRows()) {
            auto* row = dynamic_cast<views::ScaleListRow*>(r);
            auto* name = row ? dynamic_cast<CNameTTText*>(row->nameCell()) : nullptr;
            // Rows without a NAME cell, or with an index outside the six scales, are left out of
            // both results.
            if (!name || row->getRowIndex() < 0 || row->getRowIndex() >= 6) continue;
            ++named;
            if (name->modifiedMarker) out.push_back(row->getRowIndex());
        }
        // Sorted because the row views need not be stored in row order.
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        std::vector<int> tuning, mapping, marked;
    } cases[] = {{{}, {}, {}}, {{2}, {}, {2}}, {{}, {0, 5}, {0, 5}}, {{1}, {1, 4}, {1, 4}}, {{3}, {3}, {3}},
                 {{}, {}, {}}};
    // Every scale is reverted before its flags are set, so the cases do not build on each other,
    // and the closing empty case leaves the shared plug without marks.
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) {
            auto s = plug->getScale(i).lock();
            s->revertAll();
            if (std::count(c.tuning.begin(), c.tuning.end(), i)) s->setTuningModified();
            if (std::count(c.mapping.begin(), c.mapping.end(), i)) s->setMappingModified();
        }
        list->refreshModifiedMarks();
        int named = 0;
        // The call to marks fills named, so the check on the count has to come after this line.
        EXPECT_EQ(marks(named), c.marked) << c.marked.size() << " marked";
        ASSERT_EQ(named, 6) << "a row without its NAME cell";
    }
}

// The idle tick asks every time; the rows (one scale lock each) are read
// only after a scale's mark or the engine's list changed.
TEST_F(ScaleListView, ReadsTheRowsOnlyWhenAMarkOrTheListChanged) {
    frame->invalid();
    frame->update();
    // Takes up whatever changed before this test, so that the first case, where nothing happens,
    // can expect no read at all.
    list->refreshModifiedMarks();
    auto marked = [&](int index) {
        for (nTableRow* r : list->getRows()) {
            auto* row = dynamic_cast<views::ScaleListRow*>(r);
            auto* name = row ? dynamic_cast<CNameTTText*>(row->nameCell()) : nullptr;
            if (name && row->getRowIndex() == index) return name->modifiedMarker;
        }
        return false;
    };
    // The changes add up from case to case. Scale 2 is flagged, flagged again and reverted; scale
    // 4 keeps its mark while the last scale is removed; the scale then added at 5 starts without
    // one.
    struct Case {
        const char* what;
        std::function<void()> change;
        int row;
        bool mark;
    } cases[] = {
        {"nothing", [] {}, 2, false},
        {"a tuning flag", [&] { plug->getScale(2).lock()->setTuningModified(); }, 2, true},
        {"the same flag again", [&] { plug->getScale(2).lock()->setTuningModified(); }, 2, true},
        {"a mapping flag", [&] { plug->getScale(4).lock()->setMappingModified(); }, 4, true},
        {"a revert", [&] { plug->getScale(2).lock()->revertAll(); }, 2, false},
        {"a scale removed", [&] { resize(5); }, 4, true},
        {"a scale added", [&] { resize(6); }, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test measures for itself whether the change moved the mark counter or the list's
        // snapshot. The expected number of reads follows from that, so no assumption is needed
        // about whether setting the same flag twice counts as a change.
        const uint64_t marks = Scale::marksCount();
        const auto list0 = plug->scaleList().snapshot();
        c.change();
        const bool changed = Scale::marksCount() != marks || plug->scaleList().snapshot() != list0;
        // Reads are compared as a difference, since the counter runs on through all cases.
        const int reads = list->modifiedMarkReads();
        list->refreshModifiedMarks();
        EXPECT_EQ(list->modifiedMarkReads() - reads, changed ? 1 : 0);
        EXPECT_EQ(marked(c.row), c.mark);
        // Quiet ticks after it read nothing.
        for (int i = 0; i < 5; ++i) list->refreshModifiedMarks();
        EXPECT_EQ(list->modifiedMarkReads() - reads, changed ? 1 : 0);
    }
    // Scale 4 still carries its mapping mark, and the plug is shared, so it is reverted here for
    // the tests that follow.
    plug->getScale(4).lock()->revertAll();
}

// A press on a selected row becomes a drag only beyond a distance of 3: a move of exactly 3 stays
// a click, 3.5 starts one drag. The drag sends nothing to the editor and keeps both the active row
// and the selection.
TEST_F(ScaleListView, ADragFromASelectedRowLeavesTheActiveScale) {
    select({2, 5});
    struct Case {
        CCoord by;
        int drags;
    } cases[] = {{3, 0}, {3.5, 1}};
    for (const Case& c : cases) {
        editor.clear();
        // Puts the active row back to 0, because the previous case may have ended as a click that
        // made row 5 active.
        list->setValue(0);
        list->drags = 0;
        clock.advance(1000);
        CPoint p = at(5);
        frame->onMouseDown(p, kLButton);
        CPoint q(p.h + c.by, p.v);
        frame->onMouseMoved(q, kLButton);
        frame->onMouseUp(q, kLButton);
        EXPECT_EQ(list->drags, c.drags) << c.by;
        if (c.drags) {
            EXPECT_TRUE(editor.calls.empty());
            EXPECT_EQ(list->activeRow(), 0);
            EXPECT_TRUE(list->isRowSelected(2));
        }
        // The short move ends as a click on row 5, so both rows are selected again for the next
        // case and for the drag text below.
        select({2, 5});
    }
    // The items: one .tun per scale ("Tun" by default) and the rows.
    std::vector<std::string> names;
    std::vector<int> rows;
    // This is the source of the one drag that started, in the second case; it carries named files
    // for other programs and a private item with the row numbers for the list itself.
    for (const auto& item : list->source.all()) {
        if (item.type == CDropSource::kNamedBinary) names.push_back(item.name);
        if (item.type == CDropSource::kPrivate) {
            // Going through std::string gives the parser a terminated text, which raw item data
            // does not promise. JsonPtr holds the parsed tree while the rows are read from it.
            JsonPtr tree(jsonParse(std::string(item.data.begin(), item.data.end()).c_str()));
            ASSERT_TRUE(views::scaleListRowsOf(tree.get(), rows));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"s2.tun", "s5.tun"}));
    EXPECT_EQ(rows, (std::vector<int>{2, 5}));
    EXPECT_GT(list->imageWidth, 20);
    // The first selected scale's name stands for all, followed by the number of the others: two
    // selected gives 1 more.
    EXPECT_EQ(list->dragImageText(), "s2 ... + 1 more");
    // The image sits at the dragged row's position negated, lifted by its height.
    CRect row5;
    for (nTableRow* r : list->getRows())
        if (r->getRowIndex() == 5) row5 = r->getViewSize();
    ASSERT_GT(list->imageHeight, 0);
    // Row 5 starts at 120, so an image 20 high, for example, would be placed at -120 - 20 = -140.
    EXPECT_EQ(row5.top, 5 * 24);
    EXPECT_EQ(list->offset, CPoint(-row5.left, -row5.top - list->imageHeight));
}

TEST_F(ScaleListView, MorphCellSendsOneGesture) {
    // x = 460 hits the MORPH column. Its cell's tag equals the row index, which is why row 3
    // reports as 3 and not as the list's own 527.
    click(3, kLButton, 460);
    ASSERT_EQ(editor.calls.size(), 3u) << (editor.calls.empty() ? "" : editor.calls[0]);
    EXPECT_EQ(editor.calls[0], "begin 3");
    // Finding the prefix at position 0 means the call starts with "3="; the value the click
    // produced is left open.
    EXPECT_EQ(editor.calls[1].rfind("3=", 0), 0u);
    EXPECT_EQ(editor.calls[2], "end 3");
    EXPECT_EQ(list->activeRow(), 0);
}

TEST_F(ScaleListView, KeysAndTheActiveScale) {
    list->setKeysEnabled(true);
    struct Case {
        unsigned char virt;
        int character, modifier;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 'a', MODIFIER_CONTROL, {}},          // select all keeps the active scale
        {VKEY_DOWN, 0, MODIFIER_SHIFT, {}},      // so does extending
        {VKEY_DOWN, 0, 0, {"527=1000"}},         // Down moves it
        {VKEY_UP, 0, 0, {"527=0"}},
    };
    for (const Case& c : cases) {
        // Clearing comes before select and setValue, so the expected calls also show that setting
        // the list from code reports nothing to the editor.
        editor.clear();
        select({0});
        list->setValue(0);
        // Up needs a row above it, so this case starts from row 1 and ends at row 0.
        if (c.virt == VKEY_UP) {
            select({1});
            list->setValue(1);
        }
        // Zeroed first, so the fields a case does not set hold no leftovers.
        VstKeyCode key{};
        key.virt = c.virt;
        key.character = c.character;
        key.modifier = c.modifier;
        list->onKeyDown(key);
        EXPECT_EQ(editor.calls, c.calls) << int(c.virt) << "/" << c.character;
    }
}

TEST_F(ScaleListView, ListMenuBySelection) {
    select({2});
    // Entry indices depend on the selection. With one row Export is 4, Bulk export 5, Apply
    // mapping 6 and Rename 7; with several rows Insert, Load and Rename are absent and Export
    // moves to 2. The paths given to open rely on this.
    EXPECT_EQ(open(2), "popup 91002 \"Insert>|Delete|Load file...|Save file...|Export>|Bulk export|Apply mapping>|Rename...\"");
    select({1, 2});
    EXPECT_EQ(open(2), "popup 91002 \"Delete|Save files...|Export>|Bulk export|Apply mapping>\"");
    // Delete with every row selected keeps row 0.
    select({0, 1, 2, 3, 4, 5});
    // In the menu for several rows Delete is entry 0.
    open(2, {0});
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kRemove);
    EXPECT_EQ(editor.positions[0], (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ScaleListView, InsertMenuOverTheScalesFolder) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("scalelist-presets-" + std::to_string(::getpid()));
    // Clears anything left by an ended process that had the same id, before the folder is built
    // afresh.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // The fixtures are linked, not copied. Removing the temporary folder later deletes the link
    // and does not follow it into the source tree.
    std::filesystem::create_directory_symlink(
        std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales", root / "Scales");
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "PresetFolder", (root.string() + "/").c_str()));
    // Has to follow the registry write, so that the menu is built from the new folder and not from
    // one looked up earlier.
    resetPresetFolderForTests();
    list->prepareInsertMenu();
    COptionMenu* menu = list->getInsertMenu();
    // Numbers in names sort by value, so "2 y" comes before "10 x". The separator takes an index
    // too, which puts "a" at 4 and "Extra" at 8.
    EXPECT_EQ(describeMenuEntries(*menu), "New>|Load files...|Copy of>|-|a|b (scl)|2 y (tun)|10 x (tun)|Extra>");
    EXPECT_EQ(list->entryPath(menu, 4), root.string() + "/Scales/a.RoredoRuzod");
    // Labels count from 1 while positions count from 0, so the label "2" stands for the scale at
    // index 1.
    EXPECT_EQ(describeMenuEntries(*menu->getSubMenu(2)), "1 : s0|2 : s1|3 : s2|4 : s3|5 : s4|6 : s5");
    COptionMenu* extra = menu->getSubMenu(8);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(describeMenuEntries(*extra), "x (scl)|Set>");
    // A file entry posts its own path at the end of the list.
    CControl choice(CRect(), nullptr, 91000);
    (void)choice;
    // A choice is made by hand: the menu's value is set to the entry's index, then the list is
    // told that this menu changed. Entry 0 is "x (scl)", and position 6 is the place after the six
    // scales.
    extra->setValue(0);
    list->valueChanged(extra);
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kInsertFiles);
    EXPECT_EQ(editor.positions[0], (std::vector<int32_t>{6}));
    // "Copy of" 2 inserts a copy of scale 1 after the last.
    editor.clear();
    menu->getSubMenu(2)->setValue(1);
    list->valueChanged(menu->getSubMenu(2));
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kInsert);
    // The preference outlives the test, so it is written again and the folder reset before the
    // temporary folder goes.
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "PresetFolder", ""));
    resetPresetFolderForTests();
    std::filesystem::remove_all(root);
}

TEST_F(ScaleListView, DropsAtTheMarker) {
    // Rows 1 and 3 dragged over row 3's upper half: moved to 3.
    select({1, 3});
    CDropSource source;
    list->fillDropSource(&source);
    CDragContainer drag(source);
    CPoint p = at(3);
    // Row 3 covers 72 to 96 with its middle at 84; 78 is in the upper half, so the marker belongs
    // before row 3.
    p.v -= 6;
    EXPECT_EQ(list->onDragEnter(&drag, p), views::kDropMove);
    EXPECT_EQ(list->onDragMove(&drag, p), views::kDropMove);
    EXPECT_EQ(list->insertionMarks()[3], 1);
    editor.clear();
    EXPECT_TRUE(list->onDrop(&drag, p));
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kMove);
    // The positions are the whole new order. Rows 0, 2, 4 and 5 stay behind, and 1 and 3 go in
    // together where row 3 began: 0, 2, 1, 3, 4, 5.
    EXPECT_EQ(editor.positions[0], (std::vector<int32_t>{0, 2, 1, 3, 4, 5}));
    list->onDragLeave(&drag, p);
    EXPECT_EQ(list->dragKind(), -1);
    // Adjacent selected rows: no marker over the lower one's upper half.
    select({2, 3});
    CDropSource two;
    list->fillDropSource(&two);
    CDragContainer twoRows(two);
    list->onDragEnter(&twoRows, p);
    list->onDragMove(&twoRows, p);
    // Putting rows 2 and 3 before row 3 would give the order they already have, so there is no
    // marker and the drop is turned down.
    EXPECT_EQ(list->insertionMarks()[3], 0);
    EXPECT_FALSE(list->onDrop(&twoRows, p));
    list->onDragLeave(&twoRows, p);
    // A .kbm file is refused; scale files insert at the marker.
    const std::string scales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";
    CDragContainer kbm(std::vector<std::string>{"/x/m.kbm"});
    EXPECT_EQ(list->onDragEnter(&kbm, p), views::kDropRefused);
    CDragContainer files(std::vector<std::string>{scales + "b.scl", scales + "Extra/Set.2/d.scl"});
    // A drop right after the enter (one position from the source) finds its marker.
    list->onDragLeave(&files, p);
    EXPECT_EQ(list->onDragEnter(&files, p), views::kDropCopy);
    EXPECT_EQ(list->insertionMarks()[3], 1);
    editor.clear();
    EXPECT_TRUE(list->onDrop(&files, p));
    ASSERT_EQ(editor.actions.size(), 1u);
    EXPECT_EQ(editor.actions[0], ScaleListEDLEntry::kInsertFiles);
    // One position per file, counted up from the marker at row 3.
    EXPECT_EQ(editor.positions[0], (std::vector<int32_t>{3, 4}));
}

// Adds a temporary folder, file dialogs answered from a member, and alerts that are queued but not
// shown. The suite hooks are inherited, so these tests share a plug of their own, apart from that
// of the base suite.
class ScaleListExportView : public ScaleListView {
protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, so the list exists for as long as the
        // folder and the dialog hook do.
        ScaleListView::SetUp();
        root = std::filesystem::temp_directory_path() / ("scalelist-export-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "out");
        // The title is recorded even when the dialog is cancelled. An empty answer returns 0 for a
        // cancelled dialog; otherwise one path is added and 1 returned.
        setDialogAnswerHook([this](const DialogAsk& ask, std::vector<std::string>& paths) {
            asks.push_back(ask.title);
            if (answer.empty()) return 0;
            paths.push_back(answer);
            return 1;
        });
        // This presenter captures nothing, so it may stay installed after the test. Handing over
        // the pending alerts next keeps those of earlier tests out of this one.
        Alerts::instance().setPresenter([](const std::string&, const std::string&) {});
        Alerts::instance().showPending();
    }
    void TearDown() override {
        // The hook captures this, so it has to go before the fixture is destroyed.
        setDialogAnswerHook(nullptr);
        std::filesystem::remove_all(root);
        ScaleListView::TearDown();
    }
    // Lists folders as well as files, which is why "out" itself shows up when the root is listed.
    // The paths are sorted because directory iteration has no fixed order.
    std::vector<std::string> filesUnder(const std::filesystem::path& p) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(p))
            out.push_back(std::filesystem::relative(e.path(), p).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path root;
    std::string answer;
    std::vector<std::string> asks;
};

TEST_F(ScaleListExportView, SeveralScalesIntoAChosenFolder) {
    // Slashes and backslashes in a scale's name become underscores while dots stay, so "a/../b" is
    // written as "a_.._b" inside the chosen folder and not beside it.
    plug->getScale(1).lock()->setName("a/../b");
    plug->getScale(2).lock()->setName("c\\d");
    plug->getScale(4).lock()->setName("s0"); // two scales of one name keep two files
    select({0, 1, 2, 3, 4});
    answer = (root / "out").string();
    // "Export" is the third entry with several rows; "Scl+Kbm..." its third.
    open(2, {2, 2});
    EXPECT_EQ(asks, (std::vector<std::string>{"Choose destination"}));
    // Five scales with two files each plus the folder make eleven paths. The second scale called
    // s0 gets " (2)" on both its files, so the pair still matches.
    EXPECT_EQ(filesUnder(root), (std::vector<std::string>{"out", "out/a_.._b.kbm", "out/a_.._b.scl", "out/c_d.kbm",
                                                          "out/c_d.scl", "out/s0 (2).kbm", "out/s0 (2).scl",
                                                          "out/s0.kbm", "out/s0.scl", "out/s3.kbm", "out/s3.scl"}));
    // A cancelled dialog writes nothing.
    answer.clear();
    // With the folder gone, its absence afterwards shows that a cancelled export does not even
    // create the destination.
    std::filesystem::remove_all(root / "out");
    open(2, {2, 0});
    EXPECT_FALSE(std::filesystem::exists(root / "out"));
}

TEST_F(ScaleListExportView, OneScaleSclAndKbmAndAFailedWrite) {
    select({3});
    // The extension typed by the user is kept for the scale file, and the mapping file takes the
    // same stem with .kbm.
    answer = (root / "out" / "x.scala").string();
    open(3, {4, 2}); // "Export" > "Scl+Kbm..."
    EXPECT_EQ(asks, (std::vector<std::string>{"Choose destination filename"}));
    EXPECT_EQ(filesUnder(root / "out"), (std::vector<std::string>{"x.kbm", "x.scala"}));
    // A folder that does not exist: one alert names the file, nothing is written.
    const std::size_t before = Alerts::instance().count();
    answer = (root / "missing" / "y.tun").string();
    open(3, {4, 0});
    ASSERT_EQ(Alerts::instance().count(), before + 1);
    EXPECT_EQ(Alerts::instance().pending().back().first, "Sorvane Zirade");
    EXPECT_NE(Alerts::instance().pending().back().second.find(answer), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
    Alerts::instance().showPending();
}

// Folder permissions bind this thread even as root: the permission overrides
// leave its effective capabilities while this lives (other threads keep theirs).
class PermissionsBind {
public:
    // If either call fails, lowered_ stays false and the destructor changes nothing. Only the
    // effective set is lowered; the permitted set is untouched, which is what lets the destructor
    // raise the capabilities again.
    PermissionsBind() {
        // Version 3 spreads the capabilities over two 32-bit blocks, hence the arrays of two. The
        // three bits cleared below are all in the first block.
        header.version = _LINUX_CAPABILITY_VERSION_3;
        // Zero means the calling thread.
        header.pid = 0;
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        lowered_ = syscall(SYS_capset, &header, lowered) == 0;
    }
    ~PermissionsBind() {
        if (lowered_) syscall(SYS_capset, &header, saved);
    }
    // A user other than root is held by folder permissions anyway, so a failed call matters only
    // for root.
    bool ok() const { return lowered_ || geteuid() != 0; }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool lowered_ = false;
};

TEST_F(ScaleListExportView, AReadOnlyFolderGivesOneAlertAndWritesNothing) {
    const std::filesystem::path locked = root / "locked";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> named; // the files the alert names
    } cases[] = {
        {"several scales, Scl+Kbm",
         [&] {
             select({1, 3});
             answer = locked.string();
             open(3, {2, 2});
         },
         {"s1.scl", "s1.kbm", "s3.scl", "s3.kbm"}},
        {"one scale, Tun",
         [&] {
             select({3});
             answer = (locked / "s3.tun").string();
             open(3, {4, 0});
         },
         {"s3.tun"}},
        {"bulk export, Scl+Kbm and Tun",
         [&] {
             // The same folder is listed twice, once with a trailing slash, in format 2 for the
             // Scl+Kbm pair and 0 for Tun. All three failed files must still end up in a single
             // alert.
             QuexGlobalPreferences::instance().setItem(
                 "ExportLocations",
                 jsonParse(("[{\"path\":\"" + locked.string() + "\",\"format\":2},{\"path\":\"" +
                            locked.string() + "/\",\"format\":0}]")
                               .c_str()));
             select({3});
             open(3, {5});
         },
         {"s3.kbm", "s3.scl", "s3.tun"}},
    };
    for (const Case& c : cases) {
        // Folder and old file are made anew for each case, since the end of the loop removes them.
        std::filesystem::create_directories(locked);
        {
            // This file itself is writable; the mode set below only stops entries in the folder
            // from being created, renamed or removed. Its unchanged content therefore shows that
            // an export does not open and truncate an existing file in place.
            std::ofstream previous(locked / "s3.scl", std::ios::binary);
            previous << "previous";
        }
        ::chmod(locked.c_str(), 0555);
        const std::size_t before = Alerts::instance().count();
        {
            // Only this thread loses the overrides, and only within this block; they are back
            // before the folder is opened up and removed.
            PermissionsBind bind;
            ASSERT_TRUE(bind.ok()) << "cannot give up the permission overrides";
            c.run();
        }
        ::chmod(locked.c_str(), 0700);
        ASSERT_EQ(Alerts::instance().count(), before + 1) << c.name;
        // Copied out of the queue, so both texts stay valid whatever happens to the pending
        // alerts.
        const auto [caption, text] = Alerts::instance().pending().back();
        EXPECT_EQ(caption, "Sorvane Zirade");
        for (const std::string& file : c.named)
            EXPECT_NE(text.find((locked / file).string()), std::string::npos) << c.name << ": " << file;
        EXPECT_EQ(filesUnder(locked), (std::vector<std::string>{"s3.scl"})) << c.name;
        std::ifstream kept(locked / "s3.scl", std::ios::binary);
        std::string previous;
        kept >> previous;
        EXPECT_EQ(previous, "previous") << c.name;
        Alerts::instance().showPending();
        std::filesystem::remove_all(locked);
    }
    // The preferences are a process-wide singleton, so the locations are emptied for later tests.
    QuexGlobalPreferences::instance().setItem("ExportLocations", jsonParse("[]"));
}

TEST_F(ScaleListExportView, RenameOpensTheNameCell) {
    select({2});
    open(2, {7}); // "Rename..."
    CView* focus = frame->getFocusView();
    ASSERT_NE(focus, nullptr);
    auto* cell = dynamic_cast<CControl*>(focus);
    ASSERT_NE(cell, nullptr);
    // The NAME column was added with base 1000, so the focused cell of row 2 has tag 1002.
    EXPECT_EQ(cell->getTag(), 1002);
}

TEST_F(ScaleListExportView, DraggedFilesEqualTheWritersFiles) {
    plug->getScale(2).lock()->setName("a/b");
    select({2});
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The format is matched without regard to case, a format that is not recognised falls back to
    // .tun, and the pair is listed with the .scl file first.
    struct Case {
        const char* format;
        std::vector<std::string> names;
    } cases[] = {{"scl+KBM", {"a_b.scl", "a_b.kbm"}}, {"Scl", {"a_b.scl"}}, {"other", {"a_b.tun"}}};
    for (const Case& c : cases) {
        QuexGlobalPreferences::instance().setString("Default Export Format", c.format);
        CDropSource source;
        list->fillDropSource(&source);
        std::vector<std::string> names;
        for (const auto& item : source.all()) {
            if (item.type != CDropSource::kNamedBinary) continue;
            names.push_back(item.name);
            // The same writer into a folder of our own gives the same bytes.
            const std::filesystem::path written = root / "out" / item.name;
            ScaleRef scale = plug->getScale(2);
            const std::string ext = written.extension().string();
            // The scale stays locked while its writer runs, and the named ScaleRef outlives that
            // lock.
            auto s = scale.lock();
            ASSERT_TRUE(ext == ".tun" ? s->writeTunFile(written.string())
                        : ext == ".scl" ? s->writeSclFile(written.string())
                                        : s->writeKbmFile(written.string()));
            EXPECT_EQ(std::string(item.data.begin(), item.data.end()), read(written)) << item.name;
        }
        EXPECT_EQ(names, c.names) << c.format;
    }
    // Puts back the format that the drag test in the other suite relies on for its .tun names.
    QuexGlobalPreferences::instance().setString("Default Export Format", "Tun");
}

TEST_F(ScaleListExportView, ApplyMappingListsTheMappingsFolder) {
    const std::filesystem::path presets = root / "presets";
    std::filesystem::create_directories(presets);
    std::filesystem::create_directory_symlink(
        std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/model/files/fixtures", presets / "Mappings");
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "PresetFolder",
                                   (presets.string() + "/").c_str()));
    resetPresetFolderForTests();
    select({1});
    // Builds the menu directly, without a popup, so its submenus can be read afterwards.
    list->buildContextMenu();
    // With one row selected, "Apply mapping" is entry 6.
    COptionMenu* apply = list->getRowMenu()->getSubMenu(6);
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(describeMenuEntries(*apply), "Mapping preset>|Import kbm...|-|a440-with-gaps|linear-452-crlf|whitekeys|bad>");
    // The separator counts as entry 2, so the files start at 3 and "whitekeys" is 5. The label
    // drops the extension, but the path keeps it.
    EXPECT_EQ(list->entryPath(apply, 5), presets.string() + "/Mappings/whitekeys.kbm");
    EXPECT_EQ(describeMenuEntries(*apply->getSubMenu(0)), "Map chromatically>|Map to white keys>|Map to black keys>");
    EXPECT_EQ(describeMenuEntries(*apply->getSubMenu(0)->getSubMenu(1)), "Restart after>|Divide between>|Spread over>");
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "PresetFolder", ""));
    resetPresetFolderForTests();
}

} // namespace
