/*
 * Drives the editor without a native window: stub plug-ins supply parameters and a state, and a
 * test subclass opens the editor on a null parent with a clock that moves by hand. Values from the
 * plug-in side enter through setParameter, wait in the editor's cache and reach the controls when
 * idle runs. Values from a control go through valueChanged, which either acts on a framework tag
 * or passes the value to the plug-in, where a stub records it. The plug-in owns the editor, so
 * tests delete the plug-in alone. The alerts, the tag dictionary, the widget settings and the
 * environment are shared by the whole process, so tests set them up or compare against an earlier
 * reading.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Editor/PresetFolders.h"
#include "platform/gui/CControl.h"
#include "platform/gui/StockControls.h"

using namespace VSTGUI;

namespace {

// The struct starts zeroed and strncpy copies at most one byte less than the field holds, so the
// name stays terminated even when it is cut. With min left at 0 and max at 1, the plain and the
// normalized range are both 0 to 1.
PlugParameter param(const char* name) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.max = 1.f;
    return p;
}

// A stub plug-in whose whole state is a text.
class StubPlug : public PlugBase {
public:
    // Being static, the table can be passed to the base constructor before the object exists. It
    // is built on the first call and outlives the plug-ins, so the pointer stays valid.
    static const PlugParameter* table() {
        static const PlugParameter params[2] = {param("A"), param("B")};
        return params;
    }
    StubPlug() : PlugBase(nullptr, table(), 2, 1, vstFourCC('S', 't', 'u', 'b')) {}
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Stub");
        return true;
    }
    // Hands out a pointer into state and not a copy, so the bytes hold only until state is next
    // assigned.
    int32_t getChunk(void** data, bool) override {
        *data = state.data();
        return int32_t(state.size());
    }
    // Copies by length and not up to a terminator, so zero bytes survive and the caller may
    // release its buffer afterwards.
    int32_t setChunk(void* data, int32_t size, bool) override {
        state.assign(static_cast<const char*>(data), std::size_t(size));
        return 1;
    }
    std::string state = "initial";
};

// Gives tests a way to open the editor without a window, to reach its frame and to decide when
// time passes.
class Ed : public QuexEd {
public:
    Ed(AudioEffect* fx, const QuexEdConstants& c) : QuexEd(fx, c) {}
    // Puts four controls on consecutive tags, starting at controlsOnTag. The editor is opened
    // first because that is what makes the frame used below, and collectControls comes last so
    // that it finds the new controls.
    void openHeadless(int controlsOnTag) {
        open(nullptr);
        frame->setClock(&clock);
        // The view lock is held across both the adding and the collecting, so the view tree does
        // not change between the two.
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (int i = 0; i < 4; ++i) {
            frame->addView(new CControl(CRect(0, 0, 1, 1), this, controlsOnTag + i));
        }
        collectControls();
    }
    CFrame* theFrame() const { return frame; }
    // Software idle runs at most 30 times a second: each call here is a new run.
    void idleLater() {
        // A thirtieth of a second is 33.3 ms, so 34 is the smallest whole step that gets past the
        // limit. Calling idle twice without moving the clock would not count as two runs.
        clock.advance(34);
        idle();
    }
    ManualClock clock{1000};
};

// Points the configuration directory at a temporary one for the life of the object and puts the
// old setting back afterwards. The path depends only on the process id, so two objects alive at
// once would share a directory and the first to go would delete it for both.
class TempConfig {
public:
    TempConfig() {
        dir = std::filesystem::temp_directory_path() / ("sorvane_quexed_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // The text is copied at once because the setenv below may invalidate the pointer from
        // getenv. hadOld is kept apart from the text, since a variable set to an empty string must
        // be restored as empty and not removed.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old ? old : "";
        hadOld = old != nullptr;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        // Frame switches inherited from the calling shell would override the stored values that
        // the tests write, so both start out unset.
        unsetenv("SORVANE_SOFTWARE_FRAME");
        unsetenv("SORVANE_OPENGL_FRAME");
    }
    ~TempConfig() {
        if (hadOld) {
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string saved;
    bool hadOld = false;
};

} // namespace

// Runs the same checks on both editor builds, with the expected numbers taken from the constants,
// so a change of size or cache length needs no edit here.
TEST(QuexEd, EachBuildsSizesAndTheCacheLimit) {
    for (const QuexEdConstants* c : {&kTuningSourceEditor, &kMidiClientEditor}) {
        StubPlug* fx = new StubPlug;
        auto* ed = new Ed(fx, *c);
        ERect* r = nullptr;
        ed->getRect(&r);
        EXPECT_EQ(r->right, c->width);
        EXPECT_EQ(r->bottom, c->height);
        // The four controls sit on both sides of the cache limit. With a limit of N they take the
        // tags N-2 to N+1, so N-1 is the last cached tag and N the first one beyond, and both have
        // a control that could show a value.
        ed->openHeadless(c->valueCacheSize - 2);
        ed->setParameter(c->valueCacheSize - 1, 0.75f); // cached
        ed->setParameter(c->valueCacheSize, 0.5f);      // not cached
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize - 1), 0.0f); // nothing shown before idle
        ed->idle();
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize - 1), 0.75f);
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize), 0.0f);
        // The idle above has already emptied the cache, so a further drain finds nothing.
        EXPECT_EQ(ed->drainValueCache(), 0);
        ed->setParameter(-5, 1.0f); // dropped
        ed->clearValueCache();
        EXPECT_EQ(ed->drainValueCache(), 0);
        delete fx; // owns the editor
    }
}

// Setting a parameter may happen on other threads while the editor idles. Intermediate values may
// be merged, but the last one pushed for a tag must survive, and the test checks just that.
TEST(QuexEd, FourThreadsPushingWhileIdleDrainsLoseNoFinalValue) {
    StubPlug* fx = new StubPlug;
    auto* ed = new Ed(fx, kTuningSourceEditor);
    ed->openHeadless(0);
    ed->idleLater(); // the first idle lays out and pushes the processing object's values
    // The rounds are a multiple of 50 on purpose: in the last round i % 50 is 0, so the final
    // write of thread t lands on tag t with 2000 / 2000 = 1.
    constexpr int kThreads = 4, kRounds = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([ed, t, &running] {
            for (int i = 1; i <= kRounds; ++i) {
                // Each thread owns the tags t, t+4, ... and 4000+t.
                ed->setParameter(t + 4 * (i % 50), float(i) / kRounds);
                // Tags from 4000 up have no control in this test, so their result is read from the
                // cache and not from the screen.
                ed->setParameter(4000 + t, float(i) / kRounds);
            }
            --running;
        });
    }
    // Idling on this thread while the others still push makes draining and pushing overlap. The
    // counter falls only after a thread's last push.
    while (running > 0) {
        ed->idleLater();
    }
    for (auto& th : threads) {
        th.join();
    }
    // Values pushed after the last idle in the loop are still waiting, so one more run is needed
    // once the threads have been joined.
    ed->idleLater();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FLOAT_EQ(ed->cachedValue(4000 + t), 1.0f);
        // kRounds % 50 is 0, so this is tag t again, read here from the cache and below from its
        // control.
        EXPECT_FLOAT_EQ(ed->cachedValue(t + 4 * (kRounds % 50)), 1.0f);
    }
    // The controls on tags 0..3 show each thread's last value for them.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FLOAT_EQ(ed->getValueOfTag(t), 1.0f);
    }
    EXPECT_EQ(ed->drainValueCache(), 0);
    delete fx;
}

// The mark parameter carries the commands: 0 undoes and 1 redoes. Besides the plug-in state, a
// step must bring back the preset menu and the index that were chosen with it.
TEST(QuexEd, UndoThenRedoPutsStatesAndPresetNamesBack) {
    StubPlug* fx = new StubPlug;
    auto* ed = new Ed(fx, kTuningSourceEditor);
    ed->openHeadless(0);
    CPresetSubMenu root(CRect(), nullptr, 0);
    auto* bass = new CPresetSubMenu(CRect(), nullptr, 0);
    bass->setFolder("/presets/Bass/");
    root.addEntry(bass, "Bass");
    // Adding the submenu leaves root holding it, so the creator's own reference can be dropped
    // while bass is still used below.
    bass->forget();
    root.setFolder("/presets/");
    ed->setPresetMenu(&root);

    ed->setParameter(PlugBase::kEditorMarkB, 0.0f); // empty undo stack: nothing
    EXPECT_EQ(fx->state, "initial");

    // The source is set before the state is replaced, so that the pair of bass and 3 belongs to
    // the loaded state and can come back with it.
    ed->setPresetMenuSource(bass, 3);
    const std::string loaded = "preset state";
    ASSERT_TRUE(ed->replaceWholeState(loaded.data(), int32_t(loaded.size())));
    EXPECT_EQ(fx->state, loaded);
    EXPECT_EQ(ed->undoDepth(), 1u);

    ed->setParameter(PlugBase::kEditorMarkB, 0.0f); // undo
    EXPECT_EQ(fx->state, "initial");
    EXPECT_EQ(ed->redoDepth(), 1u);
    // Moves the source away after the undo. Without this, the checks on bass and 3 could pass even
    // if redo restored nothing but the state.
    ed->setPresetMenuSource(&root, 0);
    ed->setParameter(PlugBase::kEditorMarkB, 1.0f); // redo
    EXPECT_EQ(fx->state, loaded);
    EXPECT_EQ(ed->getPresetMenuSource(), bass);
    EXPECT_EQ(ed->getChosenPresetIndex(), 3);
    EXPECT_EQ(ed->getCurrentPresetName(), "/presets/Bass/");
    EXPECT_FALSE(ed->isRestoringState());

    // The stacks outlive a close and a new open; opening an open editor closes it first.
    ed->close();
    ed->openHeadless(0);
    ed->openHeadless(0);
    // Four and not eight: the controls of the first opening went away when the second one closed
    // it.
    EXPECT_EQ(ed->numControls(), 4);
    EXPECT_EQ(ed->undoDepth(), 1u);
    // The menu lives on this function's stack, so the editor is detached from it before being
    // destroyed along with the plug-in.
    ed->setPresetMenu(nullptr);
    delete fx;
}

// The store switches OpenGL off with exactly "true" and asks for it with
// exactly "false"; the environment does either for tests and tools.
TEST(QuexEd, OpenGLSwitchNeedsExactlyTrueAndTheAskExactlyFalse) {
    TempConfig config;
    struct Case {
        const char* value;
        bool off, asked;
    } cases[] = {{"true", true, false}, {"TRUE", false, false}, {"true ", false, false},
                 {"false", false, true}, {"FALSE", false, false}};
    // With nothing stored, both answers are no, so the two questions are independent and not
    // opposites of each other.
    EXPECT_FALSE(QuexEd::openGLSwitchedOff()); // no value stored
    EXPECT_FALSE(QuexEd::openGLAskedFor());
    for (const Case& c : cases) {
        ASSERT_TRUE(writeRegistryValue("SOFTWARE\\QuexSound\\OpenGL", "disabled", c.value));
        EXPECT_EQ(QuexEd::openGLSwitchedOff(), c.off) << '"' << c.value << '"';
        EXPECT_EQ(QuexEd::openGLAskedFor(), c.asked) << '"' << c.value << '"';
    }
    // The last case left "FALSE" in the store, which says neither thing, so from here on the
    // environment alone decides.
    setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
    EXPECT_TRUE(QuexEd::openGLSwitchedOff());
    unsetenv("SORVANE_SOFTWARE_FRAME");
    // The variable has to hold a value that means yes: "0" does not ask for OpenGL although it is
    // set, while "1" does.
    setenv("SORVANE_OPENGL_FRAME", "0", 1);
    EXPECT_FALSE(QuexEd::openGLAskedFor());
    setenv("SORVANE_OPENGL_FRAME", "1", 1);
    EXPECT_TRUE(QuexEd::openGLAskedFor());
    unsetenv("SORVANE_OPENGL_FRAME");
}

// A restore, such as an undo, must not resize the window under the user. The same settings are
// therefore loaded twice: with the restoring flag up the mode is taken and the size kept, and
// without it the size is taken as well.
TEST(QuexEd, UiSettingsKeepTheSizeDuringARestore) {
    StubPlug* fx = new StubPlug;
    // Raises the restoring flag around a load, which the test cannot do from outside, and makes
    // presetLoaded do nothing so that the settings are the only thing that changes.
    struct RestoringEd : Ed {
        using Ed::Ed;
        void presetLoaded() override {}
        void loadDuringRestore(const JsonNode* root) {
            restoringState = true;
            loadUISettings(root);
            restoringState = false;
        }
    };
    auto* ed = new RestoringEd(fx, kTuningSourceEditor);
    JsonPtr root(jsonParse(R"({"settings":{"UIMODE":2,"zoomState":1,"freeWidth":1488,"freeHeight":1053.9}})"));
    ASSERT_TRUE(root);
    ed->loadDuringRestore(root.get());
    EXPECT_EQ(ed->getUiMode(), 2);
    // 992 is the width the editor started with; the 1488 from the settings has been ignored.
    EXPECT_EQ(ed->getFreeWidth(), 992);
    EXPECT_FLOAT_EQ(ed->getFreeZoom(), 1.0f);
    ed->loadUISettings(root.get());
    EXPECT_EQ(ed->getFreeWidth(), 1488);
    // The stored 1053.9 is cut to a whole number and not rounded up to 1054.
    EXPECT_EQ(ed->getFreeHeight(), 1053);
    // The zoom follows from the width: 1488 / 992 = 1.5.
    EXPECT_FLOAT_EQ(ed->getFreeZoom(), 1.5f);
    EXPECT_TRUE(ed->isRelayoutPending());

    JsonPtr out(jsonCreateObject());
    ed->saveUISettings(out.get());
    // The text is allocated for the caller, who releases it with free and not delete.
    char* text = jsonPrintUnformatted(out.get());
    EXPECT_STREQ(text, R"({"settings":{"uimode":0,"zoomState":1,"freeWidth":1488,"freeHeight":1053}})");
    std::free(text);
    delete fx;
}

namespace {

PlugParameter lawParam(const char* name, int32_t law, float lo, float hi) {
    PlugParameter p = param(name);
    p.law = law;
    p.min = lo;
    p.max = hi;
    return p;
}

// Parameters with the laws the editor converts; counts undo and redo and
// records what reaches it as automation.
class DispatchPlug : public PlugBase {
public:
    // A position in this table is the parameter's tag: Steps is 1, Sixes 2 and Twelves 3. The
    // upper limits are plain values, so 24 under law 5 shows on a control as 24 / 6 - 1 = 3.
    static const PlugParameter* table() {
        static const PlugParameter params[4] = {lawParam("Plain", 0, 0, 1), lawParam("Steps", 4, 0, 4),
                                                lawParam("Sixes", 5, 0, 24), lawParam("Twelves", 7, 0, 48)};
        return params;
    }
    DispatchPlug() : PlugBase(nullptr, table(), 4, 1, vstFourCC('D', 'i', 's', 'p')) {}
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Dispatch Plug");
        return true;
    }
    // Records the call instead of passing it to the base class, so a test can check both what the
    // editor sent and in which order.
    void setParameterAutomated(int32_t index, float value) override { automated.push_back({index, value}); }
    void undoParameters() override { ++undos; }
    void redoParameters() override { ++redos; }
    int32_t getChunk(void** data, bool) override {
        *data = state.data();
        return int32_t(state.size());
    }
    int32_t setChunk(void* data, int32_t size, bool) override {
        state.assign(static_cast<const char*>(data), std::size_t(size));
        return 1;
    }
    void setProgramName(char* name) override { programName = name; }
    std::vector<std::pair<int32_t, float>> automated;
    int undos = 0, redos = 0;
    std::string state = "now";
    std::string programName;
};

// The order of the items matters, because the item at position n is reached through tag 50000 + n:
// Count is 50000, Ratio 50001 and Mode 50002. The values "on" and "broad" differ in case from
// their lists and must still take effect.
const char* kDefaults = R"({
  "Count": {"value": 5, "page": 0, "datatype": 0, "values": [2, 10], "unit": "x"},
  "Ratio": {"value": 1.0, "page": 0, "datatype": 1, "values": [0, 1.5], "precision": 3},
  "Mode": {"value": "B", "page": 1, "datatype": 2, "values": ["A", "B", "C"]},
  "Mouseover Help": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"]},
  "ProTools Opt/Shift": {"value": "on", "page": 2, "datatype": 2, "values": ["Off", "On"]},
  "MouseWheel Sensitivity": {"value": "broad", "page": 2, "datatype": 2, "values": ["Fine", "Med", "Broad"]},
  "Hide Mouse": {"value": "Off", "page": 2, "datatype": 2, "values": ["Off", "On"]}
})";

// Replaces the hooks through which the editor gets its preferences and its default file. Saving
// and loading presets only raise a flag here, so no file dialog or preset file is involved.
class PrefsEd : public Ed {
public:
    PrefsEd(AudioEffect* fx, GlobalPreferences* p) : Ed(fx, kTuningSourceEditor), prefs(p) {}
    GlobalPreferences* preferences() const override { return prefs; }
    std::string defaultStatePath() const override { return defaultPath; }
    bool saveCalled = false, loadCalled = false;
    bool savePreset(const std::string&, const std::string&, bool) override { return saveCalled = true; }
    bool loadPreset(const std::string&, const std::string&, int) override { return loadCalled = true; }
    GlobalPreferences* prefs;
    std::string defaultPath;
};

// Builds a complete editor with its own preferences for each test. The editor holds a plain
// pointer to prefs, so TearDown deletes the plug-in, and the editor with it, before the members
// are destroyed.
struct Dispatch : ::testing::Test {
    void SetUp() override {
        // Names without a number count on from the one before, so kGUIMode=500 makes kGUISetupPage
        // 503, kGUIUndo 506 and kGUIResizeY 509. The tests send these numbers directly.
        TagDictionary::instance().parse(
            "kDispPlain=0, kDispSteps, kDispSixes, kDispTwelves, "
            "kGUIMode=500, kGUISetup, kGUIAbout, kGUISetupPage, kGUIPrefsChange, kGUIUIPrefsChange, kGUIUndo, "
            "kGUIRedo, kGUIResize, kGUIResizeY, kGUIPresetMenu=516, kDefaultPresetFolderMenu, kGUISave=520, "
            "kGUILoad, kGUIDisableTooltips=766");
        prefs = std::make_unique<GlobalPreferences>("Software\\QuexSound\\Dispatch Test");
        prefs->initFromDefaults(kDefaults);
        fx = new DispatchPlug;
        ed = new PrefsEd(fx, prefs.get());
        ed->openHeadless(0);
        ed->applyPreferences();
    }
    void TearDown() override { delete fx; }
    // Acts as a control the user has just moved. It has no listener, so setValue alone reaches
    // nobody and the editor hears of it once, through the explicit call.
    void send(int tag, float value) {
        CControl c(CRect(), nullptr, tag);
        c.setValue(value);
        ed->valueChanged(&c);
    }
    // A precision of -1 leaves the number of decimals to the item itself, so Ratio with its
    // precision of 3 shows as 1.000.
    std::string display(int tag, int precision = -1) {
        char text[128] = {};
        ed->getParameterDisplay(tag, text, sizeof text, 0, precision);
        return text;
    }
    // Declared first so that it is built before prefs and destroyed after it, which keeps the
    // preferences inside the temporary directory for their whole life.
    TempConfig config;
    std::unique_ptr<GlobalPreferences> prefs;
    DispatchPlug* fx = nullptr;
    PrefsEd* ed = nullptr;
};

} // namespace

TEST_F(Dispatch, FrameworkTagsAndWhatIsPassedOn) {
    send(520, 0.5f); // kGUISave only at exactly 1
    send(521, 0.0f);
    EXPECT_FALSE(ed->saveCalled);
    EXPECT_FALSE(ed->loadCalled);
    send(520, 1.0f);
    send(521, 1.0f);
    EXPECT_TRUE(ed->saveCalled);
    EXPECT_TRUE(ed->loadCalled);

    send(506, 0.0f); // kGUIUndo at 0: no undo
    EXPECT_EQ(fx->undos, 0);
    send(506, 1.0f);
    send(507, 1.0f);
    EXPECT_EQ(fx->undos, 1);
    EXPECT_EQ(fx->redos, 1);

    send(500, 2.0f); // kGUIMode
    EXPECT_EQ(ed->getUiMode(), 2);
    send(504, 1.0f); // kGUIPrefsChange: dropped here (the client's behaviour)
    send(503, 0.25f); // kGUISetupPage: passed on
    send(0, 0.75f);   // a parameter
    // Exactly two entries means that saving, loading, undo, redo, the mode and the preference
    // change were consumed by the editor and did not reach the plug-in.
    ASSERT_EQ(fx->automated.size(), 2u);
    EXPECT_EQ(fx->automated[0], (std::pair<int32_t, float>{503, 0.25f}));
    EXPECT_EQ(fx->automated[1], (std::pair<int32_t, float>{0, 0.75f}));

    send(509, 30.0f); // kGUIResizeY
    // The value is an amount to add to the height of 702 and not a new height.
    EXPECT_EQ(ed->getFreeHeight(), 702 + 30);
}

TEST_F(Dispatch, PresetMenuFixedEntriesByPosition) {
    auto* menu = new CPresetSubMenu(CRect(), ed, 516);
    ed->setPresetMenu(menu);
    // The separator takes up a position too: loading is 3, saving 4, saving the default 5 and
    // resetting 6. With more presets these numbers move, but their distance from the end does not.
    for (const char* e : {"P1", "P2", "-", "Load Preset...", "Save Preset...", "Save as Default", "Reset to Default"}) {
        menu->addEntry(e);
    }
    const auto dir = config.dir / "defaults";
    std::filesystem::create_directories(dir);
    ed->defaultPath = (dir / "Default").string();

    menu->setValue(5); // "Save as Default": through a temporary file
    ed->valueChanged(menu);
    std::ifstream saved(ed->defaultPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()), "now");
    // No temporary file may stay behind once the default has been written.
    EXPECT_FALSE(std::filesystem::exists(ed->defaultPath + ".tmp"));

    fx->state = "changed";
    menu->setValue(6); // the last entry is "Reset to Default" whatever the presets
    ed->valueChanged(menu);
    // The state comes back from the file just saved, and the replaced "changed" goes onto the undo
    // stack as a single step.
    EXPECT_EQ(fx->state, "now");
    EXPECT_EQ(fx->programName, "Default");
    EXPECT_EQ(ed->undoDepth(), 1u);
    EXPECT_FALSE(ed->isRestoringState());

    std::filesystem::remove(ed->defaultPath); // no default file: said so, nothing else, flag cleared
    fx->state = "changed again";
    // The alerts are shared by the process and may hold some from earlier tests, so the check
    // compares with the count taken before. The menu still stands at 6, so the call below asks for
    // the reset again.
    const std::size_t alerts = Alerts::instance().count();
    ed->valueChanged(menu);
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_NE(Alerts::instance().pending().back().second.find(ed->defaultPath + "\nNo default has been saved"),
              std::string::npos);
    EXPECT_EQ(fx->state, "changed again");
    EXPECT_EQ(ed->undoDepth(), 1u);
    EXPECT_FALSE(ed->isRestoringState());

    menu->setValue(3);
    ed->valueChanged(menu);
    EXPECT_TRUE(ed->loadCalled);
    menu->setValue(4);
    ed->valueChanged(menu);
    EXPECT_TRUE(ed->saveCalled);
    ed->setPresetMenu(nullptr);
    // This menu was never added to the frame, so the test has to drop the reference itself, after
    // the editor has let go of it.
    menu->forget();
}

TEST_F(Dispatch, LawsConvertBothWays) {
    // Tags 1 to 3 already have a control each from the fixture. The checks read these new ones, so
    // a shown value has to reach more than one control on the same tag.
    auto* steps = new CControl(CRect(), ed, 1);
    auto* sixes = new CControl(CRect(), ed, 2);
    auto* twelves = new CControl(CRect(), ed, 3);
    {
        std::lock_guard<ViewLock> g(ed->theFrame()->viewLock());
        ed->theFrame()->addView(steps);
        ed->theFrame()->addView(sixes);
        ed->theFrame()->addView(twelves);
        // The fixture collected its controls before these three existed, so they have to be
        // collected again.
        ed->collectControls();
    }
    ed->showParameterValue(1, fx->valueToNormalized(1, 3.0f));  // law 4: the plain value
    ed->showParameterValue(2, fx->valueToNormalized(2, 0.0f));  // law 5: plain / 6 - 1
    ed->showParameterValue(3, fx->valueToNormalized(3, 24.0f)); // law 7: plain / 12 - 1
    EXPECT_NEAR(steps->getValue(), 3.0f, 1e-4);
    EXPECT_NEAR(sixes->getValue(), -1.0f, 1e-4);
    EXPECT_NEAR(twelves->getValue(), 1.0f, 1e-4);
    fx->automated.clear();
    sixes->setValue(1.0f); // (1 + 1) x 6 = 12
    ed->valueChanged(sixes);
    steps->setValue(2.0f);
    ed->valueChanged(steps);
    ASSERT_EQ(fx->automated.size(), 2u);
    // The expected value is computed through the plug-in, so the test covers the editor's law
    // conversion and not the normalization.
    EXPECT_NEAR(fx->automated[0].second, fx->valueToNormalized(2, 12.0f), 1e-5);
    EXPECT_NEAR(fx->automated[1].second, fx->valueToNormalized(1, 2.0f), 1e-5);
}

TEST_F(Dispatch, PreferenceItemsAndTooltipSwitch) {
    EXPECT_EQ(display(50000), "5 x");
    EXPECT_EQ(display(50001), "1.000");
    EXPECT_EQ(display(50001, 1), "1.0");
    EXPECT_EQ(display(50002), "B");
    // A list item has its position as its value, so B in A, B, C is 1.
    EXPECT_FLOAT_EQ(ed->getParameter(50002), 1.0f);
    // A buffer smaller than the text gets it cut, terminated, never overrun.
    auto small = std::make_unique<char[]>(3);
    // Three bytes leave room for two characters and the terminator, so 1.000 becomes "1.".
    ed->getParameterDisplay(50001, small.get(), 3, 0, -1);
    EXPECT_STREQ(small.get(), "1.");

    ed->setParameterText(50001, "phi"); // golden ratio, clamped to 1.5
    double ratio = 0;
    ASSERT_TRUE(prefs->getDouble("Ratio", ratio));
    EXPECT_DOUBLE_EQ(ratio, 1.5);
    ed->setParameterText(50000, "1k"); // 1000 clamped to 10
    EXPECT_EQ(prefs->getIntValue("Count"), 10);
    ed->setParameterText(50002, "C"); // lists take no typed text
    EXPECT_EQ(display(50002), "B");

    CControl mode(CRect(), nullptr, 50002);
    mode.setValue(2.0f);
    ed->valueChanged(&mode);
    EXPECT_EQ(display(50002), "C");

    EXPECT_TRUE(ed->isTooltipStripShown());
    // The tag switches tooltips off while the preference says whether they are on, so a value of 1
    // has to store "Off".
    send(766, 1.0f);
    EXPECT_FALSE(ed->isTooltipStripShown());
    EXPECT_EQ(prefs->getString("Mouseover Help").value_or(""), "Off");
    EXPECT_TRUE(ed->isRelayoutPending());
    EXPECT_FLOAT_EQ(ed->getPreferencePageHeight(1), 44.0f);
}

TEST_F(Dispatch, PreferencesReachTheWidgetSettings) {
    // With "on" the three roles are Alt, Control and Shift. Switching the preference off below
    // moves each role to another key, so none of the checks can pass on a stale value.
    EXPECT_EQ(widgets::resetModifier, long(kAlt));
    EXPECT_EQ(widgets::fineModifier, long(kControl));
    EXPECT_EQ(widgets::altModifier, long(kShift));
    EXPECT_FLOAT_EQ(ed->getWheelSensitivity(), 4.0f);
    prefs->setString("ProTools Opt/Shift", "Off");
    prefs->setString("MouseWheel Sensitivity", "Fine");
    ed->applyPreferences();
    EXPECT_EQ(widgets::resetModifier, long(kControl));
    EXPECT_EQ(widgets::fineModifier, long(kShift));
    EXPECT_EQ(widgets::altModifier, long(kAlt));
    EXPECT_FLOAT_EQ(ed->getWheelSensitivity(), 0.1f);
    EXPECT_FLOAT_EQ(widgets::standardFontSize, 14.0f);
    EXPECT_EQ(widgets::bitmapFillByte, 3);
}

// The idle work hands "MouseWheel Sensitivity" and "Hide Mouse" to the
// widgets: sliders get a hundredth of the step, and only controls with the
// pointer face hide the pointer, and only while the preference is on.
TEST_F(Dispatch, IdleHandsWheelStepAndPointerHidingToTheWidgets) {
    CTTText* text = nullptr;
    CSlider* slider = nullptr;
    {
        std::lock_guard<ViewLock> g(ed->theFrame()->viewLock());
        text = new CTTText(CRect(10, 10, 60, 30), ed, 40, ed, nullptr, 1, 14, 0xFFFFFF, false, 1.0, 0.1, 0x808080, 0,
                           0, true);
        slider = new CSlider(CRect(70, 10, 90, 80), ed, 41, 0, 60, nullptr, nullptr);
        ed->theFrame()->addView(text);
        ed->theFrame()->addView(slider);
        ed->collectControls();
    }
    auto& backend = static_cast<HeadlessBackend&>(ed->theFrame()->getBackend());
    // Presses at 30,20 inside the text control, moves up eight units without leaving it and
    // releases. A hidden pointer is put back at the press point, hence the warp to 30 20. The
    // events are cleared first, so the result covers this one drag.
    auto drag = [&] {
        backend.pointerEvents.clear();
        ed->clock.advance(600); // not a double-click
        CPoint p(30, 20);
        ed->theFrame()->onMouseDown(p, kLButton);
        p = CPoint(30, 12);
        ed->theFrame()->onMouseMoved(p, kLButton);
        ed->theFrame()->onMouseUp(p, kLButton);
        return backend.pointerEvents;
    };
    const std::vector<std::string> hidden{"hide", "warp 30 20", "show"};
    // No idle has run since the editor was opened, so this drag sees the widgets' own default.
    EXPECT_EQ(drag(), hidden) << "widgets hide the pointer until the editor says otherwise";

    struct Case {
        const char* wheel;
        const char* hide;
        float step;
        std::vector<std::string> pointer;
    } cases[] = {
        {"broad", "Off", 4.0f, {}}, // the first idle after opening hands both over
        {"Med", "On", 1.0f, hidden},
        {"Fine", "On", 0.1f, hidden},
        {"Fine", "Off", 0.1f, {}},
    };
    // The cases build on each other: hiding goes from off to on and back to off, which shows that
    // the switch works both ways. Each one needs applyPreferences to read the strings and then an
    // idle run to hand them to the widgets.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wheel) + " " + c.hide);
        prefs->setString("MouseWheel Sensitivity", c.wheel);
        prefs->setString("Hide Mouse", c.hide);
        ed->applyPreferences();
        ed->idleLater();
        EXPECT_FLOAT_EQ(text->getWheelInc(), c.step);
        EXPECT_FLOAT_EQ(slider->getWheelInc(), c.step * 0.01f);
        EXPECT_FLOAT_EQ(ed->getControl(0)->getWheelInc(), c.step); // a plain control too
        EXPECT_EQ(text->enabled, std::string(c.hide) == "On");
        EXPECT_EQ(drag(), c.pointer);
    }
}
