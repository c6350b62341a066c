// The tuning source's setup page on a headless editor: page heights, the two
// sections' rectangles, the snap error shown and stored, the custom comma,
// the octave labelling start, keyboard navigation, and the grid model and
// ports with a port source double.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/QuexPreferences.h"
#include "tuning-source/editor/EditorIdle.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/PrimeTable.h"

using namespace zirade;
using VSTGUI::CControl;
using VSTGUI::CRect;
using VSTGUI::CView;

namespace {

// Serves the port menus a fixed list of names. An index past the end answers with an empty name
// instead of reading outside the vector.
class ListedPorts : public MidiPortSource {
public:
    explicit ListedPorts(std::vector<std::string> names) : names_(std::move(names)) {}
    unsigned int getPortCount() override { return unsigned(names_.size()); }
    std::string getPortName(unsigned int i) override { return i < names_.size() ? names_[i] : std::string(); }

private:
    std::vector<std::string> names_;
};

// The names differ by direction, so a menu that asked for the wrong one shows up in the posted
// name: with output true the first port is "Grid Out A", otherwise "Grid In A".
std::unique_ptr<MidiPortSource> twoPorts(bool output) {
    return std::make_unique<ListedPorts>(output ? std::vector<std::string>{"Grid Out A", "Grid Out B"}
                                              : std::vector<std::string>{"Grid In A", "Grid In B"});
}
// Throws instead of returning a source, so building a port menu with this maker passes only if the
// exception is caught on the way.
std::unique_ptr<MidiPortSource> noSequencer(bool) { throw std::runtime_error("no sequencer"); }

// The parts of a posted controller entry that the tests compare. The equality operator lets a
// whole vector of posts be checked in one expectation, order and count included.
struct GridPost {
    int setup, index;
    std::string name;
    bool operator==(const GridPost& o) const { return setup == o.setup && index == o.index && name == o.name; }
};

// The preferences a test touches come back as they were.
struct KeptPrefs {
    // Keeps the pointers and not the texts, so the names must outlive the object; string literals
    // do.
    explicit KeptPrefs(std::vector<const char*> names) : names_(std::move(names)) {
        // Walks the member, because the parameter has been moved from by now. kept_ ends up
        // parallel to names_, with a null entry for an item that had no value.
        for (const char* n : names_) kept_.emplace_back(QuexGlobalPreferences::instance().getValueItem(n));
    }
    ~KeptPrefs() {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (kept_[i]) QuexGlobalPreferences::instance().setItem(names_[i], jsonDuplicate(kept_[i].get()));
    }
    std::vector<const char*> names_;
    std::vector<JsonPtr> kept_;
};

// An open editor with its menus, the setup page built into its frame and
// the grid entries recorded.
struct SetupPageFixture {
    // The order matters: the port source maker is swapped before the editor opens, the recorder is
    // in place before the preferences are applied, and the page is built last, under the view
    // lock.
    explicit SetupPageFixture(PlugEd::PortSourceMaker ports = &twoPorts, const std::string& layout = "<ui></ui>") {
        PlugEd::portSourceMaker = ports;
        p.openHeadless();
        p.editor->buildFromXml(layout.c_str(), layout.size());
        // Records the controller entries and ignores other kinds, for which the cast gives null.
        // Nothing is passed on from here, so a test sees the posts without the engine acting on
        // them.
        prefs().pushEntry = [this](EDLEntryPtr e) {
            if (auto* s = dynamic_cast<ControllerSetupEDLEntry*>(e.get()))
                posted.push_back({s->setupType, s->portIndex, s->name});
        };
        p.editor->applyPreferences();
        // Applying the preferences may itself post entries; dropping them lets a test count from
        // an empty list.
        posted.clear();
        // The page is built and used as a click on the setup button would: under the view lock.
        viewHold = std::unique_lock<VSTGUI::ViewLock>(p.editor->getFrame()->viewLock());
        // The titles are parted by a backslash and the letter n as two characters, not by line
        // breaks. There are six of them, as the last argument says.
        page = new QuexPreferences(CRect(0, 0, 992, 654), p.editor->getFrame(), p.editor, p.editor,
                                   getFont("Montserrat-Bold"), "TUNING\\nDISPLAY\\nFILE\\nMOUSE\\nMIDI\\nABOUT", 6);
        p.editor->getFrame()->addView(page);
    }
    // The menu driver is a local of the test and already destroyed at this point, so its pointer
    // is cleared before anything else runs. The port source maker goes back only after the editor
    // has closed.
    ~SetupPageFixture() {
        VSTGUI::setMenuDriver(nullptr);
        if (viewHold.owns_lock()) viewHold.unlock();
        p.editor->close();
        PlugEd::portSourceMaker = saved;
    }
    EditorPreferences& prefs() { return p.editor->preferencesPart(); }
    // Gives an item's position in the preference list, or -1 for an unknown name. control() adds
    // this position to the first preference tag to find the row.
    int item(const char* name) const {
        auto& g = QuexGlobalPreferences::instance();
        for (int i = 0; i < g.getNumEntries(); ++i)
            if (g.getEntryName(i) == std::string(name)) return i;
        return -1;
    }
    // The inner control of an item's row on the page.
    CControl* control(const char* name) const {
        const long tag = p.editor->firstPreferenceTag() + item(name);
        // The page's children are rows that wrap the real control, so the tag is compared on the
        // inner control. Children that are not rows, and rows without a control inside, are passed
        // over.
        for (CView* v : page->getChildren())
            if (auto* row = dynamic_cast<nQuexControlText*>(v))
                if (auto* c = dynamic_cast<CControl*>(row->getControl()); c && c->getTag() == tag) return c;
        return nullptr;
    }

