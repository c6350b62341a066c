// The OpenGL frame and its render view on surfaces without a GL driver:
// software fallback, failure paths, pacing, quiet rounds and their wakes,
// point conversion, and the render thread sharing the view lock with input
// dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include <chrono>
#include <thread>
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/DrawWake.h"
#include "platform/gui/opengl/EglHeadless.h"

using VSTGUI::CBitmap;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

constexpr int W = 64, H = 48;

// Restores the default surfaces and threading after each test.
struct FactoryGuard {
    ~FactoryGuard() {
        OpenGLView::setSurfaceFactory(nullptr);
        OpenGLView::setManualStepping(false);
    }
};

// A surface without GL: counts what the view does with it.
struct FakeSurface : VSTGUI::GLSurface {
    std::atomic<int>* swaps;
    explicit FakeSurface(std::atomic<int>* s) : swaps(s) {}
    bool makeCurrent() override { return true; }
    void doneCurrent() override {}
    void swapBuffers() override { ++*swaps; }
    bool resize(int, int) override { return true; }
    bool readPixels(uint8_t*, int, int, int) override { return false; }
};

class FilledView : public VSTGUI::CView {
public:
    FilledView(const CRect& r, CColor c) : VSTGUI::CView(r), colour(c) {}
    void draw(VSTGUI::CDrawContext* context) override {
        context->setFillColor(colour);
        context->drawRect(getViewSize(), VSTGUI::kDrawFilled);
        context->setFrameColor(CColor{255, 255, 255, 255});
        context->drawRect(getViewSize(), VSTGUI::kDrawStroked);
    }
    CColor colour;
};

class BitmapView : public VSTGUI::CView {
public:
    BitmapView(const CRect& r, CDIB* b) : VSTGUI::CView(r), bitmap(b) {}
    void draw(VSTGUI::CDrawContext* context) override { bitmap->draw(context, getViewSize(), CPoint(2, 1)); }
    CDIB* bitmap;
};

void addScene(VSTGUI::CFrame* frame, CDIB* dib) {
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    frame->addView(new FilledView(CRect(0, 0, W, H), CColor{20, 30, 40, 255}));
    frame->addView(new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255}));
    frame->addView(new FilledView(CRect(30, 20, 60, 44), CColor{0, 0, 255, 128}));
    frame->addView(new BitmapView(CRect(10, 25, 28, 40), dib));
}

// Rounds draw only when something in the frame changed (a view marked dirty,
// an invalidated view, a requested pass), never while the window cannot be
// seen (what changed meanwhile is drawn once it can), and a redraw uploads
// only the bitmaps that changed.
TEST(OGLFrameTest, RoundsDrawOnlyWhatChangedWhereItCanBeSeen) {
    FactoryGuard guard;
    OpenGLView::setManualStepping(true);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    if (!ogl) {
        frame->forget();
        GTEST_SKIP() << "no headless OpenGL";
    }
    auto* backend = dynamic_cast<VSTGUI::HeadlessBackend*>(&ogl->getBackend());
    ASSERT_NE(backend, nullptr);
    // Bitmaps go to textures as an editor's frame draws them.
    struct GLBitmaps {
        bool was = openGLEnabled;
        GLBitmaps() { openGLEnabled = true; }
        ~GLBitmaps() { openGLEnabled = was; }
    } glBitmaps;
    CDIB dib(8, 8);
    dib.fill(0xff804020);
    addScene(frame, &dib);
    auto* view = new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255});
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(view);
    }
    auto rounds = [&](int n) {
        for (int i = 0; i < n; ++i) ogl->render->stepFrame();
    };
    auto uploads = [&] { return ogl->render->getContext()->uploadCount(); };
    rounds(3);
    uint64_t drawn = ogl->render->framesRendered();
    EXPECT_GT(drawn, 0u);
    const uint64_t firstUploads = uploads();
    EXPECT_GT(firstUploads, 0u);
    const uint64_t ran = ogl->render->framesDrawn();
    rounds(20);
    EXPECT_EQ(ogl->render->framesRendered(), drawn) << "nothing changed";
    EXPECT_EQ(ogl->render->framesDrawn(), ran + 20);

    const std::function<void()> changes[] = {
        [&] { view->setDirty(true); }, [&] { view->invalid(); }, [&] { ogl->requestPass(); }};
    for (const auto& change : changes) {
        {
            std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
            change();
        }
        rounds(5);
        EXPECT_EQ(ogl->render->framesRendered(), ++drawn);
    }
    EXPECT_EQ(uploads(), firstUploads) << "redraws of an unchanged bitmap upload nothing";
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        dib.fill(0xff204080);
        ogl->requestPass();
    }
    rounds(2);
    EXPECT_EQ(ogl->render->framesRendered(), ++drawn);
    EXPECT_EQ(uploads(), firstUploads + 1) << "the changed bitmap, once";

    // Hidden: changes are held back, then drawn once when shown again.
    backend->viewable = false;
    for (const auto& change : changes) {
        {
            std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
            change();
        }
        rounds(5);
    }
    EXPECT_EQ(ogl->render->framesRendered(), drawn) << "nothing drawn while hidden";
    EXPECT_EQ(ogl->render->roundMs(), 100) << "a hidden window's rounds slow down";
    backend->viewable = true;
    rounds(5);
    EXPECT_EQ(ogl->render->roundMs(), 16);
    EXPECT_EQ(ogl->render->framesRendered(), drawn + 1);
    frame->forget();
}

