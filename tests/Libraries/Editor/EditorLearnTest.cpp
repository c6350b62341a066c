// The editor's MIDI-learn menu and marks, and the widget steps of its idle
// work (mouse-over tooltip, hide-the-pointer hand-over), on a headless frame
// with a scripted menu driver and a manual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Plugin/VstEventList.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CControl.h"
#include "platform/vst2/AudioEffect.h"

using namespace VSTGUI;

namespace {

// The fixture writes the stored map under this key and stored() reads it back, so both must use
// the same key and value name.
const std::string kMapKey = "Software\\QuexSound\\Sorvane Learn Test";

// Carries both the learn face and the pointer face on a real control. A bare CControl with the
// same tag serves as the counterpart that the learn must skip.
struct LearnControl : CControl, nCanMIDILearn, nControlMouse {
    using CControl::CControl;
    void draw(CDrawContext*) override {}
};

// A view that is not a control: the editor lists it through a wrapper.
struct WrappedView : CView, iControl, nCanMIDILearn, nControlMouse {
    // The tag is an inherited member, so it is assigned in the body; a constructor's initialiser
    // list can name only its own members and direct bases.
    WrappedView(const CRect& r, int t) : CView(r) { tag = t; }
    void draw(CDrawContext*) override {}
};

// Hands the tooltip code a fixed tag, and a wish for a tooltip that a test can withdraw while the
// pointer stays where it is.
struct HoverView : CView, nCanMouseoverTooltip {
    HoverView(const CRect& r, int t) : CView(r), tag(t) {}
    void draw(CDrawContext*) override {}
    bool wantsTooltip() override { return wants; }
    int getTooltipTag() override { return tag; }
    int tag;
    bool wants = true;
};

// The tooltip answers -1 to getTag; the tag it shows is kept in the field.
struct Tip : MouseoverTooltip {
    using MouseoverTooltip::MouseoverTooltip;
    long shownTag() const { return tag; }
};
struct SliderTip : SliderTooltip {
    using SliderTooltip::SliderTooltip;
    long shownTag() const { return tag; }
};

// An effect that makes no sound, with one program and 300 parameters, so the editor has something
// to read values from and to attach to.
struct Silent : AudioEffect {
    Silent() : AudioEffect(nullptr, 1, 300) {}
    // TearDown has already deleted the editor by the time this member goes. An effect owns its
    // editor, so without clearing the pointer the base destructor would delete it a second time.
    ~Silent() override { setEditor(nullptr); }
    void processReplacing(float**, float**, int32_t) override {}
    void setParameterAutomated(int32_t, float) override {}
    // The value encodes the index, so a test can tell which parameter a tooltip read: tag 12 gives
    // 0.012 and tag 21 gives 0.021.
    float getParameter(int32_t i) override { return float(i) / 1000.0f; }
};

// Opens up what the tests need from the editor: the frame, the settings the idle work picks up,
// and a clock they move by hand. The map is borrowed, not owned, and must outlive the editor.
class LearnEd : public QuexEd {
public:
    LearnEd(AudioEffect* fx, MIDIMap* m) : QuexEd(fx, kTuningSourceEditor), map(m) {}
    MIDIMap& midiMap() const override { return *map; }
    GlobalPreferences* preferences() const override { return nullptr; }
    bool tooltipStripWanted() const override { return stripWanted; }
    // Answers tooltipStripWanted(). Changing it does not resize anything by itself; the relayout
    // test calls relayout() after each change.
    bool stripWanted = false;
    CFrame* theFrame() const { return frame; }
    // Stores the value and raises its update flag. Nothing reaches the widgets until the next idle
    // run, so a test must call idleAt() before it looks at them.
    void wheelSetting(float sensitivity) {
        wheelSensitivity = sensitivity;
        wheelUpdate = true;
    }
    void hideMouseSetting(bool on) {
        hideMouse = on;
        hideMouseUpdate = true;
    }
    // One idle run after the clock moved on.
    void idleAt(uint64_t ms) {
        // The clock has to move before the idle work runs, because blink phases and tooltip rests
        // are measured on it.
        clock.set(ms);
        doIdleStuff();
    }
    MIDIMap* map;
    // Starts at 100000, and the tests count their idle times from there. SetUp hands its address
    // to the frame.
    ManualClock clock{100000};
};

// Builds the stored form of a map: a bracketed list of 128 tags, indexed by controller, with -1
// where nothing is mapped. For {{3, 7}} it begins "[-1,-1,-1,7,-1". The map comes in by value
// because operator[] needs a non-const one.
std::string storedText(std::map<int, int> ccToTag) {
    std::string t = "[";
    for (int i = 0; i < 128; ++i) t += (i ? "," : "") + std::to_string(ccToTag.count(i) ? ccToTag[i] : -1);
    return t + "]";
}

std::vector<std::string> entriesOf(const COptionMenu* m) {
    std::vector<std::string> out;
    for (long i = 0; i < m->getNbEntries(); ++i) out.push_back(m->getEntry(i));
    return out;
}

struct EditorLearn : ::testing::Test {
    void SetUp() override {
        // Process id and test name together give each test its own directory, so tests running in
        // parallel do not read each other's stored maps.
        dir = std::filesystem::temp_directory_path() / ("sorvane_learn_" + std::to_string(getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an aborted run under the same process id would bring its old
        // settings along.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        // The names must be known before the editor opens and builds its learn menu.
        TagDictionary::instance().parse("kGUIMIDILearn=768, kGUISetup=501");
        // CC 3 and CC 20 move tag 7, CC 64 the wrapped view's tag 9.
        ASSERT_TRUE(writeRegistryValue(kMapKey, "MIDIMap", storedText({{3, 7}, {20, 7}, {64, 9}}).c_str()));
        // Made after the stored text is in place, since the tests count on tags 7 and 9 being
        // mapped from the start.
        map = std::make_unique<MIDIMap>(kMapKey);
        ed = new LearnEd(&fx, map.get());
        ed->open(nullptr);
        CFrame* f = ed->theFrame();
        // From here on the frame's time stands still until idleAt() moves it, which lets the tests
        // hit exact millisecond limits.
        f->setClock(&ed->clock);
        setMenuDriver(&driver);
        // Held to the end of SetUp, so adding the views, postBuild() and collectControls() all run
        // under one lock.
        std::lock_guard<ViewLock> g(f->viewLock());
        auto add = [&](const char* name, CView* v) {
            f->addView(v);
            views[name] = v;
        };
        // A and B share tag 5, so a learn begun on one has to show on both. "plain" has that tag
        // too but lacks the learn face.
        add("A", new LearnControl(CRect(0, 0, 40, 20), ed, 5));
        add("B", new LearnControl(CRect(50, 0, 90, 20), ed, 5));
        add("C", new LearnControl(CRect(100, 0, 140, 20), ed, 7));
        add("plain", new CControl(CRect(150, 0, 190, 20), ed, 5));
        // Tags 300 and 301 sit on either side of the learnable limit: the first gets a menu, the
        // second does not.
        add("t300", new LearnControl(CRect(200, 0, 240, 20), ed, 300));
        add("t301", new LearnControl(CRect(250, 0, 290, 20), ed, 301));
        add("wrapped", new WrappedView(CRect(300, 0, 340, 20), 9));
        add("hover", new HoverView(CRect(0, 100, 100, 120), 12));
        add("bare", new CView(CRect(0, 150, 100, 170)));
        ed->postBuild(); // makes the shared learn menu
        // Comes after the last addView so that the editor's list takes in all of them; the view
        // that is no control enters it through its wrapper.
        ed->collectControls();
    }
    void TearDown() override {
        // The order matters. The global driver pointer is reset while the driver still lives, and
        // the editor goes before the map it refers to.
        setMenuDriver(nullptr);
        delete ed;
        map.reset();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
    }
    // Casts sideways from the view to its learn face. The name must belong to a view that has one;
    // "plain", "hover" and "bare" do not, and the cast would give null.
    bool mark(const char* name) const {
        return dynamic_cast<nCanMIDILearn*>(views.at(name))->midiLearn;
    }
    // Presses and releases 5 pixels inside the view's corner and returns how many menus opened
    // during that click, not the running total. An answer must be queued first if the test wants
    // an entry chosen.
    long click(const char* name, long buttons) {
        const CRect& r = views.at(name)->getViewSize();
        CPoint p(r.left + 5, r.top + 5);
        const int before = driver.popups;
        ed->theFrame()->onMouseDown(p, buttons);
        ed->theFrame()->onMouseUp(p, buttons);
        return driver.popups - before;
    }
    std::string stored() const {
        std::string text;
        readRegistryValue(kMapKey, "MIDIMap", text);
        return text;
    }
    // The audio thread sees one control change.
    void controller(int cc, int value) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        // 0xB0 is the control change status on the first MIDI channel; the controller number and
        // value follow as data bytes, so both must stay within 0 to 127.
        e.midiData[0] = char(0xB0);
        e.midiData[1] = char(cc);
        e.midiData[2] = char(value);
        VstEventList list;
        list.add(reinterpret_cast<VstEvent*>(&e));
        // Runs on the calling thread, so the single-threaded tests learn at once and the threaded
        // one calls this from its own thread.
        map->processEvents(list.getEvents(), &fx);
    }

    std::filesystem::path dir;
    Silent fx;
    std::unique_ptr<MIDIMap> map;
    LearnEd* ed = nullptr;
    ScriptedMenuDriver driver;
    std::map<std::string, CView*> views;
};

} // namespace

// The menu depends on the tag's state: 0 offers a learn, 1 is waiting for a controller, 2 is
// mapped. Tag 7 has two controllers, 3 and 20, and its title names the lower one.
TEST_F(EditorLearn, MenuEntriesFollowTheMapAndTheLearn) {
    ed->refreshLearnMarks();
    EXPECT_FALSE(mark("A"));
    EXPECT_TRUE(mark("C")) << "tag 7 is mapped";
    EXPECT_TRUE(mark("wrapped")) << "through the wrapper";
    // Learning tag 5 from A: A and B wait, the plain control of tag 5 does not.
    driver.answers.push_back({0});
    ASSERT_EQ(click("A", kRButton), 1);
    // Two, although three views have tag 5: "plain" has no learn face and is left out.
    ASSERT_EQ(ed->getLearnMarkedControls().size(), 2u);
    struct Case {
        const char* view;
        std::vector<std::string> entries;
        int state;
    } cases[] = {
        {"A", {"Cancel MIDI Learn"}, 1},
        {"B", {"Cancel MIDI Learn"}, 1},
        {"C", {"Mapped to MIDI CC#3", "-", "Relearn MIDI CC...", "Unlearn MIDI CC"}, 2},
        {"t300", {"Learn MIDI CC..."}, 0},
        {"wrapped", {"Mapped to MIDI CC#64", "-", "Relearn MIDI CC...", "Unlearn MIDI CC"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // The wrapped view is not a control: its menu is built for its wrapper.
        CControl* target = dynamic_cast<CControl*>(views[c.view]);
        if (!target) target = ed->getControl(ed->findTag(9, -1));
        // Building the menu without a click means no entry gets chosen, so the learn of tag 5 is
        // still running for the next case.
        ed->buildLearnMenu(ed->getLearnMenu(), target, int(target->getTag()));
        EXPECT_EQ(entriesOf(ed->getLearnMenu()), c.entries);
        EXPECT_EQ(ed->getLearnMenuState(), c.state);
    }
}

// A right click or a left click with kApple opens the menu, while kShift does not. Where no menu
// opens, the click goes on as an ordinary one and no learn starts.
TEST_F(EditorLearn, ClicksOutsideTheLearnableRangeOrWithoutTheFaceFallThrough) {
    struct Case {
        const char* view;
        long buttons;
        int popups;
    } cases[] = {
        {"t300", kRButton, 1},          {"t301", kRButton, 0},  {"A", kLButton | kApple, 1},
        {"A", kLButton | kShift, 0},    {"plain", kRButton, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + std::to_string(c.buttons));
        driver.answers.push_back({}); // cancelled
        EXPECT_EQ(click(c.view, c.buttons), c.popups);
        // Cases that open no menu leave their answer in the queue, where it would answer the next
        // case's menu.
        driver.answers.clear();
        EXPECT_EQ(map->getLearnTag(), -1);
    }
    EXPECT_EQ(ed->getLearningTag(), -1);
}

// Starts the learn on A and cancels it from B, which works because the learn belongs to the tag
// they share and not to the view clicked.
TEST_F(EditorLearn, LearnThenCancelLeavesTheMapAlone) {
    const std::string before = stored();
    driver.answers.push_back({0});
    click("A", kRButton);
    EXPECT_EQ(map->getLearnTag(), 5);
    EXPECT_EQ(ed->getLearningTag(), 5);
    driver.answers.push_back({0}); // "Cancel MIDI Learn"
    click("B", kRButton);
    EXPECT_EQ(map->getLearnTag(), -1);
    EXPECT_EQ(ed->getLearningTag(), -1);
    EXPECT_FALSE(mark("A"));
    EXPECT_FALSE(mark("B"));
    EXPECT_TRUE(mark("C"));
    // The stored text is compared as a whole, so a cancelled learn may not rewrite any of the 128
    // entries.
    EXPECT_EQ(stored(), before);
    for (int cc = 0; cc < 128; ++cc) EXPECT_NE(map->getTag(cc), 5);
}

TEST_F(EditorLearn, TheLearningControlsBlinkUntilAControllerArrives) {
    driver.answers.push_back({0});
    click("A", kRButton);
    // On for 500 ms, off for 500 ms, on the frame's clock.
    struct Step {
        uint64_t ms;
        bool on;
    } steps[] = {{100000, false}, {100499, false}, {100500, true}, {100999, true}, {101000, false}, {101534, true}};
    // In these steps the mark is on when ms / 500, rounded down, is odd: 100499 gives 200 and is
    // off, 100500 gives 201 and is on, 101534 gives 203 and is on.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        ed->idleAt(s.ms);
        EXPECT_EQ(mark("A"), s.on);
        EXPECT_EQ(mark("B"), s.on);
        EXPECT_TRUE(mark("C")) << "C stays mapped";
    }
    controller(11, 64); // the audio thread learns CC 11 for tag 5
    // The map has the new controller at once, but the editor notices only in its next idle run,
    // which then ends the blinking.
    EXPECT_EQ(map->getTag(11), 5);
    ed->idleAt(102000); // an off phase: the marks come from the map, not the blink
    EXPECT_TRUE(mark("A"));
    EXPECT_TRUE(mark("B"));
    EXPECT_EQ(ed->getLearningTag(), -1);
    EXPECT_TRUE(ed->getLearnMarkedControls().empty());
    // Unlearn through the mapped menu's last entry.
    driver.answers.push_back({3});
    // Answers count the separator as an entry: title 0, "-" 1, relearn 2, unlearn 3.
    click("A", kRButton);
    EXPECT_EQ(map->controllerForTag(5), -1);
    EXPECT_FALSE(mark("A"));
    EXPECT_FALSE(mark("B"));
}

TEST_F(EditorLearn, ClosingTheEditorEndsItsLearn) {
    driver.answers.push_back({0});
    click("C", kRButton); // mapped: entry 0 is the title, nothing happens
    EXPECT_EQ(map->getLearnTag(), -1);
    driver.answers.push_back({2}); // relearn
    click("C", kRButton);
    EXPECT_EQ(map->getLearnTag(), 7);
    // Without this the map would stay in learn mode with no editor to show it, and the next
    // controller moved would be bound to tag 7.
    ed->close();
    EXPECT_EQ(map->getLearnTag(), -1);
}

TEST_F(EditorLearn, TooltipShowsAfterMoreThanASecondOfRestAndNeverInAGesture) {
    const TTFont* font = getFont("OpenSans-Regular");
    ASSERT_NE(font, nullptr);
    CFrame* f = ed->theFrame();
    auto* tip = new Tip(CRect(0, 0, 10, 10), nullptr, ed, font, 14);
    {
        std::lock_guard<ViewLock> g(f->viewLock());
        f->addView(tip);
    }
    ed->setMouseoverTooltip(tip);
    auto pointerAt = [&](CCoord x, CCoord y) {
        CPoint p(x, y);
        f->onMouseMoved(p, 0);
    };
    // The point lies inside the hover view, which covers y 100 to 120.
    pointerAt(20, 110);
    ed->idleAt(100000);
    ed->idleAt(101000);
    EXPECT_FALSE(tip->isVisible()) << "exactly 1000 ms is not enough";
    // 34 ms past the limit: the rest counts from the idle run at 100000 and has to be longer than
    // 1000 ms.
    ed->idleAt(101034);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->shownTag(), 12);
    EXPECT_EQ(tip->getViewSize(), CRect(0, 0, f->getViewSize().right, 110));
    // Tag 12 read from the effect: 12 / 1000.
    EXPECT_FLOAT_EQ(tip->getValue(), 0.012f);
    // A gesture hides it, and no rest during the gesture shows it.
    ed->beginEdit(5);
    ed->idleAt(101100);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->shownTag(), -1);
    // Seven runs from 101200 to 103600, so the pointer rests for 2400 ms, well over the limit, and
    // still no tooltip may appear.
    for (uint64_t t = 101200; t < 104000; t += 400) {
        ed->idleAt(t);
        EXPECT_FALSE(tip->isVisible());
    }
    ed->endEdit(5);
    // The time spent still during the gesture does not count. The rest begins with this run, and
    // 1034 ms later the tooltip is back.
    ed->idleAt(104000);
    EXPECT_FALSE(tip->isVisible());
    ed->idleAt(105034);
    EXPECT_TRUE(tip->isVisible()) << "a new rest after the gesture";
    // The view stops wanting a tooltip, then the pointer leaves for a view without the face.
    static_cast<HoverView*>(views["hover"])->wants = false;
    ed->idleAt(105100);
    EXPECT_FALSE(tip->isVisible());
    static_cast<HoverView*>(views["hover"])->wants = true;
    ed->idleAt(105200);
    ed->idleAt(106300);
    EXPECT_TRUE(tip->isVisible());
    // This point is over the "bare" view, which has no tooltip face.
    pointerAt(20, 160);
    ed->idleAt(106400);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(EditorLearn, HideMouseReachesControlsAndWrappedViews) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Only raises the update flag; the idle run on the next line passes the setting on.
        ed->hideMouseSetting(on);
        ed->idleAt(100000 + (on ? 1000 : 0));
        EXPECT_EQ(dynamic_cast<nControlMouse*>(views["A"])->enabled, on);
        EXPECT_EQ(dynamic_cast<nControlMouse*>(views["wrapped"])->enabled, on);
    }
}

