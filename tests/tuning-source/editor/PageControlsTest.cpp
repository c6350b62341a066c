// The graph, display, generator and file controls of the tag dispatch on a
// real processing object: what each choice sets, the entries it pushes, the
// export locations in the preferences, and the MIDI files of the Process
// MIDI Files box.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editor/dispatch/DisplayControls.h"
#include "tuning-source/editor/dispatch/FileControls.h"
#include "tuning-source/editor/dispatch/GeneratorControls.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MiddleBoxDragFrame.h"
#include "platform/gui/CDragContainer.h"
#include "platform/vst2/VstEvents.h"
#include "Libraries/Widgets/nFader.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

using namespace zirade;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using VSTGUI::COptionMenu;

namespace {

// The processing object with the kinds of the entries pushed to its edit log.
class RecordingPlug : public Plug {
public:
    // The engine's threads start once this class is whole and stop before it
    // goes: they call its overrides.
    explicit RecordingPlug(LibraryBinding* binding) : Plug(nullptr, binding, DeferWorkerStart{}) { startEngineWorker(); }
    // kinds and its mutex are destroyed before the base destructor runs, so a thread still calling
    // pushEntry at that point would touch dead members.
    ~RecordingPlug() override { stopEngine(); }
    // Notes the kind, then hands the entry on. The kind has to be read before the move empties the
    // pointer, and the inner scope lets go of kindsMutex before Plug::pushEntry runs. A null entry
    // is passed on without being noted.
    bool pushEntry(EDLEntryPtr entry) override {
        if (entry) {
            std::lock_guard<std::mutex> lock(kindsMutex);
            kinds.push_back(entry->kind);
        }
        return Plug::pushEntry(std::move(entry));
    }
    // Counts the entries of one kind pushed since the last forget(). They are counted when pushed,
    // so a test need not wait for the edit log to run them.
    int pushed(int kind) {
        std::lock_guard<std::mutex> lock(kindsMutex);
        int n = 0;
        for (int k : kinds) n += k == kind;
        return n;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(kindsMutex);
        kinds.clear();
    }

private:
    // Guards kinds, which the engine's threads may add to while the test thread counts.
    std::mutex kindsMutex;
    std::vector<int> kinds;
};

// Preferences a test changes come back as they were (an absent one absent).
struct KeptPrefs {
    explicit KeptPrefs(std::vector<const char*> names) : names_(std::move(names)) {
        // Keeps one element per name, null for an absent preference, so that the destructor can
        // pair the two lists by index.
        for (const char* n : names_) kept_.emplace_back(QuexGlobalPreferences::instance().getValueItem(n));
    }
    // Hands a duplicate to the preferences because kept_ still holds its own tree until the
    // members are destroyed. A name with no kept value is removed, so a preference that a test
    // created does not outlive it.
    ~KeptPrefs() {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (kept_[i]) QuexGlobalPreferences::instance().setItem(names_[i], jsonDuplicate(kept_[i].get()));
            else QuexGlobalPreferences::instance().removeItem(names_[i]);
    }
    std::vector<const char*> names_;
    std::vector<JsonPtr> kept_;
};

// An open editor with a tuning table, the table frame that takes MIDI drops
// and the static menus.
struct PageFixture {
    // The order matters: the stub is set up before the library is loaded, the plug is built on the
    // loaded binding, and the editor is attached before it opens. Settling and forgetting come
    // last, so a test starts with an empty undo stack and no counted entries from the opening.
    PageFixture() {
        stub.set(false, true, false);
        binding.loadFile(STUB_LIBRARY_IPC);
        plug = std::make_unique<RecordingPlug>(&binding);
        auto owned = std::make_unique<PlugEd>(*plug, *plug, &binding);
        // A borrowed pointer, taken before the ownership moves to the plug; it is valid only as
        // long as the plug is.
        ed = owned.get();
        plug->attachEditor(std::move(owned));
        presetUpdateState().store(0);
        ed->open(nullptr);
        static const char layout[] =
            "<ui><TuningTableContainer width=300 height=200><TuningTable y=25 width=300 height=175/>"
            "</TuningTableContainer><MiddleBoxDragFrame y=200 width=300 height=200 tag=kGUITuningTableFrame/>"
            "<nFader x=300 width=20 height=100 tag=kMacro0/></ui>";
        // The length leaves out the terminating zero of the array.
        ed->buildFromXml(layout, sizeof layout - 1);
        settle();
        plug->forget();
    }
    // The dialog hook can refer to a test's locals, so it is taken out before the plug and its
    // editor are torn down.
    ~PageFixture() {
        setDialogAnswerHook(nullptr);
        plug.reset();
    }
    // Waits before locking, because entries still queued could add undo steps after the stack was
    // cleared. The assertion returns from this helper only; the calling test runs on, marked as
    // failed.
    void settle() {
        ASSERT_TRUE(plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(plug->mutex());
        plug->undoStack().clear();
    }
    // As a click: the dispatch under the frame's view lock.
    void send(int tag, double value) {
        CTagUpdate control(tag, float(value));
        std::lock_guard<VSTGUI::ViewLock> view(ed->getFrame()->viewLock());
        ed->valueChanged(&control);
    }
    // Bit i is harmonic i + 1, so the 99 bits give the harmonics 1 to 99 in the numbering the menu
    // titles use.
    std::set<int> harmonics() const {
        std::set<int> shown;
        const auto bits = ed->viewSettings().displayHarmonics();
        for (int i = 0; i < 99; ++i)
            if (bits.test(std::size_t(i))) shown.insert(i + 1);
        return shown;
    }
    // The whole state as text, so that two moments can be compared with one equality. It waits for
    // the edit log first, otherwise queued entries would be left out. A failed print gives an
    // empty string.
    std::string state() {
        EXPECT_TRUE(plug->waitForEditLog(5s));
        JsonPtr tree(plug->getStateJson(false));
        JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
        return text ? text.get() : "";
    }
    // Counts what the user would undo, taking a group as one step. Entries from the start mark on
    // are skipped, and the end mark is counted because inGroup is already false when it is tested.
    // For example start, a, b, end, c gives 2.
    std::size_t undoSteps() {
        EXPECT_TRUE(plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(plug->mutex());
        std::size_t steps = 0;
        bool inGroup = false;
        for (const EDLEntryPtr& e : plug->undoStack()) {
            if (e->kind == EDLEntry::kUndoGroupStart) inGroup = true;
            else if (e->kind == EDLEntry::kUndoGroupEnd) inGroup = false;
            if (!inGroup) ++steps;
        }
        return steps;
    }
    // Appends default scales until there are n, and does nothing if there are enough. The wait
    // inside the loop lets the count grow before it is tested again; without it the loop would
    // push more inserts than needed.
    void addScalesUpTo(int n) {
        while (plug->getNumScales() < n) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            insert->index = plug->getNumScales();
            plug->pushEntry(std::move(insert));
            ASSERT_TRUE(plug->waitForEditLog(5s));
        }
    }
    // Gives the entry's index, which is also the value a test sends to choose it. The result is -1
    // when the menu or the title is missing, and entries without a title are passed over.
    long entryTitled(int menuTag, const char* title) {
        COptionMenu* menu = ed->menus().staticMenu(menuTag);
        for (long i = 0; menu && i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i) && std::strcmp(menu->getEntry(i), title) == 0) return i;
        return -1;
    }