TEST(OGLFrameTest, FailedStartsGiveAWorkingSoftwareFrame) {
    FactoryGuard guard;
    OpenGLView::setManualStepping(true);
    struct Case {
        const char* name;
        VSTGUI::GLSurfaceFactory factory;
    } cases[] = {
        {"no surface", [](int, int, int, std::string* r) -> std::unique_ptr<VSTGUI::GLSurface> {
             if (r) *r = "no FBConfig";
             return nullptr;
         }},
        {"old driver", [](int, int, int, std::string* r) -> std::unique_ptr<VSTGUI::GLSurface> {
             if (!VSTGUI::glVersionUsable("1.4")) {
                 if (r) *r = "version 1.4";
                 return nullptr;
             }
             return nullptr;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLView::setSurfaceFactory(c.factory);
        CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
        EXPECT_EQ(dynamic_cast<OGLFrame*>(frame), nullptr);
        CDIB dib(4, 4);
        addScene(frame, &dib);
        CBitmap out(W, H);
        frame->renderToDIB(out);
        EXPECT_EQ(out.getPixels()[3], 255); // drawn in software
        frame->forget();
    }
}

TEST(OGLFrameTest, AttachRemoveAndDestroyAreGuarded) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setManualStepping(true);
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    CGFrame frame(CRect(0, 0, W, H), nullptr, nullptr, 0, nullptr);
    std::lock_guard<VSTGUI::ViewLock> g(frame.viewLock());
    auto* view = new OpenGLView(CRect(0, 0, 10, 10), 0);
    EXPECT_FALSE(view->removed(&frame)); // not attached yet
    frame.addView(view);
    EXPECT_TRUE(view->isGLCreated());
    EXPECT_FALSE(view->attached(&frame)); // twice
    EXPECT_TRUE(view->isGLCreated());
    view->stepFrame();
    EXPECT_EQ(swaps.load(), 1);
    EXPECT_TRUE(view->destroyGL());
    EXPECT_TRUE(view->destroyGL());
    view->stepFrame(); // nothing left to draw with
    EXPECT_EQ(swaps.load(), 1);
    frame.removeView(view, false); // still ours to forget
    EXPECT_FALSE(view->removed(&frame)); // twice
    view->forget();
}

TEST(OGLFrameTest, PacingFromTheStartOfTheFrame) {
    struct Case {
        uint64_t elapsed;
        int delay;
        int round;
    } cases[] = {{0, 16, 16}, {5, 11, 16}, {15, 1, 16}, {16, 1, 16}, {20, 1, 16}, {1000, 1, 16},
                 {0, 100, 100}, {20, 80, 100}, {99, 1, 100}, {150, 1, 100}};
    for (auto c : cases) EXPECT_EQ(framePacingDelayMs(c.elapsed, c.round), c.delay) << c.elapsed << " of " << c.round;
}

VSTGUI::GLSurfaceFactory fakeSurfaces(std::atomic<int>* swaps) {
    return [swaps](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(swaps);
    };
}

// A bound for slow, loaded machines, not a time anything is asked to take.
bool within5s(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The round that follows each, stepped by hand: 16 ms while things change;
// once kQuietAfterRounds rounds in a row wanted nothing, the idle work's
// period, which a wake ends early; 16 ms again after a change and for as long
// as an entry is open (its caret blinks); 100 ms, not ended by wakes, while
// the window is hidden.
TEST(OGLFrameTest, RoundsGrowQuietWhileNothingIsWanted) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setManualStepping(true);
    OpenGLView::setSurfaceFactory(fakeSurfaces(&swaps));
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl);
    auto* backend = dynamic_cast<VSTGUI::HeadlessBackend*>(&ogl->getBackend());
    ASSERT_NE(backend, nullptr);
    auto* view = new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255});
    auto* edit = new VSTGUI::CTextEdit(CRect(0, 30, 40, 44), nullptr, 1, "0.5");
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(view);
        ogl->addView(edit);
    }
    OGLRender& render = *ogl->render;
    constexpr int kBusy = OGLRender::kRoundMs, kQuiet = OGLRender::kQuietRoundMs;
    constexpr int kHidden = OGLRender::kHiddenRoundMs, kSettle = OGLRender::kQuietAfterRounds;
    struct Step {
        const char* what;
        std::function<void()> change; // under the view lock, before the rounds
        int rounds;
        int ms;
        bool endsAtWake;
    } steps[] = {
        {"the first frame", nullptr, 1, kBusy, false},
        {"one round short of quiet", nullptr, kSettle - 1, kBusy, false},
        {"quiet", nullptr, 1, kQuiet, true},
        {"still quiet", nullptr, 3 * kSettle, kQuiet, true},
        {"a mark", [&] { view->setDirty(true); }, 1, kBusy, false},
        {"quiet again", nullptr, kSettle, kQuiet, true},
        {"an open entry", [&] { ogl->setFocusView(edit); }, 3 * kSettle, kBusy, false},
        {"the entry closed", [&] { ogl->setFocusView(nullptr); }, kSettle + 1, kQuiet, true},
        {"hidden, with a change held back", [&] {
             backend->viewable = false;
             view->setDirty(true);
         }, 3 * kSettle, kHidden, false},
        {"shown again", [&] { backend->viewable = true; }, 1, kBusy, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
            step.change();
        }
        for (int i = 0; i < step.rounds; ++i) render.stepFrame();
        EXPECT_EQ(render.roundMs(), step.ms);
        EXPECT_EQ(render.roundEndsAtWake(), step.endsAtWake);
    }
    frame->forget();
}

