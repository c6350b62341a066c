// The tuning source's editor on its shipped layout, embedded below a host's
// strip of its own widgets in a window of a private Xvfb: the pointer resting
// on each control with a help text shows that control's text in the help
// strip, on the software and the OpenGL frame. Skips without Xvfb; the
// OpenGL case skips without GLX.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tests/platform/gui/HostStripWindow.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace std::chrono_literals;

namespace plugedhover {

// The shipped layout as the editor's "ui", for the process (as the other
// layout tests of this process register it).
void useShippedLayout() {
    static const std::string text = [] {
        std::ifstream in(std::string(SORVANE_SOURCE_DIR) + "/tuning-source/resources/ui.xml", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    static const sorvane::EmbeddedResource resource{"ui", "xml", reinterpret_cast<const unsigned char*>(text.c_str()),
                                                    text.size()};
    static const sorvane::EmbeddedResources::Registrar registrar(&resource, 1);
}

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

TEST(PlugEdLayoutHover, BelowAHostStripTheHelpNamesTheControlUnderThePointer) {
    sorvane::testing::XvfbServer server;
    std::string why;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    useShippedLayout();
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        chooseFrame(openGL);
        sorvane::testing::HostStripWindow host(dpy, 40, 30, 992, 750);
        plugedtest::EditedPlug<> p;
        presetUpdateState().store(0);
        ASSERT_TRUE(p.editor->open(reinterpret_cast<void*>(uintptr_t(host.parent()))));
        VSTGUI::CFrame* frame = p.editor->getFrame();
        auto* backend = frame ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        if (openGL && !dynamic_cast<OGLFrame*>(frame)) {
            p.editor->close();
            chooseFrame(false);
            XCloseDisplay(dpy);
            GTEST_SKIP() << "no OpenGL frame on this server";
        }
        auto pump = [&] {
            XSync(VSTGUI::x11::X11Display::get(), False);
            VSTGUI::x11::X11Display::dispatchPending();
            backend->tick();
            p.editor->idle(); // the host's idle: a new size reaches the window
            p.editor->doIdleStuff();
            host.drain();
            usleep(2000);
        };
        // Settled: the layout built and the window at its size, with the help strip.
        const auto settleLimit = std::chrono::steady_clock::now() + 10s;
        for (int quiet = 0; quiet < 20 && std::chrono::steady_clock::now() < settleLimit;) {
            pump();
            quiet = p.editor->isResizePending() ? 0 : quiet + 1;
        }
        nToolTips* strip = p.editor->getToolTipsBar();
        ASSERT_NE(strip, nullptr);
        // The OpenGL frame's render thread sets the strip's text under the view lock.
        auto tipText = [&] {
            std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
            return std::string(strip->getTipText());
        };
        // Every shown control with a help text that is the view under its middle.
        struct Target {
            int tag;
            std::string text;
            VSTGUI::CPoint middle;
        };
        std::vector<Target> targets;
        {
            std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
            for (int i = 0; i < p.editor->numControls(); ++i) {
                VSTGUI::CControl* c = p.editor->getControl(i);
                if (!c || !c->isVisible()) continue;
                const std::optional<std::string> text = p.editor->tooltipFor(int(c->getTag()));
                if (!text || text->empty()) continue;
                const VSTGUI::CRect r = c->getViewSize();
                VSTGUI::CPoint middle(r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
                c->localToFrame(middle);
                if (frame->getViewSize().pointInside(middle) && frame->getViewAt(middle, true) == c) targets.push_back({int(c->getTag()), *text, middle});
            }
        }
        ASSERT_GE(targets.size(), 8u);
        for (const Target& t : targets) {
            const float scale = frame->getPixelScale();
            ASSERT_TRUE(host.pointAt(backend->window(), int(t.middle.h * scale), int(t.middle.v * scale)));
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (t.text != tipText() && std::chrono::steady_clock::now() < limit) pump();
            EXPECT_EQ(tipText(), t.text) << "tag " << t.tag << " at " << t.middle.h << "," << t.middle.v;
        }
        // The driver the render thread loaded stays mapped: its globals would
        // show up as leaks from an unknown module.
        if (openGL) sorvane::testing::keepGlDriversMapped();
        p.editor->close();
    }
    chooseFrame(false);
    XCloseDisplay(dpy);
}

} // namespace plugedhover
