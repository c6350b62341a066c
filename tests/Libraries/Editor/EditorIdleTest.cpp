// The editor's idle work, layout, zoom and free resize, on software and
// headless OpenGL frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Libraries/Editor/EditorGeometry.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/TagDictionary.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameBackend.h"
#include "platform/gui/opengl/EglHeadless.h"

using namespace VSTGUI;

namespace {

CRect gMonitor;
bool fixedMonitor(CFrame*, CRect& r) {
    r = gMonitor;
    return true;
}

const char* kPrefs = R"({
  "Mouseover Help": {"value": "Off", "page": 1, "datatype": 2, "values": ["Off", "On"]}
})";

class IdleEd : public QuexEd {
public:
    explicit IdleEd(GlobalPreferences* p) : QuexEd(nullptr, kTuningSourceEditor), prefs(p) {}
    GlobalPreferences* preferences() const override { return prefs; }
    void idleHook() override { ++idleRuns; }
    void openWithControls() {
        open(nullptr);
        frame->setClock(&clock);
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (const char* name : {"kGUIFrame", "kGUIResize", "kHideTooltips"}) {
            const int tag = int(TagDictionary::instance().indexOf(name));
            auto* c = new CControl(CRect(0, 0, 1, 1), this, tag);
            frame->addView(c);
            named[name] = c;
        }
        collectControls();
    }
    void idleLater() {
        clock.advance(34);
        idle();
    }
    void setFreeWidth(int w) {
        JsonPtr root(jsonParse(("{\"settings\":{\"freeWidth\":" + std::to_string(w) + "}}").c_str()));
        loadUISettings(root.get());
    }
    // The grip is dragged with the pointer at window pixel x: a window back
    // end hands the frame view units (over a software frame's pixel scale).
    void dragGripTo(float x) {
        CPoint p = frame->deviceToView(x, 10);
        frame->onMouseMoved(p, 0);
        valueChanged(named["kGUIResize"]);
    }
    CFrame* theFrame() const { return frame; }
    const ERect& hostSize() const { return hostRect; }

    GlobalPreferences* prefs;
    int idleRuns = 0;
    ManualClock clock{100000};
    std::map<std::string, CControl*> named;
};

CFrame* glFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

struct EditorIdle : ::testing::Test {
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("sorvane_idle_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        TagDictionary::instance().parse("kGUIMode=500, kGUISetup, kGUIResize, kGUIResizeY, kGUIFrame, kHideTooltips");
        prefs = std::make_unique<GlobalPreferences>("Software\\QuexSound\\Idle Test");
        prefs->initFromDefaults(kPrefs);
        gMonitor = CRect();
        setMonitorRectSource(fixedMonitor);
        ed = new IdleEd(prefs.get());
    }
    void TearDown() override {
        delete ed;
        setMonitorRectSource(nullptr);
        std::filesystem::remove_all(dir);
    }
    // A new editor opened on the software frame, or on a manually stepped
    // OpenGL frame (stepping stays manual until the test ends it).
    void reopenOn(bool openGL) {
        delete ed;
        ed = new IdleEd(prefs.get());
        if (openGL) {
            OpenGLView::setManualStepping(true);
            VGEditor::frameFactoryHook = glFactory;
        }
        ed->openWithControls();
        VGEditor::frameFactoryHook = nullptr;
    }
    std::filesystem::path dir;
    std::unique_ptr<GlobalPreferences> prefs;
    IdleEd* ed = nullptr;
};

} // namespace

TEST_F(EditorIdle, FitZoomKeepsTheWindowOnTheMonitorAndNeverBelowOne) {
    struct Case {
        int freeWidth;
        float monitorW, monitorH;
        float answer, stored;
    } cases[] = {
        {992 * 5, 1920, 1080, 980.0f / 702.0f, 980.0f / 702.0f}, // height bound: 1.396
        {992 * 5, 1200, 1900, 1100.0f / 992.0f, 1100.0f / 992.0f},
        {1190, 1920, 1080, 1190.0f / 992.0f, 1190.0f / 992.0f},
        {400, 1920, 1080, 1, 1},
        {400, 0, 0, 1, 400.0f / 992.0f}, // headless: answered, not stored
        {2976, 0, 0, 3, 3},
    };
    ed->openWithControls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeWidth);
        gMonitor = CRect(0, 0, c.monitorW, c.monitorH);
        ed->setFreeWidth(c.freeWidth);
        EXPECT_FLOAT_EQ(ed->fitZoom(), c.answer);
        EXPECT_FLOAT_EQ(ed->getFreeZoom(), c.stored);
    }
    gMonitor = CRect(0, 0, 1920, 1080);
    ed->setFreeWidth(992 * 5);
    EXPECT_NEAR(ed->fitZoom(), 1.396, 0.0005);
}

