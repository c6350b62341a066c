// The editor's status and information lines, page choice, accessors and close.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CControl.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleList.h"

using namespace zirade;
using plugedtest::EditedPlug;
using plugedtest::StubLibrary;

namespace {

constexpr int kGUIFrame = guiTag("kGUIFrame");
constexpr int kHasMidiClients = guiTag("kHasMidiClients");
constexpr int kGUIClutterBox = guiTag("kGUIClutterBox");

// Adds a view to the open editor's frame (which owns it) and lists the controls again.
template <class V>
V* addView(PlugEd& editor, V* view) {
    VSTGUI::CFrame* frame = editor.getFrame();
    {
        // The lock covers only the change to the frame's children; the inner block releases it
        // before the controls are collected.
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        frame->addView(view);
    }
    editor.collectControls();
    return view;
}

// Connects the line by hand, as no layout is built here that would do it. The status update finds
// the line through this child view pointer.
nToolTips* addStatusLine(PlugEd& editor) {
    auto* line = addView(editor, new nToolTips(VSTGUI::CRect(0, 0, 400, 20), 0, nullptr, 0xFFBE8F57));
    editor.childViews().connectionStatusLine = line;
    return line;
}

// Sets the process-wide state of the first-start update for one block: the tests use 1 for running
// and 0 for done. The exchange stores the new state and fetches the old one in a single step, and
// nested scopes unwind in reverse order.
struct StateScope {
    explicit StateScope(int state) : saved(presetUpdateState().exchange(state)) {}
    ~StateScope() { presetUpdateState().store(saved); }
    int saved;
};

} // namespace

// Pins looked-up names to literal numbers, so a tag that moves in the table is noticed here and
// not as a control that answers to the wrong tag.
TEST(PlugEdTags, NamedTagsHaveTheirNumbers) {
    EXPECT_EQ(kGUIFrame, 802);
    EXPECT_EQ(kHasMidiClients, 780);
    EXPECT_EQ(kGUIClutterBox, 781);
    EXPECT_EQ(tags::kGUIMacroPrimeTable, 818);
    EXPECT_EQ(tags::kGUISetupPrimeTable, 819);
    EXPECT_EQ(guiTag("kReinitializeSorvane"), 821);
}