    // Members are destroyed from the last to the first, so the plug goes before the binding it
    // points to, and the binding before the stub library. Reordering these lines would change
    // that.
    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    LibraryBinding binding;
    std::unique_ptr<RecordingPlug> plug;
    PlugEd* ed = nullptr;
};

// Both ends are included; a from above to gives the empty set.
std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

} // namespace

TEST(PageControls, HarmonicChoicesSetTheShownHarmonics) {
    // The value of the range menu is two below its top harmonic: 15 gives 1 to 17 and 97 gives 1
    // to 99. In the prime menu it is one below the number of primes: 3 gives 1 plus 2, 3, 5 and 7.
    // The select menu flips the bit with the index sent, so 4 changes harmonic 5.
    const struct {
        const char* name;
        int tag;
        double value;
        std::set<int> shown;
    } cases[] = {
        {"All from 1 to 17", guiTag("kGraphMenuHarmonicsShowHarmonicsRange"), 15, range(1, 17)},
        {"All from 1 to 99", guiTag("kGraphMenuHarmonicsShowHarmonicsRange"), 97, range(1, 99)},
        {"All primes from 1 to 7", guiTag("kGraphMenuHarmonicsShowHarmonicsPrimeRange"), 3, {1, 2, 3, 5, 7}},
        {"All primes from 1 to 2", guiTag("kGraphMenuHarmonicsShowHarmonicsPrimeRange"), 0, {1, 2}},
        {"None", guiTag("kGraphMenuHarmonicsShowHarmonics"), 0, {}},
        {"All", guiTag("kGraphMenuHarmonicsShowHarmonics"), 1, range(1, 99)},
        {"a sub-menu's entry", guiTag("kGraphMenuHarmonicsShowHarmonics"), 2, {1, 4}},
        {"harmonic 5 on", guiTag("kGraphMenuHarmonicsShowHarmonicsSelect"), 4, {1, 4, 5}},
        {"harmonic 4 off", guiTag("kGraphMenuHarmonicsShowHarmonicsSelect"), 3, {1}},
    };
    PageFixture f;
    f.ed->viewSettings().uiPage.store(2);
    for (const auto& c : cases) {
        // Bits 0 and 3 are harmonics 1 and 4. Starting each case from them makes a choice that
        // changes nothing visible as {1, 4}, and gives the select cases one harmonic to add and
        // one to take away.
        std::bitset<99> start;
        start.set(0);
        start.set(3);
        f.ed->viewSettings().setDisplayHarmonics(start);
        f.send(c.tag, c.value);
        EXPECT_EQ(f.harmonics(), c.shown) << c.name;
    }
}

TEST(PageControls, GraphMenuToggles) {
    PageFixture f;
    ViewSettings& s = f.ed->viewSettings();
    // The opener fills the menu (the popup is cancelled without a menu driver).
    f.send(guiTag("kGUIGraphMenu"), 1);
    const long snap = f.entryTitled(guiTag("kGraphMenu"), "Enable snap");
    ASSERT_GE(snap, 0);
    EXPECT_EQ(f.entryTitled(guiTag("kGraphMenu"), "Circumference is period"), -1); // line graph
    // The starting state is read, not assumed: the first choice must flip the setting and the
    // second must bring it back.
    const bool before = s.alwaysSnap.load();
    f.send(guiTag("kGraphMenu"), double(snap));
    EXPECT_NE(s.alwaysSnap.load(), before);
    f.send(guiTag("kGraphMenu"), double(snap));
    EXPECT_EQ(s.alwaysSnap.load(), before);

    // The circle graph has an entry that the line graph lacks. The menu is filled when it opens,
    // so it has to be opened again after the display changes.
    s.uiGraphDisplay.store(1);
    f.send(guiTag("kGUIGraphMenu"), 1);
    EXPECT_EQ(f.entryTitled(guiTag("kGraphMenu"), "Circumference is period"), 2);

    // Reads each setting through a function returning int, so that switches and numbered choices
    // fit in one table. All rows share one fixture, so a row sees what the rows before it left.
    const struct {
        int tag;
        double value;
        std::function<int()> read;
        int expected;
    } cases[] = {
        {guiTag("kGraphMenuSnapSource"), 1, [&] { return s.snapSource.load(); }, 1},
        {guiTag("kGraphMenuHarmonicsShow"), 2, [&] { return s.harmonicType.load(); }, 2},
        {guiTag("kGraphMenuLabels"), 2, [&] { return s.labelDisplay.load(); }, 2},
        {guiTag("kGraphMenuRefLabels"), 1, [&] { return s.refLabelDisplay.load(); }, 1},
        {guiTag("kGraphMenuHarmonicsShowSteps"), 0, [&] { return int(s.showPlayedHarmonics.load()); }, 1},
        {guiTag("kGraphMenuHarmonicsShowSteps"), 1, [&] { return int(s.showSelectedHarmonics.load()); }, 1},
        {guiTag("kGraphMenuHarmonics"), 0, [&] { return int(s.showHarmonicsOctaveReduced.load()); }, 0},
        {guiTag("kGraphMenuHarmonics"), 1, [&] { return int(s.harmonicsFollowMacroAdjustments.load()); }, 0},
    };
    for (const auto& c : cases) {
        f.send(c.tag, c.value);
        EXPECT_EQ(c.read(), c.expected) << c.tag << " " << c.value;
    }
}

