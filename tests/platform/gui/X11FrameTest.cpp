// The X11 frame window under a private Xvfb server: pixels on screen equal the
// headless render, and synthetic input (XTest) reaches controls, wheel, text
// entry and focus on this (the UI) thread. Skips when Xvfb is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/StockControls.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Alert.h"
#include "platform/gui/x11/X11DragSession.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "platform/gui/x11/XdndSource.h"
#include "Libraries/TrueType/GuiText.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using VSTGUI::x11::X11Display;
using VSTGUI::x11::ModalSession;
using VSTGUI::x11::X11FrameBackend;
using VSTGUI::x11::X11MenuDriver;

namespace {

std::vector<Window> childrenOf(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        out.assign(children, children + n);
        if (children) XFree(children);
    }
    return out;
}

class Fill : public CView {
public:
    Fill(const CRect& r, CColor c) : CView(r), colour(c) {}
    void draw(CDrawContext* ctx) override {
        ctx->setFillColor(colour);
        ctx->fillRect(size);
        setDirty(false);
    }
    CColor colour;
};

class WheelProbe : public CView {
public:
    explicit WheelProbe(const CRect& r) : CView(r) {}
    bool onWheel(const CPoint& p, const CMouseWheelAxis& a, const float& d, const long& b) override {
        events.push_back({a, d, b});
        points.push_back("wheel " + text(p));
        return true;
    }
    CMouseEventResult onMouseDown(CPoint& p, const long& b) override {
        downs.push_back(b);
        points.push_back("down " + text(p));
        return kMouseEventHandled; // captures the drag
    }
    CMouseEventResult onMouseMoved(CPoint& p, const long&) override {
        points.push_back("moved " + text(p));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& p, const long&) override {
        ++ups;
        points.push_back("up " + text(p));
        return kMouseEventHandled;
    }
    static std::string text(const CPoint& p) {
        char s[48];
        std::snprintf(s, sizeof s, "%g,%g", double(p.h), double(p.v));
        return s;
    }
    struct Wheel { CMouseWheelAxis axis; float distance; long buttons; };
    std::vector<Wheel> events;
    std::vector<long> downs;
    std::vector<std::string> points; // where each event arrived, in view units
    int ups = 0;
};

struct ThreadRecorder : CControlListener {
    void valueChanged(CControl* c) override {
        changed.push_back(c);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<CControl*> changed;
    std::vector<std::thread::id> threads;
};

class X11FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = sorvane::testing::XvfbServer::startForSuite(whyNot);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
        dpy = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        // The host's window: a top-level window at the screen's origin.
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 120, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        auto be = std::make_unique<X11FrameBackend>();
        backend = be.get();
        frame = std::make_unique<CFrame>(CRect(0, 0, 200, 120), nullptr, nullptr, std::move(be));
        std::unique_lock<ViewLock> building(frame->viewLock());
        frame->addView(new Fill(CRect(0, 0, 200, 120), CColor{30, 60, 90, 255}));
        frame->addView(new Fill(CRect(10, 10, 50, 40), CColor{250, 20, 10, 255}));
        button = new COnOffButton(CRect(60, 10, 90, 40), &listener, 7, nullptr);
        frame->addView(button);
        wheel = new WheelProbe(CRect(100, 10, 140, 40));
        frame->addView(wheel);
        edit1 = new CTextEdit(CRect(10, 60, 90, 80), &listener, 8);
        edit1->setText("1");
        frame->addView(edit1);
        edit2 = new CTextEdit(CRect(100, 60, 190, 80), &listener, 9);
        frame->addView(edit2);
        menu = new COptionMenu(CRect(150, 90, 195, 110), &listener, 10);
        for (const char* e : {"zero", "one", "-", "three"}) menu->addEntry(e);
        sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 11);
        sub->addEntry("a");
        sub->addEntry("b");
        menu->addEntry(sub, "sub");
        sub->forget();
        frame->addView(menu);
        ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(host))));
        frame->invalidFrameRect(CRect(0, 0, 200, 120));
        building.unlock();
        pump();
    }

    void TearDown() override {
        frame.reset();
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }

    // Lets the server deliver what was sent and runs the UI tick.
    void pump() {
        for (int i = 0; i < 5; ++i) {
            XSync(dpy, False);
            XSync(X11Display::get(), False);
            X11Display::dispatchPending();
            backend->tick();
            usleep(2000);
        }
    }

    void click(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        pump();
    }

    void key(KeySym sym, bool shift = false) {
        KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
        KeyCode k = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
        pump();
    }

    static inline sorvane::testing::XvfbServer* server = nullptr;
    static inline std::string whyNot;
    Display* dpy = nullptr;
    Window host = 0;
    X11FrameBackend* backend = nullptr;
    std::unique_ptr<CFrame> frame;
    ThreadRecorder listener;
    COnOffButton* button = nullptr;
    WheelProbe* wheel = nullptr;
    CTextEdit* edit1 = nullptr;
    CTextEdit* edit2 = nullptr;
    COptionMenu* menu = nullptr;
    COptionMenu* sub = nullptr;
};

// Pixels of the window that differ from the frame's headless render at its
// pixel scale.
int pixelsDifferingFromTheRender(Display* d, Window w, CFrame& frame) {
    const int width = frame.toDevice(frame.getViewSize().getWidth());
    const int height = frame.toDevice(frame.getViewSize().getHeight());
    XImage* shot = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!shot) return -1;
    CBitmap ref(width, height);
    frame.renderToDIB(ref, frame.getPixelScale());
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long px = XGetPixel(shot, x, y);
            const uint8_t* r = ref.getPixels() + y * ref.getStride() + x * 4;
            unsigned long want = (unsigned long)r[2] << 16 | (unsigned long)r[1] << 8 | r[0];
            if ((px & 0xFFFFFF) != want) ++differing;
        }
    XDestroyImage(shot);
    return differing;
}

TEST_F(X11FrameTest, WindowPixelsEqualTheHeadlessRender) {
    Window w = backend->window();
    ASSERT_NE(w, 0u);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &wa));
    EXPECT_EQ(wa.x, 0);
    EXPECT_EQ(wa.y, 0);
    EXPECT_EQ(wa.width, 200);
    EXPECT_EQ(wa.height, 120);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, w, &root, &parent, &children, &n);
    if (children) XFree(children);
    EXPECT_EQ(parent, host);

    // Both ways of presenting: MIT-SHM (Xvfb offers it) and XPutImage.
    for (bool shared : {true, false}) {
        X11FrameBackend::useSharedMemory = shared;
        // Blank the window, then have the frame draw everything again.
        XSetWindowBackground(dpy, w, 0);
        XClearWindow(dpy, w);
        XSync(dpy, False);
        frame->invalidFrameRect(CRect(0, 0, 200, 120));
        pump();
        EXPECT_EQ(backend->presentsThroughSharedMemory(), shared);
        XImage* shot = XGetImage(dpy, w, 0, 0, 200, 120, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        CBitmap ref(200, 120);
        frame->renderToDIB(ref);
        int differing = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                unsigned long px = XGetPixel(shot, x, y);
                const uint8_t* r = ref.getPixels() + y * ref.getStride() + x * 4;
                unsigned long want = (unsigned long)r[2] << 16 | (unsigned long)r[1] << 8 | r[0];
                if ((px & 0xFFFFFF) != want) ++differing;
            }
        XDestroyImage(shot);
        EXPECT_EQ(differing, 0) << (shared ? "MIT-SHM" : "XPutImage");
        // A partial update goes through the same path.
        frame->invalidFrameRect(CRect(10, 10, 50, 40));
        pump();
    }
    X11FrameBackend::useSharedMemory = true;
}