TEST_F(EditorLearn, AudioThreadLearnsWhileTheIdleWorkBlinks) {
    driver.answers.push_back({0});
    click("A", kRButton);
    std::atomic<bool> go{false};
    std::thread audio([&] {
        while (!go.load()) std::this_thread::yield();
        // The first round sends CC 41, since 0 % 2 is 0, and that ends the learn; CC 40 follows
        // too late to be learnt. The value wraps at 128 to stay a valid data byte.
        for (int i = 0; i < 200; ++i) controller(i % 2 ? 40 : 41, i % 128);
    });
    go = true;
    // Stops once the editor has seen the learn end, or after 2000 runs, so a learn that never
    // completes fails the test instead of hanging it.
    for (uint64_t t = 100000; ed->getLearningTag() != -1 && t < 200000; t += 50) ed->idleAt(t);
    audio.join();
    // The loop may give up before the thread has sent anything; one more run after the join lets
    // the editor catch up with the final map.
    ed->idleAt(300000);
    EXPECT_EQ(ed->getLearningTag(), -1);
    EXPECT_EQ(map->getTag(41), 5) << "the first controller learnt";
    EXPECT_TRUE(mark("A"));
}

TEST_F(EditorLearn, RelayoutEndsTheBypassOverlayAndTheSetupDarkeningAboveTheStrip) {
    CFrame* f = ed->theFrame();
    // Both overlays start at 1 x 1, so the size checked later can come only from relayout().
    auto* bypass = new nBypassOverlay(CRect(0, 0, 1, 1), ed, 0, nullptr, 0xFF481313, "BYPASSED");
    auto* darken = new nDarken(CRect(0, 0, 1, 1), ed, 501, 204, 0, true);
    {
        std::lock_guard<ViewLock> g(f->viewLock());
        f->addView(bypass);
        f->addView(darken);
        ed->collectControls();
    }
    for (bool strip : {false, true}) {
        SCOPED_TRACE(strip);
        ed->stripWanted = strip;
        ed->relayout();
        // 992 x 702, and the strip of 48 below the layout when shown.
        const CRect want(0, 32, 992, 702);
        EXPECT_EQ(bypass->getViewSize(), want);
        EXPECT_EQ(darken->getViewSize(), want);
        // 702 + 48 = 750. The overlays keep their bottom at 702 in both cases, so they do not
        // cover the strip.
        EXPECT_EQ(ed->layoutHeight(), strip ? 750 : 702);
    }
}

