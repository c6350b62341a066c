// A table's row menu in a real window under a private Xvfb server: the popup
// shows as an X window at the pressed row, a choice made from a second
// connection reaches the menu, and the menu leaves the table afterwards.
// Skips when Xvfb is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::X11FrameBackend;
using VSTGUI::x11::X11MenuDriver;

namespace {

// A right click is injected through XTest over a table inside a plain X window, and a helper
// thread with its own connection finds the popup and clicks an entry while the main thread is in
// pump. SetUp makes the host window, builds the frame and table in it and installs the menu
// driver, with a deadline on the menu session. The thread reports where the popup stood through a
// Popup, which the test reads only after joining it. The Xvfb server is started once for the
// suite.
struct Popup {
    int x = 0, y = 0, width = 0;
};

// The first mapped override-redirect window on the root, waiting up to 5 s.
bool waitForPopup(Display* d, Popup& out) {
    return sorvane::testing::waitUntil(
        [&] {
            const auto popups = sorvane::testing::shownPopups(d);
            // Written only when a popup is found, so after a timeout the caller's values are
            // unchanged.
            if (!popups.empty()) out = {popups.front().x, popups.front().y, popups.front().width};
            return !popups.empty();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(10));
}

class TablePopupX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = sorvane::testing::XvfbServer::startForSuite(whyNot);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Skipping ends SetUp here, but TearDown still runs, which is why it checks dpy before
        // using it.
        if (!server) GTEST_SKIP() << whyNot;
        const TTFont* font = getFont("Montserrat-Bold");
        ASSERT_NE(font, nullptr);
        installGuiTextRenderer();
        dpy = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 220, 0, 0, 0);
        XMapWindow(dpy, host);
        // The frame backend works on another connection. The host window must exist on the server
        // before that connection uses its id.
        XSync(dpy, False);
        auto be = std::make_unique<X11FrameBackend>();
        // Ownership moves to the frame below, so this plain pointer is good only while the frame
        // lives.
        backend = be.get();
        frame = std::make_unique<CFrame>(CRect(0, 0, 320, 220), nullptr, nullptr, std::move(be));
        // A unique_lock and not a guard, since it must be let go by hand before pump starts to
        // dispatch events.
        std::unique_lock<ViewLock> building(frame->viewLock());
        table = new nTable(CRect(10, 10, 310, 210), frame.get(), 3, nullptr, nullptr, font, 10, false, 24, 2, 3,
                           0xFFCCCCCC, 0xFF164813);
        table->addRowNumberColumn(0, 0, 60, 0xFF6C889E, 0, 0);
        table->setRowCount(4);
        table->requestRebuild(false);
        menu = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 40);
        for (const char* e : {"CUT", "COPY", "PASTE"}) menu->addEntry(e);
        table->setRowMenu(menu);
        frame->addView(table);
        ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(host))));
        building.unlock();
        setMenuDriver(&driver);
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(30000));
        pump();
    }
    void TearDown() override {
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
        // The driver is a member of the fixture, so the global pointer to it is cleared while it
        // still exists. The frame then goes before the host window that contains it.
        setMenuDriver(nullptr);
        frame.reset();
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }
    // Syncing the test's connection gets its input to the server, and syncing the other one brings
    // the resulting events into its queue before they are dispatched. Several rounds are run
    // because handling one event can cause more.
    void pump() {
        for (int i = 0; i < 5; ++i) {
            XSync(dpy, False);
            XSync(X11Display::get(), False);
            X11Display::dispatchPending();
            backend->tick();
            usleep(2000);
        }
    }

    static inline sorvane::testing::XvfbServer* server = nullptr;
    static inline std::string whyNot;
    Display* dpy = nullptr;
    Window host = 0;
    X11FrameBackend* backend = nullptr;
    std::unique_ptr<CFrame> frame;
    nTable* table = nullptr;
    COptionMenu* menu = nullptr;
    X11MenuDriver driver;
};

TEST_F(TablePopupX11, RowMenuShowsAtThePressAndItsChoiceArrives) {
    // The table starts at y 10 and rows are 24 high, so 10 + 24 + 12 = 46 is the middle of the
    // second row.
    const int pressX = 80, pressY = 10 + 24 + 12; // row 1
    Popup shown;
    bool up = false;
    // Started before the click, because the choice has to be made while the main thread is still
    // handling the menu. It opens its own Display so that no Xlib connection is used by two
    // threads.
    std::thread chooser([&] {
        Display* d = sorvane::testing::XvfbServer::connect();
        if (!d) return;
        up = waitForPopup(d, shown);
        if (up) {
            // Adding one item height passes CUT, and 9 more pixels land inside COPY, which is
            // entry 1. The -1 means the screen the pointer is on.
            XTestFakeMotionEvent(d, -1, shown.x + 30, shown.y + 2 + X11MenuDriver::kItemHeight + 9, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
        }
        XCloseDisplay(d);
    });
    // The host window was created at the root's origin, so these root coordinates are also the
    // frame's.
    XTestFakeMotionEvent(dpy, -1, pressX, pressY, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
    pump();
    chooser.join();
    pump();
    // Read after the join, so neither up nor shown is still being written by the thread.
    ASSERT_TRUE(up) << "no popup window";
    EXPECT_NEAR(shown.x, pressX, 2);
    EXPECT_NEAR(shown.y, pressY, 3);
    EXPECT_EQ(menu->getLastResult(), 1);
    EXPECT_FALSE(ModalSession::active());
    std::lock_guard<ViewLock> lock(frame->viewLock());
    EXPECT_FALSE(table->isChild(menu)) << "the menu leaves the table after the session";
    EXPECT_EQ(menu->getFrame(), nullptr);
}

} // namespace
