// sorvane-gui-host on the probe bundle under a private Xvfb: the editor shows
// in the tool's own top-level window, one click logs begin, perform and end
// on the UI thread (on the tuning source's bypass button too), the screenshot has the editor's size, and a content scale
// scales the window, its pixels and its clicks. Skips when Xvfb is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/gui/PngImage.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/XvfbServer.h"
#include "platform/os/AddressSanitizer.h"

namespace {

class GuiHost : public ::testing::Test {
protected:
    // Wide enough for the editor at content scale 2.
    static void SetUpTestSuite() {
#if defined(SORVANE_ASAN)
        // The host processes load Mesa; its dynamic thread-local blocks can
        // crash LeakSanitizer's walk at exit (see the widget gallery checks).
        const char* o = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(o && *o ? std::string(o) + ":" : "") + "intercept_tls_get_addr=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
        server = sorvane::testing::XvfbServer::startForSuite(whyNot, "1280x800x24");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
        char tmpl[] = "/tmp/sorvane-gui-host-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
    }
    void TearDown() override {
        unsetenv("SORVANE_SOFTWARE_FRAME");
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string command(const std::string& args) const {
        return std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_PROBE_BUNDLE + "' " + args;
    }
    static inline sorvane::testing::XvfbServer* server = nullptr;
    static inline std::string whyNot;
    std::string dir;
};

// The window's first child (the editor's frame window) is up.
bool editorShown(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool up = false;
    if (XQueryTree(d, w, &root, &parent, &children, &n) && n > 0) {
        XWindowAttributes wa{};
        up = XGetWindowAttributes(d, children[0], &wa) && wa.map_state == IsViewable;
    }
    if (children) XFree(children);
    return up;
}

// An open popup's window, or 0.
Window popupWindow(Display* d) {
    const auto popups = sorvane::testing::shownPopups(d);
    return popups.empty() ? 0 : popups.front().window;
}

// The OpenGL frame needs GLX on the server.
bool serverHasGlx() {
    Display* d = sorvane::testing::XvfbServer::connect();
    if (!d) return false;
    int op = 0, ev = 0, err = 0;
    const bool glx = XQueryExtension(d, "GLX", &op, &ev, &err);
    XCloseDisplay(d);
    return glx;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Opens the probe's option menu in sorvane-gui-host (run with the prefix),
// then destroys the host's window as another client.
void closeWhilePopupIsOpen(const std::string& dir, const std::string& prefix, const std::string& host) {
    const std::string log = dir + "/host.log", err = dir + "/err.txt";
    FILE* out = popen((prefix + host + " --log '" + log + "' --print-window --hold 15 2>'" + err + "'").c_str(),
                      "r");
    ASSERT_NE(out, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    unsigned long id = 0;
    ASSERT_EQ(std::sscanf(line, "window 0x%lx", &id), 1) << line;
    Display* d = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(d, nullptr);
    bool shown = false;
    for (int i = 0; i < 500 && !(shown = editorShown(d, Window(id))); ++i) usleep(10000);
    EXPECT_TRUE(shown);
    usleep(500000);
    // The probe's option menu, in the window at the screen's origin.
    Window popup = 0;
    for (int attempt = 0; attempt < 3 && !popup; ++attempt) {
        XTestFakeMotionEvent(d, -1, 190, 160, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        for (int i = 0; i < 200 && !(popup = popupWindow(d)); ++i) usleep(10000);
    }
    EXPECT_NE(popup, 0u) << "the option menu did not open";
    XDestroyWindow(d, Window(id));
    XSync(d, False);
    while (std::fgets(line, sizeof line, out)) {
    }
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "124: the host hung\n" << readAll(err);
    EXPECT_EQ(readAll(err), "");
    EXPECT_NE(readAll(log).find("closed thread=ui"), std::string::npos) << readAll(log);
    EXPECT_EQ(popupWindow(d), 0u);
    XCloseDisplay(d);
}

// Runs sorvane-gui-host with args, a log and a screenshot; once the
// screenshot is written, clicks at (x, y) of the window (at the screen's
// origin). Answers the log's lines.
std::vector<std::string> showAndClick(const std::string& hostCommand, const std::string& args, const std::string& log,
                                      const std::string& png, int x, int y) {
    std::vector<std::string> lines;
    FILE* out = popen((hostCommand + " " + args + " --log '" + log + "' --screenshot '" + png +
                       "' --print-window --hold 2")
                          .c_str(),
                      "r");
    EXPECT_NE(out, nullptr);
    if (!out) return lines;
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
    unsigned long id = 0;
    EXPECT_EQ(std::sscanf(line, "window 0x%lx", &id), 1) << line;
    Display* d = sorvane::testing::XvfbServer::connect();
    EXPECT_NE(d, nullptr);
    if (d && id) {
        bool shown = false;
        for (int i = 0; i < 500 && !(shown = editorShown(d, Window(id))); ++i) usleep(10000);
        EXPECT_TRUE(shown);
        // The screenshot is taken once the editor has laid itself out.
        for (int i = 0; i < 500 && access(png.c_str(), F_OK) != 0; ++i) usleep(10000);
        usleep(50000);
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    if (d) XCloseDisplay(d);
    while (std::fgets(line, sizeof line, out)) {
    }
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream f(log);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

TEST_F(GuiHost, ClickLogsBeginPerformEndOnTheUiThreadAndTheScreenshotHasTheEditorsSize) {
    // A bundle's on/off control, in the window at the screen's origin.
    struct Case {
        const char* bundle;
        int x, y;
        std::vector<std::string> lines;
        int width, height;
    };
    const Case cases[] = {
        {SORVANE_PROBE_BUNDLE, 150, 70,
         {"beginEdit 5 thread=ui", "performEdit 5 1 thread=ui", "endEdit 5 thread=ui"}, 560, 240},
        // The tuning source's bypass button, at the header's right end; its
        // editor is the base size and the tooltip strip.
        {SORVANE_ZIRADE_BUNDLE, 944, 16,
         {"beginEdit 0 thread=ui", "performEdit 0 1 thread=ui", "endEdit 0 thread=ui"}, 992, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const std::string log = dir + "/host.log", png = dir + "/host.png";
        std::remove(log.c_str());
        std::remove(png.c_str());
        std::vector<std::string> lines;
        for (const std::string& l : showAndClick(std::string("'") + SORVANE_GUI_HOST + "' '" + c.bundle + "'", "",
                                                 log, png, c.x, c.y))
            if (l.rfind("resizeView", 0) != 0) lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        VSTGUI::PngImage shot;
        ASSERT_TRUE(VSTGUI::readPngFile(png, shot));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
    }
}

// Each opening makes a fresh view and window, on the software frame and on
// the OpenGL one; under ASan and LSan the run also shows that none of them
// leaves memory behind. `timeout` turns a hang into a failure.
TEST_F(GuiHost, FiftyOpeningsAndClosingsEndCleanly) {
    const std::string err = dir + "/err.txt";
    for (const bool opengl : {false, true}) {
        std::string prefix = "timeout 120 ";
        if (opengl) {
            if (!serverHasGlx()) continue;
            unsetenv("SORVANE_SOFTWARE_FRAME");
#if defined(SORVANE_ASAN)
            // Mesa's driver is loaded and unloaded with each opening; what it
            // keeps in its own globals then shows up from an unknown module.
            prefix = "ASAN_OPTIONS=detect_leaks=0 " + prefix;
#endif
        }
        const int status = std::system((prefix + command("--cycles 50") + " 2>'" + err + "'").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (opengl ? "OpenGL\n" : "software\n") << readAll(err);
        EXPECT_EQ(readAll(err), "") << (opengl ? "OpenGL" : "software");
    }
}

// The host's window goes while a popup's modal session runs inside the host
// loop's callback: the popup ends, the host gets its loop back, removes the
// view and exits.
TEST_F(GuiHost, ClosingTheWindowWhileAPopupIsOpenEndsCleanly) {
    for (const bool opengl : {false, true}) {
        SCOPED_TRACE(opengl ? "OpenGL" : "software");
        std::string prefix = "timeout 30 ";
        if (opengl) {
            if (!serverHasGlx()) continue;
            unsetenv("SORVANE_SOFTWARE_FRAME");
#if defined(SORVANE_ASAN)
            prefix = "ASAN_OPTIONS=detect_leaks=0 " + prefix; // Mesa's driver, as above
#endif
        }
        closeWhilePopupIsOpen(dir, prefix, command(""));
        if (HasFatalFailure()) return;
    }
}

// --scale 2, set before the view is attached: both frames ask the host once
// for twice the editor's size and draw that size.
TEST_F(GuiHost, ContentScaleTwoAsksOnceForTwiceTheSize) {
    struct Case {
        bool software;
        const char* resize;
        int width, height; // of the screenshot
    };
    const Case cases[] = {{true, "resizeView 1120 480 thread=ui", 1120, 480},
                          {false, "resizeView 1120 480 thread=ui", 1120, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.software ? "software" : "OpenGL");
        if (!c.software) {
#if defined(SORVANE_ASAN)
            continue; // Mesa in the bundle's process leaks past the leak checker
#endif
            if (!serverHasGlx()) continue;
            unsetenv("SORVANE_SOFTWARE_FRAME");
        }
        const std::string name = dir + (c.software ? "/software" : "/opengl");
        const std::string log = name + ".log", png = name + ".png";
        EXPECT_EQ(std::system(command("--scale 2 --log '" + log + "' --screenshot '" + png + "'").c_str()), 0);
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        std::ifstream f(log);
        std::vector<std::string> resizes;
        for (std::string l; std::getline(f, l);)
            if (l.rfind("resizeView", 0) == 0) resizes.push_back(l);
        EXPECT_EQ(resizes, std::vector<std::string>{c.resize});
        VSTGUI::PngImage shot;
        ASSERT_TRUE(VSTGUI::readPngFile(png, shot));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
    }
}

// The software frame at content scale 2: the window shows exactly the
// headless software render at scale 2, and a click at the doubled position of
// the on/off control reaches it.
TEST_F(GuiHost, SoftwareFrameAtScaleTwoDrawsTheScaledRenderAndTakesScaledClicks) {
    const std::string log = dir + "/host.log", png = dir + "/host.png";
    const std::vector<std::string> lines = showAndClick(command(""), "--scale 2", log, png, 300, 140);
    EXPECT_EQ(lines, (std::vector<std::string>{"resizeView 1120 480 thread=ui", "beginEdit 5 thread=ui",
                                               "performEdit 5 1 thread=ui", "endEdit 5 thread=ui"}));
#ifdef EDITOR_SNAPSHOT
    const std::string ref = dir + "/headless.png";
    ASSERT_EQ(std::system((std::string("'") + EDITOR_SNAPSHOT + "' --editor probe --scale 2 --out '" + ref + "'").c_str()),
              0);
    VSTGUI::PngImage shot, want;
    ASSERT_TRUE(VSTGUI::readPngFile(png, shot));
    ASSERT_TRUE(VSTGUI::readPngFile(ref, want));
    ASSERT_EQ(shot.width, want.width);
    ASSERT_EQ(shot.height, want.height);
    // The window has no alpha: compare colours only.
    int differing = 0;
    for (size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
        if (std::memcmp(&shot.rgba[i], &want.rgba[i], 3) != 0) ++differing;
    EXPECT_EQ(differing, 0);
#endif
}

// MIDI event text fed while the editor is up, and the component's state
// written after; an event file that does not read is a usage error.
TEST_F(GuiHost, EventsPlayWhileTheEditorIsUpAndTheStateIsSaved) {
    const std::string events = dir + "/events.txt", bad = dir + "/bad.txt", state = dir + "/state.bin";
    std::ofstream(events) << "0 90 3C 64  # note on\n50ms B0 14 7F\n0.2s 80 3C 00\n2400 E0 00 40\n";
    std::ofstream(bad) << "0 9\n";
    const std::string host = std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "' ";
    EXPECT_EQ(std::system((host + "--hold 0.3 --events '" + events + "' --save-state '" + state + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_FALSE(readAll(state).empty());
    const int rc = std::system((host + "--events '" + bad + "' >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << rc;
    EXPECT_NE(std::system((host + "--events /nonexistent.txt >/dev/null 2>&1").c_str()), 0);
}

TEST_F(GuiHost, BadArgumentsAndMissingBundlesAreRefused) {
    for (const std::string args : {"--hold x", "--scale 9", "--nosuch", "--log", "--cycles 0", "--cycles 2x", "--events",
                                   "--save-state"})
        EXPECT_NE(std::system((command(args) + " >/dev/null 2>&1").c_str()), 0) << args;
    EXPECT_NE(std::system((std::string("'") + SORVANE_GUI_HOST + "' /nonexistent.vst3 >/dev/null 2>&1").c_str()), 0);
}

} // namespace