TEST_F(EditorLearn, SliderTooltipFollowsAHoveredEnabledLineFader) {
    CFrame* f = ed->theFrame();
    auto* tip = new SliderTip(CRect(0, 0, 10, 10), nullptr, ed, getFont("OpenSans-Regular"));
    auto* fader = new SLineFader(CRect(0, 200, 100, 212), ed, 21, nullptr, 0xFF090B0D, 9, false, 0xFF50A1DD);
    auto* off = new SLineFader(CRect(0, 230, 100, 242), ed, 22, nullptr, 0xFF090B0D, 9, false, 0xFF50A1DD);
    off->setDisabled(true);
    {
        std::lock_guard<ViewLock> g(f->viewLock());
        f->addView(fader);
        f->addView(off);
        f->addView(tip);
    }
    tip->setVisible(false);
    ed->setSliderTooltip(tip);
    auto pointerAt = [&](CCoord x, CCoord y) {
        CPoint p(x, y);
        f->onMouseMoved(p, 0);
    };
    // Off by preference: nothing follows.
    pointerAt(50, 206);
    ed->idleAt(100000);
    EXPECT_FALSE(tip->isVisible());
    ed->setSliderTooltipsOn(true);
    ed->idleAt(100100);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->shownTag(), 21);
    // Moved up by the fader's height + 5, then raised to the font size plus twice the margin.
    CRect r;
    tip->getViewSize(r);
    // The fader spans y 200 to 212. Moving up by 12 + 5 puts the bottom at 195, which stays fixed
    // while the top rises to make room for the 14-pixel font and both margins.
    EXPECT_EQ(r, CRect(0, 195 - (14 + 2 * tip->margin), 100, 195));
    EXPECT_FLOAT_EQ(tip->getValue(), 0.021f);
    pointerAt(20, 160);
    ed->idleAt(100200);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->shownTag(), -1);
    // A disabled fader gets none.
    pointerAt(50, 236);
    ed->idleAt(100300);
    EXPECT_FALSE(tip->isVisible());
    // Removing the followed fader leaves nothing dangling.
    pointerAt(50, 206);
    ed->idleAt(100400);
    ASSERT_TRUE(tip->isVisible());
    {
        std::lock_guard<ViewLock> g(f->viewLock());
        // The pointer does not move after this, so the tooltip has to notice by itself that its
        // fader is gone.
        f->removeView(fader);
        ed->collectControls();
    }
    ed->idleAt(100500);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(EditorLearn, TablesTakeTheWheelStepAndHideMouseAndShowTheirRowsTooltips) {
    CFrame* f = ed->theFrame();
    auto* table = new nTable(CRect(150, 40, 390, 95), f, 900, nullptr, ed, nullptr, 4, false, 20, 0, 0, 0, 0);
    // Placed relative to the table: with the table at (150, 40) the cell covers (160, 50) to (210,
    // 70) of the frame, which holds the point (170, 60) used below.
    auto* cell = new HoverView(CRect(10, 10, 60, 30), 33);
    auto* tip = new Tip(CRect(0, 0, 10, 10), nullptr, ed, getFont("OpenSans-Regular"), 14);
    {
        std::lock_guard<ViewLock> g(f->viewLock());
        f->addView(table);
        table->addView(cell);
        table->setVisible(true);
        f->addView(tip);
        ed->collectControls();
    }
    ed->setMouseoverTooltip(tip);
    // Goes from on to off, so the second round shows that a setting can also be taken back and not
    // just set once.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        ed->hideMouseSetting(on);
        ed->wheelSetting(on ? 3.0f : 0.5f);
        ed->idleAt(100000 + (on ? 0 : 1000));
        EXPECT_EQ(table->getCursorCapture(), on);
        EXPECT_FLOAT_EQ(table->getCellWheelIncrement(), on ? 3.0f : 0.5f);
    }
    CPoint p(170, 60);
    // The frame stops at the table; the tooltip looks at the cell inside it.
    EXPECT_EQ(f->getViewAt(p, true), table);
    EXPECT_EQ(ed->viewForTooltip(p), cell);
    f->onMouseMoved(p, 0);
    ed->idleAt(102000);
    // 1100 ms after the run that began the rest, so past the limit of 1000.
    ed->idleAt(103100);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->shownTag(), 33);
}