TEST_F(EditorIdle, RelayoutSizesTheWindowForTheZoomAndTheStrip) {
    struct Case {
        const char* help;
        int freeWidth;
        int width, height;
        float hideValue;
    } cases[] = {
        {"Off", 992, 992, 702, 1},
        {"On", 992, 992, 750, 0},
        {"on", 1488, 1488, 1125, 0}, // the strip grows with the zoom: 48 x 1.5
        {"Off", 1488, 1488, 1053, 1},
    };
    ed->openWithControls();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.help) + " " + std::to_string(c.freeWidth));
        prefs->setString("Mouseover Help", c.help);
        ed->setFreeWidth(c.freeWidth); // asks for a relayout
        ed->idleLater();               // lays out
        EXPECT_TRUE(ed->isResizePending());
        ed->idleLater();               // resizes the frame
        EXPECT_FALSE(ed->isResizePending());
        EXPECT_EQ(ed->getDefaultRect().right, c.width);
        EXPECT_EQ(ed->getDefaultRect().bottom, c.height);
        // The views keep the layout's units; the window is the zoomed size.
        const int layoutH = 702 + (c.hideValue == 0 ? 48 : 0);
        CFrame* frame = ed->theFrame();
        EXPECT_NEAR(frame->getViewSize().getWidth(), 992, 1.0f / frame->getPixelScale());
        EXPECT_NEAR(frame->getViewSize().getHeight(), layoutH, 1.0f / frame->getPixelScale());
        EXPECT_FLOAT_EQ(frame->getPixelScale(), float(c.width) / 992.0f);
        EXPECT_EQ(frame->toDevice(frame->getViewSize().getWidth()), c.width);
        EXPECT_EQ(frame->toDevice(frame->getViewSize().getHeight()), c.height);
        EXPECT_EQ(ed->hostSize().right, c.width);
        EXPECT_EQ(ed->hostSize().bottom, c.height);
        EXPECT_EQ(ed->named["kGUIFrame"]->getViewSize(), CRect(0, 0, 992, layoutH));
        EXPECT_EQ(ed->named["kGUIResize"]->getViewSize(), CRect(974, layoutH - 18, 992, layoutH));
        CRect mouseable;
        EXPECT_EQ(ed->named["kGUIResize"]->getMouseableArea(mouseable), CRect(974, layoutH - 18, 992, layoutH));
        EXPECT_FLOAT_EQ(ed->named["kHideTooltips"]->getValue(), c.hideValue);
        EXPECT_FLOAT_EQ(ed->getZoom(), 1); // no content scale: the host is asked for the zoomed size
    }
}

// The grip zooms the software frame: the window follows the pointer and the
// views are drawn at the zoom, as on the OpenGL frame.
TEST_F(EditorIdle, SoftwareFreeResizeFollowsTheGripAndZoomsTheFrame) {
    struct Case {
        float mouseX;
        float monitorW, monitorH;
        int width, height;
    } cases[] = {
        {1488, 0, 0, 1488, 1053},
        {500, 0, 0, 992, 702},        // left of the base width: zoom 1
        {5000, 1920, 1080, 1384, 980}, // beyond the screen: 100 pixels left free
        {1240, 1920, 1080, 1240, 877},
    };
    ed->openWithControls();
    ed->idleLater();
    ed->idleLater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseX);
        gMonitor = CRect(0, 0, c.monitorW, c.monitorH);
        ed->dragGripTo(c.mouseX);
        EXPECT_TRUE(ed->isResizePending());
        EXPECT_EQ(ed->getFreeWidth(), c.width);
        ed->idleLater();
        CFrame* frame = ed->theFrame();
        EXPECT_EQ(frame->toDevice(frame->getViewSize().getWidth()), c.width);
        EXPECT_EQ(frame->toDevice(frame->getViewSize().getHeight()), c.height);
        // Less than a window pixel of the layout is cut by the whole window size.
        EXPECT_NEAR(frame->getViewSize().getWidth(), 992, 1.0f / frame->getPixelScale());
        EXPECT_FLOAT_EQ(frame->getPixelScale(), ed->getFreeZoom());
        EXPECT_FLOAT_EQ(ed->getZoom(), 1);
        EXPECT_NEAR(ed->getFreeZoom(), float(c.width) / 992.0f, 0.002);
    }
}