// At a pixel scale the window and its back buffer are the frame's size times
// the scale; exposes and presents are device pixels, and every input point
// reaches the views in view units.
TEST_F(X11FrameTest, PixelScaleSizesTheWindowAndMapsDrawingAndInput) {
    XResizeWindow(dpy, host, 400, 240);
    frame->setPixelScale(2);
    pump();
    const Window w = backend->window();
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &wa));
    EXPECT_EQ(wa.width, 400);
    EXPECT_EQ(wa.height, 240);
    EXPECT_EQ(pixelsDifferingFromTheRender(dpy, w, *frame), 0);

    // Exposed device areas, odd edges included, are drawn again.
    XSetWindowBackground(dpy, w, 0);
    for (bool shared : {true, false}) {
        X11FrameBackend::useSharedMemory = shared;
        XClearArea(dpy, w, 0, 0, 0, 0, True);
        pump();
        EXPECT_EQ(pixelsDifferingFromTheRender(dpy, w, *frame), 0) << (shared ? "MIT-SHM" : "XPutImage");
        XClearArea(dpy, w, 101, 51, 99, 41, True);
        pump();
        EXPECT_EQ(pixelsDifferingFromTheRender(dpy, w, *frame), 0) << (shared ? "MIT-SHM" : "XPutImage");
    }
    X11FrameBackend::useSharedMemory = true;

    // (75, 25) in the window is the red fill at scale 2, not the button.
    click(75, 25);
    EXPECT_TRUE(listener.changed.empty());
    click(150, 50);
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], button);

    // Hover, wheel, press, drag and release on the probe at (100, 10)-(140, 40).
    XTestFakeMotionEvent(dpy, -1, 240, 50, CurrentTime);
    XTestFakeButtonEvent(dpy, 4, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 4, False, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeMotionEvent(dpy, -1, 261, 71, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    pump();
    EXPECT_EQ(wheel->points,
              (std::vector<std::string>{"moved 120,25", "wheel 120,25", "down 120,25", "moved 130.5,35.5",
                                        "up 130.5,35.5"}));

    // The entry at (10, 60)-(90, 80) opens; (170, 150) is inside it at scale 2
    // (outside every entry at scale 1), so it stays open and takes the text.
    click(100, 140);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    click(170, 150);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    key(XK_BackSpace);
    for (KeySym k : {XK_0, XK_period, XK_2, XK_5}) key(k);
    key(XK_Return);
    EXPECT_EQ(frame->getOpenEntry(), nullptr);
    EXPECT_STREQ(edit1->getText(), "0.25");

    // A change while open resizes the window and draws everything again.
    frame->setPixelScale(1.5f);
    pump();
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &wa));
    EXPECT_EQ(wa.width, 300);
    EXPECT_EQ(wa.height, 180);
    EXPECT_EQ(pixelsDifferingFromTheRender(dpy, w, *frame), 0);
    wheel->points.clear();
    click(181, 38);
    EXPECT_EQ(wheel->points,
              (std::vector<std::string>{"moved 120.667,25.3333", "down 120.667,25.3333", "up 120.667,25.3333"}));
}

TEST_F(X11FrameTest, ClickReachesTheButtonOnThisThread) {
    click(75, 25);
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], button);
    EXPECT_EQ(listener.threads[0], std::this_thread::get_id());
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_FALSE(backend->pointerGrabbed());
}

TEST_F(X11FrameTest, WheelButtonsAndModifiers) {
    XTestFakeMotionEvent(dpy, -1, 120, 25, CurrentTime);
    pump();
    struct Case { unsigned button; bool shift; CMouseWheelAxis axis; float distance; };
    const Case cases[] = {{4, false, kMouseWheelAxisY, 1.0f},
                          {5, false, kMouseWheelAxisY, -1.0f},
                          {4, true, kMouseWheelAxisY, 1.0f},
                          {6, false, kMouseWheelAxisX, 1.0f},
                          {7, true, kMouseWheelAxisX, -1.0f}};
    KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    for (const Case& c : cases) {
        wheel->events.clear();
        if (c.shift) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
        XTestFakeButtonEvent(dpy, c.button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, c.button, False, CurrentTime);
        if (c.shift) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
        pump();
        ASSERT_EQ(wheel->events.size(), 1u) << "button " << c.button;
        EXPECT_EQ(wheel->events[0].axis, c.axis) << "button " << c.button;
        EXPECT_EQ(wheel->events[0].distance, c.distance) << "button " << c.button;
        EXPECT_EQ((wheel->events[0].buttons & kShift) != 0, c.shift) << "button " << c.button;
    }
    EXPECT_TRUE(wheel->downs.empty());
}

TEST_F(X11FrameTest, DoubleClickAndRightClickWithControl) {
    click(120, 25);
    click(121, 26);
    ASSERT_EQ(wheel->downs.size(), 2u);
    EXPECT_EQ(wheel->downs[0], long(kLButton));
    EXPECT_EQ(wheel->downs[1], long(kLButton | kDoubleClick));
    KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
    click(120, 25, 3);
    XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
    pump();
    ASSERT_EQ(wheel->downs.size(), 3u);
    EXPECT_EQ(wheel->downs[2], long(kRButton | kControl));
    EXPECT_EQ(wheel->ups, 3);
}

TEST_F(X11FrameTest, TypedTextCommitsOnReturnAndEscapeRestores) {
    click(50, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    key(XK_BackSpace);
    for (KeySym k : {XK_0, XK_period, XK_2, XK_5}) key(k);
    key(XK_Return);
    EXPECT_EQ(frame->getOpenEntry(), nullptr);
    EXPECT_STREQ(edit1->getText(), "0.25");
    EXPECT_TRUE(edit1->bWasReturnPressed);

    click(50, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    key(XK_9);
    key(XK_Escape);
    EXPECT_EQ(frame->getOpenEntry(), nullptr);
    EXPECT_STREQ(edit1->getText(), "0.25");
}

TEST_F(X11FrameTest, OpenEntryTakesTheKeyboardAndEditingKeysWork) {
    // The host has the keyboard focus on a window of its own.
    Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 300, 50, 50, 0, 0, 0);
    XMapWindow(dpy, other);
    XSync(dpy, False);
    XSetInputFocus(dpy, other, RevertToParent, CurrentTime);
    edit1->setText("1234");
    click(50, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, backend->window());
    key(XK_Home);
    key(XK_Delete);      // 234
    key(XK_End);
    key(XK_Left, true);  // 23[4]
    key(XK_Left, true);  // 2[34]
    key(XK_9);           // 29
    key(XK_Left);
    key(XK_BackSpace);   // 9
    EXPECT_EQ(edit1->getEntryText(), "9");
    key(XK_Return);
    EXPECT_STREQ(edit1->getText(), "9");
    XDestroyWindow(dpy, other);
}

TEST_F(X11FrameTest, TabMovesTheFocusToTheNextEntry) {
    click(50, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    key(XK_7);
    key(XK_Tab);
    EXPECT_STREQ(edit1->getText(), "17");
    EXPECT_EQ(frame->getOpenEntry(), edit2);
    key(XK_Tab, true); // Shift+Tab goes back
    EXPECT_EQ(frame->getOpenEntry(), edit1);
}

TEST_F(X11FrameTest, FocusOutDuringADragEndsItAndTheGrab) {
    XTestFakeMotionEvent(dpy, -1, 120, 25, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    pump();
    ASSERT_EQ(frame->getCapturedView(), wheel);
    EXPECT_TRUE(backend->pointerGrabbed());
    // A dragging widget hides the pointer (twice, as nested hides do).
    frame->showPointer(false);
    frame->showPointer(false);
    EXPECT_TRUE(backend->pointerHidden());
    XEvent ev{};
    ev.xfocus.type = FocusOut;
    ev.xfocus.window = backend->window();
    ev.xfocus.mode = NotifyNormal;
    ev.xfocus.detail = NotifyNonlinear;
    XSendEvent(dpy, backend->window(), False, FocusChangeMask, &ev);
    pump();
    EXPECT_EQ(frame->getCapturedView(), nullptr);
    EXPECT_FALSE(backend->pointerGrabbed());
    EXPECT_FALSE(backend->pointerHidden());
    EXPECT_EQ(frame->getBackend().getPointerCount(), 0);
    frame->showPointer(false); // the next hide hides again
    EXPECT_TRUE(backend->pointerHidden());
    frame->showPointer(true);
    EXPECT_EQ(wheel->ups, 1);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    pump();
    EXPECT_EQ(wheel->ups, 1); // the late release finds nothing captured
}

TEST_F(X11FrameTest, ClipboardCopiesOutAndPastesInAsUtf8) {
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    // Copy: Ctrl+A, Ctrl+C in the entry; another client reads CLIPBOARD.
    edit1->setText("0.5\xC3\xA9");
    click(50, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit1);
    KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
    key(XK_a);
    key(XK_c);
    XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
    pump();
    Window reader = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(dpy, "TEST_CLIP", False);
    XConvertSelection(dpy, clipboard, utf8, prop, reader, CurrentTime);
    XEvent ev;
    bool answered = false;
    for (int i = 0; i < 200 && !answered; ++i) {
        pump();
        answered = XCheckTypedWindowEvent(dpy, reader, SelectionNotify, &ev);
    }
    ASSERT_TRUE(answered);
    ASSERT_EQ(ev.xselection.property, prop);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, reader, prop, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after,
                                 &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "0.5\xC3\xA9");
    XFree(data);
    key(XK_Escape);

    // Paste: another client owns CLIPBOARD and answers from its own thread.
    std::atomic<bool> owned{false}, stop{false};
    std::thread owner([&] {
        Display* d = sorvane::testing::XvfbServer::connect();
        if (!d) return;
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
        XSync(d, False);
        owned = true;
        while (!stop) {
            XEvent e;
            if (!XPending(d)) {
                usleep(2000);
                continue;
            }
            XNextEvent(d, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            const char text[] = "0.75\n";
            XChangeProperty(d, r.requestor, r.property, XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), 5);
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.property = r.property;
            reply.xselection.time = r.time;
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        }
        XCloseDisplay(d);
    });
    while (!owned) usleep(1000);
    click(150, 70);
    ASSERT_EQ(frame->getOpenEntry(), edit2);
    XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
    key(XK_v);
    XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
    pump();
    stop = true;
    owner.join();
    EXPECT_EQ(edit2->getEntryText(), "0.75");
    key(XK_Escape);
    XDestroyWindow(dpy, reader);
}

// Before answering, the owner sends the requesting window a decoy notice
// about something else; the paste waits for the answer to its own request.
TEST_F(X11FrameTest, PasteTakesOnlyTheAnswerToItsOwnRequest) {
    struct Case {
        const char* name;
        const char* selection; // of the decoy
        const char* target;
    };
    const Case cases[] = {
        {"a refusal about PRIMARY", "PRIMARY", "UTF8_STRING"},
        {"a refusal about the drag's selection", "XdndSelection", "text/uri-list"},
        {"a CLIPBOARD refusal for another target", "CLIPBOARD", "TARGETS"},
    };
    KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    for (const Case& c : cases) {
        std::atomic<bool> owned{false}, stop{false};
        std::thread owner([&] {
            Display* d = sorvane::testing::XvfbServer::connect();
            if (!d) return;
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
            XSync(d, False);
            owned = true;
            while (!stop) {
                XEvent e;
                if (!XPending(d)) {
                    usleep(2000);
                    continue;
                }
                XNextEvent(d, &e);
                if (e.type != SelectionRequest) continue;
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent decoy{};
                decoy.xselection.type = SelectionNotify;
                decoy.xselection.requestor = r.requestor;
                decoy.xselection.selection = XInternAtom(d, c.selection, False);
                decoy.xselection.target = XInternAtom(d, c.target, False);
                decoy.xselection.property = None;
                decoy.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &decoy);
                XSync(d, False);
                usleep(20000); // the decoy is queued well before the answer
                const char text[] = "0.125";
                XChangeProperty(d, r.requestor, r.property, XInternAtom(d, "UTF8_STRING", False), 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(text), 5);
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            }
            XCloseDisplay(d);
        });
        while (!owned) usleep(1000);
        click(150, 70);
        ASSERT_EQ(frame->getOpenEntry(), edit2) << c.name;
        XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
        key(XK_a);
        key(XK_v);
        XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
        pump();
        stop = true;
        owner.join();
        EXPECT_EQ(edit2->getEntryText(), "0.125") << c.name;
        key(XK_Escape);
    }
}

// The host's error handler, as a test stand-in: records which connection
// each error it was handed came from.
std::vector<Display*> hostErrors;
int hostHandler(Display* d, XErrorEvent*) {
    hostErrors.push_back(d);
    return 0;
}
int laterHandler(Display*, XErrorEvent*) { return 0; }

// An error on a connection: a request about a window that does not exist.
void badRequest(Display* d) {
    XWindowAttributes wa;
    XGetWindowAttributes(d, Window(0x3fffff0), &wa);
    XSync(d, False);
}

TEST_F(X11FrameTest, ErrorTrapTakesOnlyItsOwnConnectionsErrorsAndRestoresTheHandler) {
    // The host's handler was there before the first window opened: while our
    // connection is open, its errors stay ours and the host's go to the host.
    frame->close();
    auto before = XSetErrorHandler(hostHandler);
    hostErrors.clear();
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(host))));
    Display* ui = X11Display::get();
    ASSERT_NE(ui, nullptr);
    badRequest(ui);
    badRequest(dpy);
    EXPECT_EQ(hostErrors, std::vector<Display*>{dpy});
    frame->close();
    EXPECT_EQ(XSetErrorHandler(hostHandler), hostHandler);
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(host))));
    ui = X11Display::get();

    // The host put in its handler after ours: explicit traps still take their
    // connection's errors.
    XSetErrorHandler(hostHandler);
    hostErrors.clear();
    {
        x11::X11ErrorTrap outer(ui);
        badRequest(ui);
        // The host's connection: its error goes to the host's handler, and
        // the trap does not count it.
        {
            x11::X11ErrorTrap inner(ui);
            badRequest(dpy);
            EXPECT_FALSE(inner.failed());
        }
        EXPECT_EQ(hostErrors, std::vector<Display*>{dpy});
        // The nested trap did not wipe the outer one's error.
        EXPECT_TRUE(outer.failed());
    }
    // The host's handler is back and gets the errors of every connection.
    badRequest(ui);
    EXPECT_EQ(hostErrors, (std::vector<Display*>{dpy, ui}));
    // A handler installed while a trap runs (the host's other thread) stays.
    {
        x11::X11ErrorTrap trap(ui);
        XSetErrorHandler(laterHandler);
    }
    EXPECT_EQ(XSetErrorHandler(before), laterHandler);
}