// A render thread left alone: over two seconds with nothing changing it runs
// far fewer rounds than the 125 of 16 ms, yet some (the idle work still
// runs), and a mark made on another thread is drawn.
TEST(OGLFrameTest, IdleRenderThreadRunsFewRoundsAndDrawsAMarkFromAnotherThread) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setSurfaceFactory(fakeSurfaces(&swaps));
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl && ogl->render->hasRenderThread());
    auto* view = new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255});
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(view);
    }
    // Only quiet rounds sleep where a wake can end them.
    ASSERT_TRUE(within5s([] { return VSTGUI::drawThreadsAsleep() > 0; })) << "the thread never went quiet";
    const uint64_t before = ogl->render->framesDrawn();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t rounds = ogl->render->framesDrawn() - before;
    EXPECT_LT(rounds, 90u) << "16 ms rounds would run 125";
    EXPECT_GT(rounds, 0u);

    const uint64_t drawn = ogl->render->framesRendered();
    std::thread([&] { view->setDirty(true); }).join();
    EXPECT_TRUE(within5s([&] { return ogl->render->framesRendered() > drawn; })) << "the mark was not drawn";
    frame->forget();
}

// Rounds a minute apart that a wake ends: each thing that may need drawing,
// done on another thread (a new size on the UI thread, under the lock),
// brings the next round long before, and a stop ends the sleep.
class WakeOnlyView : public OpenGLView {
public:
    using OpenGLView::OpenGLView;
    int roundMs() override { return 60000; }
    bool roundEndsAtWake() override { return true; }
};