// Each count chooses its own wording, and only exactly one is singular: zero takes the plural.
TEST(PlugEdTexts, ConnectionStatusCountsAndPlurals) {
    struct Case {
        int svx, midi;
        const char* text;
    } cases[] = {
        {1, 2, "1 SVX CLIENT CONNECTED : 2 MIDI CLIENTS CONNECTED"},
        {0, 0, "0 SVX CLIENTS CONNECTED : 0 MIDI CLIENTS CONNECTED"},
        {2, 1, "2 SVX CLIENTS CONNECTED : 1 MIDI CLIENT CONNECTED"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlugEd::connectionStatusText(c.svx, c.midi), c.text);
}

// The number of dots is the whole seconds modulo four: 2500 ms gives two, 4000 ms starts over with
// none, and 9000 ms gives 9 mod 4 = 1.
TEST(PlugEdTexts, UpdatingMessageCyclesItsDotsOnceASecond) {
    struct Case {
        uint64_t ms;
        const char* dots;
    } cases[] = {{0, ""}, {999, ""}, {1000, "."}, {2500, ".."}, {3999, "..."}, {4000, ""}, {9000, "."}};
    for (const Case& c : cases)
        EXPECT_EQ(PlugEd::updatingText(c.ms), std::string("UPDATING PRESETS AND RESOURCES") + c.dots) << c.ms;
}

TEST(PlugEdTexts, StatusLineShowsTheUpdateThenTheLibraryCounts) {
    StubLibrary stub(STUB_LIBRARY_IPC);
    ASSERT_TRUE(stub.ok());
    // Set before the processing object is built, since it asks the library while it is set up.
    // Opening the same file twice in a process gives the same loaded copy, so these answers are
    // the ones the editor reads.
    stub.set(false, true, false, 1, 2); // this instance becomes master
    EditedPlug<> p(STUB_LIBRARY_IPC);
    p.openHeadless();
    nToolTips* line = addStatusLine(*p.editor);
    {
        StateScope running(1);
        // At 2400 ms two whole seconds have passed, hence the two dots expected below.
        p.clock.set(2400);
        p.editor->updateConnectionStatus();
        EXPECT_STREQ(line->getTipText(), "UPDATING PRESETS AND RESOURCES..");
        EXPECT_EQ(line->getColour(), PlugEd::kUpdatingColour);
    }
    StateScope done(0);
    // The clock still stands at 2400, so it is not the passing of time that lets this second
    // update through.
    p.editor->updateConnectionStatus(); // forced once after the update message
    EXPECT_STREQ(line->getTipText(), "1 SVX CLIENT CONNECTED : 2 MIDI CLIENTS CONNECTED");
    EXPECT_EQ(line->getColour(), PlugEd::kStatusColour);
}

// The box starts at 524 and moves to 490 once there are MIDI clients. What counts is the change
// between none and some: going from one client to three must touch neither the box nor the
// parameter.
TEST(PlugEdTexts, ClutterBoxMovesOnlyBetweenNoneAndSomeMidiClients) {
    StubLibrary stub(STUB_LIBRARY_IPC);
    ASSERT_TRUE(stub.ok());
    stub.set(false, true, false);
    EditedPlug<> p(STUB_LIBRARY_IPC);
    p.openHeadless();
    addStatusLine(*p.editor);
    auto* box = addView(*p.editor, new VSTGUI::CControl(VSTGUI::CRect(524, 0, 958, 33), p.editor, kGUIClutterBox));
    StateScope done(0);
    // With the box parked at 7 and the parameter at -1 before each step, a step that writes
    // nothing can be told from one that writes the old value again.
    constexpr float kUntouched = 7.0f; // put there before the step: the step must leave it
    struct Step {
        int midi;
        float left;
        float hasClients;
    } steps[] = {{0, kUntouched, -1}, {1, 490, 1}, {3, kUntouched, -1}, {0, 524, 0}, {2, 490, 1}};
    // Each step starts from the client count of the one before, so the expected result belongs to
    // the transition, and the steps cannot be reordered.
    for (const Step& s : steps) {
        stub.set(false, true, false, 0, s.midi);
        box->setViewSize(VSTGUI::CRect(kUntouched, 0, kUntouched + 434, 33));
        p.editor->setParameter(kHasMidiClients, -1.0f);
        p.editor->updateConnectionStatus();
        EXPECT_EQ(box->getViewSize().left, s.left) << s.midi;
        EXPECT_EQ(p.editor->cachedValue(kHasMidiClients), s.hasClients) << s.midi;
        if (s.left != kUntouched) {
            // The width of 434 is kept, and the area that takes the mouse has to move along with
            // the drawn one, or clicks would land at the old place.
            EXPECT_EQ(box->getViewSize().right, s.left + 434);
            VSTGUI::CRect area;
            EXPECT_EQ(box->getMouseableArea(area).left, s.left);
        }
    }
}

// Clients that come while the first-start update holds the status line (or
// before the line exists) move the header at once, to where a later relayout
// puts it too.
TEST(PlugEdTexts, ClutterBoxFollowsClientsWhileTheLineShowsTheUpdate) {
    StubLibrary stub(STUB_LIBRARY_IPC);
    ASSERT_TRUE(stub.ok());
    stub.set(false, true, false);
    // The second round never adds a status line, so the box must not depend on there being one to
    // write to.
    for (bool withLine : {true, false}) {
        EditedPlug<> p(STUB_LIBRARY_IPC);
        p.openHeadless();
        if (withLine) addStatusLine(*p.editor);
        auto* box = addView(*p.editor, new VSTGUI::CControl(VSTGUI::CRect(524, 0, 958, 33), p.editor, kGUIClutterBox));
        {
            StateScope running(1);
            // The clients arrive while the update state is 1, when the line is taken by the update
            // message.
            stub.set(false, true, false, 0, 2);
            p.editor->updateConnectionStatus();
            EXPECT_EQ(box->getViewSize().left, 490) << withLine;
        }
        StateScope done(0);
        p.editor->updateConnectionStatus();
        // Places the box from the current state without a change of count, and must arrive at the
        // same 490.
        p.editor->placeClutterBox(); // as a relayout does
        EXPECT_EQ(box->getViewSize().left, 490) << withLine;
        // The counts live in the loaded library and outlast the editor, so they go back to zero
        // for the next round's start.
        stub.set(false, true, false);
    }
}

TEST(PlugEdTexts, MacroInfoLineNamesTheSelectedMacro) {
    EditedPlug<> p;
    {
        // Fills both lists before the editor opens. Global macro 0 is bypassed to show that the
        // bypass replaces its type in the text, and the scale's fifth macro differs from the other
        // four so that the right one must be found.
        Macros& global = *p.plug->globalMacroList();
        std::lock_guard<Macros> g(global);
        global.insertNewMacro(0, kMacroKindSwitch);
        global.at(0)->bypass = true;
        ScaleRef active = p.plug->getActiveScale();
        auto scale = active.lock();
        // The macro list is its own lock. The guard is declared after the scale reference, so it
        // lets go before that reference is dropped.
        std::lock_guard<Macros> s(scale->macros);
        for (int i = 0; i < 5; ++i) scale->macros.insertNewMacro(i, i == 4 ? kMacroKindRandomise : kMacroKindBend);
    }
    p.openHeadless();
    auto* line = addView(*p.editor, new nToolTips(VSTGUI::CRect(0, 0, 400, 20), 0, nullptr, 0xFF808080));
    p.editor->childViews().macroInfoLine = line;
    // Selections from 146 upward mean the scale's macros: 150 is index 4 and is shown as number 5.
    // Five macros were inserted, so 151 is the first selection past the end.
    struct Case {
        int selected;
        bool showScale;
        const char* text;
    } cases[] = {
        {150, true, "SCALE 5 : RANDOMISE"},
        {0, false, "GLOBAL 1 : BYPASSED"},
        {-1, false, ""},
        {150, false, ""},  // the scale list is not shown
        {151, true, ""},   // beyond the scale's macros
        {1, false, ""},    // beyond the global macros
    };
    for (const Case& c : cases) {
        p.editor->viewSettings().selectedMacro = c.selected;
        p.editor->viewSettings().showScaleMacros = c.showScale;
        // Old text put there on purpose: where an empty text is expected, this shows that the line
        // was cleared and not merely left alone.
        line->setTipText("stale");
        p.editor->updateMacroInfoText();
        EXPECT_STREQ(line->getTipText(), c.text) << c.selected;
    }
    // The last macro of each list: 291 - 146 is index 145, shown as 146, just as the global index
    // 145 is.
    EXPECT_EQ(PlugEd::macroInfoText(291, kMacroKindRefFreqStep), "SCALE 146 : REF FREQ STEP");
    EXPECT_EQ(PlugEd::macroInfoText(145, kMacroKindExpandContract), "GLOBAL 146 : EXPAND/CONTRACT");
}

// A reversed row is rows - 1 - row, so row 0 of 13 becomes 12 and the middle row 6 stays. The -1
// for no selection must come back as it is and not turn into 13.
TEST(PlugEdRows, ReversedOrderMirrorsTheSelectedRow) {
    struct Case {
        int row, rows;
        bool reversed;
        int expected;
    } cases[] = {{0, 13, true, 12}, {0, 13, false, 0}, {12, 13, true, 0}, {6, 13, true, 6}, {-1, 13, true, -1}};
    for (const Case& c : cases) EXPECT_EQ(PlugEd::rowInStepOrder(c.row, c.rows, c.reversed), c.expected) << c.row;
}

TEST(PlugEdRows, TablesComeFromTheirContainers) {
    EditedPlug<> p;
    p.openHeadless();
    PlugEd& ed = *p.editor;
    VSTGUI::CFrame* frame = ed.getFrame();
    // Makes a container with its table and puts it into the given child view slot. addView takes
    // and releases the view lock itself, so the lambda takes the lock only afterwards, for
    // attaching the table.
    auto makeTable = [&](nTableContainer*& slot, int rows) {
        auto* container = addView(ed, new nTableContainer(VSTGUI::CRect(0, 0, 200, 300), frame, 0, &ed, nullptr, 20,
                                                          0, VSTGUI::CColor{0, 0, 0, 255}));
        auto* table = new nTable(VSTGUI::CRect(0, 20, 200, 300), frame, 0, &ed, &ed, nullptr, 2048, false, 20, 0, 1,
                                 0xFFFFFFFF, 0xFF202020);
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        container->addView(table);
        // Adding the table as a child is not enough; the container must also be told which of its
        // children is its table, as the editor's accessors go through the container.
        container->setTable(table);
        table->setRowCount(rows);
        slot = container;
        return table;
    };
    EXPECT_EQ(ed.tuningTableSelectedRowInStepOrder(), -1) << "no table";
    EXPECT_EQ(ed.tuningTableRowCount(), 0);
    nTable* tuning = makeTable(ed.childViews().tuningTableContainer, 13);
    nTable* macroPrimes = makeTable(ed.childViews().macroPrimeTableContainer, 4);
    nTable* setupPrimes = makeTable(ed.childViews().setupPrimeTableContainer, 4);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        tuning->selectOnly(0);
        // Only the setup table gets a selection, and of another row than the tuning table's, so a
        // mixed-up lookup by tag would be seen.
        setupPrimes->selectOnly(2);
    }
    EXPECT_EQ(ed.tuningTableRowCount(), 13);
    EXPECT_EQ(ed.tuningTableSelectedRow(), 0);
    EXPECT_EQ(ed.tuningTableSelectedRowInStepOrder(), 0);
    {
        ScaleRef active = p.plug->getActiveScale();
        auto scale = active.lock();
        // Keeps the sort mode and changes only the direction, so the selected row 0 of 13 now
        // counts as 12 in step order.
        scale->setSortOrder(scale->getSortMode(), true);
    }
    EXPECT_EQ(ed.tuningTableSelectedRowInStepOrder(), 12);

    EXPECT_EQ(ed.primeTable<nTable>(tags::kGUIMacroPrimeTable), macroPrimes);
    EXPECT_EQ(ed.primeTable<nTable>(tags::kGUISetupPrimeTable), setupPrimes);
    // A tag that belongs to neither prime table finds no table, and asking for its selected row
    // gives -1.
    EXPECT_EQ(ed.primeTable<nTable>(700), nullptr);
    EXPECT_EQ(ed.primeTableSelectedRow(tags::kGUISetupPrimeTable), 2);
    EXPECT_EQ(ed.primeTableSelectedRow(700), -1);
    EXPECT_EQ(ed.macroList<nTable>(), nullptr) << "no container";

    // For the setup table the limit is kPrimeRowCount and not the four rows its table was given.
    // The macro table's rows hang on the selected macro, so without one even row 0 does not exist.
    struct RowCase {
        int tag, row;
        bool exists;
    } rows[] = {{tags::kGUISetupPrimeTable, -1, false},
                {tags::kGUISetupPrimeTable, 0, true},
                {tags::kGUISetupPrimeTable, kPrimeRowCount, false},
                {tags::kGUIMacroPrimeTable, -1, false},
                {tags::kGUIMacroPrimeTable, 0, false}, // no macro selected
                {700, 0, false}};
    for (const RowCase& r : rows) EXPECT_EQ(ed.primeTableRowExists(r.tag, r.row), r.exists) << r.tag << " " << r.row;

    // A row's cells ask for their texts with the table's current row set to
    // theirs: each macro row names its own macro, from the list shown.
    nTable* macros = makeTable(ed.childViews().macroListContainer, 2);
    {
        // Locks are taken from the outside in: the engine's mutex, the global list, then the
        // scale's list. The global list gets two macros and the scale's only one, so the two lists
        // differ in types and in length.
        std::lock_guard<std::mutex> engine(p.plug->mutex());
        Macros& globals = *p.plug->globalMacroList();
        std::lock_guard<Macros> lock(globals);
        globals.insertNewMacro(0, kMacroKindBend);
        globals.insertNewMacro(1, kMacroKindSwitch);
        auto scale = p.plug->getActiveScale().lock();
        std::lock_guard<Macros> scaleLock(scale->macros);
        scale->macros.insertNewMacro(0, kMacroKindTranspose);
    }
    // Does what a cell does while it draws: sets the table's current row, asks for the text, and
    // resets the row to -1 under the same lock. A current row left set would win over the
    // selection in later questions.
    auto typeText = [&](int row) {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        macros->setCurrentRow(row);
        char out[256] = {};
        p.plug->getParameterDisplayText(tags::kMacroListType, out, false, 3);
        macros->setCurrentRow(-1);
        return std::string(out);
    };
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        macros->selectOnly(1);
    }
    EXPECT_EQ(typeText(0), "BEND");
    EXPECT_EQ(typeText(1), "SWITCH");
    EXPECT_EQ(typeText(-1), "SWITCH") << "outside a row: the selected one";
    EXPECT_EQ(ed.macroListSelectedRow(), 1);
    // The same table rows now stand for the scale's macros, without the table being rebuilt.
    ed.viewSettings().showScaleMacros.store(true);
    EXPECT_EQ(typeText(0), "TRANS");
    EXPECT_EQ(typeText(1), "") << "no second scale macro";
    // Scale macros are numbered after all global ones, so row 1 becomes kNumMacros + 1. The number
    // follows the selected row even though the scale has no second macro.
    EXPECT_EQ(ed.macroListSelectedRow(), kNumMacros + 1);
    ed.viewSettings().showScaleMacros.store(false);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        setupPrimes->setCurrentRow(0);
        EXPECT_EQ(ed.primeTableSelectedRow(tags::kGUISetupPrimeTable), 0) << "the row in context, not the selection";
        setupPrimes->setCurrentRow(-1);
    }

    // Closing must leave the accessors usable: they answer as they did before a container was
    // made.
    ed.close();
    EXPECT_EQ(ed.childViews().tuningTableContainer, nullptr) << "close drops the child views";
    EXPECT_EQ(ed.tuningTableRowCount(), 0);
}

