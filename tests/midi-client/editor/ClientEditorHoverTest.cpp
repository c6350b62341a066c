// The client's editor embedded below a host's strip of its own widgets, in a
// window of a private Xvfb: the pointer resting on each control with a help
// text shows that control's text in the help strip, on the software and the
// OpenGL frame. Skips without Xvfb; the OpenGL case skips without GLX.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"
#include "tests/platform/gui/HostStripWindow.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace midiclient;
using namespace clienteditortest;
using namespace std::chrono_literals;

namespace {

// The frame the editor opens on, chosen by the switches it reads.
void chooseFrame(bool openGL) {
    if (openGL) {
        unsetenv("SORVANE_SOFTWARE_FRAME");
        setenv("SORVANE_OPENGL_FRAME", "1", 1);
        setenv("LP_NUM_THREADS", "0", 0); // the rasteriser draws on the render thread itself
    } else {
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        unsetenv("SORVANE_OPENGL_FRAME");
    }
}

TEST(Tooltips, HoverBelowAHostStripNamesTheControlUnderThePointer) {
    sorvane::testing::XvfbServer server;
    std::string why;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        chooseFrame(openGL);
        sorvane::testing::HostStripWindow host(dpy, 40, 30, 682, 365);
        EditedClient client;
        ASSERT_TRUE(client.editor->open(reinterpret_cast<void*>(uintptr_t(host.parent()))));
        VSTGUI::CFrame* frame = client.editor->getFrame();
        auto* backend = frame ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        if (openGL && !dynamic_cast<OGLFrame*>(frame)) {
            client.editor->close();
            chooseFrame(false);
            XCloseDisplay(dpy);
            GTEST_SKIP() << "no OpenGL frame on this server";
        }
        auto pump = [&] {
            XSync(VSTGUI::x11::X11Display::get(), False);
            VSTGUI::x11::X11Display::dispatchPending();
            backend->tick();
            client.plug->idle();
            client.editor->idle(); // the host's idle: a new size reaches the window
            client.editor->doIdleStuff();
            host.drain();
            usleep(2000);
        };
        // Settled: the layout built and the window at its size, with the help strip.
        const auto settleLimit = std::chrono::steady_clock::now() + 10s;
        for (int quiet = 0; quiet < 20 && std::chrono::steady_clock::now() < settleLimit;) {
            pump();
            quiet = client.editor->isResizePending() ? 0 : quiet + 1;
        }
        nToolTips* strip = client.editor->getToolTipsBar();
        ASSERT_NE(strip, nullptr);
        // The OpenGL frame's render thread sets the strip's text under the view lock.
        auto tipText = [&] {
            std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
            return std::string(strip->getTipText());
        };
        // Every shown control with a help text that is the view under its middle.
        struct Target {
            int tag;
            VSTGUI::CPoint middle;
        };
        std::vector<Target> targets;
        {
            std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
            for (int i = 0; i < client.editor->numControls(); ++i) {
                VSTGUI::CControl* c = client.editor->getControl(i);
                if (!c || !c->isVisible() || !*client.editor->tooltipFor(int(c->getTag()))) continue;
                const VSTGUI::CRect r = c->getViewSize();
                VSTGUI::CPoint middle(r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
                c->localToFrame(middle);
                if (frame->getViewSize().pointInside(middle) && frame->getViewAt(middle, true) == c) targets.push_back({int(c->getTag()), middle});
            }
        }
        ASSERT_GE(targets.size(), 8u);
        for (const Target& t : targets) {
            const std::string want = client.editor->tooltipFor(t.tag);
            const float scale = frame->getPixelScale();
            ASSERT_TRUE(host.pointAt(backend->window(), int(t.middle.h * scale), int(t.middle.v * scale)));
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (want != tipText() && std::chrono::steady_clock::now() < limit) pump();
            EXPECT_EQ(tipText(), want) << "tag " << t.tag << " at " << t.middle.h << "," << t.middle.v;
        }
        // The driver the render thread loaded stays mapped: its globals would
        // show up as leaks from an unknown module.
        if (openGL) sorvane::testing::keepGlDriversMapped();
        client.editor->close();
    }
    chooseFrame(false);
    XCloseDisplay(dpy);
}

} // namespace