    // Member initialisers run before the constructor's body, so this holds the former maker
    // although the body replaces it at once.
    PlugEd::PortSourceMaker saved = PlugEd::portSourceMaker;
    // Declared before p on purpose: the values are read before the editor exists and put back
    // after it has been destroyed, so the editor cannot overwrite them on its way out.
    KeptPrefs kept{{"Snap Max Error", "Snap Prime Limit", "Octave Labelling Start", "Grid Controller Model",
                          "Grid Controller In", "Grid Controller Out", "Grid Controller MIDI Out", "Comma Ratio",
                          "Accept Keyboard Input"}};
    plugedtest::EditedPlug<> p;
    QuexPreferences* page = nullptr;
    std::vector<GridPost> posted;
    std::unique_lock<VSTGUI::ViewLock> viewHold; // released before the editor closes
};

// An octave, 2/1, is 1200 cents; 3/2 is about 702.
double cents(double ratio) { return 1200.0 * std::log2(ratio); }
// The snap error control's value back in cents.
double shownCents(float v) { return double(v) * 1199.99 + 0.01; }

} // namespace

// The heights are asked of an editor that was never opened, so they must not depend on a frame or
// on views.
TEST(PlugEdPrefs, PageHeights) {
    plugedtest::EditedPlug<> p;
    const float want[] = {128.0f, 110.0f, 128.0f, 110.0f, 176.0f, 93.5f};
    for (int page = 0; page < 6; ++page) EXPECT_FLOAT_EQ(p.editor->getPreferencePageHeight(page), want[page]) << page;
}

// Each section is a header 28 high with a body 100 high directly below it, and the second section
// lies 270 below the first: 16 becomes 286 and 44 becomes 314. The frames are compared in the
// order in which the page holds them.
TEST(PlugEdPrefs, SectionsSitBesideTheirPages) {
    SetupPageFixture s;
    std::vector<CRect> frames;
    for (CView* v : s.page->getChildren())
        if (dynamic_cast<roundEdgedFrame*>(v)) frames.push_back(v->getViewSize());
    const CRect want[] = {{568, 16, 960, 44}, {568, 44, 960, 144}, {568, 286, 960, 314}, {568, 314, 960, 414}};
    // Stops the test here on a wrong count, since the loop below reads four elements without
    // checking.
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frames[std::size_t(i)], want[i]) << i;
    EXPECT_NE(s.p.editor->primeTable(tags::kGUISetupPrimeTable), nullptr);
    EXPECT_NE(s.p.editor->exportLocationTable(), nullptr);
    EXPECT_EQ(s.p.editor->exportLocationTable()->getTag(), guiTag("kGUIExportLocationTable"));
}