TEST_F(EditorIdle, SoftwareIdleWorkRunsAtMostThirtyTimesASecond) {
    ed->openWithControls();
    ed->idle();
    const int before = ed->idleRuns;
    for (int ms = 0; ms < 1000; ++ms) {
        ed->clock.advance(1);
        ed->idle();
        ed->idle(); // a second call within the same tick does nothing
    }
    EXPECT_EQ(ed->idleRuns - before, 30);
    // Values pushed from another thread wait for the next run.
    ed->setParameter(3, 0.5f);
    ed->idle();
    EXPECT_NEAR(ed->cachedValue(3), 0.5f, 1e-6);
    EXPECT_EQ(ed->drainValueCache(), 1);
}

// A window that cannot be seen runs none of the editor's idle work; host
// values wait in the cache and are shown by the first run once it shows.
TEST_F(EditorIdle, AHiddenWindowRunsNoIdleWorkUntilItShows) {
    ed->openWithControls();
    ed->idleLater();
    auto& backend = dynamic_cast<HeadlessBackend&>(ed->theFrame()->getBackend());
    backend.viewable = false;
    const int before = ed->idleRuns;
    ed->setParameter(3, 0.25f);
    for (int i = 0; i < 30; ++i) ed->idleLater();
    EXPECT_EQ(ed->idleRuns, before);
    EXPECT_EQ(ed->drainValueCache(), 1) << "the value still waits";
    ed->setParameter(3, 0.5f);
    backend.viewable = true;
    ed->idleLater();
    EXPECT_EQ(ed->idleRuns, before + 1);
    EXPECT_EQ(ed->drainValueCache(), 0) << "shown by the run";
}

// A value the control already shows leaves it clean, so an idle pass that
// posts unchanged values finds nothing to draw; a new value marks it.
TEST_F(EditorIdle, AnUnchangedValueLeavesTheControlClean) {
    ed->openWithControls();
    CControl* control = ed->named["kHideTooltips"];
    const int tag = int(control->getTag());
    std::lock_guard<ViewLock> g(ed->theFrame()->viewLock());
    struct Case {
        float value;
        bool dirty;
    } cases[] = {{0.75f, true}, {0.75f, false}, {0.25f, true}, {0.25f, false}, {0.25f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        control->setDirty(false);
        ed->VGEditor::setParameter(tag, c.value);
        EXPECT_FLOAT_EQ(control->getValue(), c.value);
        EXPECT_EQ(control->isDirty(), c.dirty) << c.value;
    }
}

// At a content scale the window is the zoomed layout times the scale, on
// either frame; the fit keeps that window on the monitor: the zoom first,
// then, where not even zoom 1 fits, the scale drawn at (never below 1).
TEST_F(EditorIdle, FitZoomDividesTheContentScaleOutOfTheMonitorOnBothFrames) {
    struct Case {
        float scale, monitorW, monitorH, answer, drawn;
    } cases[] = {
        {1, 1920, 1080, 980.0f / 702.0f, 1},
        {2, 3840, 2160, 980.0f / 702.0f, 2},
        {1.5f, 2880, 1620, 980.0f / 702.0f, 1.5f},
        {2, 1920, 1080, 1, 980.0f / 702.0f}, // 960 x 540 units: not even zoom 1 fits
        {1.5f, 1920, 1080, 1, 980.0f / 702.0f},
        {2, 2800, 2400, 1300.0f / 992.0f, 2},
        {1.5f, 900, 600, 1, 1}, // smaller than the layout: scale 1
        {0.75f, 900, 600, 1, 0.75f}, // a scale below 1 is kept
    };
    std::string why;
    const bool gl = VSTGUI::eglHeadlessAvailable(&why);
    for (const bool openGL : {false, true}) {
        if (openGL && !gl) continue;
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        reopenOn(openGL);
        ASSERT_EQ(dynamic_cast<OGLFrame*>(ed->theFrame()) != nullptr, openGL);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", monitor " << c.monitorW << "x" << c.monitorH);
            gMonitor = CRect(0, 0, c.monitorW, c.monitorH);
            ed->setZoom(c.scale);
            EXPECT_FLOAT_EQ(ed->getZoom(), c.drawn);
            ed->setFreeWidth(992 * 5);
            const float z = ed->fitZoom();
            EXPECT_FLOAT_EQ(z, c.answer);
            // The window asked of the host stays on the monitor unless zoom 1 at scale 1 cannot.
            if (c.answer > 1) {
                EXPECT_LE(float(int(z * 992)) * c.scale, c.monitorW - 100 * c.scale + 1);
                EXPECT_LE(float(int(z * 702)) * c.scale, c.monitorH - 100 * c.scale + 1);
            } else if (c.drawn > 1) {
                EXPECT_LE(992 * c.drawn, c.monitorW - 100 + 0.01);
                EXPECT_LE(702 * c.drawn, c.monitorH - 100 + 0.01);
            }
        }
        // A scale raised after the fit fits again: 1920 x 1080 at scale 2
        // leaves no room beyond zoom 1, and is drawn at 1.396.
        ed->setZoom(1);
        gMonitor = CRect(0, 0, 1920, 1080);
        ed->setFreeWidth(992 * 5);
        ASSERT_NEAR(ed->fitZoom(), 1.396, 0.0005);
        ed->setZoom(2);
        EXPECT_FLOAT_EQ(ed->getFreeZoom(), 1);
        EXPECT_FLOAT_EQ(ed->getZoom(), 980.0f / 702.0f);
        EXPECT_EQ(ed->getDefaultRect().right, 992);
        EXPECT_EQ(ed->getDefaultRect().bottom, 702);
        EXPECT_TRUE(ed->isResizePending());
        OpenGLView::setManualStepping(false);
    }
    if (!gl) GTEST_SKIP() << "software frame only; no headless OpenGL: " << why;
}