TEST(OGLFrameTest, EachWakeEndsAQuietSleep) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setSurfaceFactory(fakeSurfaces(&swaps));
    CGFrame frame(CRect(0, 0, W, H), nullptr, nullptr, 0, nullptr);
    auto* marked = new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255});
    auto* view = new WakeOnlyView(CRect(0, 0, 10, 10), 0);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame.viewLock());
        frame.addView(marked);
        frame.addView(view);
    }
    ASSERT_TRUE(view->hasRenderThread());
    auto asleep = [] { return VSTGUI::drawThreadsAsleep() > 0; };
    struct Case {
        const char* what;
        std::function<void()> wake;
        bool onThisThread;
    } cases[] = {
        {"a dirty mark", [&] { marked->setDirty(true); }, false},
        {"an invalidation", [&] { frame.invalidFrameRect(CRect(0, 0, 5, 5)); }, false},
        {"a requested pass", [&] { frame.requestPass(); }, false},
        {"a new size", [&] {
             std::lock_guard<VSTGUI::ViewLock> g(frame.viewLock());
             view->setViewSize(CRect(0, 0, 12, 12));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(within5s(asleep));
        const uint64_t before = view->framesDrawn();
        if (c.onThisThread)
            c.wake();
        else
            std::thread(c.wake).join();
        EXPECT_TRUE(within5s([&] { return view->framesDrawn() > before; })) << "still asleep";
    }
    ASSERT_TRUE(within5s(asleep));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        view->destroyGL();
        stopped = true;
    });
    EXPECT_TRUE(within5s([&] { return stopped.load(); })) << "the stop waited for the round's end";
    stopper.join();
    EXPECT_FALSE(view->hasRenderThread());
}

TEST(OGLFrameTest, WindowPixelsBecomeViewUnitsAtTheZoom) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setManualStepping(true);
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 200, 100), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl);
    ogl->setZoom(2);
    EXPECT_EQ(ogl->toView(CPoint(100, 40)), CPoint(50, 20));
    EXPECT_FLOAT_EQ(ogl->getZoom(), 2);
    EXPECT_FLOAT_EQ(ogl->getRenderScale(), 1);
    // Nothing under the pointer but the render view: the wheel is not taken.
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        EXPECT_FALSE(ogl->onWheel(CPoint(100, 40), VSTGUI::kMouseWheelAxisY, 1.0f, 0));
    }
    frame->forget();
}

// Drag points arrive in window pixels; the frame scales them by its drag
// factor before the views see them, as it does for the mouse.
TEST(OGLFrameTest, DragPointsBecomeViewUnitsAtTheZoom) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setManualStepping(true);
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    struct Target : VSTGUI::CView {
        using CView::CView;
        std::vector<std::string> seen;
        void note(const char* what, const CPoint& p) {
            seen.push_back(std::string(what) + " " + std::to_string(int(p.h)) + "," + std::to_string(int(p.v)));
        }
        long onDragEnter(VSTGUI::CDragContainer*, const CPoint& p) override {
            note("enter", p);
            return kDropCopy;
        }
        long onDragMove(VSTGUI::CDragContainer*, const CPoint& p) override {
            note("move", p);
            return kDropCopy;
        }
        void onDragLeave(VSTGUI::CDragContainer*, const CPoint& p) override { note("leave", p); }
        bool onDrop(VSTGUI::CDragContainer*, const CPoint& p) override {
            note("drop", p);
            return true;
        }
    };
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 200, 100), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl);
    ogl->setZoom(2);
    auto* target = new Target(CRect(40, 10, 80, 30));
    VSTGUI::CDragContainer drag(std::vector<std::string>{"/s/a.scl"});
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->addView(target);
        EXPECT_EQ(ogl->onDragEnter(&drag, CPoint(100, 40)), VSTGUI::CView::kDropCopy);
        EXPECT_EQ(ogl->onDragMove(&drag, CPoint(120, 50)), VSTGUI::CView::kDropCopy);
        EXPECT_TRUE(ogl->onDrop(&drag, CPoint(120, 50)));
        // Window pixel (40, 30) is view (20, 15): beside the target, nothing is shown.
        EXPECT_EQ(ogl->onDragEnter(&drag, CPoint(40, 30)), VSTGUI::CView::kDropNone);
        ogl->onDragLeave(&drag, CPoint(40, 30));
    }
    EXPECT_EQ(target->seen, (std::vector<std::string>{"enter 50,20", "move 60,25", "drop 60,25", "leave 60,25"}));
    frame->forget();
}