// The inner ring and the middle-line switch: the reference-scale ring keeps
// the cents scale and makes the reference scale the snap source.
TEST(PageControls, InnerRingAndCentsSwitchSetTheSnapSource) {
    // Ring 1 turns the cents scale on and ring 0 turns it off, while ring 2 leaves it alone, which
    // is why ring 2 is tried from both states. Switching the middle line on moves ring 0 to ring 1
    // but keeps ring 2; switching it off goes back to ring 0.
    const struct {
        int tag;
        double value;
        int startInner, startSnap;
        bool startCents;
        int inner, snap;
        bool cents;
    } cases[] = {
        {guiTag("kCircleGraphInner"), 2, 0, 0, true, 2, 2, true},
        {guiTag("kCircleGraphInner"), 2, 1, 1, false, 2, 2, false},
        {guiTag("kCircleGraphInner"), 1, 2, 2, false, 1, 1, true},
        {guiTag("kCircleGraphInner"), 0, 1, 1, true, 0, 0, false},
        {guiTag("kLineGraphShowLIMScale"), 1, 0, 0, false, 1, 1, true},
        {guiTag("kLineGraphShowLIMScale"), 1, 2, 2, false, 2, 2, true},
        {guiTag("kLineGraphShowLIMScale"), 0, 1, 1, true, 0, 0, false},
    };
    PageFixture f;
    ViewSettings& s = f.ed->viewSettings();
    for (const auto& c : cases) {
        // All three settings are stored anew, so no row depends on the outcome of the one before.
        s.circleGraphInner.store(c.startInner);
        s.snapSource.store(c.startSnap);
        s.showCentsScale.store(c.startCents);
        f.send(c.tag, c.value);
        EXPECT_EQ(s.circleGraphInner.load(), c.inner) << c.tag << " " << c.value;
        EXPECT_EQ(s.snapSource.load(), c.snap) << c.tag << " " << c.value;
        EXPECT_EQ(s.showCentsScale.load(), c.cents) << c.tag << " " << c.value;
    }
}

// A click on a menu button reports 1 then 0, or 0 alone when the button shows
// the menu's value 1 (GRAPH TYPE and the generator display show it): each
// click opens one popup, never a second one over the page the first choice
// rebuilt.
TEST(PageControls, AMenuButtonClickOpensOnePopup) {
    PageFixture f;
    // The driver counts the popups it is asked to show, so that a click can be judged without a
    // real menu on the screen.
    VSTGUI::ScriptedMenuDriver driver;
    VSTGUI::setMenuDriver(&driver);
    struct Case {
        int tag;
        std::vector<double> reports;
    } cases[] = {
        {guiTag("kGUIGraphTypeMenu"), {1, 0}},      {guiTag("kGUIGraphTypeMenu"), {0}},
        {guiTag("kGUICreatorDisplayMenu"), {1, 0}}, {guiTag("kGUICreatorDisplayMenu"), {0}},
        {guiTag("kGUICircleGraphInner"), {1, 0}},   {guiTag("kGUIAutoMapMenu"), {1, 0}},
    };
    for (const Case& c : cases) {
        // The count starts again for each case, so a second popup from the same click shows up as
        // 2.
        driver.popups = 0;
        for (double v : c.reports) f.send(c.tag, v);
        EXPECT_EQ(driver.popups, 1) << c.tag << " reporting " << c.reports.size();
    }
    // The driver is a local of this test, so the pointer to it is withdrawn before it goes out of
    // scope.
    VSTGUI::setMenuDriver(nullptr);
}

// The inner ring's menu names the interval measure and gains the reference
// scales once, however often it opens.
TEST(PageControls, InnerRingMenuGainsTheScaleMenuOnce) {
    PageFixture f;
    COptionMenu* menu = f.ed->menus().staticMenu(guiTag("kCircleGraphInner"));
    ASSERT_NE(menu, nullptr);
    // The ring is set directly, without a choice from the menu, so the current entry checked below
    // has to be taken from the setting when the menu opens.
    f.ed->viewSettings().circleGraphInner.store(2);
    for (int open = 0; open < 2; ++open) {
        f.send(guiTag("kGUICircleGraphInner"), 1);
        // Five entries after both openings: had the second one appended the reference scales
        // again, there would be six.
        ASSERT_EQ(menu->getNbEntries(), 5) << open;
        EXPECT_EQ(menu->getEntry(1), f.ed->menus().measureName());
        // The sub-menu is the static reference scale menu itself, not a copy, so both places show
        // the same entries.
        EXPECT_EQ(menu->getSubMenu(4), f.ed->menus().staticMenu(guiTag("kRefScale")));
        EXPECT_EQ(menu->getCurrent(), 2);
        EXPECT_STREQ(f.ed->menus().staticMenu(guiTag("kRefScale"))->getEntry(0), "NONE");
    }
}