// The window a host makes is the editor's size times getZoom: at a content
// scale too large for the work area (1.5 on 1080 lines asked for 1488 x 1125
// with the strip) the scale drawn at drops until 100 pixels stay free, and
// comes back when the strip goes or the monitor grows.
TEST_F(EditorIdle, AContentScaleTooLargeForTheWorkAreaIsDrawnSmaller) {
    struct Case {
        const char* help;
        float monitorW, monitorH;
        float drawn;
    } cases[] = {
        {"On", 1920, 1080, 980.0f / 750.0f},
        {"Off", 1920, 1080, 980.0f / 702.0f},
        {"On", 1920, 1200, 1100.0f / 750.0f},
        {"On", 2560, 1440, 1.5f},
        {"On", 1920, 1080, 980.0f / 750.0f},
    };
    ed->openWithControls();
    ed->setZoom(1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.help << " " << c.monitorW << "x" << c.monitorH);
        gMonitor = CRect(0, 0, c.monitorW, c.monitorH);
        prefs->setString("Mouseover Help", c.help);
        ed->setFreeWidth(992); // asks for a relayout
        ed->idleLater();       // lays out
        ed->idleLater();       // resizes the frame
        EXPECT_FLOAT_EQ(ed->getZoom(), c.drawn);
        EXPECT_FLOAT_EQ(ed->theFrame()->getPixelScale(), c.drawn);
        const float asked = float(ed->getDefaultRect().bottom) * ed->getZoom();
        EXPECT_LE(asked, c.monitorH - 100 + 0.01f);
        EXPECT_LE(float(ed->getDefaultRect().right) * ed->getZoom(), c.monitorW - 100 + 0.01f);
    }
}

