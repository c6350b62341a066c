// A table's row menu on an OpenGL frame in a real window, under a private
// Xvfb server: while the popup's modal session runs on the UI thread, the
// render thread keeps drawing and presenting (its frame counter goes on) and
// applies a rebuild handed over meanwhile; the host destroying its window with
// the popup up ends cleanly once the popup goes, and the frame then closes.
// Skips when Xvfb or its GLX is missing. Nothing here is timed: waits are
// generous bounds, the assertions are on counts and states.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>


#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Alert.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11MenuDriver;
namespace x11 = VSTGUI::x11;
using namespace sorvane::testing;

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

bool waitFor(const std::function<bool()>& done) { return waitUntil(done, kPatience); }

int popupsShown(Display* d) { return int(shownPopups(d).size()); }

class CountingTable : public nTable {
public:
    using nTable::nTable;
    void rebuildRows(bool rebuildCells) override {
        nTable::rebuildRows(rebuildCells);
        ++rebuilds;
    }
    std::atomic<int> rebuilds{0};
};

class GlxPopup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = XvfbServer::startForSuite(whyNot); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
        dpy = XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        int e = 0, v = 0;
        if (!glXQueryExtension(dpy, &e, &v)) GTEST_SKIP() << "Xvfb has no GLX";
        const TTFont* font = getFont("Montserrat-Bold");
        ASSERT_NE(font, nullptr);
        installGuiTextRenderer();
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 220, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        CGFrame* made = createGLFrame(nullptr, nullptr, CRect(0, 0, 320, 220), reinterpret_cast<void*>(host), 0,
                                      [] { return std::make_unique<VSTGUI::x11::X11FrameBackend>(); });
        frame = dynamic_cast<OGLFrame*>(made);
        if (!frame) made->forget();
        ASSERT_TRUE(frame && frame->render && frame->render->hasRenderThread()) << "no OpenGL frame on GLX";
        {
            std::lock_guard<ViewLock> building(frame->viewLock());
            table = new CountingTable(CRect(10, 10, 310, 210), frame, 3, nullptr, nullptr, font, 10, false, 24, 2, 3,
                                      0xFFCCCCCC, 0xFF164813);
            table->addRowNumberColumn(0, 0, 60, 0xFF6C889E, 0, 0);
            table->setRowCount(4);
            table->requestRebuild(false);
            menu = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 40);
            for (const char* entry : {"CUT", "COPY", "PASTE"}) menu->addEntry(entry);
            table->setRowMenu(menu);
            frame->addView(table);
        }
        setMenuDriver(&driver);
        // Only a bound against a lost input; every session here ends by input.
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(60000));
        ASSERT_TRUE(waitFor([&] { return table->rebuilds > 0 && frame->render->framesDrawn() > 2; }));
        keepGlDriversMapped();
    }
    void TearDown() override {
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
        setMenuDriver(nullptr);
        if (frame) frame->forget();
        frame = nullptr;
        if (dpy) {
            if (host) XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }

    // Right-clicks row 1 and serves the UI connection (the popup's session
    // runs inside) until the helper is done and no session is left.
    // zoom: the frame's, which places row 1 further out in the window.
    void rightClickRowAndServe(const std::atomic<bool>& helperDone, int zoom = 1) {
        XTestFakeMotionEvent(dpy, -1, 80 * zoom, (10 + 24 + 12) * zoom, CurrentTime);
        XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
        XSync(dpy, False);
        waitFor([&] {
            XSync(X11Display::get(), False);
            X11Display::dispatchPending();
            return helperDone.load() && !ModalSession::active();
        });
    }

    static inline XvfbServer* server = nullptr;
    static inline std::string whyNot;
    Display* dpy = nullptr;
    Window host = 0;
    OGLFrame* frame = nullptr;
    CountingTable* table = nullptr;
    COptionMenu* menu = nullptr;
    X11MenuDriver driver;
};

TEST_F(GlxPopup, RenderThreadPresentsAndRebuildsWhileTheRowMenuIsUp) {
    std::atomic<bool> done{false};
    bool up = false, stillUp = false, rebuiltMeanwhile = false;
    uint64_t framesWhileUp = 0;
    std::thread user([&] {
        Display* d = XvfbServer::connect();
        if (d) {
            up = waitFor([&] { return popupsShown(d) == 1; });
            if (up) {
                const uint64_t f0 = frame->render->framesDrawn();
                const int r0 = table->rebuilds;
                table->requestRebuild(true); // a hand-over, as from any thread
                rebuiltMeanwhile = waitFor([&] { return table->rebuilds > r0; });
                waitFor([&] { return frame->render->framesDrawn() >= f0 + 10; });
                framesWhileUp = frame->render->framesDrawn() - f0;
                stillUp = popupsShown(d) == 1 && ModalSession::active();
                // Choose "COPY": the popup sits at the press, entries below its 2-pixel margin.
                XTestFakeMotionEvent(d, -1, 80 + 30, 10 + 24 + 12 + 2 + X11MenuDriver::kItemHeight + 9, CurrentTime);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XSync(d, False);
            }
            XCloseDisplay(d);
        }
        done = true;
    });
    rightClickRowAndServe(done);
    user.join();
    ASSERT_TRUE(up) << "no popup window";
    EXPECT_TRUE(stillUp) << "the popup went before the frames were counted";
    EXPECT_GE(framesWhileUp, 10u);
    EXPECT_TRUE(rebuiltMeanwhile) << "the rebuild handed over during the menu was not applied";
    EXPECT_EQ(menu->getLastResult(), 1);
    EXPECT_FALSE(ModalSession::active());
    EXPECT_EQ(popupsShown(dpy), 0);
    // And the thread goes on after the session.
    const uint64_t after = frame->render->framesDrawn();
    EXPECT_TRUE(waitFor([&] { return frame->render->framesDrawn() >= after + 3; }));
}