TEST(PageControls, RatioWhileShowingRatiosPostsAndRefreshesNothing) {
    PageFixture f;
    ViewSettings& s = f.ed->viewSettings();
    s.valueDisplay.store(0);
    // unlock() clears the flag and tells whether it was set. This call throws away what opening
    // the editor left, so that the next one reports on the menu choice alone.
    f.ed->refreshFlags().tableCellsDirty.unlock();
    f.send(guiTag("kDisplayMenu"), 1); // "Ratio"
    EXPECT_FALSE(f.ed->refreshFlags().tableCellsDirty.unlock());
    EXPECT_EQ(f.plug->pushed(EDLKind::kHeldChord), 0);
    EXPECT_EQ(s.valueDisplay.load(), 0);
    // The entry is one above the stored value: entry 1 stores 0 and entry 2 stores 1. Only this
    // change marks the cells dirty and pushes an entry.
    f.send(guiTag("kDisplayMenu"), 2); // the interval measure
    EXPECT_EQ(s.valueDisplay.load(), 1);
    EXPECT_TRUE(f.ed->refreshFlags().tableCellsDirty.unlock());
    EXPECT_EQ(f.plug->pushed(EDLKind::kHeldChord), 1);
    // The value toggles flip it back.
    f.send(guiTag("kGUIValueDisplay"), 1);
    EXPECT_EQ(s.valueDisplay.load(), 0);
}

TEST(PageControls, GraphPageAfterHiddenChangesPostsOneUpdate) {
    PageFixture f;
    ViewSettings& s = f.ed->viewSettings();
    s.uiPage.store(0);
    // The engine's changes while the editor opened leave nothing stale here.
    f.ed->refreshFlags().graphUpdatePending.unlock();
    // Page 2 is the graph page. Opening it with nothing stale must not push an update.
    f.send(guiTag("kGUIPage"), 2);
    EXPECT_EQ(f.plug->pushed(EDLKind::kGraphUpdate), 0); // nothing changed meanwhile
    f.send(guiTag("kGUIPage"), 0);
    // Marked stale twice while the graph is hidden, which must still add up to a single update.
    // Going to page 1 does not use up the mark; reaching page 2 does, so choosing page 2 again
    // pushes nothing more.
    f.ed->setGraphStale();
    f.ed->setGraphStale();
    f.send(guiTag("kGUIPage"), 1);
    EXPECT_EQ(f.plug->pushed(EDLKind::kGraphUpdate), 0);
    f.send(guiTag("kGUIPage"), 2);
    EXPECT_EQ(s.uiPage.load(), 2);
    EXPECT_EQ(f.plug->pushed(EDLKind::kGraphUpdate), 1);
    f.send(guiTag("kGUIPage"), 2);
    EXPECT_EQ(f.plug->pushed(EDLKind::kGraphUpdate), 1);
}