// The host's points are window pixels. Both frames draw their views at the
// free zoom times the content scale.
TEST_F(EditorIdle, WindowPixelsPerUnitAreTheZoomTimesTheScaleOnBothFrames) {
    struct Case {
        float scale;
        int freeWidth;
        float perUnit;
    } cases[] = {
        {1, 992, 1},
        {2, 992, 2},
        {1, 1488, 1.5f},
        {2, 1488, 3},
        {1.5f, 1984, 3},
    };
    std::string why;
    const bool gl = VSTGUI::eglHeadlessAvailable(&why);
    for (const bool openGL : {false, true}) {
        if (openGL && !gl) continue;
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        reopenOn(openGL);
        auto* ogl = dynamic_cast<OGLFrame*>(ed->theFrame());
        ASSERT_EQ(ogl != nullptr, openGL);
        const int resizeTag = int(ed->named["kGUIResize"]->getTag());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", free width " << c.freeWidth);
            ed->setFreeWidth(c.freeWidth);
            if (ogl) ogl->render->stepFrame(); // relayout on the render tick
            ed->idleLater();
            ed->setZoom(c.scale);
            ed->idleLater();
            const float perUnit = c.perUnit;
            EXPECT_FLOAT_EQ(ed->windowPixelsPerUnit(), perUnit);
            // The grip's view point (980, 690), seen by the host at its pixels,
            // is the grip again through the frame's own mapping.
            const CPoint host(980 * perUnit, 690 * perUnit);
            if (ogl) {
                EXPECT_EQ(ogl->toView(host), CPoint(980, 690));
            } else {
                EXPECT_EQ(ed->theFrame()->deviceToView(host.h, host.v), CPoint(980, 690));
            }
            int tag = -1;
            ed->getTagAtPoint(int(host.h / ed->windowPixelsPerUnit()), int(host.v / ed->windowPixelsPerUnit()), tag);
            EXPECT_EQ(tag, resizeTag);
        }
        OpenGLView::setManualStepping(false);
    }
    if (!gl) GTEST_SKIP() << "software frame only; no headless OpenGL: " << why;
}

// Each way a zoom arrives (the grip, a size restored with the state, the
// host's content scale, and a restored size at a content scale) zooms the
// software frame as it zooms the OpenGL one: the same window, host request
// and pixels per view unit, with the views in the layout's units.
TEST_F(EditorIdle, BothFramesZoomAlikeFromEachSource) {
    struct Case {
        const char* source;
        float gripX;   // window pixel the grip is dragged to, or 0
        int freeWidth; // restored with the state, or 0
        float scale;   // the host's content scale
        int windowW, windowH;
        float perUnit;
    } cases[] = {
        {"grip", 1488, 0, 1, 1488, 1053, 1.5f},
        {"restored size", 0, 1240, 1, 1240, 877, 1.25f},
        {"content scale", 0, 0, 2, 1984, 1404, 2},
        {"restored size at a content scale", 0, 1488, 1.5f, 2232, 1580, 2.25f},
    };
    std::string why;
    const bool gl = VSTGUI::eglHeadlessAvailable(&why);
    for (const bool openGL : {false, true}) {
        if (openGL && !gl) continue;
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source);
            reopenOn(openGL);
            auto* ogl = dynamic_cast<OGLFrame*>(ed->theFrame());
            ASSERT_EQ(ogl != nullptr, openGL);
            if (ogl) ogl->render->stepFrame(); // the first layout on the render tick
            ed->idleLater();
            ed->idleLater();
            if (c.scale != 1) ed->setZoom(c.scale);
            if (c.freeWidth) {
                ed->setFreeWidth(c.freeWidth);
                if (ogl) ogl->render->stepFrame();
                ed->idleLater();
            }
            if (c.gripX > 0) ed->dragGripTo(c.gripX);
            ed->idleLater();
            if (ogl) ogl->render->stepFrame();
            CFrame* frame = ed->theFrame();
            EXPECT_EQ(frame->toDevice(frame->getViewSize().getWidth()), c.windowW);
            EXPECT_EQ(frame->toDevice(frame->getViewSize().getHeight()), c.windowH);
            // The host truncates the zoomed size times the scale (1053 x 1.5).
            EXPECT_NEAR(float(ed->hostSize().right) * ed->getZoom(), c.windowW, 0.5f);
            EXPECT_NEAR(float(ed->hostSize().bottom) * ed->getZoom(), c.windowH, 0.5f);
            EXPECT_FLOAT_EQ(ed->getZoom(), c.scale);
            EXPECT_FLOAT_EQ(ed->windowPixelsPerUnit(), c.perUnit);
            // The views stay where the layout put them.
            EXPECT_EQ(ed->named["kGUIResize"]->getViewSize(), CRect(974, 684, 992, 702));
            if (!ogl) {
                EXPECT_FLOAT_EQ(frame->getPixelScale(), c.perUnit);
                EXPECT_NEAR(frame->getViewSize().getWidth(), 992, 1.0f / c.perUnit);
            }
            OpenGLView::setManualStepping(false);
        }
    }
    if (!gl) GTEST_SKIP() << "software frame only; no headless OpenGL: " << why;
}