// On a frame zoomed to 2 the row menu opens at the press, twice the size, and
// a click on its scaled "COPY" row chooses it.
TEST_F(GlxPopup, RowMenuOnAZoomedFrameIsDrawnAtTheZoom) {
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->setZoom(2);
        // The window grows with the zoom, as the editor's does: the popup keeps within it.
        frame->setSize(640, 440);
    }
    std::atomic<bool> done{false};
    bool up = false;
    PopupWindow shown{};
    std::thread user([&] {
        Display* d = XvfbServer::connect();
        if (d) {
            up = waitFor([&] {
                const auto popups = shownPopups(d);
                if (!popups.empty()) shown = popups.front();
                return !popups.empty();
            });
            if (up) {
                XTestFakeMotionEvent(d, -1, shown.x + 60, shown.y + 2 * (2 + X11MenuDriver::kItemHeight + 9),
                                     CurrentTime);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XSync(d, False);
            }
            XCloseDisplay(d);
        }
        done = true;
    });
    rightClickRowAndServe(done, 2);
    user.join();
    ASSERT_TRUE(up) << "no popup window";
    // At the press, within a view unit.
    EXPECT_NEAR(shown.x, 80 * 2, 2);
    EXPECT_NEAR(shown.y, (10 + 24 + 12) * 2, 2);
    EXPECT_EQ(shown.width, 2 * X11MenuDriver::kMinWidth);
    EXPECT_EQ(shown.height, 2 * (3 * X11MenuDriver::kItemHeight + 4));
    EXPECT_EQ(menu->getLastResult(), 1);
    EXPECT_FALSE(ModalSession::active());
}

// An alert on a zoomed frame is placed and drawn at the zoom, as popups are:
// twice the place and size at 2, and Return still closes it.
TEST_F(GlxPopup, AlertOnAZoomedFrameIsDrawnAtTheZoom) {
    XWindowAttributes at[3]{};
    for (int zoom : {1, 2}) {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->setZoom(float(zoom));
        }
        Window shown = 0;
        x11::setAlertShownHook([&](unsigned long w) {
            shown = Window(w);
            XGetWindowAttributes(dpy, shown, &at[zoom]);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Return), True, CurrentTime);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Return), False, CurrentTime);
            XSync(dpy, False);
        });
        EXPECT_TRUE(x11::showAlert(*frame, "Note", "Shown at the frame's zoom.")) << "zoom " << zoom;
        x11::setAlertShownHook(nullptr);
        EXPECT_NE(shown, 0u) << "zoom " << zoom;
        EXPECT_FALSE(ModalSession::active());
    }
    EXPECT_GT(at[1].width, 0);
    EXPECT_EQ(at[2].x, 2 * at[1].x);
    EXPECT_EQ(at[2].y, 2 * at[1].y);
    EXPECT_EQ(at[2].width, 2 * at[1].width);
    EXPECT_EQ(at[2].height, 2 * at[1].height);
}

TEST_F(GlxPopup, HostWindowDestroyedWithThePopupUpEndsCleanly) {
    std::atomic<bool> done{false};
    bool up = false, renderGoesOn = false, popupWentWithHost = false;
    std::thread user([&] {
        Display* d = XvfbServer::connect();
        if (d) {
            up = waitFor([&] { return popupsShown(d) == 1; });
            if (up) {
                // The host takes its window (and with it the frame's and the GL one) away.
                XDestroyWindow(d, host);
                XSync(d, False);
                const uint64_t f0 = frame->render->framesDrawn();
                renderGoesOn = waitFor([&] { return frame->render->framesDrawn() >= f0 + 5; });
                // The session ends by itself: nothing is left to answer it
                // and the host's loop waits for it.
                popupWentWithHost = waitFor([&] { return popupsShown(d) == 0; });
            }
            XCloseDisplay(d);
        }
        done = true;
    });
    rightClickRowAndServe(done);
    user.join();
    host = 0; // gone already
    ASSERT_TRUE(up) << "no popup window";
    EXPECT_TRUE(renderGoesOn) << "the render thread stopped with its window gone";
    EXPECT_TRUE(popupWentWithHost) << "the popup outlived the host's window";
    EXPECT_EQ(menu->getLastResult(), -1) << "a menu cancelled with its window chooses nothing";
    EXPECT_FALSE(ModalSession::active());
    EXPECT_EQ(popupsShown(dpy), 0);
    // The host closes the editor: the render thread is joined and the frame's
    // requests on its vanished window are refused quietly.
    frame->forget();
    frame = nullptr;
    EXPECT_EQ(X11Display::get(), nullptr) << "the UI connection outlives its last frame";
}

} // namespace