namespace {

// Counts the saves and still carries them out through the base class, so closing behaves as usual.
// The inherited constructors let EditedPlug build it in place of the plain editor.
class CountingEd : public PlugEd {
public:
    using PlugEd::PlugEd;
    void saveListViewStates() override {
        ++saves;
        PlugEd::saveListViewStates();
    }
    int saves = 0;
};

} // namespace

TEST(PlugEdClose, ClosingTwiceSavesTheViewStatesOnce) {
    EditedPlug<CountingEd> p;
    // Closing an editor that was never opened must return without saving.
    p.editor->close();
    EXPECT_EQ(p.editor->saves, 0) << "never opened";
    p.openHeadless();
    EXPECT_FALSE(p.editor->isClosed());
    // Plants the frame's pointer in the layout lists and raises a loaded flag. The frame goes away
    // on closing, so a pointer left behind would dangle, and a flag left up would vouch for views
    // that no longer exist.
    p.editor->layoutViews().learnViews[0] = p.editor->getFrame();
    p.editor->layoutViews().tableModifiedViews.push_back(p.editor->getFrame());
    p.editor->graphViewStateLoaded[2] = true;
    p.editor->close();
    EXPECT_EQ(p.editor->layoutViews().learnViews[0], nullptr);
    EXPECT_TRUE(p.editor->layoutViews().tableModifiedViews.empty());
    EXPECT_FALSE(p.editor->graphViewStateLoaded[2]);
    // The editor is already closed, so this call must add no save to the one before.
    p.editor->close();
    EXPECT_EQ(p.editor->saves, 1);
    EXPECT_TRUE(p.editor->isClosed());
    EXPECT_EQ(p.editor->viewStateTree(), nullptr) << "the lists were missing: nothing saved";
    p.openHeadless();
    p.openHeadless(); // an open closes first
    // The first session's close gave one save. The second of these two opens closes the session
    // begun by the first, which makes two; the last session is still open.
    EXPECT_EQ(p.editor->saves, 2);
}