TEST(PlugEdPrefs, SnapErrorShownAndStored) {
    struct Case {
        const char* stored; // the item's JSON
        double cents;
    };
    // The fixture below also keeps this item, but what it finds is the value the test has just
    // stored. Only this outer keeper holds the value from before the test.
    KeptPrefs kept({"Snap Max Error"});
    // The second case is 1902 cents as stored and is shown as 1200. The last two, an object
    // without a numerator and a plain string, both fall back to the default ratio.
    const Case cases[] = {
        {R"({"num": 1.029302236643492, "den": 1})", 50.0},
        {R"({"num": 3, "den": 1})", 1200.0},    // the setter's ceiling 2/1
        {R"({"den": 1})", cents(1.000288853)},  // unset: half a cent
        {R"("50")", cents(1.000288853)},
    };
    for (const Case& c : cases) {
        // Stored before the fixture is built, because the control takes its value while the page
        // is made.
        QuexGlobalPreferences::instance().setItem("Snap Max Error", jsonParse(c.stored));
        SetupPageFixture s;
        CTuningTTText* text = s.prefs().snapErrorControl();
        ASSERT_NE(text, nullptr) << c.stored;
        EXPECT_NEAR(shownCents(text->getValue()), c.cents, 0.01) << c.stored;
    }
    // Ties the default ratio used in the cases to the half cent it stands for.
    EXPECT_NEAR(cents(1.000288853), 0.5, 0.001);

    SetupPageFixture s;
    // Written behind the finished page with a ratio unlike the one set next, so a change that
    // failed to store would leave 1.2 to be found.
    QuexGlobalPreferences::instance().setItem("Snap Max Error", jsonParse(R"({"num": 1.2, "den": 1})"));
    CTuningTTText* text = s.prefs().snapErrorControl();
    // The inverse of shownCents: 1.029 is about 49.49 cents, which makes a control value near
    // 0.0412.
    text->setValue(float((cents(1.029) - 0.01) / 1199.99));
    s.p.editor->preferenceChanged(text);
    JsonPtr stored = QuexGlobalPreferences::instance().getValueItem("Snap Max Error");
    const JsonNode* num = jsonGetObjectItem(stored.get(), "num");
    ASSERT_NE(num, nullptr);
    // The ratio has gone through a float and a logarithm, so it is compared with a tolerance. The
    // node's integer member holds 1 for the same number.
    EXPECT_NEAR(num->valueDouble, 1.029, 1e-6);
    EXPECT_EQ(num->valueInt, 1);
    EXPECT_EQ(jsonGetObjectItem(stored.get(), "den")->valueDouble, 1.0);
}

// A change of "Default Tuning Adjust" gives the snap-error text the snap
// error's drag steps, not those of the ratio texts.
TEST(PlugEdPrefs, SnapErrorTextTakesTheSnapDragSteps) {
    KeptPrefs kept({"Default Tuning Adjust"});
    // The two speeds trade places: "Fine" makes the coarse drag 0.001 and the fine one 0.1.
    // Running both cases on one control shows that the second replaces the first.
    const struct {
        const char* preference;
        double coarse, fine;
    } cases[] = {{"Fine", 0.001, 0.1}, {"Coarse", 0.1, 0.001}};
    SetupPageFixture s;
    CTuningTTText* text = s.prefs().snapErrorControl();
    ASSERT_NE(text, nullptr);
    for (const auto& c : cases) {
        QuexGlobalPreferences::instance().setItem("Default Tuning Adjust", jsonCreateString(c.preference));
        s.p.editor->idlePart().applyTuningDragSteps();
        EXPECT_EQ(text->getCoarseSpeed(), c.coarse) << c.preference;
        EXPECT_EQ(text->getFineSpeed(), c.fine) << c.preference;
    }
}

// One change of the control has to do two things at once, with no idle tick between: store 7 as an
// integer and give the setup prime table six rows.
TEST(PlugEdPrefs, PrimeLimitSizesTheSetupPrimeTable) {
    SetupPageFixture s;
    CControl* limit = s.control("Snap Prime Limit");
    ASSERT_NE(limit, nullptr);
    limit->setValue(7);
    s.p.editor->preferenceChanged(limit);
    int32_t stored = 0;
    EXPECT_TRUE(QuexGlobalPreferences::instance().getInt("Snap Prime Limit", stored));
    EXPECT_EQ(stored, 7);
    EXPECT_EQ(PlugEd::tableOf(s.p.editor->childViews().setupPrimeTableContainer)->getRowCount(), 6);
}