TEST_F(X11FrameTest, AlertClosesWithReturnEscapeOrOkOnly) {
    installGuiTextRenderer();
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(30000));
    struct Case {
        const char* name;
        std::function<void(Window)> act; // runs once the message is up and has the keyboard
    };
    auto pressKeyHere = [&](KeySym sym) {
        KeyCode k = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        XSync(dpy, False);
    };
    auto clickAtRoot = [&](int x, int y) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
    };
    int inkRows = 0;
    // At a pixel scale the message is scaled with the frame: its window, its
    // text and where its OK button takes clicks.
    int scale = 1;
    XWindowAttributes atScale[3] = {};
    const Case cases[] = {
        {"Return", [&](Window w) {
             XGetWindowAttributes(dpy, w, &atScale[scale]);
             pressKeyHere(XK_Return);
         }},
        {"Escape", [&](Window) { pressKeyHere(XK_Escape); }},
        {"a click on OK, after one beside it", [&](Window w) {
             XWindowAttributes wa;
             XGetWindowAttributes(dpy, w, &wa);
             int rx = 0, ry = 0;
             Window child;
             XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
             // The caption row has text in it.
             XImage* shot = XGetImage(dpy, w, 0, 0, unsigned(wa.width), unsigned(40 * scale), AllPlanes, ZPixmap);
             if (shot) {
                 for (int y = 10 * scale; y < 36 * scale; ++y)
                     for (int x = 0; x < wa.width; ++x)
                         if ((XGetPixel(shot, x, y) & 0xFF) < 80) {
                             ++inkRows;
                             break;
                         }
                 XDestroyImage(shot);
             }
             clickAtRoot(rx + 20 * scale, ry + wa.height - 20 * scale);
             clickAtRoot(rx + wa.width - (12 + 35) * scale, ry + wa.height - (12 + 12) * scale);
         }},
    };
    for (scale = 1; scale <= 2; ++scale) {
        XResizeWindow(dpy, host, unsigned(200 * scale), unsigned(120 * scale));
        frame->setPixelScale(float(scale));
        pump();
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        for (const Case& c : cases) {
            Window shown = 0;
            bool sessionOpenWhileUp = false;
            VSTGUI::x11::setAlertShownHook([&](unsigned long w) {
                shown = Window(w);
                sessionOpenWhileUp = ModalSession::active();
                c.act(shown);
            });
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(VSTGUI::x11::showAlert(*frame, "Sorvane : File Access Error",
                                               "The file could not be read. Check that it exists and that you may read it."))
                << c.name;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name << ": closed by the deadline";
            EXPECT_NE(shown, 0u) << c.name;
            EXPECT_TRUE(sessionOpenWhileUp) << c.name;
            XSync(dpy, False);
            EXPECT_TRUE(childrenOf(dpy, backend->window()).empty()) << c.name;
        }
    }
    EXPECT_GT(inkRows, 3 * 3);
    EXPECT_EQ(atScale[2].x, 2 * atScale[1].x);
    EXPECT_EQ(atScale[2].y, 2 * atScale[1].y);
    EXPECT_EQ(atScale[2].width, 2 * atScale[1].width);
    EXPECT_EQ(atScale[2].height, 2 * atScale[1].height);
    EXPECT_GT(atScale[1].width, 0);
    VSTGUI::x11::setAlertShownHook(nullptr);
    ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
    setTextRenderer(nullptr);
}

TEST_F(X11FrameTest, PointerWarpsAndReportsInScreenCoordinates) {
    frame->setPointerPosition(CPoint(33, 44));
    XSync(X11Display::get(), False);
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    ASSERT_TRUE(XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask));
    EXPECT_EQ(rx, 33);
    EXPECT_EQ(ry, 44);
    XTestFakeMotionEvent(dpy, -1, 150, 90, CurrentTime);
    XSync(dpy, False);
    EXPECT_EQ(frame->getPointerPosition(), CPoint(150, 90));
}