// Page 0 is for the master or for no library, page 2 for a client whose library reports its link,
// and page 1 for a client without one. A library that lacks the link function altogether counts as
// one without a link.
TEST(PlugEdPage, PageFollowsTheMasterRoleAndTheLibrarysLink) {
    StubLibrary ipc(STUB_LIBRARY_IPC), noipc(STUB_LIBRARY_NOIPC);
    ASSERT_TRUE(ipc.ok());
    ASSERT_TRUE(noipc.ok());
    struct Case {
        const char* name;
        const char* file;
        bool otherMaster, ipc;
        int page;
    } cases[] = {
        {"no library", "/nonexistent/libsorvane.so", false, false, 0},
        {"registered master", STUB_LIBRARY_IPC, false, true, 0},
        {"not master, link up", STUB_LIBRARY_IPC, true, true, 2},
        {"not master, no link", STUB_LIBRARY_IPC, true, false, 1},
        {"not master, no entry point", STUB_LIBRARY_NOIPC, true, true, 1},
    };
    for (const Case& c : cases) {
        // The claim is granted exactly when there is no other master. Both libraries get the same
        // answers before the processing object is built, because it asks for the master role
        // early.
        for (const StubLibrary* s : {&ipc, &noipc}) s->set(c.otherMaster, !c.otherMaster, c.ipc);
        EditedPlug<> p(c.file);
        p.openHeadless();
        EXPECT_EQ(p.editor->framePage(), c.page) << c.name;
        // The page is also published as a parameter, so the controls bound to that tag agree with
        // the editor's own value.
        EXPECT_EQ(p.editor->cachedValue(kGUIFrame), float(c.page)) << c.name;
    }
}

