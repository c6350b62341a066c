#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Plugin/GlobalPreferences.h"
#include "Libraries/Plugin/JsonNode.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/CControl.h"

using namespace VSTGUI;

namespace {

PlugParameter param(const char* name) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.max = 1.f;
    return p;
}

// A stub plug-in whose whole state is a text.
class StubPlug : public PlugBase {
public:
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
    int32_t getChunk(void** data, bool) override {
        *data = state.data();
        return int32_t(state.size());
    }
    int32_t setChunk(void* data, int32_t size, bool) override {
        state.assign(static_cast<const char*>(data), std::size_t(size));
        return 1;
    }
    std::string state = "initial";
};

class Ed : public QuexEd {
public:
    Ed(AudioEffect* fx, const QuexEdConstants& c) : QuexEd(fx, c) {}
    void openHeadless(int controlsOnTag) {
        open(nullptr);
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (int i = 0; i < 4; ++i) {
            frame->addView(new CControl(CRect(0, 0, 1, 1), this, controlsOnTag + i));
        }
        collectControls();
    }
    CFrame* theFrame() const { return frame; }
};

class TempConfig {
public:
    TempConfig() {
        dir = std::filesystem::temp_directory_path() / ("sorvane_quexed_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old ? old : "";
        hadOld = old != nullptr;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        unsetenv("SORVANE_SOFTWARE_FRAME");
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

TEST(QuexEd, EachBuildsSizesAndTheCacheLimit) {
    for (const QuexEdConstants* c : {&kTuningSourceEditor, &kMidiClientEditor}) {
        StubPlug* fx = new StubPlug;
        auto* ed = new Ed(fx, *c);
        ERect* r = nullptr;
        ed->getRect(&r);
        EXPECT_EQ(r->right, c->width);
        EXPECT_EQ(r->bottom, c->height);
        ed->openHeadless(c->valueCacheSize - 2);
        ed->setParameter(c->valueCacheSize - 1, 0.75f); // cached
        ed->setParameter(c->valueCacheSize, 0.5f);      // not cached
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize - 1), 0.0f); // nothing shown before idle
        ed->idle();
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize - 1), 0.75f);
        EXPECT_FLOAT_EQ(ed->getValueOfTag(c->valueCacheSize), 0.0f);
        EXPECT_EQ(ed->drainValueCache(), 0);
        ed->setParameter(-5, 1.0f); // dropped
        ed->clearValueCache();
        EXPECT_EQ(ed->drainValueCache(), 0);
        delete fx; // owns the editor
    }
}

TEST(QuexEd, FourThreadsPushingWhileIdleDrainsLoseNoFinalValue) {
    StubPlug* fx = new StubPlug;
    auto* ed = new Ed(fx, kTuningSourceEditor);
    ed->openHeadless(0);
    constexpr int kThreads = 4, kRounds = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([ed, t, &running] {
            for (int i = 1; i <= kRounds; ++i) {
                // Each thread owns the tags t, t+4, ... and 4000+t.
                ed->setParameter(t + 4 * (i % 50), float(i) / kRounds);
                ed->setParameter(4000 + t, float(i) / kRounds);
            }
            --running;
        });
    }
    while (running > 0) {
        ed->idle();
    }
    for (auto& th : threads) {
        th.join();
    }
    ed->idle();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FLOAT_EQ(ed->cachedValue(4000 + t), 1.0f);
        EXPECT_FLOAT_EQ(ed->cachedValue(t + 4 * (kRounds % 50)), 1.0f);
    }
    // The controls on tags 0..3 show each thread's last value for them.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FLOAT_EQ(ed->getValueOfTag(t), 1.0f);
    }
    EXPECT_EQ(ed->drainValueCache(), 0);
    delete fx;
}

TEST(QuexEd, UndoThenRedoPutsStatesAndPresetNamesBack) {
    StubPlug* fx = new StubPlug;
    auto* ed = new Ed(fx, kTuningSourceEditor);
    ed->openHeadless(0);
    CPresetSubMenu root(CRect(), nullptr, 0);
    auto* bass = new CPresetSubMenu(CRect(), nullptr, 0);
    bass->setFolder("/presets/Bass/");
    root.addEntry(bass, "Bass");
    bass->forget();
    root.setFolder("/presets/");
    ed->setPresetMenu(&root);

    ed->setParameter(PlugBase::kEditorMarkB, 0.0f); // empty undo stack: nothing
    EXPECT_EQ(fx->state, "initial");

    ed->setPresetMenuSource(bass, 3);
    const std::string loaded = "preset state";
    ASSERT_TRUE(ed->replaceWholeState(loaded.data(), int32_t(loaded.size())));
    EXPECT_EQ(fx->state, loaded);
    EXPECT_EQ(ed->undoDepth(), 1u);

    ed->setParameter(PlugBase::kEditorMarkB, 0.0f); // undo
    EXPECT_EQ(fx->state, "initial");
    EXPECT_EQ(ed->redoDepth(), 1u);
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
    EXPECT_EQ(ed->numControls(), 4);
    EXPECT_EQ(ed->undoDepth(), 1u);
    ed->setPresetMenu(nullptr);
    delete fx;
}

TEST(QuexEd, OpenGLSwitchNeedsExactlyTrue) {
    TempConfig config;
    struct Case {
        const char* value;
        bool off;
    } cases[] = {{"true", true}, {"TRUE", false}, {"true ", false}, {"false", false}};
    EXPECT_FALSE(QuexEd::openGLSwitchedOff()); // no value stored
    for (const Case& c : cases) {
        ASSERT_TRUE(writeRegistryValue("SOFTWARE\\QuexSound\\OpenGL", "disabled", c.value));
        EXPECT_EQ(QuexEd::openGLSwitchedOff(), c.off) << '"' << c.value << '"';
    }
    setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
    EXPECT_TRUE(QuexEd::openGLSwitchedOff());
    unsetenv("SORVANE_SOFTWARE_FRAME");
}

TEST(QuexEd, UiSettingsKeepTheSizeDuringARestore) {
    StubPlug* fx = new StubPlug;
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
    EXPECT_EQ(ed->getFreeWidth(), 992);
    EXPECT_FLOAT_EQ(ed->getZoom(), 1.0f);
    ed->loadUISettings(root.get());
    EXPECT_EQ(ed->getFreeWidth(), 1488);
    EXPECT_EQ(ed->getFreeHeight(), 1053);
    EXPECT_FLOAT_EQ(ed->getZoom(), 1.5f);
    EXPECT_TRUE(ed->isRelayoutPending());

    JsonPtr out(jsonCreateObject());
    ed->saveUISettings(out.get());
    char* text = jsonPrintUnformatted(out.get());
    EXPECT_STREQ(text, R"({"settings":{"uimode":0,"zoomState":1,"freeWidth":1488,"freeHeight":1053}})");
    std::free(text);
    delete fx;
}