// The window's moves inside the host's window reach the frame as its position
// (parent coordinates).
TEST_F(X11FrameTest, FramePositionFollowsItsWindow) {
    const CPoint cases[] = {{7, 3}, {0, 0}, {-20, 45}};
    for (const CPoint& c : cases) {
        XMoveWindow(dpy, backend->window(), int(c.h), int(c.v));
        pump();
        EXPECT_EQ(frame->getPosition(), c);
    }
    // Moving the host's top-level window leaves the child where it is in it.
    XMoveWindow(dpy, host, 100, 100);
    pump();
    EXPECT_EQ(frame->getPosition(), cases[2]);
}

// The screen under the window, less what the window manager's work area
// leaves out (panels); the whole screen where it publishes none.
TEST_F(X11FrameTest, MonitorRectIsTheWorkAreaOfTheScreenUnderTheWindow) {
    EXPECT_EQ(frame->getMonitorRect(), CRect(0, 0, 640, 480));
    const Window root = DefaultRootWindow(dpy);
    const Atom workarea = XInternAtom(dpy, "_NET_WORKAREA", False);
    const Atom desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
    struct Case {
        std::vector<long> areas; // x, y, width, height per desktop
        long current;            // -1: no current desktop published
        CRect want;
    } cases[] = {
        {{0, 24, 640, 430}, -1, CRect(0, 0, 640, 430)},                       // a top panel and a bottom one
        {{0, 0, 640, 480, 40, 0, 600, 400}, 1, CRect(0, 0, 600, 400)},        // the current desktop's
        {{0, 0, 640, 480, 40, 0, 600, 400}, 5, CRect(0, 0, 640, 480)},        // no such desktop: the first
        {{-100, -50, 1000, 1000}, -1, CRect(0, 0, 640, 480)},                 // larger than the screen
        {{0, 0, 0, 0}, -1, CRect(0, 0, 640, 480)},                            // empty: ignored
        {{}, -1, CRect(0, 0, 640, 480)},                                       // none published
    };
    for (const Case& c : cases) {
        if (c.areas.empty())
            XDeleteProperty(dpy, root, workarea);
        else
            XChangeProperty(dpy, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.areas.data()), int(c.areas.size()));
        if (c.current < 0)
            XDeleteProperty(dpy, root, desktop);
        else
            XChangeProperty(dpy, root, desktop, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&c.current), 1);
        // A move of the window looks the monitor up again.
        XMoveWindow(dpy, backend->window(), 1, 1);
        pump();
        XMoveWindow(dpy, backend->window(), 0, 0);
        pump();
        EXPECT_EQ(frame->getMonitorRect(), c.want) << c.areas.size() << " values, desktop " << c.current;
    }
    XDeleteProperty(dpy, root, workarea);
    XDeleteProperty(dpy, root, desktop);
    XSync(dpy, False);
    frame->close();
    EXPECT_TRUE(frame->getMonitorRect().isEmpty());
}

TEST_F(X11FrameTest, HelpTopicReachesXdgOpenAsOneArgument) {
    // A stand-in xdg-open early in PATH writes its arguments, one a line.
    std::string dir = ::testing::TempDir() + "x11help-" + std::to_string(getpid());
    std::string topicDir = dir + "/a dir; with $(touch pwned) `touch pwned2`";
    ASSERT_EQ(std::system(("mkdir -p '" + topicDir + "'").c_str()), 0);
    std::string topic = topicDir + "/manual 'x'.html";
    FILE* f = std::fopen(topic.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string script = dir + "/xdg-open", out = dir + "/args.txt";
    f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > \"%s.tmp\"\nmv \"%s.tmp\" \"%s\"\n", out.c_str(),
                 out.c_str(), out.c_str());
    std::fclose(f);
    chmod(script.c_str(), 0755);
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    const bool missing = frame->showHelpTopic((dir + "/nothing.html").c_str());
    const bool shown = frame->showHelpTopic(topic.c_str());
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(missing);
    ASSERT_TRUE(shown);
    std::string text;
    for (int i = 0; i < 250 && text.empty(); ++i) {
        usleep(20000);
        if (FILE* in = std::fopen(out.c_str(), "r")) {
            char buf[1024];
            size_t n = std::fread(buf, 1, sizeof buf, in);
            text.assign(buf, n);
            std::fclose(in);
        }
    }
    EXPECT_EQ(text, "1\n" + topic + "\n");
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_NE(access("pwned2", F_OK), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The back end follows the host's windows around its own: unmapping any of
// them (the host closing its plug-in window) makes the window known hidden
// without asking the server, and mapping it again shows it; a host window
// moved into another is followed there.
TEST_F(X11FrameTest, HostWindowsAroundTheFrameTellWhetherItCanBeSeen) {
    // Beside the host's window: covering it would hide the frame too.
    Window outer = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 400, 0, 240, 160, 0, 0, 0);
    XMapWindow(dpy, outer);
    Window inner = XCreateSimpleWindow(dpy, host, 0, 0, 200, 120, 0, 0, 0);
    XMapWindow(dpy, inner);
    XSync(dpy, False);
    // The frame reopened inside inner: host and inner are around it.
    frame->close();
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(inner))));
    pump();
    ASSERT_FALSE(backend->knownHidden());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool hidden;
    };
    const Step steps[] = {
        {"the host's top-level window unmapped", [&] { XUnmapWindow(dpy, host); }, true},
        {"mapped again", [&] { XMapWindow(dpy, host); }, false},
        {"the window it sits in unmapped", [&] { XUnmapWindow(dpy, inner); }, true},
        {"both unmapped, one mapped", [&] { XUnmapWindow(dpy, host); XMapWindow(dpy, inner); }, true},
        {"both mapped", [&] { XMapWindow(dpy, host); }, false},
        {"the host's window moved into another", [&] { XReparentWindow(dpy, host, outer, 0, 0); }, false},
        {"that other window unmapped", [&] { XUnmapWindow(dpy, outer); }, true},
        {"and mapped", [&] { XMapWindow(dpy, outer); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        pump();
        EXPECT_EQ(backend->knownHidden(), step.hidden);
        EXPECT_EQ(frame->getBackend().isViewable(), !step.hidden);
    }
    XReparentWindow(dpy, host, DefaultRootWindow(dpy), 0, 0);
    XDestroyWindow(dpy, outer);
    XSync(dpy, False);
}

TEST_F(X11FrameTest, HostWindowDestroyedFirstLeavesTheProcessAlive) {
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    // Drawing, resizing, cursor and grab on the dead window are survived.
    frame->invalidFrameRect(CRect(0, 0, 200, 120));
    backend->tick();
    backend->setSize(300, 200);
    frame->setCursor(kCursorHSize);
    backend->capturePointer(true);
    backend->capturePointer(false);
    frame->close(); // destroys a window the server no longer has
    // Opening on a parent that does not exist fails without ending the process.
    EXPECT_FALSE(frame->open(reinterpret_cast<void*>(uintptr_t(0x3fffff0))));
}

// ---- popup menus, driven from a second connection once their windows are up

using sorvane::testing::PopupWindow;

using sorvane::testing::waitForPopups;

void pointAt(Display* d, const PopupWindow& w, long entry) {
    sorvane::testing::pointAtEntry(d, w, entry, X11MenuDriver::kItemHeight);
}

void clickAt(Display* d, const PopupWindow& w, long entry) {
    sorvane::testing::clickEntry(d, w, entry, X11MenuDriver::kItemHeight);
}

void pressKey(Display* d, KeySym sym) {
    KeyCode k = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XSync(d, False);
}

class X11PopupTest : public X11FrameTest {
protected:
    void SetUp() override {
        X11FrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        installGuiTextRenderer();
        setMenuDriver(&driver);
        // A lost input ends the session (as a cancel) instead of hanging the run;
        // the limit bounds a hang, not a speed: a loaded machine takes seconds.
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(30000));
    }
    void TearDown() override {
        ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
        setMenuDriver(nullptr);
        setTextRenderer(nullptr);
        X11FrameTest::TearDown();
    }

    // Opens the menu with a click; `drive` acts on its windows from another
    // thread and connection while this thread runs the modal session.
    void popupWith(const std::function<void(Display*)>& drive, int x = 170, int y = 100) {
        std::thread driverThread([&] {
            Display* d = sorvane::testing::XvfbServer::connect();
            if (!d) return;
            drive(d);
            XCloseDisplay(d);
        });
        click(x, y);
        driverThread.join();
        pump();
    }

    // Popups stay within the frame's window: the tests that place them below
    // and beside the fixture's menus give them the whole screen.
    void roomForPopups() {
        {
            std::lock_guard<ViewLock> lock(frame->viewLock());
            frame->setViewSize(CRect(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))));
        }
        pump();
    }

    X11MenuDriver driver;
};