TEST(PlugEdOpen, DropsTakeTheImportTypesButSysEx) {
    EditedPlug<> p;
    p.openHeadless();
    VSTGUI::CFrame* frame = p.editor->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isDropActive());
    // The first five are the ones to be taken, and the slice below relies on that order. The
    // mixed-case endings check that case is ignored.
    const std::vector<std::string> offered = {"/a/x.scl", "/a/x.TUN", "/a/x.kbm", "/a/x.mid", "/a/x.RoredoRuzod",
                                              "/a/x.txt", "/a/x.syx"};
    const std::vector<std::string> taken(offered.begin(), offered.begin() + 5);
    EXPECT_EQ(frame->acceptedDropFiles(offered), taken);
}

// Reads the settings of an editor that was never opened, so these are the constructor's values and
// nothing from a layout or a saved state has a part in them.
TEST(PlugEdSettings, ViewSettingsStartAsTabled) {
    EditedPlug<> p;
    const PlugEd& ed = *p.editor;
    const ViewSettings& s = ed.viewSettings();
    EXPECT_EQ(ed.selectedMacro(), -1);
    EXPECT_EQ(ed.valueDisplay(), 1);
    EXPECT_EQ(ed.intervalDisplay(), 2);
    EXPECT_EQ(ed.uiPage(), 0);
    EXPECT_EQ(ed.midiConvertSrcScale(), -1);
    EXPECT_EQ(ed.midiConvertDestScale(), -1);
    EXPECT_FALSE(ed.showsScaleMacros());
    EXPECT_EQ(s.snapSource.load(), 2);
    EXPECT_TRUE(s.showHarmonicsOctaveReduced.load());
    EXPECT_TRUE(s.harmonicsFollowMacroAdjustments.load());
    EXPECT_TRUE(s.showMacroAdjustmentsInTuningLine.load());
    EXPECT_EQ(ed.getPresetExtension(), "VaruriDedevu");
    EXPECT_STREQ(ed.getPresetSubFolder(), "Presets");
}

// The two key lists split the 128 notes without overlap: 75 + 53 = 128. Note 0 is a C and so
// white, note 1 is the first black key and note 126 the last.
TEST(PlugEdSettings, KeyListsMaskAndTemplates) {
    EditedPlug<> p;
    PlugEd& ed = *p.editor;
    EXPECT_EQ(ed.whiteKeys().size(), 75u);
    EXPECT_EQ(ed.blackKeys().size(), 53u);
    EXPECT_EQ(ed.whiteKeys().front(), 0);
    EXPECT_EQ(ed.blackKeys().front(), 1);
    EXPECT_EQ(ed.blackKeys().back(), 126);
    std::bitset<99> mask;
    // Harmonic n sits at bit n - 1, so 1 is bit 0 and 19 is bit 18.
    for (int n : {1, 2, 3, 5, 7, 11, 13, 17, 19}) mask.set(std::size_t(n - 1));
    EXPECT_EQ(ed.primeHarmonicMask(), mask);
    const auto& ratios = ed.entryTemplates().ratios;
    ASSERT_EQ(ratios.size(), 2048u);
    // Samples the two ends and one neighbour: each template must carry its own step number, and no
    // ratio is assigned to it yet.
    for (int i : {0, 1, 2047}) {
        EXPECT_EQ(ratios[std::size_t(i)]->step, i);
        EXPECT_EQ(ratios[std::size_t(i)]->ratioIndex, -1);
        EXPECT_EQ(ratios[std::size_t(i)]->update, 0);
    }
    EXPECT_EQ(ed.entryTemplates().refKey.noteNum, 69);
    EXPECT_EQ(ed.entryTemplates().refFreq.freq, 440.0);
}

TEST(PlugEdSettings, GraphStaleAndRefreshRequestsRaiseTheirFlagOnce) {
    EditedPlug<> p;
    PlugEd& ed = *p.editor;
    ed.setGraphStale();
    ed.setGraphStale();
    // unlock reports whether the flag was raised and lowers it in the same call, so the second
    // question shows that two requests were merged into one.
    EXPECT_TRUE(ed.refreshFlags().graphUpdatePending.unlock());
    EXPECT_FALSE(ed.refreshFlags().graphUpdatePending.unlock()) << "two requests, one refresh";
    // A reset of the rows is a request of its own and must not raise the flag for dirty cells as
    // well.
    ed.markTableRowsReset();
    EXPECT_TRUE(ed.refreshFlags().tableRowsReset.isSet());
    EXPECT_FALSE(ed.refreshFlags().tableCellsDirty.isSet());
}

TEST(PlugEdSettings, LabelWidthsAreMeasuredBeforeTheFirstBuild) {
    LabelWidths widths;
    // Measures into a separate record, which then serves as the reference for what the editor
    // holds after opening.
    PlugEd::measureDigitWidths("Montserrat-Bold", widths);
    ASSERT_GT(widths.width[0], 0.0f) << "the font is embedded in the test";
    EXPECT_GT(widths.width[2047], widths.width[7]) << "four digits are wider than one";
    // One place past the largest four-digit step, 2047, is filled as well.
    EXPECT_GT(widths.width[2048], 0.0f);
    EXPECT_GT(widths.tallest, 0.0f);
    EditedPlug<> p;
    // The zero before and the equal value after opening together show that opening does the
    // measuring.
    EXPECT_EQ(p.editor->labelWidths().width[1], 0.0f) << "not measured by the constructor";
    p.openHeadless();
    EXPECT_EQ(p.editor->labelWidths().width[1], widths.width[1]);
}