TEST(PlugEdPrefs, OctaveLabellingStartIsHeldToItsRange) {
    // Values outside the range go to the nearer end, so "3" gives 0 and "-9" gives -2. Text that
    // is no number gives 0.
    const std::pair<const char*, int> cases[] = {{"-2", -2}, {"-1", -1}, {"0", 0}, {"3", 0}, {"-9", -2}, {"x", 0}};
    KeptPrefs kept({"Octave Labelling Start"});
    plugedtest::EditedPlug<> p;
    for (const auto& [text, want] : cases) {
        QuexGlobalPreferences::instance().setString("Octave Labelling Start", text);
        p.editor->applyPreferences();
        EXPECT_EQ(p.editor->octaveOffset(), want) << text;
    }
}

// The keyboard's octave labels and the note names of the processing object
// follow "Octave Labelling Start", held to -2..0.
TEST(PlugEdPrefs, OctaveLabellingStartReachesTheKeyboardAndTheNoteNames) {
    static const char layout[] = "<ui><Keyboard width=900 height=120/></ui>";
    KeptPrefs kept({"Octave Labelling Start"});
    auto& g = QuexGlobalPreferences::instance();
    SetupPageFixture s(&twoPorts, layout);
    PlugEd& ed = *s.p.editor;
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"-1", -1}, {"-2", -2}, {"4", 0}, {"-7", -2}};
    for (const auto& [text, start] : cases) {
        g.setString("Octave Labelling Start", text);
        ed.applyPreferences();
        ed.doIdleStuff();
        // Looked up anew after each tick instead of being kept across it.
        Keyboard* keyboard = ed.childViews().keyboard;
        ASSERT_NE(keyboard, nullptr);
        VSTGUI::CBitmap bitmap(992, 702);
        // The fixture's hold on the view lock is given up while the frame draws and is taken again
        // right after, so the next round changes the preferences under the lock as before.
        s.viewHold.unlock();
        ed.getFrame()->renderToDIB(bitmap, 1.0f);
        s.viewHold.lock();
        EXPECT_EQ(keyboard->getOctaveLabelStart(), start) << text;
        // Note 60 lies in octave 60 / 12 = 5, so a start of 0 names it C5 and a start of -2 names
        // it C3.
        EXPECT_EQ(s.p.plug->getNoteLabel(60), "C" + std::to_string(5 + start)) << text;
    }
}

// "Accept Keyboard Input" reaches the two lists, both prime tables and the
// frame at the next tick; the setup prime table, built with the page, takes
// it at once.
TEST(PlugEdPrefs, AcceptKeyboardInputReachesTheTablesAndTheFrame) {
    static const char layout[] =
        "<ui><ScaleListContainer width=300 height=200><ScaleList y=25 width=300 height=175/></ScaleListContainer>"
        "<TuningTableContainer y=200 width=300 height=200><TuningTable y=25 width=300 height=175/>"
        "</TuningTableContainer><PrimeTableContainer y=400 width=300 height=200><PrimeTable y=25 width=300 "
        "height=175 tag=kGUIMacroPrimeTable/></PrimeTableContainer></ui>";
    KeptPrefs kept({"Accept Keyboard Input"});
    auto& g = QuexGlobalPreferences::instance();
    // Each starting value is first confirmed and then flipped, so both the change from off to on
    // and the one from on to off are covered.
    for (const bool first : {false, true}) {
        g.setString("Accept Keyboard Input", first ? "On" : "Off");
        SetupPageFixture s(&twoPorts, layout);
        PlugEd& ed = *s.p.editor;
        // Asks the editor for the tables on each call, so no pointer from before a tick is used
        // after it.
        auto tables = [&ed] {
            return std::vector<std::pair<const char*, nTable*>>{
                {"scale list", ed.scaleList<nTable>()},
                {"tuning table", ed.tuningTable<nTable>()},
                {"macro primes", ed.primeTable<nTable>(tags::kGUIMacroPrimeTable)},
                {"setup primes", ed.primeTable<nTable>(tags::kGUISetupPrimeTable)},
            };
        };
        for (const auto& [name, table] : tables()) ASSERT_NE(table, nullptr) << name;
        // Checked before preferences are applied or a tick runs: the setup prime table must have
        // read the setting while the page was built.
        EXPECT_EQ(tables()[3].second->getKeysEnabled(), first);
        for (const bool on : {first, !first}) {
            g.setString("Accept Keyboard Input", on ? "On" : "Off");
            ed.applyPreferences();
            ed.doIdleStuff();
            for (const auto& [name, table] : tables()) {
                ASSERT_NE(table, nullptr) << name;
                EXPECT_EQ(table->getKeysEnabled(), on) << name << " " << on;
            }
            EXPECT_EQ(ed.getFrame()->getKeysEnabled(), on);
        }
    }
}