TEST_F(X11PopupTest, ChoicesReachTheMenuThatHoldsTheEntry) {
    struct Case {
        const char* name;
        std::function<void(Display*)> drive;
        COptionMenu* reported; // null: nothing chosen
        long index;
    };
    const Case cases[] = {
        {"click on entry 3", [](Display* d) { clickAt(d, waitForPopups(d, 1).at(0), 3); }, menu, 3},
        {"Escape", [](Display* d) { waitForPopups(d, 1); pressKey(d, XK_Escape); }, nullptr, -1},
        {"press outside", [](Display* d) {
             PopupWindow w = waitForPopups(d, 1).at(0);
             XTestFakeMotionEvent(d, -1, w.x + w.width + 40, 5, CurrentTime);
             XTestFakeButtonEvent(d, 1, True, CurrentTime);
             XTestFakeButtonEvent(d, 1, False, CurrentTime);
             XSync(d, False);
         }, nullptr, -1},
        {"keys Down Down Return", [](Display* d) {
             waitForPopups(d, 1);
             pressKey(d, XK_Down);
             pressKey(d, XK_Down);
             pressKey(d, XK_Return);
         }, menu, 1},
        {"hover the sub-menu, click b", [](Display* d) {
             pointAt(d, waitForPopups(d, 1).at(0), 4);
             std::vector<PopupWindow> both = waitForPopups(d, 2);
             if (both.size() == 2) clickAt(d, both[1], 1);
         }, sub, 1},
    };
    for (const Case& c : cases) {
        listener.changed.clear();
        popupWith(c.drive);
        EXPECT_FALSE(ModalSession::active()) << c.name;
        EXPECT_TRUE(waitForPopups(dpy, 0).empty()) << c.name;
        EXPECT_EQ(menu->getLastResult(), c.index) << c.name;
        if (!c.reported) {
            EXPECT_TRUE(listener.changed.empty()) << c.name;
            continue;
        }
        long idx = -2;
        EXPECT_EQ(menu->getLastItemMenu(idx), c.reported) << c.name;
        ASSERT_EQ(listener.changed.size(), 1u) << c.name;
        EXPECT_EQ(c.reported->getValue(), float(c.index)) << c.name;
        // The frame takes input again after the session.
        EXPECT_FALSE(backend->pointerGrabbed()) << c.name;
    }
}

TEST_F(X11PopupTest, PopupShowsItsEntriesAndOneSessionAtATime) {
    std::vector<uint8_t> shot;
    int width = 0, height = 0;
    bool second = true;
    popupWith([&](Display* d) {
        std::vector<PopupWindow> w = waitForPopups(d, 1);
        if (w.empty()) return;
        width = w[0].width;
        height = w[0].height;
        XImage* image = XGetImage(d, w[0].window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    unsigned long px = XGetPixel(image, x, y);
                    shot.insert(shot.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), 255});
                }
            XDestroyImage(image);
        }
        pressKey(d, XK_Escape);
    });
    // Requested from inside a running session, a second one answers "cancelled".
    {
        ModalSession outer(nullptr);
        ModalSession inner(nullptr);
        EXPECT_TRUE(outer.started());
        second = inner.started();
    }
    EXPECT_FALSE(second);
    ASSERT_EQ(height, 5 * X11MenuDriver::kItemHeight + 4);
    ASSERT_EQ(shot.size(), size_t(width * height * 4));
    // Entry text is drawn: dark pixels on the light background of row 0.
    int ink = 0;
    for (int y = 2; y < 2 + X11MenuDriver::kItemHeight; ++y)
        for (int x = 0; x < width; ++x) ink += shot[size_t(y * width + x) * 4] < 100;
    EXPECT_GT(ink, 5);
    if (const char* dir = std::getenv("SORVANE_SCREENSHOT_DIR")) {
        VSTGUI::PngImage png = VSTGUI::PngImage::fromPremultipliedBGRA(shot.data(), width, height, width * 4);
        writePngFile(std::string(dir) + "/x11-popup.png", png);
    }
}

// The pixels of a window, as 0xRRGGBB values row by row.
std::vector<unsigned long> grab(Display* d, const PopupWindow& w) {
    std::vector<unsigned long> px;
    XImage* image = XGetImage(d, w.window, 0, 0, unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
    if (!image) return px;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) px.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return px;
}

// Pixels in the check-mark margin of an entry row that differ from the row's
// background (plain or highlighted).
int markInk(const std::vector<unsigned long>& px, int width, long entry) {
    int top = 2 + int(entry) * X11MenuDriver::kItemHeight;
    unsigned long background = px[size_t((top + 1) * width + 1)];
    int ink = 0;
    for (int y = top; y < top + X11MenuDriver::kItemHeight; ++y)
        for (int x = 2; x < 18; ++x) ink += px[size_t(y * width + x)] != background;
    return ink;
}

TEST_F(X11PopupTest, OpensWithTheCurrentEntryUnderTheAnchorAndItsMark) {
    roomForPopups();
    struct Case {
        const char* name;
        long style;
        long current;
        int top;          // expected root y of the popup (the menu's top edge is y 90)
        long chosen;      // what Return picks
        long checked;     // the entry with a mark, or -1
    };
    const Case cases[] = {
        {"current under the anchor, marked", kMenuCurrentUnderAnchor | kMenuCheckCurrent, 3, 90 - 2 - 3 * 18, 3, 3},
        {"current under the anchor, unmarked", kMenuCurrentUnderAnchor, 1, 90 - 2 - 18, 1, -1},
        {"below the menu, marked", kMenuCheckCurrent, 3, 110, -1, 3},
    };
    for (const Case& c : cases) {
        COptionMenu* styled = new COptionMenu(CRect(100, 90, 145, 110), &listener, 12, nullptr, nullptr, c.style);
        for (const char* e : {"zero", "one", "-", "three"}) styled->addEntry(e);
        styled->setCurrent(c.current);
        {
            std::lock_guard<ViewLock> lock(frame->viewLock());
            frame->addView(styled);
        }
        listener.changed.clear();
        int top = -1;
        std::vector<unsigned long> px;
        int width = 0;
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            top = w[0].y;
            width = w[0].width;
            px = grab(d, w[0]);
            pressKey(d, XK_Return);
            if (c.chosen < 0) pressKey(d, XK_Escape);
        }, 120, 100);
        EXPECT_EQ(top, c.top) << c.name;
        EXPECT_EQ(styled->getLastResult(), c.chosen) << c.name;
        EXPECT_EQ(listener.changed.size(), c.chosen < 0 ? 0u : 1u) << c.name;
        ASSERT_EQ(px.size(), size_t(width) * size_t(4 * X11MenuDriver::kItemHeight + 4)) << c.name;
        for (long e : {0L, 1L, 3L})
            EXPECT_EQ(markInk(px, width, e) > 3, e == c.checked) << c.name << " entry " << e;
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->removeView(styled);
    }
}

TEST_F(X11PopupTest, CloseDuringTheSessionAnswersACancel) {
    struct Case {
        const char* name;
        bool closeThisMenu; // else another menu is closed, which leaves this one open
        long chosen;
    };
    const Case cases[] = {{"this menu loses the focus", true, -1}, {"another menu closes", false, 3}};
    for (const Case& c : cases) {
        listener.changed.clear();
        // Runs on this thread once the popup shows, as a control losing the
        // focus inside the session would.
        driver.shownHook = [&](unsigned long) {
            if (c.closeThisMenu) menu->looseFocus();
            else driver.close(*sub);
        };
        popupWith([&](Display* d) {
            if (c.closeThisMenu) return;
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (!w.empty()) clickAt(d, w[0], 3);
        });
        driver.shownHook = nullptr;
        EXPECT_FALSE(ModalSession::active()) << c.name;
        EXPECT_TRUE(waitForPopups(dpy, 0).empty()) << c.name;
        EXPECT_EQ(menu->getLastResult(), c.chosen) << c.name;
        EXPECT_EQ(listener.changed.size(), c.chosen < 0 ? 0u : 1u) << c.name;
        EXPECT_FALSE(backend->pointerGrabbed()) << c.name;
    }
}