TEST(PlugEdMacros, AccessorsFollowTheSelectionAndTheShownList) {
    EditedPlug<> p;
    {
        Macros& global = *p.plug->globalMacroList();
        std::lock_guard<Macros> g(global);
        global.insertNewMacro(0, kMacroKindBend);
        global.insertNewMacro(1, kMacroKindSwitch);
        for (int i = 0; i < 3; ++i) global.at(0)->stepMods.push_back(std::make_unique<MacroStepMod>());
        // The list now has four places but only three entries. Row 3 lies inside the vector and
        // must still count as missing, so checking the size alone is not enough.
        global.at(0)->stepMods.push_back(nullptr); // a row whose entry is missing
        global.at(1)->discreteStepMods.push_back(std::make_unique<MacroDiscreteStepMod>());
        // Global macro 0 has one prime row, macro 1 none and the scale's macro two, so a lookup in
        // the wrong macro gives a wrong count.
        global.at(0)->snapPrimes.resize(1);
        global.at(1)->snapPrimes.clear();
        ScaleRef active = p.plug->getActiveScale();
        auto scale = active.lock();
        std::lock_guard<Macros> s(scale->macros);
        scale->macros.insertNewMacro(0, kMacroKindTranspose);
        scale->macros.at(0)->snapPrimes.resize(2);
    }
    PlugEd& ed = *p.editor;
    const int active = p.plug->getActiveScaleIndex();
    // Two questions are kept apart here. The current macro is clamped into the shown list, so its
    // kind can be read even for a bad selection, while currentMacroExists tells whether the
    // selection was real. Global 2 gives macro 1's kind but does not exist; 147 gives the scale's
    // only macro in the same way.
    struct Case {
        int selected;
        bool showScale;
        bool exists;
        int kind;      // of the current macro
        int scaleOf;   // scaleOfSelectedMacro(-1)
        int stepRows;  // rows 0.. that have a step entry
        int discreteRows;
        int primeRows;
    } cases[] = {
        {0, false, true, kMacroKindBend, -1, 3, 0, 1},
        {1, false, true, kMacroKindSwitch, -1, 0, 1, 0},
        {2, false, false, kMacroKindSwitch, -1, 0, 0, 0},     // clamped lookup, but no such macro
        {146, true, true, kMacroKindTranspose, active, 0, 0, 2},
        {147, true, false, kMacroKindTranspose, active, 0, 0, 0},
        {-1, true, false, kMacroKindTranspose, active, 0, 0, 0}, // nothing selected, the scale list shown
        {-1, false, false, kMacroKindBend, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ed.viewSettings().selectedMacro = c.selected;
        ed.viewSettings().showScaleMacros = c.showScale;
        const std::string at = std::to_string(c.selected) + (c.showScale ? " scale" : " global");
        EXPECT_EQ(ed.currentMacroExists(), c.exists) << at;
        EXPECT_EQ(ed.currentMacro()->type, c.kind) << at;
        EXPECT_EQ(ed.scaleOfSelectedMacro(), c.scaleOf) << at;
        // A scale number past the end of the list must give the same answer as no number at all.
        EXPECT_EQ(ed.scaleOfSelectedMacro(999), c.scaleOf) << at << ": beyond the list is the active scale";
        // Goes from one before the first row to one past the four places of the step list, so both
        // ends and the missing entry at row 3 are covered.
        for (int row = -1; row <= 4; ++row) {
            EXPECT_EQ(ed.stepEntryExists(row), row >= 0 && row < c.stepRows) << at << " row " << row;
            EXPECT_EQ(ed.discreteEntryExists(row), row >= 0 && row < c.discreteRows) << at << " row " << row;
            EXPECT_EQ(ed.primeTableRowExists(tags::kGUIMacroPrimeTable, row), row >= 0 && row < c.primeRows)
                << at << " row " << row;
        }
    }
}

TEST(PlugEdMarks, ScaleNameShowsWhetherTheActiveScaleWasEdited) {
    EditedPlug<> p;
    p.openHeadless();
    auto* name = addView(*p.editor, new CNameTTText(VSTGUI::CRect(0, 0, 100, 20), p.editor, tags::kScaleName,
                                                    p.editor, nullptr, 0, 14, 0xFF8BAFC6, false, 0.1, 0.001,
                                                    0xFF4CA0DF, 0.0f, 0, false));
    // Refreshed once before the edit as well, so the marker seen later comes from the edit and not
    // from the first refresh.
    p.editor->refreshScaleModifiedMarks();
    EXPECT_FALSE(name->modifiedMarker);
    {
        ScaleRef active = p.plug->getActiveScale();
        // Changes the scale behind the editor's back; the name view learns of it only through the
        // next refresh. A changed mapping counts as an edit of the scale.
        active.lock()->setMappingModified();
    }
    p.editor->refreshScaleModifiedMarks();
    EXPECT_TRUE(name->modifiedMarker);
}

TEST(PlugEdIdle, EachRunEmptiesTheEnginesQueue) {
    EditedPlug<> p;
    p.openHeadless();
    for (int i = 0; i < 3; ++i) { // one at a time: a refresh followed by another is not forwarded
        p.plug->pushEntry(makeEDLEntry(EDLKind::kEditorRefresh, 0));
        ASSERT_TRUE(p.plug->waitForEditLog(std::chrono::seconds(10)));
    }
    // A single run has to take all three waiting entries, not one per tick, so the queue is empty
    // straight afterwards.
    p.editor->doIdleStuff();
    EXPECT_EQ(p.plug->takeEditorEntry(), nullptr);
}

namespace {

// The views of a whole editor page, built by the editor's own element factory
// into its open frame, in layout order (containers before their tables).
void buildListsAndGraphs(PlugEd& ed) {
    VSTGUI::CFrame* frame = ed.getFrame();
    // An attribute list that ends at its first element: the factory gets no attributes and has to
    // use its defaults.
    const char* noAttributes[] = {nullptr};
    auto build = [&](const char* name, int tag = 0) {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        VSTGUI::CView* view =
            ed.createElement(name, VSTGUI::CRect(0, 0, 300, 200), &ed, tag, frame, {}, {}, noAttributes);
        // A failed assertion leaves only this lambda, whose return type must be void for that. The
        // views after it are still built, and the test goes on.
        ASSERT_NE(view, nullptr) << name;
        frame->addView(view);
    };
    // The setup page's prime table comes first, kept where the setup page keeps it.
    build("PrimeTableContainer");
    build("PrimeTable", tags::kGUISetupPrimeTable);
    // The factory puts a prime table container into the macro slot. Moving it to the setup slot
    // and emptying the macro slot in one step makes room for the second container, which would
    // otherwise replace the first.
    ed.childViews().setupPrimeTableContainer = std::exchange(ed.childViews().macroPrimeTableContainer, nullptr);
    for (const char* name : {"ScaleListContainer", "ScaleList", "TuningTableContainer", "TuningTable",
                             "MacroListContainer", "MacroList", "MacroStepListContainer", "MacroStepList",
                             "MacroDiscreteListContainer", "MacroDiscreteList", "PrimeTableContainer"})
        build(name);
    build("PrimeTable", tags::kGUIMacroPrimeTable);
    for (const char* name : {"Keyboard", "LineGraph", "CircleGraph"}) build(name);
    // The views were added straight to the frame, so the editor's list of controls is brought up
    // to date once, at the end.
    ed.collectControls();
}

// Reports which views have an entry in the saved tree. A missing key gives null, so it is left out
// and not treated as an error.
std::vector<std::string> savedNames(const JsonNode* tree) {
    std::vector<std::string> names;
    for (const char* n : {"ScaleList", "MacroList", "TuningTable", "MacroStepList", "MacroDiscreteList",
                          "MacroPrimeTable", "SetupPrimeTable", "Keyboard", "LineGraph", "CircleGraph"})
        if (jsonGetObjectItem(tree, n)) names.push_back(n);
    return names;
}

} // namespace

TEST(PlugEdClose, ViewStatesComeFromTheViewsAndTheGraphsOnlyOnceTheirStateWasApplied) {
    EditedPlug<> p;
    PlugEd& ed = *p.editor;
    const std::vector<std::string> lists = {"ScaleList",         "MacroList",       "TuningTable",    "MacroStepList",
                                            "MacroDiscreteList", "MacroPrimeTable", "SetupPrimeTable"};
    // The seven lists are saved each time, while a graph or the keyboard is saved only if its flag
    // was up. Otherwise a view whose stored state was never applied would overwrite that state
    // with its defaults.
    struct Case {
        bool lineGraph, circleGraph, keyboard;
        std::vector<std::string> graphs;
    } cases[] = {{false, false, false, {}},
                 {true, false, false, {"LineGraph"}},
                 {false, true, true, {"Keyboard", "CircleGraph"}},
                 {true, true, true, {"Keyboard", "LineGraph", "CircleGraph"}}};
    for (const Case& c : cases) {
        // The same editor is opened again for each case. Closing lowers the flags and drops the
        // views, so both are set up anew in each round.
        p.openHeadless();
        buildListsAndGraphs(ed);
        ASSERT_NE(ed.primeTable(tags::kGUISetupPrimeTable), nullptr);
        ed.graphViewStateLoaded[0] = c.lineGraph;
        ed.graphViewStateLoaded[1] = c.circleGraph;
        ed.graphViewStateLoaded[2] = c.keyboard;
        ed.close();
        std::vector<std::string> want = lists;
        want.insert(want.end(), c.graphs.begin(), c.graphs.end());
        // Saved in the lists' order; compare as sets.
        std::vector<std::string> got = savedNames(ed.viewStateTree());
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.lineGraph << c.circleGraph << c.keyboard;
    }
    // The tables write their own states: the tuning table its selected steps,
    // the circle graph its circumference setting, the keyboard its zoom.
    const JsonNode* tree = ed.viewStateTree();
    EXPECT_NE(jsonGetObjectItem(jsonGetObjectItem(tree, "TuningTable"), "selection"), nullptr);
    EXPECT_NE(jsonGetObjectItem(jsonGetObjectItem(tree, "CircleGraph"), "circumferenceIsPeriod"), nullptr);
    EXPECT_NE(jsonGetObjectItem(jsonGetObjectItem(tree, "Keyboard"), "zoom"), nullptr);
}

TEST(PlugEdMarks, TheScaleListRefreshesItsRowsMarks) {
    EditedPlug<> p;
    p.openHeadless();
    p.editor->refreshScaleModifiedMarks(); // no list: nothing to refresh
    buildListsAndGraphs(*p.editor);
    views::ScaleList* list = p.editor->scaleList();
    ASSERT_NE(list, nullptr);
    // Building the views may already have refreshed the marks, so the count is compared with its
    // value here and not with zero.
    const int before = list->modifiedMarkRefreshes();
    p.editor->refreshScaleModifiedMarks();
    EXPECT_EQ(list->modifiedMarkRefreshes(), before + 1);
}

namespace {

// Loads a state and lets the engine's update run, so the macro chain's factors exist.
void loadState(Plug& plug, const std::string& text) {
    ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(5)));
    // The tree comes back as a plain pointer and is owned from here on, so it is freed on each way
    // out.
    JsonPtr tree(plug.loadStateJson(text.c_str(), false));
    ASSERT_NE(tree, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(5)));
}

} // namespace