TEST(PageControls, ReadManualIsTheLastDisplayEntryAndOpensTheManual) {
    for (int layout : {1, 0}) {
        PageFixture f;
        ViewSettings& s = f.ed->viewSettings();
        s.uiLayoutMode.store(layout);
        std::vector<std::string> opened;
        DisplayControls& display = f.ed->dispatch().display();
        // Both steps are replaced by functions of the test, so no real file is looked for and no
        // viewer is started.
        display.manualPath = [] { return std::string("/bundle/Resources/Sorvane Manual.pdf"); };
        display.openHelp = [&](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        s.valueDisplay.store(1);
        f.send(guiTag("kGUIDisplayMenu"), 1);
        // Layout 1 has no "Expand table" entry. In layout 0 that entry sits at 6 and pushes the
        // manual from 7 to 8.
        const long manual = layout == 1 ? 7 : 8;
        COptionMenu* menu = f.ed->menus().staticMenu(guiTag("kDisplayMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getEntry(2), f.ed->menus().measureName());
        EXPECT_TRUE(menu->isCheckEntry(2));
        EXPECT_FALSE(menu->isCheckEntry(1));
        EXPECT_EQ(menu->isCheckEntry(5), layout == 1);
        EXPECT_EQ(menu->getNbEntries(), manual + 1) << layout;
        EXPECT_EQ(f.entryTitled(guiTag("kDisplayMenu"), "Read manual..."), manual) << layout;
        EXPECT_EQ(f.entryTitled(guiTag("kDisplayMenu"), "Expand table"), layout == 1 ? -1 : 6);
        // Opened twice gives the same menu.
        f.send(guiTag("kGUIDisplayMenu"), 1);
        EXPECT_EQ(menu->getNbEntries(), manual + 1) << layout;
        // Value 6 switches the table mode only in layout 0, where it is "Expand table". In layout
        // 1 the same value must leave the mode as it was.
        const int tableMode = s.tableMode.load();
        f.send(guiTag("kDisplayMenu"), 6);
        EXPECT_EQ(s.tableMode.load() != tableMode, layout == 0) << layout;
        f.send(guiTag("kDisplayMenu"), double(manual));
        // Exactly one call, so neither opening the menu nor value 6 reached the manual.
        ASSERT_EQ(opened.size(), 1u) << layout;
        EXPECT_EQ(opened[0], "/bundle/Resources/Sorvane Manual.pdf");
    }
}

// A missing manual, or one that nothing can open, is said in an alert that
// names the manual's path (where it belongs when missing).
TEST(PageControls, ReadManualSaysWhyItCannotOpen) {
    // An empty path means that no manual was found: the opener is not called and the alert names
    // the file alone. A path that the opener refuses is named in full, and one that it opens
    // raises no alert.
    const struct {
        const char* found;
        bool opens;
        const char* named; // in the alert; null: no alert
    } cases[] = {
        {"", true, "QuexSound_Sorvane_Zirade_Manual.html"},
        {"/bundle/Resources/QuexSound_Sorvane_Zirade_Manual.html", false,
         "/bundle/Resources/QuexSound_Sorvane_Zirade_Manual.html"},
        {"/bundle/Resources/QuexSound_Sorvane_Zirade_Manual.html", true, nullptr},
    };
    for (const auto& c : cases) {
        PageFixture f;
        // In this layout the manual is entry 7, which is the value sent below.
        f.ed->viewSettings().uiLayoutMode.store(1);
        DisplayControls& display = f.ed->dispatch().display();
        display.manualPath = [&] { return std::string(c.found); };
        int opened = 0;
        // The comma operator counts the call and then returns the answer of the case.
        display.openHelp = [&](const std::string&) { return ++opened, c.opens; };
        // The alerts belong to a shared instance and pile up over the cases, so the test compares
        // with the number before and looks at the last one.
        const std::size_t before = Alerts::instance().pending().size();
        f.send(guiTag("kGUIDisplayMenu"), 1);
        f.send(guiTag("kDisplayMenu"), 7);
        EXPECT_EQ(opened, *c.found ? 1 : 0) << c.found;
        const auto alerts = Alerts::instance().pending();
        if (!c.named) {
            EXPECT_EQ(alerts.size(), before);
            continue;
        }
        ASSERT_EQ(alerts.size(), before + 1) << c.found;
        EXPECT_EQ(alerts.back().first, "Sorvane Zirade");
        EXPECT_NE(alerts.back().second.find(c.named), std::string::npos) << alerts.back().second;
    }
}

TEST(PageControls, CommaMenuStoresPresetsAndCustomChangesNothing) {
    // Declared before the fixture and therefore destroyed after it: the preference is put back
    // once the plug and its editor are gone.
    KeptPrefs kept({"Comma Ratio"});
    PageFixture f;
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // With measure 1, commas, already chosen, a new comma has to reach the plug's converter as
    // well as the preferences.
    f.ed->viewSettings().intervalMeasure.store(1);
    // The rows depend on their order. Entry 4 is the custom one and changes nothing, so it must
    // still show the 128/125 that entry 3 stored.
    const struct {
        int entry;
        double num, den;
    } cases[] = {{0, 81, 80}, {1, 531441, 524288}, {2, 64, 63}, {3, 128, 125}, {4, 128, 125}};
    for (const auto& c : cases) {
        f.send(guiTag("kCommaRatioMenu"), c.entry);
        JsonPtr comma = prefs.getValueItem("Comma Ratio");
        ASSERT_TRUE(comma);
        const JsonNode* num = jsonGetObjectItem(comma.get(), "num");
        const JsonNode* den = jsonGetObjectItem(comma.get(), "den");
        ASSERT_TRUE(num && den);
        EXPECT_EQ(num->valueDouble, c.num) << c.entry;
        // A number node holds its value both as a double and as an int, and code may read either,
        // so both have to match.
        EXPECT_EQ(num->valueInt, int(c.num)) << c.entry;
        EXPECT_EQ(den->valueDouble, c.den) << c.entry;
        EXPECT_EQ(den->valueInt, int(c.den)) << c.entry;
        auto measure = f.plug->getLIMConvert();
        EXPECT_EQ(measure->unitName, "commas") << c.entry;
        EXPECT_NEAR(measure->periodRatio, c.num / c.den, 1e-12) << c.entry;
    }
}

// A comma of 1/1 measures nothing: choosing commas keeps cents.
TEST(PageControls, CommasOfAUnisonCommaKeepCents) {
    KeptPrefs kept({"Comma Ratio"});
    PageFixture f;
    JsonNode* unison = jsonCreateObject();
    jsonAddItemToObject(unison, "num", jsonCreateNumber(1));
    jsonAddItemToObject(unison, "den", jsonCreateNumber(1));
    QuexGlobalPreferences::instance().setItem("Comma Ratio", unison);
    f.ed->viewSettings().intervalMeasure.store(0);
    f.send(guiTag("kIntervalMeasureMenu"), 1);
    // The setting has to fall back together with the converter; otherwise the menu would show
    // commas while the values are in cents.
    EXPECT_EQ(f.ed->viewSettings().intervalMeasure.load(), 0);
    EXPECT_EQ(f.plug->getLIMConvert()->unitName, "cents");
    EXPECT_EQ(f.plug->getLIMConvert()->unitsPerPeriod, 1200.0);
}

TEST(PageControls, CancelLearnEndsAPendingLearn) {
    PageFixture f;
    // The map is one instance for the whole process, while the editor keeps a learning tag of its
    // own. Cancelling has to bring both to -1.
    MIDIMap& map = MIDIMap::instance();
    map.setLearnTag(5);
    f.send(guiTag("kCancelMIDILearn"), 1);
    EXPECT_EQ(map.getLearnTag(), -1);
    EXPECT_EQ(f.ed->getLearningTag(), -1);
}

// A learn armed from the framework's learn menu takes the place of a pending
// macro learn; cancelling it or unlearning keeps the macro learn.
TEST(PageControls, ArmingALearnClearsTheMacroLearnTarget) {
    // The meaning of an entry depends on the menu's state: entry 0 arms a learn in state 0 but not
    // in state 1, so both are tried.
    const struct {
        int state, entry;
        bool cleared;
    } cases[] = {{0, 0, true}, {2, 2, true}, {2, 3, false}, {1, 0, false}};
    PageFixture f;
    {
        // A macro has to exist for index 0 to be a real target. The list is locked only in this
        // block, so the lock is free again when the sends below run.
        Macros& list = *f.plug->globalMacroList();
        std::lock_guard<Macros> lock(list);
        list.insertNewMacro(0, kMacroKindSnapToRatio);
    }
    for (const auto& c : cases) {
        // The target is set again for each row, since a row that clears it would otherwise leave
        // nothing for the next one to keep.
        f.plug->edits().setMacroLearnTarget(0);
        ASSERT_EQ(f.plug->midi().getMacroLearnTarget(), 0);
        f.ed->setLearnMenuState(c.state);
        f.send(guiTag("kGUIMIDILearn"), c.entry);
        EXPECT_EQ(f.plug->midi().getMacroLearnTarget(), c.cleared ? -1 : 0) << c.state << " " << c.entry;
    }
    f.plug->edits().setMacroLearnTarget(-1);
    // The map outlives this test, and a learn left armed would take the first controller that a
    // later test sends.
    MIDIMap::instance().setLearnTag(-1);
}

// A controller from the host while a learn armed in the editor waits.
void sendController(Plug& plug, int channel, int cc, int value) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    // 0xB0 is the MIDI status of a control change and its low four bits carry the channel, so
    // channel has to be 0 to 15, and cc and value 0 to 127. Controller 20 on channel 0 becomes the
    // bytes B0 14 and the value.
    e.midiData[0] = char(0xB0 | channel);
    e.midiData[1] = char(cc);
    e.midiData[2] = char(value);
    VstEvents one{};
    one.numEvents = 1;
    // VST passes events as pointers to the general VstEvent, and the type field tells the receiver
    // that this one is a MIDI event. Both structures live on this stack, so the pointers hold only
    // during the call.
    one.events[0] = reinterpret_cast<VstEvent*>(&e);
    plug.processEvents(&one);
}

// "Learn MIDI CC..." on a learnable control arms the map; the next controller
// is learnt for its tag. Cancelled before the controller, the map stays.
TEST(PageControls, LearnArmedInTheEditorLearnsTheNextController) {
    for (bool cancel : {false, true}) {
        PageFixture f;
        MIDIMap& map = MIDIMap::instance();
        // Removes what an earlier test or round may have learnt for tag 8, the fader of the
        // fixture's layout, from the shared map.
        map.unlearn(8);
        auto* fader = f.ed->relayoutPart().firstOfClass<nFader>(8);
        ASSERT_NE(fader, nullptr);
        {
            // The lock is held for the click only: send() takes the view lock itself, so this
            // scope has to end before it.
            std::lock_guard<VSTGUI::ViewLock> view(f.ed->getFrame()->viewLock());
            EXPECT_EQ(f.ed->controlModifierClicked(fader, VSTGUI::kRButton), 1);
        }
        ASSERT_EQ(f.ed->getLearnMenuState(), 0);
        f.send(guiTag("kGUIMIDILearn"), 0);
        EXPECT_EQ(map.getLearnTag(), 8);
        EXPECT_EQ(f.ed->getLearningTag(), 8);
        if (cancel) f.send(guiTag("kCancelMIDILearn"), 1);
        // After a cancel no learn is waiting, so the same controller leaves tag 8 without one and
        // controllerForTag gives -1. Otherwise the controller is learnt and the learn tag falls
        // back to -1 by itself.
        sendController(*f.plug, 0, 20, 127);
        EXPECT_EQ(map.getLearnTag(), -1) << cancel;
        EXPECT_EQ(map.controllerForTag(8), cancel ? -1 : 20) << cancel;
        map.unlearn(8);
    }
}

// ---- generators ----

TEST(GeneratorControls, StepArrowsMoveThroughTheMenuTitles) {
    // The steps follow the position in the list, not arithmetic: from 7, direction -1 gives 12.
    // The titles are text while the current value is a number, so a value without a matching
    // title, such as 6, has no place to step from.
    const std::vector<std::string> titles{"5", "7", "12"};
    const struct {
        int cur, direction;
        bool moves;
        int to;
    } cases[] = {
        {5, -1, true, 7}, {7, -1, true, 12}, {12, -1, false, 0}, // the last ignores "next"
        {12, -2, true, 7}, {5, -2, false, 0},                    // the first ignores "previous"
        {6, -1, false, 0},                                       // a value the menu does not list
    };
    for (const auto& c : cases) {
        int to = 0;
        EXPECT_EQ(GeneratorControls::steppedValue(titles, c.cur, c.direction, to), c.moves) << c.cur;
        // When nothing moves only the return value counts, and the 0 in the table is a filler.
        if (c.moves) {
            EXPECT_EQ(to, c.to) << c.cur;
        }
    }
}

// A generator cell dragged: each value applied at once, one undo step back to
// the parameters and the map of before.
TEST(GeneratorControls, CellDragIsOneUndoStep) {
    PageFixture f;
    // Gives the active scale a generator to edit. settle() then runs this entry and clears the
    // undo stack, so that the single step counted later can only come from the drag.
    f.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, 0, -1, 0, 0, 1));
    f.settle();
    ASSERT_TRUE(f.plug->getActiveScale()->hasScaleCache());
    const int g = f.plug->getActiveScale()->getScaleCreatorIndex();
    // The cell's tag is built from the generator's index: index 2, for example, gives 102000.
    const int tag = 100000 + 1000 * g;
    const std::string before = f.state();
    const int sizeBefore = f.plug->getActiveScale()->getSize();
    // beginEdit and endEdit bracket the drag. The two values in between differ from the starting
    // size and from each other, so each send has a visible effect, yet together they have to count
    // as one step.
    f.ed->beginEdit(tag);
    for (int v : {sizeBefore + 2, sizeBefore + 4}) {
        f.send(tag, v);
        // Applied at once, before the edit log runs.
        EXPECT_EQ(f.plug->getActiveScale()->getSize(), v);
    }
    f.ed->endEdit(tag);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Undo is itself an entry of the edit log, so its effect can be checked only after the wait.
    f.plug->pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    ASSERT_TRUE(f.plug->waitForEditLog(5s));
    EXPECT_EQ(f.plug->getActiveScale()->getSize(), sizeBefore);
    // Comparing the whole state catches a parameter that was not put back even though the size is
    // right again.
    EXPECT_EQ(f.state(), before);
}