TEST(PlugEdPrefs, CustomCommaOpensForTyping) {
    struct Case {
        long entry;
        bool typing;
    };
    // Entry 4 is the one that opens the custom field; entry 0 stands for a choice that leaves it
    // disabled and without the focus.
    for (const Case& c : {Case{4, true}, Case{0, false}}) {
        SetupPageFixture s;
        VSTGUI::ScriptedMenuDriver driver;
        // The popup is answered from this list, as there is no user to choose. The driver is unset
        // again by the fixture's destructor.
        driver.answers.push_back({c.entry});
        VSTGUI::setMenuDriver(&driver);
        CControl* comma = s.control("Comma Ratio");
        ASSERT_NE(comma, nullptr);
        s.p.editor->preferenceChanged(comma);
        EXPECT_EQ(driver.popups, 1);
        CTuningTTText* custom = s.prefs().customCommaControl();
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->getTag(), guiTag("kCustomCommaRatio"));
        EXPECT_EQ(!custom->isDisabled(), c.typing) << c.entry;
        EXPECT_EQ(s.p.editor->getFrame()->getFocusView() == custom, c.typing) << c.entry;
    }
}

// What is stored is the model's name and not its menu number 3. The posted entry has no port to
// name and carries index 0.
TEST(PlugEdPrefs, GridModelPostsItsEntryAndIsStored) {
    SetupPageFixture s;
    CControl* model = s.control("Grid Controller Model");
    ASSERT_NE(model, nullptr);
    model->setValue(3);
    s.p.editor->preferenceChanged(model);
    ASSERT_EQ(s.posted.size(), 1u);
    EXPECT_EQ(s.posted[0], (GridPost{ControllerSetupEDLEntry::kModel, 0, "Launchpad Mk2"}));
    EXPECT_EQ(QuexGlobalPreferences::instance().getString("Grid Controller Model").value_or(""), "Launchpad Mk2");
}

TEST(PlugEdPrefs, PortChoicesPostOnlyChangesAndStoreUnlessSynchronising) {
    KeptPrefs kept({"Grid Controller In", "Grid Controller MIDI Out"});
    auto& g = QuexGlobalPreferences::instance();
    g.setString("Grid Controller In", "NONE");
    g.setString("Grid Controller MIDI Out", "HOST");
    SetupPageFixture s;
    MidiPortSelectMenu* in = s.prefs().portMenu(EditorPreferences::kGridIn);
    MidiPortSelectMenu* out = s.prefs().portMenu(EditorPreferences::kGridMidiOut);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The list must be built before an entry is chosen. With the fixed entry and the separator in
    // front, menu entry 2 is port 0 and entry 3 is port 1, while the fixed entry 0 posts as -2.
    in->rebuildPortList();
    ASSERT_EQ(in->getNbEntries(), 4); // NONE, a separator, two ports
    struct Step {
        MidiPortSelectMenu* menu;
        long entry;
        bool sync;
        std::vector<GridPost> posts;
        const char* item;
        const char* stored; // the item afterwards
    };
    // The steps build on each other: the second repeats the first to show that an unchanged port
    // is not posted again, so their order must stay.
    const Step steps[] = {
        {in, 2, false, {{ControllerSetupEDLEntry::kGridIn, 0, "Grid In A"}}, "Grid Controller In", "Grid In A"},
        {in, 2, false, {}, "Grid Controller In", "Grid In A"}, // chosen again: stored, not posted
        // The editor re-selecting what the preferences name: neither posted nor stored.
        {in, 3, true, {}, "Grid Controller In", "elsewhere"},
        {out, 3, true, {}, "Grid Controller MIDI Out", "elsewhere"},
        {out, 2, false, {{ControllerSetupEDLEntry::kMidiOut, 0, "Grid Out A"}}, "Grid Controller MIDI Out",
         "Grid Out A"},
        {in, 0, false, {{ControllerSetupEDLEntry::kGridIn, -2, "NONE"}}, "Grid Controller In", "NONE"},
    };
    for (const Step& step : steps) {
        s.posted.clear();
        // A marker that no menu offers. If the choice is stored the marker is gone afterwards; in
        // the synchronising steps it must survive.
        g.setString(step.item, "elsewhere");
        s.prefs().setPortSync(step.sync);
        step.menu->rebuildPortList();
        step.menu->setValue(float(step.entry));
        s.p.editor->preferenceChanged(step.menu);
        EXPECT_EQ(s.posted, step.posts) << step.entry;
        EXPECT_EQ(g.getString(step.item).value_or(""), step.stored) << step.entry;
    }
    s.prefs().setPortSync(false);
}