TEST_F(EditorIdle, OpenGLFrameRunsTheIdleWorkOnRenderTicksAndScalesByTheZoom) {
    std::string why;
    if (!VSTGUI::eglHeadlessAvailable(&why)) GTEST_SKIP() << "no headless OpenGL: " << why;
    OpenGLView::setManualStepping(true);
    VGEditor::frameFactoryHook = glFactory;
    ed->openWithControls();
    VGEditor::frameFactoryHook = nullptr;
    auto* gl = dynamic_cast<OGLFrame*>(ed->theFrame());
    ASSERT_TRUE(gl && gl->render);
    EXPECT_TRUE(ed->isDrawnByOpenGL());

    // The UI thread's idle leaves the idle work to the render ticks.
    const int before = ed->idleRuns;
    ed->idleLater();
    EXPECT_EQ(ed->idleRuns, before);
    ed->setFreeWidth(1488);
    gl->render->stepFrame(); // idle work: relayout at zoom 1.5
    EXPECT_EQ(ed->idleRuns, before + 1);
    EXPECT_FLOAT_EQ(gl->zoom, 1.5f);
    EXPECT_FLOAT_EQ(gl->inverseScaleX, 1 / 1.5f);
    ed->idleLater(); // the UI thread resizes the frame
    EXPECT_EQ(gl->getViewSize(), CRect(0, 0, 1488, 1053));
    EXPECT_EQ(gl->render->getViewSize(), CRect(0, 0, 1488, 1053));
    gl->render->stepFrame();
    ASSERT_TRUE(gl->render->getContext());
    EXPECT_FLOAT_EQ(gl->render->getContext()->drawScale, 1.5f);
    EXPECT_EQ(gl->toView(CPoint(150, 60)), CPoint(100, 40));
    // Widgets keeping the pointer inside compare with the layout's size.
    EXPECT_FLOAT_EQ(gl->getViewZoom(), 1.5f);
    EXPECT_EQ(frameRectInViewUnits(*gl), CRect(0, 0, 992, 702));

    // The grip at window pixel 1984 (view x 1984 / 1.5) gives zoom 2.
    CPoint p(1984, 10);
    gl->onMouseMoved(p, 0);
    ed->valueChanged(ed->named["kGUIResize"]);
    EXPECT_FLOAT_EQ(ed->getFreeZoom(), 2.0f);
    EXPECT_FLOAT_EQ(gl->zoom, 2.0f);
    EXPECT_EQ(ed->getDefaultRect().right, 1984);
    EXPECT_EQ(ed->getDefaultRect().bottom, 1404);

    // The host's content scale scales the frame's pixels.
    ed->idleLater();
    ed->setZoom(1.25f);
    EXPECT_FLOAT_EQ(ed->getZoom(), 1.25f);
    EXPECT_FLOAT_EQ(gl->pixelScaleCopy, 1.25f);
    EXPECT_FLOAT_EQ(gl->render->pixelScale, 1.25f);
    EXPECT_FLOAT_EQ(gl->inverseScaleX, 1 / (1.25f * 2.0f));
    EXPECT_FLOAT_EQ(gl->getDragFactor(), 1 / (1.25f * 2.0f));
    EXPECT_FLOAT_EQ(gl->getViewZoom(), 1.25f * 2.0f);
    EXPECT_TRUE(ed->isResizePending());
    EXPECT_FLOAT_EQ(gl->setZoom(2.0f), 2.5f);
    OpenGLView::setManualStepping(false);
}

// With no source installed, the monitor is what the frame's window back end
// knows (the X11 one answers the monitor under the window), in view units.
TEST(EditorGeometry, WithoutASourceTheFramesBackEndAnswers) {
    struct MonitorBackend : HeadlessBackend {
        CRect getMonitorRect() const override { return CRect(0, 0, 1920, 1080); }
    };
    setMonitorRectSource(nullptr);
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr, std::make_unique<MonitorBackend>());
    CRect m;
    getMonitorRect(&frame, m);
    EXPECT_EQ(m, CRect(0, 0, 1920, 1080));
    frame.setPixelScale(2);
    getMonitorRect(&frame, m);
    EXPECT_EQ(m, CRect(0, 0, 960, 540));
    // A headless back end knows no monitor.
    CFrame headless(CRect(0, 0, 100, 100), nullptr, nullptr);
    getMonitorRect(&headless, m);
    EXPECT_TRUE(m.isEmpty());
}