// A menu near the window's right edge (a list's FILE menu) opens within the
// window, and its sub-menu on the level's left where the right has no room;
// where the window is too narrow for a level, the screen holds it instead.
TEST_F(X11PopupTest, MenuAndSubMenuNearTheRightEdgeStayWithinTheWindow) {
    struct Case {
        const char* name;
        int hostX, hostY, width;
        bool withinWindow; // else the levels only stay on the screen
    };
    const Case cases[] = {{"at the screen's origin", 0, 0, 400, true},
                          {"moved on the screen", 150, 60, 400, true},
                          {"narrower than a level", 100, 40, 110, false}};
    auto* file = new COptionMenu(CRect(0, 20, 35, 40), &listener, 14);
    for (const char* e : {"Import", "Export", "-", "Save all"}) file->addEntry(e);
    auto* exportAll = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 15);
    exportAll->addEntry("Tun");
    exportAll->addEntry("Scala");
    file->addEntry(exportAll, "Export all");
    exportAll->forget();
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->addView(file);
    }
    const int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy)), screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
    for (const Case& c : cases) {
        XMoveResizeWindow(dpy, host, c.hostX, c.hostY, unsigned(c.width), 200);
        {
            std::lock_guard<ViewLock> lock(frame->viewLock());
            frame->setViewSize(CRect(0, 0, c.width, 200));
            file->setViewSize(CRect(c.width - 40, 20, c.width - 5, 40));
            file->setMouseableArea(file->getViewSize());
        }
        pump();
        PopupWindow level1{}, level2{};
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            level1 = w[0];
            pointAt(d, w[0], 4);
            std::vector<PopupWindow> both = waitForPopups(d, 2);
            if (both.size() == 2) level2 = both[1];
            pressKey(d, XK_Escape);
        }, c.hostX + c.width - 20, c.hostY + 30);
        ASSERT_GT(level1.width, 0) << c.name;
        ASSERT_GT(level2.width, 0) << c.name;
        for (const PopupWindow& l : {level1, level2}) {
            EXPECT_GE(l.x, 0) << c.name;
            EXPECT_LE(l.x + l.width, screenWidth) << c.name;
            EXPECT_LE(l.y + l.height, screenHeight) << c.name;
            if (!c.withinWindow) continue;
            EXPECT_GE(l.x, c.hostX) << c.name;
            EXPECT_LE(l.x + l.width, c.hostX + c.width) << c.name;
            EXPECT_GE(l.y, c.hostY) << c.name;
            EXPECT_LE(l.y + l.height, c.hostY + 200) << c.name;
        }
        // The top level drops from the control's bottom; the sub-menu hangs
        // beside its row, on the side with room, not over the level.
        EXPECT_EQ(level1.y, c.hostY + 40) << c.name;
        EXPECT_EQ(level2.y, level1.y + 2 + 4 * X11MenuDriver::kItemHeight) << c.name;
        if (c.withinWindow) {
            EXPECT_EQ(level1.x + level1.width, c.hostX + c.width) << c.name;
            EXPECT_EQ(level2.x + level2.width, level1.x) << c.name;
        } else {
            EXPECT_EQ(level1.x, c.hostX + c.width - 40) << c.name;
            EXPECT_EQ(level2.x, level1.x + level1.width) << c.name;
        }
    }
}

// A zoom that the popup position hook applies, for the table below.
float hookZoom = 1;
void zoomHook(CFrame*, CPoint& where) {
    where.h *= hookZoom;
    where.v *= hookZoom;
}

TEST_F(X11PopupTest, PopupOpensUnderTheAnchorOfAMovedWindowWithTheHooksZoom) {
    roomForPopups();
    struct Case {
        int hostX, hostY;
        float zoom;
        float pixelScale = 1; // the frame's own, applied before the hook
    };
    // The menu's anchor is its bottom left, (150, 110) in the frame.
    const Case cases[] = {{0, 0, 1},        {200, 150, 1},       {40, 30, 1.5f}, {10, 20, 2}, {300, 0, 1},
                          {20, 10, 1, 2.0f}, {0, 0, 1, 1.5f}};
    popupPositionHook = zoomHook;
    for (const Case& c : cases) {
        hookZoom = c.zoom;
        XMoveWindow(dpy, host, c.hostX, c.hostY);
        XResizeWindow(dpy, host, unsigned(200 * c.pixelScale), unsigned(120 * c.pixelScale));
        frame->setPixelScale(c.pixelScale);
        pump();
        int x = -1, y = -1;
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            x = w[0].x;
            y = w[0].y;
            pressKey(d, XK_Escape);
        }, c.hostX + int(170 * c.pixelScale), c.hostY + int(100 * c.pixelScale));
        const std::string name = std::to_string(c.hostX) + "," + std::to_string(c.hostY) + " x" +
                                 std::to_string(c.zoom) + " scale " + std::to_string(c.pixelScale);
        EXPECT_EQ(x, c.hostX + int(150 * c.zoom * c.pixelScale)) << name;
        EXPECT_EQ(y, c.hostY + int(110 * c.zoom * c.pixelScale)) << name;
    }
    popupPositionHook = nullptr;
}

// The root point in the middle-left of entry `entry` of a level drawn at `scale`.
void clickScaled(Display* d, const PopupWindow& w, long entry, float scale) {
    const double units = 2 + double(entry) * X11MenuDriver::kItemHeight + X11MenuDriver::kItemHeight / 2.0;
    XTestFakeMotionEvent(d, -1, w.x + int(30 * scale), w.y + int(std::lround(units * scale)), CurrentTime);
    XSync(d, False);
    usleep(20000);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// Rows of entry 0's band that hold text ink (dark on the light background).
int inkRowsOfFirstEntry(const std::vector<unsigned long>& px, int width, float scale) {
    const int top = int(2 * scale), bottom = int((2 + X11MenuDriver::kItemHeight) * scale);
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x) ink = (px[size_t(y * width + x)] & 0xff) < 100;
        rows += ink;
    }
    return rows;
}

// The popup is drawn at the frame's scale (its pixel scale, or the zoom the
// position hook applies on a zoomed frame): the window, its rows, text and
// sub-menus grow with it, and clicks on the scaled rows choose those entries.
TEST_F(X11PopupTest, PopupIsDrawnAtTheFramesScale) {
    roomForPopups();
    struct Case {
        float pixelScale;
        float zoom; // applied by the position hook, as the OpenGL frame's
    };
    const Case cases[] = {{1, 1}, {2, 1}, {1, 2}, {1.5f, 1}};
    popupPositionHook = zoomHook;
    int baseWidth = 0, baseHeight = 0, baseInk = 0;
    for (const Case& c : cases) {
        const float scale = c.pixelScale * c.zoom;
        const std::string name = "scale " + std::to_string(c.pixelScale) + " zoom " + std::to_string(c.zoom);
        hookZoom = c.zoom;
        XResizeWindow(dpy, host, unsigned(200 * c.pixelScale), unsigned(120 * c.pixelScale));
        frame->setPixelScale(c.pixelScale);
        pump();
        const int openX = int(170 * c.pixelScale), openY = int(100 * c.pixelScale);
        // The pointer leaves the last case's click: resting on the new popup's
        // first entry, it would show that entry hovered in the grab.
        XTestFakeMotionEvent(dpy, -1, 0, 0, CurrentTime);
        XSync(dpy, False);
        // A click on entry 3's scaled row chooses it.
        PopupWindow shown{};
        std::vector<unsigned long> px;
        listener.changed.clear();
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            shown = w[0];
            px = grab(d, w[0]);
            clickScaled(d, w[0], 3, scale);
        }, openX, openY);
        EXPECT_EQ(menu->getLastResult(), 3) << name;
        EXPECT_EQ(listener.changed.size(), 1u) << name;
        ASSERT_EQ(px.size(), size_t(shown.width) * size_t(shown.height)) << name;
        const int ink = inkRowsOfFirstEntry(px, shown.width, scale);
        if (scale == 1) {
            baseWidth = shown.width;
            baseHeight = shown.height;
            baseInk = ink;
            EXPECT_EQ(baseHeight, 5 * X11MenuDriver::kItemHeight + 4);
            EXPECT_GT(baseInk, 4);
            continue;
        }
        EXPECT_EQ(shown.width, int(std::lround(baseWidth * scale))) << name;
        EXPECT_EQ(shown.height, int(std::lround(baseHeight * scale))) << name;
        // The text grows too: its ink covers about `scale` times the rows.
        EXPECT_NEAR(ink, baseInk * scale, 2.5) << name;
        if (const char* dir = std::getenv("SORVANE_SCREENSHOT_DIR"); dir && c.pixelScale == 2) {
            std::vector<uint8_t> bgra;
            for (unsigned long p : px) bgra.insert(bgra.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 255});
            VSTGUI::PngImage png = VSTGUI::PngImage::fromPremultipliedBGRA(bgra.data(), shown.width, shown.height,
                                                                           shown.width * 4);
            writePngFile(std::string(dir) + "/x11-popup-scale2.png", png);
        }

        // Hovering the scaled sub-menu row opens the sub-menu beside it, at
        // the same scale; a click on its scaled entry 1 chooses "b".
        PopupWindow level2{};
        listener.changed.clear();
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            const double units = 2 + 4 * X11MenuDriver::kItemHeight + X11MenuDriver::kItemHeight / 2.0;
            XTestFakeMotionEvent(d, -1, w[0].x + int(30 * scale), w[0].y + int(std::lround(units * scale)),
                                 CurrentTime);
            XSync(d, False);
            std::vector<PopupWindow> both = waitForPopups(d, 2);
            if (both.size() != 2) return;
            level2 = both[1];
            clickScaled(d, both[1], 1, scale);
        }, openX, openY);
        EXPECT_EQ(level2.height, int(std::lround((2 * X11MenuDriver::kItemHeight + 4) * scale))) << name;
        EXPECT_EQ(level2.width, int(std::lround(X11MenuDriver::kMinWidth * scale))) << name;
        // Beside the level: on its right, or on its left where the screen has no room.
        const int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy)), right = shown.x + shown.width;
        EXPECT_EQ(level2.x, right + level2.width <= screenWidth ? right : shown.x - level2.width) << name;
        EXPECT_EQ(level2.y, shown.y + int(std::lround((2 + 4 * X11MenuDriver::kItemHeight) * scale))) << name;
        long idx = -2;
        EXPECT_EQ(menu->getLastItemMenu(idx), sub) << name;
        EXPECT_EQ(sub->getValue(), 1.0f) << name;
    }
    popupPositionHook = nullptr;
    hookZoom = 1;
}

