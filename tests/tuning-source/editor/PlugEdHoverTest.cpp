// The tuning source's editor on its shipped layout, embedded below a host's
// strip of its own widgets in a window of a private Xvfb: the pointer resting
// on each control with a help text shows that control's text in the help
// strip, on the software and the OpenGL frame. Skips without Xvfb; the
// OpenGL case skips without GLX.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/vst3/EmbeddedResources.h"
#include "tests/Libraries/Editor/HoverProbe.h"
#include "tests/platform/gui/HostStripWindow.h"
#include "tests/platform/gui/XvfbServer.h"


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

TEST(PlugEdLayoutHover, BelowAHostStripTheHelpNamesTheControlUnderThePointer) {
    sorvane::testing::XvfbServer server;
    std::string why;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    useShippedLayout();
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        editortest::chooseFrame(openGL);
        sorvane::testing::HostStripWindow host(dpy, 40, 30, 992, 750);
        plugedtest::EditedPlug<> p;
        presetUpdateState().store(0);
        ASSERT_TRUE(p.editor->open(reinterpret_cast<void*>(uintptr_t(host.parent()))));
        const bool checked = editortest::expectHelpUnderThePointer(
            *p.editor, host, openGL, [&](int tag) { return p.editor->tooltipFor(tag).value_or(std::string()); });
        if (!checked) {
            editortest::chooseFrame(false);
            XCloseDisplay(dpy);
            GTEST_SKIP() << "no OpenGL frame on this server";
        }
    }
    editortest::chooseFrame(false);
    XCloseDisplay(dpy);
}

} // namespace plugedhover