// The render thread runs idle work under the view lock while the UI thread
// dispatches events under the same lock; the shared counter is plain memory.
TEST(OGLFrameTest, RenderThreadSharesTheViewLockWithInput) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl);
    ASSERT_TRUE(ogl->render->hasRenderThread());
    long shared = 0;
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->render->setIdleWork([&] { ++shared; });
    }
    for (int i = 0; i < 2000; ++i) {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        CPoint p(float(i % W), float(i % H));
        ogl->onMouseMoved(p, 0);
        ++shared;
    }
    // Stopping joins the thread even while this thread holds the lock.
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        ogl->render->destroyGL();
    }
    EXPECT_FALSE(ogl->render->hasRenderThread());
    EXPECT_GE(shared, 2000);
    EXPECT_EQ(uint64_t(shared - 2000), ogl->render->framesDrawn());
    frame->forget();
}

class ThreadedEditor : public QuexEd {
public:
    ThreadedEditor() : QuexEd(nullptr, kMidiClientEditor) {}
    void idleHook() override { ++runs; }
    std::atomic<int> runs{0};
};

VSTGUI::CFrame* anyFrameGL(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUI::VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

// The editor's idle work on the render thread, while the UI thread runs the
// editor idle, input, the content scale and the grip, and another thread
// pushes values; then the editor closes with the thread running.
TEST(OGLFrameTest, EditorIdleWorkOnTheRenderThreadAgainstTheUiThread) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    auto* ed = new ThreadedEditor;
    VGEditor::frameFactoryHook = anyFrameGL;
    ed->open(nullptr);
    VGEditor::frameFactoryHook = nullptr;
    auto* ogl = dynamic_cast<OGLFrame*>(ed->getFrame());
    ASSERT_TRUE(ogl && ogl->render && ogl->render->hasRenderThread());
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; !done; ++i) {
            ed->setParameter(i % 38, float(i % 100) / 100.0f);
            if (i % 500 == 0) ed->requestRelayout();
            std::this_thread::yield();
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; (i < 2000 || ed->runs < 5) && std::chrono::steady_clock::now() < until; ++i) {
        ed->idle();
        {
            std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
            CPoint p(float(i % W), float(i % H));
            ogl->onMouseMoved(p, 0);
        }
        if (i % 100 == 0) ed->setZoom(i % 200 == 0 ? 1.0f : 1.25f);
        // Leave the lock free now and then, as a UI thread between events does.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
    pusher.join();
    EXPECT_GE(ed->runs.load(), 5);
    ed->close();
    delete ed;
}

class RelayoutCountingEditor : public QuexEd {
public:
    RelayoutCountingEditor() : QuexEd(nullptr, kMidiClientEditor) {}
    // Counted first: a count taken after would order the relayout before
    // the UI thread's next look at it.
    void relayout() override {
        ++relayouts;
        QuexEd::relayout();
    }
    std::atomic<int> relayouts{0};
};

// The host sets its content scale on the UI thread, leaving the view lock
// free between calls, while every round of the render thread's idle work
// relayouts the editor (which fits the window to that scale).
TEST(OGLFrameTest, ContentScaleAgainstARelayoutOnTheRenderThread) {
    FactoryGuard guard;
    std::atomic<int> swaps{0};
    OpenGLView::setSurfaceFactory([&](int, int, int, std::string*) -> std::unique_ptr<VSTGUI::GLSurface> {
        return std::make_unique<FakeSurface>(&swaps);
    });
    auto* ed = new RelayoutCountingEditor;
    VGEditor::frameFactoryHook = anyFrameGL;
    ed->open(nullptr);
    VGEditor::frameFactoryHook = nullptr;
    auto* ogl = dynamic_cast<OGLFrame*>(ed->getFrame());
    ASSERT_TRUE(ogl && ogl->render && ogl->render->hasRenderThread());
    const int opened = ed->relayouts;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; ed->relayouts < opened + 10 && std::chrono::steady_clock::now() < until; ++i) {
        ed->requestRelayout();
        ed->setZoom(i % 2 ? 1.25f : 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(ed->relayouts.load(), opened + 10);
    ed->close();
    delete ed;
}

} // namespace