// Scales 0, 1, 2 with 1 active: the pickers step over the active scale.
TEST(GeneratorControls, ConversionPickersSkipTheActiveScale) {
    PageFixture f;
    f.addScalesUpTo(3);
    // The active scale changes through the edit log, so the test waits and then asserts the index:
    // the cases below hold only while scale 1 is active.
    f.plug->setParameterPlain(2, 1.0f);
    ASSERT_TRUE(f.plug->waitForEditLog(5s));
    ASSERT_EQ(f.plug->getActiveScaleIndex(), 1);
    ViewSettings& s = f.ed->viewSettings();
    // Here -2 steps up and -1 steps down, the other way round from steppedValue. From 0, a step up
    // would land on the active 1 and goes on to 2; from 2, a step down goes on to 0.
    const struct {
        int tag, start;
        double value;
        int expected;
    } cases[] = {
        {guiTag("kConvertMidiDestScaleSelectMenu"), 0, -2, 2},
        {guiTag("kConvertMidiDestScaleSelectMenu"), 2, -1, 0},
        {guiTag("kConvertMidiSrcScaleSelectMenu"), 0, -2, 2},
        {guiTag("kConvertMidiSrcScaleSelectMenu"), 2, -1, 0},
        {guiTag("kConvertMidiSrcScaleSelectMenu"), 0, 1, 0},   // a choice of the active scale moves off it
        {guiTag("kConvertMidiDestScaleSelectMenu"), 2, -2, 2}, // clamped at the end
    };
    for (const auto& c : cases) {
        // One table serves both pickers; the tag decides which of the two settings is prepared and
        // read back.
        const bool source = c.tag == guiTag("kConvertMidiSrcScaleSelectMenu");
        (source ? s.midiConvertSrcScale : s.midiConvertDestScale).store(c.start);
        f.send(c.tag, c.value);
        EXPECT_EQ((source ? s.midiConvertSrcScale : s.midiConvertDestScale).load(), c.expected)
            << c.tag << " from " << c.start << " by " << c.value;
    }
}

