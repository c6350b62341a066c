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
#include "tests/Libraries/Editor/HoverProbe.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"
#include "tests/platform/gui/HostStripWindow.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace midiclient;
using namespace clienteditortest;

namespace {

TEST(Tooltips, HoverBelowAHostStripNamesTheControlUnderThePointer) {
    sorvane::testing::XvfbServer server;
    std::string why;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        editortest::chooseFrame(openGL);
        sorvane::testing::HostStripWindow host(dpy, 40, 30, 682, 365);
        EditedClient client;
        ASSERT_TRUE(client.editor->open(reinterpret_cast<void*>(uintptr_t(host.parent()))));
        VSTGUI::CFrame* frame = client.editor->getFrame();
        auto* backend = frame ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        if (openGL && !dynamic_cast<OGLFrame*>(frame)) {
            client.editor->close();
            editortest::chooseFrame(false);
            XCloseDisplay(dpy);
            GTEST_SKIP() << "no OpenGL frame on this server";
        }
        editortest::HoverProbe probe(*client.editor, *backend, host, [&] { client.plug->idle(); });
        probe.settle();
        ASSERT_NE(client.editor->getToolTipsBar(), nullptr);
        const auto targets = probe.targets([&](int tag) { return std::string(client.editor->tooltipFor(tag)); });
        ASSERT_GE(targets.size(), 8u);
        for (const editortest::HoverTarget& t : targets)
            EXPECT_EQ(probe.restOn(t), t.text) << "tag " << t.tag << " at " << t.middle.h << "," << t.middle.v;
        // The driver the render thread loaded stays mapped: its globals would
        // show up as leaks from an unknown module.
        if (openGL) sorvane::testing::keepGlDriversMapped();
        client.editor->close();
    }
    editortest::chooseFrame(false);
    XCloseDisplay(dpy);
}

} // namespace
