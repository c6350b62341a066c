// editor_snapshot --window under a private Xvfb: the editor opened in a real
// top-level window gives the same pixels as its offscreen snapshot. Skips when
// Xvfb is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/gui/PngImage.h"
#include "tests/platform/gui/XvfbServer.h"
#include "platform/os/AddressSanitizer.h"

namespace {

class WindowSnapshot : public ::testing::Test {
protected:
    // Large enough for the layouts' 992 x 702 pixels.
    static void SetUpTestSuite() { server = sorvane::testing::XvfbServer::startForSuite(whyNot, "1280x800x24"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << whyNot;
        char tmpl[] = "/tmp/sorvane-window-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The probe's preset folders live here, not in the user's documents.
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Runs the tool; its standard output goes to `out`. Returns the exit code.
    // "--leaks-unchecked " first runs it without leak checking.
    int run(std::string args, std::string& out) {
        const std::string log = dir + "/stdout";
        std::string env;
        if (args.rfind("--leaks-unchecked ", 0) == 0) {
            args.erase(0, std::strlen("--leaks-unchecked "));
            env = "ASAN_OPTIONS=detect_leaks=0 ";
        }
        const int rc =
            std::system((env + "'" + EDITOR_SNAPSHOT + "' " + args + " >'" + log + "'").c_str());
        std::ifstream f(log);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    static inline sorvane::testing::XvfbServer* server = nullptr;
    static inline std::string whyNot;
    std::string dir;
};

TEST_F(WindowSnapshot, WindowPixelsEqualTheOffscreenSnapshot) {
    struct Case {
        const char* name;
        const char* args;
    };
    const Case cases[] = {
        {"software", "--editor probe"},
        {"software, zoom 1.5 with the tooltip strip", "--editor probe --zoom 1.5 --strip on"},
        {"OpenGL", "--editor probe --backend gl"},
    };
    for (const Case& c : cases) {
        const bool gl = std::string(c.args).find("gl") != std::string::npos;
        std::string offStats, winStats;
        ASSERT_EQ(run(std::string(c.args) + " --stats --out '" + dir + "/off.png'", offStats), 0) << c.name;
        std::string windowArgs = std::string(c.args) + " --window --print-window --stats --out '" + dir + "/win.png'";
#if defined(SORVANE_ASAN)
        // Mesa's GLX path keeps allocations the leak checker cannot attribute
        // to a library (as in the editor window test); only leaks are let go.
        if (gl) windowArgs = "--leaks-unchecked " + windowArgs;
#endif
        ASSERT_EQ(run(windowArgs, winStats), 0) << c.name;
        // The window's id comes first, so that other tools can find it.
        EXPECT_EQ(winStats.rfind("window 0x", 0), 0u) << c.name << ": " << winStats;
        if (gl && (offStats.find("backend gl") == std::string::npos ||
                   winStats.find("backend gl") == std::string::npos)) {
            std::printf("skipped %s: OpenGL is not available both offscreen and in a window\n", c.name);
            continue;
        }
        VSTGUI::PngImage off, win;
        ASSERT_TRUE(VSTGUI::readPngFile(dir + "/off.png", off)) << c.name;
        ASSERT_TRUE(VSTGUI::readPngFile(dir + "/win.png", win)) << c.name;
        ASSERT_EQ(win.width, off.width) << c.name;
        ASSERT_EQ(win.height, off.height) << c.name;
        long differing = 0;
        for (size_t i = 0; i < off.rgba.size(); ++i) differing += off.rgba[i] != win.rgba[i];
        EXPECT_EQ(differing, 0) << c.name;
        // Not an empty picture: the editor drew text on its background.
        long light = 0;
        for (size_t i = 0; i < win.rgba.size(); i += 4) light += win.rgba[i] > 128;
        EXPECT_GT(light, 100) << c.name;
    }
}

// A layout file in a window: where the offscreen picture is opaque the
// window's pixels are the same; the rest shows the window's black.
TEST_F(WindowSnapshot, LayoutInAWindowMatchesWhereItIsOpaque) {
    const std::string layouts = std::string(SORVANE_SOURCE_DIR) + "/tests/tools/editor-snapshot/layouts/";
    const std::string args = "--layout '" + layouts + "stock.xml' --enum '" + layouts + "stock.enum'";
    std::string ignored;
    ASSERT_EQ(run(args + " --out '" + dir + "/off.png'", ignored), 0);
    ASSERT_EQ(run(args + " --window --out '" + dir + "/win.png'", ignored), 0);
    VSTGUI::PngImage off, win;
    ASSERT_TRUE(VSTGUI::readPngFile(dir + "/off.png", off));
    ASSERT_TRUE(VSTGUI::readPngFile(dir + "/win.png", win));
    ASSERT_EQ(win.width, off.width);
    ASSERT_EQ(win.height, off.height);
    long opaque = 0, differing = 0;
    for (size_t i = 0; i < off.rgba.size(); i += 4) {
        if (off.rgba[i + 3] != 255) continue;
        ++opaque;
        for (int k = 0; k < 3; ++k) differing += off.rgba[i + size_t(k)] != win.rgba[i + size_t(k)];
    }
    EXPECT_GT(opaque, 1000);
    EXPECT_EQ(differing, 0);
}

// The value of a "key value" line of the statistics; empty when missing.
std::string statOf(const std::string& stats, const std::string& key) {
    const size_t at = stats.find("\n" + key + " ");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return stats.substr(from, stats.find('\n', from) - from);
}

// A zoom the screen cannot hold is fitted to it; the host window then takes
// the frame's size on both back ends, though the OpenGL frame takes its zoomed
// size only after its first frames, and the render thread's frames are counted.
TEST_F(WindowSnapshot, TheHostWindowFollowsTheZoomedFrame) {
    for (const char* backend : {"sw", "gl"}) {
        std::string args = std::string("--editor probe --backend ") + backend + " --zoom 3 --window --stats --out '" +
                           dir + "/win.png'";
#if defined(SORVANE_ASAN)
        if (std::string(backend) == "gl") args = "--leaks-unchecked " + args;
#endif
        std::string stats;
        ASSERT_EQ(run(args, stats), 0) << backend;
        const std::string used = statOf("\n" + stats, "backend");
        if (used != backend) {
            std::printf("skipped %s: drawn by %s\n", backend, used.c_str());
            continue;
        }
        EXPECT_EQ(statOf(stats, "zoom"), "2.107") << backend << ":\n" << stats;
        EXPECT_EQ(statOf(stats, "window"), "1180x505") << backend << ":\n" << stats;
        EXPECT_EQ(statOf(stats, "host_window"), "1180x505") << backend << ":\n" << stats;
        const long frames = std::atol(statOf(stats, "frames").c_str());
        if (used == "gl") EXPECT_GE(frames, 2) << stats;
        else EXPECT_EQ(statOf(stats, "frames"), "0") << stats;
        VSTGUI::PngImage win;
        ASSERT_TRUE(VSTGUI::readPngFile(dir + "/win.png", win)) << backend;
        EXPECT_EQ(win.width, 1180) << backend;
        EXPECT_EQ(win.height, 505) << backend;
    }
}

// Held on screen, the render thread keeps presenting frames: the count covers
// the hold.
TEST_F(WindowSnapshot, HeldOpenGLWindowCountsItsFrames) {
    std::string args = "--editor probe --backend gl --window --hold 1 --stats";
#if defined(SORVANE_ASAN)
    args = "--leaks-unchecked " + args;
#endif
    std::string stats;
    ASSERT_EQ(run(args, stats), 0);
    if (statOf("\n" + stats, "backend") != "gl") GTEST_SKIP() << "no OpenGL in a window here";
    EXPECT_GE(std::atol(statOf(stats, "open_ms").c_str()), 1000) << stats;
    // Paced at about 60 a second; a loaded machine presents fewer, never none.
    EXPECT_GE(std::atol(statOf(stats, "frames").c_str()), 10) << stats;
}

TEST_F(WindowSnapshot, BadWindowArgumentsAreRefused) {
    std::string out;
    EXPECT_EQ(run("--editor probe --window --hold x 2>/dev/null", out), 2);
    EXPECT_EQ(run("--editor probe --window --scale 2 --out '" + dir + "/x.png' 2>/dev/null", out), 2);
    EXPECT_EQ(run("--scene shapes --window --out '" + dir + "/x.png' 2>/dev/null", out), 2);
    // No X server: a clear error, no picture.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(run("--editor probe --window --out '" + dir + "/x.png' 2>/dev/null", out), 1);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_NE(access((dir + "/x.png").c_str(), F_OK), 0);
}

} // namespace