// ---- files ----

TEST(FileControls, ExportLocationsAreAddedFormattedRemovedAndCapped) {
    KeptPrefs kept({"ExportLocations"});
    PageFixture f;
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // Starts from a value that is not a list, so the first add has to replace it instead of
    // appending to it.
    prefs.setItem("ExportLocations", jsonCreateString("not a list"));
    std::string answer = "/music/export/";
    int asked = 0;
    // Answers the folder dialog in place of the user: it adds the path, returns 1 for a choice
    // made, and counts how often it was asked.
    setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>& paths) {
        ++asked;
        paths.push_back(answer);
        return 1;
    });
    // Reads the preference afresh on each call and prints it without formatting, so that the
    // checks can compare exact text.
    auto text = [&] {
        JsonPtr item = prefs.getValueItem("ExportLocations");
        JsonText t(jsonPrintBuffered(item.get(), 4096, false));
        return std::string(t ? t.get() : "");
    };
    f.send(guiTag("kAddExportLocation"), 1);
    EXPECT_EQ(text(), R"([{"path":"/music/export/","format":0}])");
    EXPECT_TRUE(f.ed->refreshFlags().exportLocationsDirty.unlock());

    // The format cells are numbered by row from 80100, so 80100 is the first row and 80101 the
    // second.
    f.send(80100, 2);
    JsonPtr stored = prefs.getValueItem("ExportLocations");
    const JsonNode* format = jsonGetObjectItem(jsonGetArrayItem(stored.get(), 0), "format");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->valueInt, 2);
    EXPECT_EQ(format->valueDouble, 2.0);
    f.send(80101, 1); // no second row: nothing changes
    EXPECT_EQ(text(), R"([{"path":"/music/export/","format":2}])");

    // With one row in the list, the value 1 leaves it as it is and 0 removes the row.
    f.send(guiTag("kExportTableRemove"), 1);
    EXPECT_EQ(jsonGetArraySize(prefs.getValueItem("ExportLocations").get()), 1);
    f.send(guiTag("kExportTableRemove"), 0);
    EXPECT_EQ(text(), "[]");

    // The 101st row would share its cells' tags with others: refused with an alert.
    while (jsonGetArraySize(prefs.getValueItem("ExportLocations").get()) < FileControls::kMaxExportLocations)
        f.send(guiTag("kAddExportLocation"), 1);
    const std::size_t alerts = Alerts::instance().count();
    // The number of dialogs must not grow: the limit is checked before the user is asked for a
    // folder that would then be refused. The list was filled with the same path over and over, so
    // equal locations are accepted.
    const int asks = asked;
    f.send(guiTag("kAddExportLocation"), 1);
    EXPECT_EQ(jsonGetArraySize(prefs.getValueItem("ExportLocations").get()), FileControls::kMaxExportLocations);
    EXPECT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(asked, asks);
}