TEST(PlugEdTooltip, HoveredHarmonicAndStepsComeFromTheGraphTooltip) {
    EditedPlug<> p;
    // Step 5 of a 12-step scale bent by 3/2 through a scale macro at full value.
    loadState(*p.plug,
              "{\"scaleList\":[{\"scaleDef\":{\"name\":\"bent\",\"octsize\":12},"
              "\"macros\":{\"macros\":[{\"stepMods\":[{\"steps\":[4],\"amountNum\":3,\"amountDen\":2}]}]}}],"
              "\"parameters\":{\"kScaleMacro0\":1}}");
    // The moved harmonic below is computed from this factor, so the test stops if the macro has
    // not taken effect. The state names step index 4, which is step 5 in this table.
    ASSERT_DOUBLE_EQ(p.plug->tuning().getPairTableProduct(5), 1.5);
    p.openHeadless();
    PlugEd& ed = *p.editor;

    // Without a tooltip: no steps, the empty record.
    EXPECT_EQ(ed.graphTooltipStep(false), -1);
    EXPECT_EQ(ed.graphTooltipStep(true), -1);
    EXPECT_EQ(ed.hoveredHarmonicRatio().index, -1);
    EXPECT_EQ(ed.hoveredHarmonic().step, -1);

    // Two records: index 0 on the bent step 5 with 7/4, and index 2 on step 3 with 4/5, marked
    // negative by the last field. The tooltip gets a pointer to this list, so it sees the same
    // records as the editor.
    ed.harmonics() = {{0, 5, 7.0, 4.0, 0}, {2, 3, 4.0, 5.0, 1}};
    VSTGUI::CFrame* frame = ed.getFrame();
    auto* tooltip = addView(ed, new GraphTooltip(VSTGUI::CRect(0, 0, 782, 25), frame, 0, &ed, &ed, nullptr,
                                                 p.plug.get(), &ed.harmonics()));
    ed.childViews().graphTooltip = tooltip;
    tooltip->setSelectedStep(2);
    EXPECT_EQ(ed.graphTooltipStep(false), 2) << "the step shown from the table";
    // The selected step and the hovered one are kept apart: choosing a step in the table must not
    // look like hovering.
    EXPECT_EQ(ed.graphTooltipStep(true), -1) << "nothing hovered";
    EXPECT_EQ(ed.hoveredHarmonicRatio().index, -1);
    // The empty record has the ratio 1 and not 0, so dividing by it or multiplying with it stays
    // harmless.
    EXPECT_EQ(ed.hoveredHarmonicRatio().num, 1.0);

    // In the first case the step's factor is multiplied into the ratio, 1.5 * 7 / 4 = 2.625, and
    // the denominator becomes 1. With following turned off the stored 7/4 comes through as it is.
    // Index 2 is past the two records and gives the empty one.
    struct Case {
        int hovered;
        bool follow;
        int index, step;
        double num, den;
        bool negative;
    } cases[] = {
        {0, true, 0, 5, 1.5 * 7.0 / 4.0, 1.0, false}, // the bent step moves its harmonic
        {0, false, 0, 5, 7.0, 4.0, false},            // unless harmonics do not follow
        {1, true, 2, 3, 4.0, 5.0, true},              // an unbent step keeps its ratio
        {2, true, -1, -1, 1.0, 1.0, false},           // beyond the records: nothing
    };
    for (const Case& c : cases) {
        ed.viewSettings().harmonicsFollowMacroAdjustments = c.follow;
        tooltip->showHarmonic(c.hovered);
        const Harmonic h = ed.hoveredHarmonicRatio();
        EXPECT_EQ(h.index, c.index) << c.hovered << c.follow;
        EXPECT_EQ(h.step, c.step) << c.hovered << c.follow;
        EXPECT_DOUBLE_EQ(h.num, c.num) << c.hovered << c.follow;
        EXPECT_DOUBLE_EQ(h.den, c.den) << c.hovered << c.follow;
        const EngineEditor::HoveredHarmonic e = ed.hoveredHarmonic();
        EXPECT_EQ(e.step, c.step) << c.hovered;
        EXPECT_EQ(e.negative, c.negative) << c.hovered;
        // Here only the quotient is compared, so this accessor is free to split it into numerator
        // and denominator in its own way.
        EXPECT_DOUBLE_EQ(e.num / e.den, c.num / c.den) << c.hovered;
    }
    // A hovered step of the reference scale; one beyond it hovers nothing.
    ASSERT_TRUE(p.plug->getRefScale());
    const int refSize = p.plug->getRefScale()->getSize();
    tooltip->showReferenceStep(1);
    EXPECT_EQ(ed.graphTooltipStep(true), 1);
    EXPECT_EQ(ed.graphTooltipStep(false), 2) << "the table's step stays";
    // One more than the size of the reference scale, whatever that size is, so the check does not
    // depend on the default scale.
    tooltip->showReferenceStep(refSize + 1);
    EXPECT_EQ(ed.graphTooltipStep(true), -1);
    // The engine's tooltip texts read the same answers.
    tooltip->showHarmonic(1);
    auto text = [&](int tag) {
        char out[256] = {};
        p.plug->getParameterDisplayText(tag, out, false, 3);
        return std::string(out);
    };
    // The record's index 2 is shown counted from one, and its negative mark becomes the minus
    // sign.
    EXPECT_EQ(text(tags::kGraphTooltipHarmonic), "-3");
    EXPECT_EQ(text(tags::kGraphTooltipStep), "2");
}