// The root y of the middle of shown row r of a scrolling level.
int scrolledRowY(const PopupWindow& w, int row) {
    return w.y + 2 + X11MenuDriver::kArrowHeight + row * X11MenuDriver::kItemHeight + X11MenuDriver::kItemHeight / 2;
}

void clickRoot(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// At scale 2 the 480 pixels of screen hold 240 units: the level shows the
// rows that fit there, between arrow strips of twice their height, and its
// scaled rows are hit after wheel scrolls.
TEST_F(X11PopupTest, TallMenuAtScaleTwoFitsTheScreenAndScrolls) {
    auto* tall = new COptionMenu(CRect(10, 90, 60, 110), &listener, 13);
    for (int i = 0; i < 40; ++i) tall->addEntry(("entry " + std::to_string(i)).c_str());
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->addView(tall);
    }
    XResizeWindow(dpy, host, 400, 240);
    frame->setPixelScale(2);
    pump();
    constexpr int rows = (240 - 4 - 2 * X11MenuDriver::kArrowHeight) / X11MenuDriver::kItemHeight;
    const auto rowY = [](const PopupWindow& w, int row) {
        return w.y + 2 * (2 + X11MenuDriver::kArrowHeight + row * X11MenuDriver::kItemHeight) +
               X11MenuDriver::kItemHeight;
    };
    struct Case {
        const char* name;
        int wheelSteps, row;
        long chosen;
    };
    const Case cases[] = {{"last shown row", 0, rows - 1, rows - 1},
                          {"two wheel steps down, first row", 2, 0, 2 * X11MenuDriver::kWheelRows},
                          {"one wheel step down, last shown row", 1, rows - 1, X11MenuDriver::kWheelRows + rows - 1}};
    for (const Case& c : cases) {
        listener.changed.clear();
        PopupWindow shown{};
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            shown = w[0];
            XTestFakeMotionEvent(d, -1, w[0].x + 60, rowY(w[0], 5), CurrentTime);
            for (int i = 0; i < c.wheelSteps; ++i) {
                XTestFakeButtonEvent(d, 5, True, CurrentTime);
                XTestFakeButtonEvent(d, 5, False, CurrentTime);
            }
            clickRoot(d, w[0].x + 60, rowY(w[0], c.row));
        }, 60, 200);
        EXPECT_EQ(shown.height, 2 * (rows * X11MenuDriver::kItemHeight + 4 + 2 * X11MenuDriver::kArrowHeight))
            << c.name;
        EXPECT_EQ(tall->getLastResult(), c.chosen) << c.name;
        EXPECT_EQ(listener.changed.size(), 1u) << c.name;
    }
    std::lock_guard<ViewLock> lock(frame->viewLock());
    frame->removeView(tall);
}

TEST_F(X11PopupTest, MenuTallerThanTheScreenScrolls) {
    auto* tall = new COptionMenu(CRect(10, 90, 60, 110), &listener, 13);
    for (int i = 0; i < 40; ++i) tall->addEntry(("entry " + std::to_string(i)).c_str());
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->addView(tall);
    }
    // 480 pixels of screen: 24 rows between the two arrow strips.
    constexpr int rows = (480 - 4 - 2 * X11MenuDriver::kArrowHeight) / X11MenuDriver::kItemHeight;
    struct Case {
        const char* name;
        std::function<void(Display*, const PopupWindow&)> drive;
        long low, high; // the chosen entry lies in [low, high]
    };
    const Case cases[] = {
        {"first row", [](Display* d, const PopupWindow& w) { clickRoot(d, w.x + 30, scrolledRowY(w, 0)); }, 0, 0},
        {"two wheel steps down, first row", [](Display* d, const PopupWindow& w) {
             XTestFakeMotionEvent(d, -1, w.x + 30, scrolledRowY(w, 5), CurrentTime);
             for (int i = 0; i < 2; ++i) {
                 XTestFakeButtonEvent(d, 5, True, CurrentTime);
                 XTestFakeButtonEvent(d, 5, False, CurrentTime);
             }
             clickRoot(d, w.x + 30, scrolledRowY(w, 0));
         }, 2 * X11MenuDriver::kWheelRows, 2 * X11MenuDriver::kWheelRows},
        {"wheel up at the top stays, last shown row", [](Display* d, const PopupWindow& w) {
             XTestFakeMotionEvent(d, -1, w.x + 30, scrolledRowY(w, 5), CurrentTime);
             XTestFakeButtonEvent(d, 4, True, CurrentTime);
             XTestFakeButtonEvent(d, 4, False, CurrentTime);
             clickRoot(d, w.x + 30, scrolledRowY(w, rows - 1));
         }, rows - 1, rows - 1},
        {"Up from nothing reaches the last entry", [](Display*d, const PopupWindow&) {
             pressKey(d, XK_Up);
             pressKey(d, XK_Return);
         }, 39, 39},
        {"Down past the last shown row", [](Display* d, const PopupWindow&) {
             for (int i = 0; i < rows + 2; ++i) pressKey(d, XK_Down);
             pressKey(d, XK_Return);
         }, rows + 1, rows + 1},
        {"resting on the down arrow scrolls", [](Display* d, const PopupWindow& w) {
             std::vector<unsigned long> before = grab(d, w);
             XTestFakeMotionEvent(d, -1, w.x + 30, w.y + w.height - 2 - X11MenuDriver::kArrowHeight / 2, CurrentTime);
             XSync(d, False);
             for (int i = 0; i < 300 && grab(d, w) == before; ++i) usleep(10000);
             // The first change may be only the arrow's hover: wait for one more, a scroll step.
             before = grab(d, w);
             for (int i = 0; i < 300 && grab(d, w) == before; ++i) usleep(10000);
             clickRoot(d, w.x + 30, scrolledRowY(w, 0));
         }, 1, 40 - rows},
    };
    for (const Case& c : cases) {
        listener.changed.clear();
        PopupWindow shown{};
        popupWith([&](Display* d) {
            std::vector<PopupWindow> w = waitForPopups(d, 1);
            if (w.empty()) return;
            shown = w[0];
            c.drive(d, w[0]);
        }, 30, 100);
        EXPECT_FALSE(ModalSession::active()) << c.name;
        // The level fits the screen: the rows that fit and two arrow strips.
        EXPECT_EQ(shown.height, rows * X11MenuDriver::kItemHeight + 4 + 2 * X11MenuDriver::kArrowHeight) << c.name;
        EXPECT_GE(shown.y, 0) << c.name;
        EXPECT_LE(shown.y + shown.height, 480) << c.name;
        EXPECT_GE(tall->getLastResult(), c.low) << c.name;
        EXPECT_LE(tall->getLastResult(), c.high) << c.name;
        EXPECT_EQ(listener.changed.size(), 1u) << c.name;
    }
    std::lock_guard<ViewLock> lock(frame->viewLock());
    frame->removeView(tall);
}

} // namespace

// Files dragged from another client onto the frame window reach the view
// under the pointer through the frame's drag handling, as one drag container
// of the files with a registered extension; anything else is refused.
namespace {
struct FileDropView : CView {
    using CView::CView;
    std::vector<std::string> log;
    long onDragEnter(CDragContainer* drag, const CPoint& p) override {
        log.push_back("enter " + std::to_string(drag->getCount()) + " at " + std::to_string(int(p.h)) + "," +
                      std::to_string(int(p.v)));
        return drag->getCount() > 0 ? kDropCopy : kDropNone;
    }
    long onDragMove(CDragContainer*, const CPoint&) override { return kDropCopy; }
    void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("leave"); }
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        std::string s = "drop";
        for (const auto& f : drag->filePaths()) s += " [" + f + "]";
        log.push_back(s);
        return true;
    }
};
} // namespace