TEST(FileControls, MidiDropsOnTheTableFrameFillTheProcessBox) {
    PageFixture f;
    auto* frame = f.ed->relayoutPart().firstOfClass<MiddleBoxDragFrame>(guiTag("kGUITuningTableFrame"));
    ASSERT_NE(frame, nullptr);
    FileControls& files = f.ed->dispatch().files();
    // The ending is matched whatever its case and only at the end of the path: b.MIDI is kept,
    // while x inside a folder named d.mid is not. The empty drop comes after one that kept files,
    // to show that each drop replaces the list.
    const struct {
        std::vector<std::string> dragged;
        std::vector<std::string> kept;
    } cases[] = {
        {{"/d/notes.txt"}, {}},
        {{"/d/a.mid", "/d/b.MIDI", "/d/c.wav", "/d.mid/x"}, {"/d/a.mid", "/d/b.MIDI"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The frame holds the dragged paths, and the value sent with its tag says that they were
        // dropped.
        frame->setDragPaths(c.dragged);
        f.send(guiTag("kGUITuningTableFrame"), guiTag("kGUIMidiDrop"));
        EXPECT_EQ(files.droppedFiles(), c.kept);
    }
    // Empties the frame's paths, so that the files kept below can only come from the drag
    // container.
    frame->setDragPaths({});

    // A drag of files: highlighted while over the frame, the MIDI files kept on the drop.
    {
        std::lock_guard<VSTGUI::ViewLock> view(f.ed->getFrame()->viewLock());
        // A drag without any MIDI file is turned down on entering, and the frame's stroke must
        // stay as it was.
        VSTGUI::CDragContainer text(std::vector<std::string>{"/d/notes.txt"});
        const VSTGUI::CColor stroke = frame->getStroke();
        EXPECT_EQ(frame->onDragEnter(&text, VSTGUI::CPoint(10, 10)), VSTGUI::CView::kDropNone);
        EXPECT_EQ(frame->getStroke(), stroke);
        frame->onDragLeave(&text, VSTGUI::CPoint(10, 10));
        // One MIDI file is enough to accept a mixed drag; the text file is left out only when the
        // drop is taken.
        VSTGUI::CDragContainer midi(std::vector<std::string>{"/d/a.mid", "/d/b.mid", "/d/c.txt"});
        EXPECT_EQ(frame->onDragEnter(&midi, VSTGUI::CPoint(10, 10)), VSTGUI::CView::kDropCopy);
        EXPECT_EQ(frame->getStroke(), (VSTGUI::CColor{0x8B, 0xAF, 0xC6, 0xFF}));
        EXPECT_TRUE(frame->onDrop(&midi, VSTGUI::CPoint(10, 10)));
        // The drop has to take the highlight away itself, since no onDragLeave is sent after it
        // here.
        EXPECT_EQ(frame->getStroke(), (VSTGUI::CColor{0x16, 0x2E, 0x40, 0xFF}));
    }
    EXPECT_EQ(files.droppedFiles(), (std::vector<std::string>{"/d/a.mid", "/d/b.mid"}));
    // Closing the box empties the list, so that the next opening does not begin with old files.
    f.send(guiTag("kGUICloseProcessMIDI"), 1);
    EXPECT_TRUE(files.droppedFiles().empty());

    // Any other value is the drop highlight.
    f.send(guiTag("kGUITuningTableFrame"), 1);
    EXPECT_EQ(frame->getStroke(), (VSTGUI::CColor{0x8B, 0xAF, 0xC6, 0xFF}));
    f.send(guiTag("kGUITuningTableFrame"), 0);
    EXPECT_EQ(frame->getStroke(), (VSTGUI::CColor{0x16, 0x2E, 0x40, 0xFF}));
}

// The export copy into a folder holding files of the same names keeps them all.
TEST(FileControls, ExportCopyKeepsFilesOfTheSameName) {
    // The process number in the name keeps runs at the same time apart, and the removal that
    // follows clears what an earlier run with the same number left.
    const fs::path dir = fs::temp_directory_path() / ("sorvane-copy-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src" / "sub");
    fs::create_directories(dir / "out");
    // The stream is a temporary, so the file is closed at the end of the statement and complete
    // before anything copies it.
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(dir / "src" / "a.mid", "first");
    write(dir / "src" / "sub" / "a.mid", "second");
    write(dir / "out" / "a.mid", "kept");
    // The name a.mid is already taken in the target folder, so the first file becomes "a (2).mid"
    // and the second "a (3).mid". The missing file is passed over and not counted, which leaves 2.
    const int arrived = FileControls::copyFilesInto(
        {(dir / "src" / "a.mid").string(), (dir / "src" / "sub" / "a.mid").string(), (dir / "missing.mid").string()},
        (dir / "out").string() + "/");
    EXPECT_EQ(arrived, 2);
    EXPECT_EQ(read(dir / "out" / "a.mid"), "kept");
    EXPECT_EQ(read(dir / "out" / "a (2).mid"), "first");
    EXPECT_EQ(read(dir / "out" / "a (3).mid"), "second");
    fs::remove_all(dir);
}

TEST(FileControls, ReinitialiseActsOnReleaseOnly) {
    PageFixture f;
    // The button reports 1 when pressed and 0 when let go. Counting after both shows that the
    // press pushes nothing and the release pushes exactly one entry.
    f.send(guiTag("kReinitializeSorvane"), 1);
    EXPECT_EQ(f.plug->pushed(EDLKind::kRegisterMaster), 0);
    f.send(guiTag("kReinitializeSorvane"), 0);
    EXPECT_EQ(f.plug->pushed(EDLKind::kRegisterMaster), 1);
}
