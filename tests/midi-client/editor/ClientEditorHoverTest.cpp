// The client's editor embedded below a host's strip of its own widgets, in a
// window of a private Xvfb: the pointer resting on each control with a help
// text shows that control's text in the help strip, on the software and the
// OpenGL frame. Skips without Xvfb; the OpenGL case skips without GLX.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/Libraries/Editor/HoverProbe.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"
#include "tests/platform/gui/HostStripWindow.h"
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
        const bool checked = editortest::expectHelpUnderThePointer(
            *client.editor, host, openGL, [&](int tag) { return std::string(client.editor->tooltipFor(tag)); },
            [&] { client.plug->idle(); });
        if (!checked) {
            editortest::chooseFrame(false);
            XCloseDisplay(dpy);
            GTEST_SKIP() << "no OpenGL frame on this server";
        }
    }
    editortest::chooseFrame(false);
    XCloseDisplay(dpy);
}

} // namespace