TEST(PlugEdPrefs, PortRequestsFromAnotherThreadAreTakenAtTheNextTick) {
    KeptPrefs kept({"Grid Controller In", "Grid Controller Out", "Grid Controller MIDI Out"});
    auto& g = QuexGlobalPreferences::instance();
    g.setString("Grid Controller In", "NONE");
    g.setString("Grid Controller Out", "NONE");
    g.setString("Grid Controller MIDI Out", "HOST");
    SetupPageFixture s;
    struct Case {
        int type;
        const char* name;
        std::vector<GridPost> posts;
        const char* shown;
    };
    // Type 0 is the grid input and type 2 the MIDI output. A repeated request posts nothing, and a
    // name that no port has falls back to the menu's fixed entry with index -2.
    const Case cases[] = {
        {0, "Grid In B", {{ControllerSetupEDLEntry::kGridIn, 1, "Grid In B"}}, "Grid In B"},
        {0, "Grid In B", {}, "Grid In B"},
        {0, "Missing", {{ControllerSetupEDLEntry::kGridIn, -2, "NONE"}}, "NONE"},
        {2, "Grid Out A", {{ControllerSetupEDLEntry::kMidiOut, 0, "Grid Out A"}}, "Grid Out A"},
        {2, "Missing", {{ControllerSetupEDLEntry::kMidiOut, -2, "HOST"}}, "HOST"},
    };
    // The relayout's own application of the preferences posts the model; only the ports count here.
    auto ports = [&s] {
        std::vector<GridPost> out;
        for (const GridPost& p : s.posted)
            if (p.setup != ControllerSetupEDLEntry::kModel) out.push_back(p);
        return out;
    };
    for (const Case& c : cases) {
        s.posted.clear();
        bool taken = false;
        std::thread engine([&] { taken = s.p.editor->requestGridPortByName(c.type, c.name); });
        // Joining first makes the flag safe to read. The fixture holds the view lock meanwhile, so
        // a request that waited for that lock would never return.
        engine.join();
        EXPECT_TRUE(taken);
        EXPECT_TRUE(s.posted.empty()); // nothing before the tick
        s.p.editor->doIdleStuff();
        EXPECT_EQ(ports(), c.posts) << c.name;
        EXPECT_EQ(s.p.editor->gridPortName(c.type), c.shown) << c.name;
    }
    // Types run from 0 to 2; another one is refused at once instead of being queued.
    EXPECT_FALSE(s.p.editor->requestGridPortByName(3, "x"));

    // A reopen selects what the preferences name again and posts nothing.
    g.setString("Grid Controller In", "Grid In A");
    g.setString("Grid Controller Out", "Grid Out B");
    g.setString("Grid Controller MIDI Out", "Grid Out A");
    s.posted.clear();
    s.p.editor->requestReopenGridPorts();
    s.p.editor->doIdleStuff();
    EXPECT_TRUE(ports().empty());
    EXPECT_EQ(s.p.editor->gridPortName(0), "Grid In A");
    EXPECT_EQ(s.p.editor->gridPortName(1), "Grid Out B");
    EXPECT_EQ(s.p.editor->gridPortName(2), "Grid Out A");
    // The synchronising mark must be down again after the reopen. Left up, later choices by the
    // user would be neither posted nor stored.
    EXPECT_FALSE(s.prefs().portSync());
}

TEST(PlugEdPrefs, WithoutASequencerThePortMenusHoldOnlyTheirFixedEntry) {
    SetupPageFixture s(&noSequencer);
    const std::pair<EditorPreferences::Port, const char*> cases[] = {
        {EditorPreferences::kGridIn, "NONE"}, {EditorPreferences::kGridOut, "NONE"},
        {EditorPreferences::kGridMidiOut, "HOST"}};
    for (const auto& [port, text] : cases) {
        MidiPortSelectMenu* m = s.prefs().portMenu(port);
        ASSERT_NE(m, nullptr);
        m->rebuildPortList();
        // A failed source leaves out the separator as well as the ports: one entry, where two
        // ports would make four.
        ASSERT_EQ(m->getNbEntries(), 1) << text;
        EXPECT_STREQ(m->getEntry(0), text);
    }
}