TEST_F(X11FrameTest, FilesDroppedOnTheWindowReachTheViewUnderThem) {
    auto* view = new FileDropView(CRect(30, 20, 80, 50));
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(view);
        frame->addDropType("scl");
        frame->addDropType("KBM");
    }
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        int x, y;
        bool dropsOn;
        std::vector<std::string> log;
    } cases[] = {
        {"a scale on the view", {"/tmp/a b.scl", "/tmp/x.mid", "/tmp/m.Kbm"}, 40, 30, true,
         {"enter 2 at 40,30", "drop [/tmp/a b.scl] [/tmp/m.Kbm]", "leave"}},
        {"no registered extension", {"/tmp/x.mid"}, 40, 30, true, {}},
        {"beside the view", {"/tmp/a.scl"}, 150, 100, true, {}},
        {"drops switched off", {"/tmp/a.scl"}, 40, 30, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->log.clear();
        frame->setDropActive(c.dropsOn);
        const Window ours = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 300, 10, 10, 0, 0, 0);
        {
            x11::XdndSource drag(dpy, ours, c.paths);
            auto until = [&](const std::function<bool()>& done) {
                for (int i = 0; i < 300 && !done(); ++i) {
                    pump();
                    while (XPending(dpy)) {
                        XEvent ev;
                        XNextEvent(dpy, &ev);
                        drag.handleEvent(ev);
                    }
                    drag.tick();
                }
                return done();
            };
            drag.moveTo(c.x, c.y);
            ASSERT_EQ(drag.currentTarget(), backend->window());
            ASSERT_TRUE(until([&] { return !drag.statusPending(); }));
            EXPECT_EQ(drag.targetAccepts(), !c.log.empty());
            drag.release();
            EXPECT_TRUE(until([&] { return drag.state() != x11::XdndSource::State::dropping; }));
            EXPECT_EQ(drag.state(), c.log.empty() ? x11::XdndSource::State::refused : x11::XdndSource::State::dropped);
        }
        XDestroyWindow(dpy, ours);
        EXPECT_EQ(view->log, c.log);
    }
    frame->setDropActive(true);
}

// A drag from one frame of the process to another goes straight to the other
// frame's views with every item, the private one included: no X selection is
// taken, nothing is requested and no file is written.
TEST_F(X11FrameTest, ADragBetweenTwoFramesOfTheProcessStaysInside) {
    struct KindsView : CView {
        using CView::CView;
        std::vector<std::string> log;
        long onDragEnter(CDragContainer* drag, const CPoint& p) override {
            std::string s = "enter";
            for (long i = 0; i < drag->getCount(); ++i) s += " " + std::to_string(drag->getType(i));
            log.push_back(s + " at " + std::to_string(int(p.h)) + "," + std::to_string(int(p.v)));
            return kDropMove;
        }
        long onDragMove(CDragContainer*, const CPoint&) override { return kDropMove; }
        void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("leave"); }
        bool onDrop(CDragContainer* drag, const CPoint&) override {
            log.push_back("drop " + drag->getText(1) + " " + drag->getName(2));
            return true;
        }
    };
    char tmp[] = "/tmp/sorvane-inproc-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp, 1);

    const Window host2 = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 0, 200, 120, 0, 0, 0);
    XMapWindow(dpy, host2);
    XSync(dpy, False);
    auto be2 = std::make_unique<X11FrameBackend>();
    auto frame2 = std::make_unique<CFrame>(CRect(0, 0, 200, 120), nullptr, nullptr, std::move(be2));
    auto* view = new KindsView(CRect(20, 20, 120, 80));
    {
        std::lock_guard<ViewLock> g(frame2->viewLock());
        frame2->addView(view);
        ASSERT_TRUE(frame2->open(reinterpret_cast<void*>(uintptr_t(host2))));
    }
    pump();

    const std::string json = "{\"scalelist\":[2]}";
    CDropSource items;
    items.add(std::string("/tmp/a.scl"));
    items.add(json.data(), long(json.size()), CDropSource::kPrivate);
    items.add("kbm", 3, CDropSource::kNamedBinary, "b.kbm");
    struct Case {
        const char* name;
        bool dropsOn;
        int x, y; // root position of the release
        long result;
        std::vector<std::string> log;
    } cases[] = {
        {"onto the other frame's view", true, 345, 31, CView::kDropMove,
         {"enter 0 3 2 at 40,30", "drop " + json + " b.kbm", "leave"}},
        {"the other frame takes no drops", false, 345, 31, CView::kDropNone, {}},
        {"beside the view", true, 480, 110, CView::kDropNone, {"enter 0 3 2 at 40,30", "leave"}},
    };
    const Atom selection = XInternAtom(dpy, "XdndSelection", False);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->log.clear();
        frame2->setDropActive(c.dropsOn);
        {
            x11::X11DragSession drag(X11Display::get(), backend->window(), items);
            drag.moveTo(340, 30);
            drag.moveTo(c.x, c.y);
            drag.release();
            EXPECT_TRUE(drag.finished());
            EXPECT_EQ(drag.result(), c.result);
            ASSERT_NE(drag.outside(), nullptr);
            EXPECT_FALSE(drag.outside()->ownsSelection());
            EXPECT_EQ(drag.outside()->requestsAnswered(), 0);
            EXPECT_EQ(XGetSelectionOwner(dpy, selection), None);
        }
        EXPECT_EQ(view->log, c.log);
    }
    // Nothing was written for the named item.
    EXPECT_EQ(rmdir(tmp), 0);
    if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    frame2.reset();
    XDestroyWindow(dpy, host2);
}

// The whole drag out under the modal session: a press and move on a view
// starts it, the pointer goes over another client's XDND window and is
// released there. That client reads a file holding the item's bytes, named
// after the item, and the file is gone once the drag has ended.
TEST_F(X11FrameTest, ADraggedItemReachesAnotherClientAsAFile) {
    static const std::string bytes = "! chain.scl\n5/4 chain\n 1\n 5/4\n";
    struct Dragger : CView {
        using CView::CView;
        long result = -1;
        CMouseEventResult onMouseDown(CPoint&, const long&) override { return kMouseEventHandled; }
        CMouseEventResult onMouseMoved(CPoint&, const long& buttons) override {
            if (!(buttons & kLButton) || result >= 0) return kMouseEventHandled;
            CDropSource items;
            items.add(bytes.data(), long(bytes.size()), CDropSource::kNamedBinary, "5/4 chain.scl");
            result = doDrag(&items);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    };
    struct Reader : x11::DropReceiver {
        std::vector<std::string> names, contents;
        bool dragEnter(const std::vector<std::string>&, const CPoint&) override { return true; }
        bool dragMove(const CPoint&) override { return true; }
        void dragLeave(const CPoint&) override {}
        bool drop(const std::vector<std::string>& paths, const CPoint&) override {
            for (const auto& p : paths) {
                names.push_back(p);
                std::string got;
                if (FILE* f = std::fopen(p.c_str(), "rb")) {
                    char buf[256];
                    size_t n;
                    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
                    std::fclose(f);
                }
                contents.push_back(got);
            }
            return true;
        }
    } reader;
    auto* dragger = new Dragger(CRect(10, 90, 60, 115));
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(dragger);
    }
    std::atomic<bool> done{false};
    std::thread peer([&] {
        Display* d = sorvane::testing::XvfbServer::connect();
        if (!d) {
            done = true;
            return;
        }
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 150, 100, 100, 0, 0, 0);
        XMapWindow(d, w);
        x11::XdndTarget target;
        target.attach(d, w, &reader);
        XSync(d, False);
        auto pumpFor = [&](int ms) {
            for (int i = 0; i < ms / 5; ++i) {
                while (XPending(d)) {
                    XEvent ev;
                    XNextEvent(d, &ev);
                    target.handleEvent(ev);
                }
                target.tick();
                usleep(5000);
            }
        };
        XTestFakeMotionEvent(d, -1, 20, 100, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeMotionEvent(d, -1, 30, 100, CurrentTime); // the drag starts
        XSync(d, False);
        pumpFor(200);
        XTestFakeMotionEvent(d, -1, 340, 190, CurrentTime);
        XSync(d, False);
        pumpFor(200);
        XTestFakeMotionEvent(d, -1, 350, 200, CurrentTime);
        XSync(d, False);
        pumpFor(200);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        for (int i = 0; i < 60 && reader.names.empty(); ++i) pumpFor(50);
        pumpFor(100);
        target.detach();
        XDestroyWindow(d, w);
        XCloseDisplay(d);
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i) pump();
    peer.join();
    pump();
    EXPECT_EQ(dragger->result, CView::kDropCopy);
    ASSERT_EQ(reader.names.size(), 1u);
    EXPECT_NE(reader.names[0].find("/sorvane-drag-"), std::string::npos);
    EXPECT_EQ(reader.names[0].substr(reader.names[0].rfind('/') + 1), "5_4 chain.scl");
    EXPECT_EQ(reader.contents[0], bytes);
    struct stat st{};
    EXPECT_NE(stat(reader.names[0].c_str(), &st), 0); // removed with its folder at the end
    EXPECT_FALSE(backend->pointerGrabbed());
}
