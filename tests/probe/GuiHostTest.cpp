// sorvane-gui-host on the probe bundle under a private Xvfb: the editor shows
// in the tool's own top-level window, one click logs begin, perform and end
// on the UI thread (on the tuning source's bypass button too), the screenshot has the editor's size, and a content scale
// scales the window, its pixels and its clicks. The tuning source's edits
// reach the run-time library's clients. Skips when Xvfb is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "platform/gui/x11/XdndSource.h"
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
        // The OpenGL cases ask for it: Xvfb's renderer is a software rasteriser.
        setenv("SORVANE_OPENGL_FRAME", "1", 1);
    }
    void TearDown() override {
        unsetenv("SORVANE_SOFTWARE_FRAME");
        unsetenv("SORVANE_OPENGL_FRAME");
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

std::string fixture(const char* name) { return std::string(SORVANE_GUI_HOST_FIXTURES) + "/" + name; }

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

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs sorvane-gui-host with args, a log and a screenshot; once the
// screenshot is written, `act` drives the window (at the screen's origin)
// through XTest from a connection of its own. With `close` the test then
// destroys the window, which ends the host's hold. Answers the log's lines.
std::vector<std::string> showAndDrive(const std::string& hostCommand, const std::string& args, const std::string& log,
                                      const std::string& png, const std::function<void(Display*)>& act,
                                      bool close = false) {
    FILE* out = popen((hostCommand + " " + args + " --log '" + log + "' --screenshot '" + png +
                       "' --print-window --hold " + (close ? "60" : "2"))
                          .c_str(),
                      "r");
    EXPECT_NE(out, nullptr);
    if (!out) return {};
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
        act(d);
        if (close) {
            XDestroyWindow(d, Window(id));
            XSync(d, False);
        }
    }
    if (d) XCloseDisplay(d);
    while (std::fgets(line, sizeof line, out)) {
    }
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return readLines(log);
}

void clickAt(Display* d, int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}

std::vector<std::string> showAndClick(const std::string& hostCommand, const std::string& args, const std::string& log,
                                      const std::string& png, int x, int y) {
    return showAndDrive(hostCommand, args, log, png, [&](Display* d) { clickAt(d, x, y); });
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
// Runs the host's openings on the software frame and on the OpenGL one; with
// `quiet` nothing may reach stderr, else nothing from the sanitizers.
void openAndCloseCleanly(const std::string& dir, const std::string& host, bool quiet) {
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
        const int status = std::system((prefix + host + " 2>'" + err + "'").c_str());
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (opengl ? "OpenGL\n" : "software\n") << readAll(err);
        if (quiet) EXPECT_EQ(readAll(err), "") << (opengl ? "OpenGL" : "software");
        else EXPECT_EQ(readAll(err).find("Sanitizer"), std::string::npos) << readAll(err);
    }
}

TEST_F(GuiHost, FiftyOpeningsAndClosingsEndCleanly) { openAndCloseCleanly(dir, command("--cycles 50"), true); }

// The tuning source's editor on a state of two scales; the ALSA library may
// complain on stderr where the machine has no sequencer.
TEST_F(GuiHost, TuningSourceTwentyOpeningsAndClosingsEndCleanly) {
    openAndCloseCleanly(dir,
                        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "' --state '" +
                            fixture("scales.json") + "' --cycles 20",
                        false);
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

// ---- the tuning source's editor on a loaded state, driven from outside

// The JSON of a state the host saved; null when it does not decode.
JsonPtr savedState(const std::string& path) {
    const std::string bytes = readAll(path);
    std::string text;
    if (bytes.empty() || !StateChunk::decode(bytes.data(), bytes.size(), text)) return nullptr;
    return JsonPtr(jsonParse(text.c_str()));
}

// The node at a path of object keys and array indices ("macros/macros/0/type").
const JsonNode* at(const JsonNode* n, const std::string& path) {
    std::size_t from = 0;
    while (n && from <= path.size()) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        const std::string key = path.substr(from, to - from);
        n = jsonKind(n) == JsonArray ? jsonGetArrayItem(n, std::atoi(key.c_str())) : jsonGetObjectItem(n, key.c_str());
        from = to + 1;
    }
    return n;
}

double number(const JsonNode* root, const std::string& path) {
    const JsonNode* n = at(root, path);
    return jsonKind(n) == JsonNumber ? n->valueDouble : -1e9;
}

// Where the driver finds each point (P of its script lines) in the tuning
// source's editor on the state, in window pixels at zoom 1; empty when the
// driver is not built or does not find one.
std::vector<std::pair<int, int>> editorPoints(const std::string& dir, const std::string& state,
                                              const std::vector<std::string>& points) {
    std::vector<std::pair<int, int>> out;
#ifdef EDITOR_SNAPSHOT
    const std::string script = dir + "/points.drive";
    {
        std::ofstream f(script);
        f << "drain\ntick 3\n"; // the state's view settings reach the views
        for (const std::string& p : points) f << "print point " << p << "\n";
    }
    FILE* in = popen((std::string("'") + EDITOR_SNAPSHOT + "' --editor zirade --state '" + state + "' --drive '" +
                      script + "' 2>/dev/null")
                         .c_str(),
                     "r");
    if (!in) return out;
    char line[256];
    int x = 0, y = 0;
    while (std::fgets(line, sizeof line, in))
        if (std::sscanf(line, "point %d %d", &x, &y) == 2) out.emplace_back(x, y);
    if (pclose(in) != 0 || out.size() != points.size()) out.clear();
#else
    (void)dir, (void)state, (void)points;
#endif
    return out;
}

// The name and 128-key table the host's tuning source publishes, read as a
// client of the run-time library on the test's own segment (SORVANE_SHM_NAME);
// not ok when the library is not found. A host that ends resets what it
// published, so a run starts from the reset record.
class PublishedTuning {
public:
    struct Record {
        std::string name;
        std::array<double, 128> hz{};
        bool operator==(const Record& o) const { return name == o.name && hz == o.hz; }
        bool operator!=(const Record& o) const { return !(*this == o); }
        double ratio(int key, int base) const { return hz[std::size_t(key)] / hz[std::size_t(base)]; }
    };
    PublishedTuning() {
        const char* folder = std::getenv("SORVANE_LIBRARY_DIR");
        // Kept loaded: the library's segment outlives a test.
        void* lib = folder ? dlopen((std::string(folder) + "/libsorvane.so").c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!lib) return;
        table_ = reinterpret_cast<const double* (*)()>(dlsym(lib, "Sorvane_GetTuningTable"));
        name_ = reinterpret_cast<const char* (*)()>(dlsym(lib, "Sorvane_GetScaleName"));
        key_ = reinterpret_cast<int32_t (*)()>(dlsym(lib, "Sorvane_GetNotifyKeyForRetuning"));
    }
    bool ok() const { return table_ && name_ && key_ && table_(); }
    // One whole publication: the notify key is even and the same around the copy.
    Record read() const {
        Record r;
        for (;;) {
            const int32_t k = key_();
            r.name = name_();
            const volatile double* p = table_();
            for (std::size_t i = 0; i < r.hz.size(); ++i) r.hz[i] = p[i];
            if (k % 2 == 0 && key_() == k) return r;
            sched_yield();
        }
    }
    // Polls for up to 20 s until the record satisfies `done`; answers the last one read.
    Record waitFor(const std::function<bool(const Record&)>& done) const {
        Record r;
        sorvane::testing::waitUntil([&] { return done(r = read()); }, std::chrono::seconds(20),
                                    std::chrono::milliseconds(10));
        return r;
    }

private:
    const double* (*table_)() = nullptr;
    const char* (*name_)() = nullptr;
    int32_t (*key_)() = nullptr;
};

std::string describe(const PublishedTuning::Record& r) {
    std::string out = "\"" + r.name + "\"";
    char one[32];
    for (std::size_t k = 58; k < 74; ++k) {
        std::snprintf(one, sizeof one, " %zu:%.4f", k, r.hz[k]);
        out += one;
    }
    return out;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); }

constexpr int kMenuRow = VSTGUI::x11::X11MenuDriver::kItemHeight;

// Waits up to 20 s for the line in the host's log.
bool waitForLogLine(const std::string& log, const std::string& line) {
    return sorvane::testing::waitUntil([&] { return hasLine(readLines(log), line); }, std::chrono::seconds(20),
                                       std::chrono::milliseconds(20));
}

// A saved state loads before the editor opens (the saved form and the plain
// JSON text); a file that is missing, empty or not a state is refused with
// the reason and exit 1.
TEST_F(GuiHost, StateFileLoadsBeforeTheEditorOpensAndBadFilesAreRefused) {
    const std::string host = std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "' ";
    const std::string saved = dir + "/saved.state", again = dir + "/again.state", err = dir + "/err.txt";
    ASSERT_EQ(std::system((host + "--hold 0.2 --state '" + fixture("randomise.json") + "' --save-state '" + saved +
                           "' 2>'" + err + "'")
                              .c_str()),
              0)
        << readAll(err);
    // The saved form loads too, and what it holds comes back.
    ASSERT_EQ(std::system((host + "--hold 0.2 --state '" + saved + "' --save-state '" + again + "' 2>/dev/null").c_str()),
              0);
    for (const std::string& path : {saved, again}) {
        SCOPED_TRACE(path);
        JsonPtr state = savedState(path);
        ASSERT_TRUE(state);
        EXPECT_EQ(jsonGetArraySize(at(state.get(), "scaleList")), 2);
        EXPECT_EQ(number(state.get(), "scaleList/1/scaleDef/octsize"), 7);
        EXPECT_EQ(number(state.get(), "macros/macros/1/type"), 2);
        EXPECT_EQ(number(state.get(), "settings/uiPage"), 1);
    }
    const std::string empty = dir + "/empty.json", text = dir + "/text.json";
    std::ofstream(empty).close();
    std::ofstream(text) << "not a state\n";
    const struct {
        std::string path, message;
    } bad[] = {
        {dir + "/missing.json", "sorvane-gui-host: cannot read the state " + dir + "/missing.json (missing or empty)\n"},
        {empty, "sorvane-gui-host: cannot read the state " + empty + " (missing or empty)\n"},
        {text, "sorvane-gui-host: the plug-in refused the state in " + text + "\n"},
    };
    for (const auto& c : bad) {
        const int rc = std::system((host + "--state '" + c.path + "' 2>'" + err + "'").c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.path;
        EXPECT_NE(readAll(err).find(c.message), std::string::npos) << readAll(err);
    }
}

// How many different pictures a strip of the screen showed (x0 to x1, nine
// rows about y), looked at every 50 ms for the period: a learn target's row
// blinks, so a row that learns shows two.
int picturesShown(Display* d, int x0, int x1, int y, std::chrono::milliseconds period) {
    x0 = std::max(x0, 0);
    std::vector<std::vector<unsigned long>> seen;
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<unsigned long> picture;
        if (XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y - 4, unsigned(x1 - x0), 9, AllPlanes, ZPixmap)) {
            for (int dy = 0; dy < 9; ++dy)
                for (int dx = 0; dx < x1 - x0; ++dx) picture.push_back(XGetPixel(image, dx, dy));
            XDestroyImage(image);
        }
        if (std::find(seen.begin(), seen.end(), picture) == seen.end()) seen.push_back(std::move(picture));
        usleep(50000);
    }
    return int(seen.size());
}

// Learns armed through XTest in the editor of a host, then CC 20 on channel 1
// from the host, on a state with two Randomise macros and the macro page
// shown: "Learn..." in the "REGENERATE ON" menu's MIDI sub-menu makes the
// trigger that controller (kind 3, number 20); "Learn..." of global macro 1's
// MIDI-control menu puts the macro on it (control 3, number 20). The same
// entry chosen again before the controller ("Cancel learn", "Cancel MIDI
// learn") leaves the macro as it was; the other macro never changes. The
// macro's row blinks while it learns, and after the controller (or the
// cancel) it no longer does: its learn highlight is gone.
TEST_F(GuiHost, LearnsChosenInTheEditorLearnTheHostsNextController) {
    const std::string state = fixture("randomise.json");
    const struct Case {
        const char* name;
        const char* point;        // of the driver's script lines
        std::vector<long> hover;  // entries opening sub-menus, then
        long entry;               // the learn entry
        const char *kindKey, *numberKey;
    } cases[] = {
        // "MIDI" is the third entry; "Learn..." the fifth of its sub-menu.
        {"trigger", "@kMacroRandomRegenTrigger", {2}, 4, "regenTrigger", "regenMidi"},
        // Row 1's MIDI cell; "Learn..." after the controllers and a separator.
        {"macro", "@MacroList:0:2", {}, 7, "midiControl", "midiCC"},
    };
    std::vector<std::string> points;
    for (const Case& c : cases) points.push_back(c.point);
    const auto where = editorPoints(dir, state, points);
    if (where.empty()) GTEST_SKIP() << "no driver to find the learn menus";
    const std::string events = dir + "/events.txt", go = dir + "/go", saved = dir + "/saved.state";
    std::ofstream(events) << "0.25s B0 14 40\n";
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? " cancelled" : " learnt"));
            const std::string log = dir + "/host.log", png = dir + "/host.png";
            for (const std::string& f : {go, saved, png}) std::remove(f.c_str());
            auto chooseLearn = [&](Display* d) {
                clickAt(d, where[k].first, where[k].second);
                auto levels = sorvane::testing::waitForPopups(d, 1);
                ASSERT_EQ(levels.size(), 1u);
                for (const long entry : c.hover) {
                    sorvane::testing::pointAtEntry(d, levels.back(), entry, kMenuRow);
                    const std::size_t n = levels.size() + 1;
                    levels = sorvane::testing::waitForPopups(d, n);
                    ASSERT_EQ(levels.size(), n);
                }
                sorvane::testing::clickEntry(d, levels.back(), c.entry, kMenuRow);
                EXPECT_TRUE(sorvane::testing::waitUntil([&] { return sorvane::testing::shownPopups(d).empty(); },
                                                        std::chrono::seconds(5)));
            };
            const auto lines = showAndDrive(
                std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
                "--state '" + state + "' --events '" + events + "' --events-when '" + go + "' --save-state '" +
                    saved + "'",
                log, png,
                [&](Display* d) {
                    // The macro's row, from its number to its MIDI cell,
                    // the pointer away from the editor so that no hover
                    // changes it meanwhile.
                    const bool macroRow = std::string(c.name) == "macro";
                    const int x0 = where[k].first - 350, x1 = where[k].first + 40, y = where[k].second;
                    auto pointerAway = [&] {
                        XTestFakeMotionEvent(d, -1, DisplayWidth(d, DefaultScreen(d)) - 1,
                                             DisplayHeight(d, DefaultScreen(d)) - 1, CurrentTime);
                        XSync(d, False);
                    };
                    chooseLearn(d);
                    if (macroRow && !cancel) {
                        pointerAway();
                        EXPECT_GE(picturesShown(d, x0, x1, y, std::chrono::milliseconds(2500)), 2)
                            << "the row does not blink while it learns";
                    }
                    if (cancel) chooseLearn(d);
                    // The controller comes a quarter second of blocks after
                    // this; the engine's worker applies the entry it
                    // completes, and the hold leaves it a second for that.
                    std::ofstream(go).close();
                    EXPECT_TRUE(waitForLogLine(log, "events played thread=ui"));
                    usleep(1000000);
                    if (macroRow) {
                        pointerAway();
                        EXPECT_EQ(picturesShown(d, x0, x1, y, std::chrono::milliseconds(2500)), 1)
                            << "the learn highlight is still there";
                    }
                },
                true);
            EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
            JsonPtr after = savedState(saved);
            ASSERT_TRUE(after);
            const std::string first = "macros/macros/0/", second = "macros/macros/1/";
            EXPECT_EQ(number(after.get(), first + "type"), 2);
            if (cancel) {
                EXPECT_EQ(at(after.get(), first + c.kindKey), nullptr);
                EXPECT_EQ(at(after.get(), first + c.numberKey), nullptr);
            } else {
                EXPECT_EQ(number(after.get(), first + c.kindKey), 3);
                EXPECT_EQ(number(after.get(), first + c.numberKey), 20);
            }
            EXPECT_EQ(at(after.get(), second + c.kindKey), nullptr);
            EXPECT_EQ(at(after.get(), second + c.numberKey), nullptr);
        }
    }
}

// After the trigger's learn in a host, CC 20 at 127 from the host fires a new
// randomisation: the table a client of the run-time library reads changes,
// the reference key and the period stay. The macro (operator 2 at control
// value 0) moves the steps down by up to 3/2.
TEST_F(GuiHost, LearntTriggerControllerFiresANewRandomisationThatIsPublished) {
    const PublishedTuning published;
    if (!published.ok()) GTEST_SKIP() << "no run-time library";
    std::string text = readAll(fixture("randomise.json"));
    const std::string plain = "{\"type\":2,\"randomMod\":{\"steps\":[1,2,3]}}";
    ASSERT_NE(text.find(plain), std::string::npos);
    text.replace(text.find(plain), plain.size(),
                 "{\"type\":2,\"operator\":2,\"randomMod\":{\"steps\":[1,2,3],\"amountNum\":3,\"amountDen\":2}}");
    const std::string state = dir + "/randomise.json";
    std::ofstream(state) << text;
    const auto where = editorPoints(dir, state, {"@kMacroRandomRegenTrigger"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the trigger menu";
    const std::string events = dir + "/events.txt", go = dir + "/go", saved = dir + "/saved.state";
    const std::string log = dir + "/host.log", png = dir + "/host.png";
    // The learn's controller, then the trigger's, two seconds of blocks (and
    // of the host's run-loop turns) later.
    std::ofstream(events) << "0.25s B0 14 40\n2.25s B0 14 7F\n";
    PublishedTuning::Record before, after;
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --events '" + events + "' --events-when '" + go + "' --save-state '" + saved + "'",
        log, png,
        [&](Display* d) {
            before = published.waitFor([](const PublishedTuning::Record& r) { return r.name == "twelve"; });
            clickAt(d, where[0].first, where[0].second);
            auto levels = sorvane::testing::waitForPopups(d, 1);
            ASSERT_EQ(levels.size(), 1u);
            sorvane::testing::pointAtEntry(d, levels.back(), 2, kMenuRow); // "MIDI"
            levels = sorvane::testing::waitForPopups(d, 2);
            ASSERT_EQ(levels.size(), 2u);
            sorvane::testing::clickEntry(d, levels.back(), 4, kMenuRow); // "Learn..."
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return sorvane::testing::shownPopups(d).empty(); },
                                                    std::chrono::seconds(5)));
            std::ofstream(go).close();
            EXPECT_TRUE(waitForLogLine(log, "events played thread=ui"));
            after = published.waitFor([&](const PublishedTuning::Record& r) { return r != before; });
        },
        true);
    EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
    ASSERT_EQ(before.name, "twelve") << "the state's scale was not published";
    EXPECT_TRUE(after != before) << "no new randomisation: " << describe(before);
    EXPECT_EQ(after.name, "twelve");
    EXPECT_TRUE(near(after.hz[60], before.hz[60]) && near(after.ratio(72, 60), 2.0)) << describe(after);
    JsonPtr kept = savedState(saved);
    ASSERT_TRUE(kept);
    EXPECT_EQ(number(kept.get(), "macros/macros/0/regenTrigger"), 3);
    EXPECT_EQ(number(kept.get(), "macros/macros/0/regenMidi"), 20);
}

// A drag up on the first step's ratio cell of the tuning table in a host
// changes the table a client of the run-time library reads (that step's keys
// only, up to the saved step), and the host hears of no edit: a step's ratio is
// no parameter.
TEST_F(GuiHost, RatioCellDragChangesThePublishedTableAndLogsNoHostEdit) {
    const PublishedTuning published;
    if (!published.ok()) GTEST_SKIP() << "no run-time library";
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@2001"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the tuning table";
    const int x = where[0].first, y = where[0].second; // not a structured binding: clang 14 lambdas cannot capture one
    ASSERT_GT(y, 100);
    const std::string log = dir + "/host.log", png = dir + "/host.png", saved = dir + "/saved.state";
    // Keys 61 to 64 over the reference key 60 carry the state's four steps.
    const double steps[] = {5.0 / 4, 9.0 / 8, 5.0 / 3, 3.0 / 2};
    PublishedTuning::Record before, after;
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --save-state '" + saved + "'", log, png,
        [&](Display* d) {
            before = published.waitFor([&](const PublishedTuning::Record& r) {
                return r.name == "just" && near(r.ratio(61, 60), steps[0]);
            });
            auto moveTo = [&](int py) {
                XTestFakeMotionEvent(d, -1, x, py, CurrentTime);
                XSync(d, False);
            };
            moveTo(y);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XSync(d, False);
            for (int dy = 10; dy <= 100; dy += 10) moveTo(y - dy);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            after = published.waitFor(
                [&](const PublishedTuning::Record& r) { return r.ratio(61, 60) > steps[0] * (1 + 1e-6); });
        },
        true);
    EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
    ASSERT_EQ(before.name, "just") << "the state's scale was not published: " << describe(before);
    ASSERT_GT(after.ratio(61, 60), steps[0] * (1 + 1e-6)) << "the table did not change: " << describe(after);
    EXPECT_TRUE(near(after.hz[60], before.hz[60])) << describe(after);
    for (int k = 1; k < 4; ++k) EXPECT_TRUE(near(after.ratio(61 + k, 60), steps[k])) << k << describe(after);
    JsonPtr kept = savedState(saved);
    ASSERT_TRUE(kept);
    const double dragged = number(kept.get(), "scaleList/0/scaleDef/steps/0/num") /
                           number(kept.get(), "scaleList/0/scaleDef/steps/0/den");
    // The table may be read while the host still works through the drag's
    // moves: what was read lies on the way up to the saved step.
    EXPECT_LE(after.ratio(61, 60), dragged * (1 + 1e-9)) << dragged << describe(after);
    for (const std::string& l : lines) EXPECT_EQ(l.find("Edit "), std::string::npos) << l;
}

// The scale page in a host: a click on the scale list's second row selects
// that scale through the host, "Scale" (parameter 2) on the UI thread.
TEST_F(GuiHost, ScaleListClickSelectsTheScaleThroughTheHostOnTheUiThread) {
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@ScaleList:1"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the scale list";
    const std::string log = dir + "/host.log", png = dir + "/host.png", saved = dir + "/saved.state";
    const auto lines = showAndClick(std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
                                    "--state '" + state + "' --save-state '" + saved + "'", log, png, where[0].first,
                                    where[0].second);
    std::vector<std::string> edits;
    for (const std::string& l : lines)
        if (l.rfind("resizeView", 0) != 0) edits.push_back(l);
    EXPECT_EQ(edits, (std::vector<std::string>{"beginEdit 2 thread=ui", "performEdit 2 0.00787402 thread=ui",
                                               "endEdit 2 thread=ui"}));
}

// A right-click on the tuning table's tonic row opens the step menu in the
// host; "Insert step after" > "Mid ratio/frequency" inserts a step after the
// tonic (5/4 becomes the second step of six).
TEST_F(GuiHost, StepMenuInsertsAStepInTheHost) {
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@TuningTable:0"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the tuning table";
    const std::string log = dir + "/host.log", png = dir + "/host.png", saved = dir + "/saved.state";
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --save-state '" + saved + "'", log, png,
        [&](Display* d) {
            clickAt(d, where[0].first, where[0].second, 3);
            auto levels = sorvane::testing::waitForPopups(d, 1);
            ASSERT_EQ(levels.size(), 1u);
            sorvane::testing::pointAtEntry(d, levels.back(), 0, kMenuRow);
            levels = sorvane::testing::waitForPopups(d, 2);
            ASSERT_EQ(levels.size(), 2u);
            sorvane::testing::clickEntry(d, levels.back(), 0, kMenuRow);
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return sorvane::testing::shownPopups(d).empty(); },
                                                    std::chrono::seconds(5)));
            // The worker applies the posted entry; the hold leaves it a second.
            usleep(1000000);
        },
        true);
    EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
    JsonPtr after = savedState(saved);
    ASSERT_TRUE(after);
    const std::string scale = "scaleList/0/scaleDef/";
    EXPECT_EQ(number(after.get(), scale + "octsize"), 6);
    // Midway in frequency between 1/1 and 5/4.
    EXPECT_EQ(number(after.get(), scale + "steps/0/num"), 9);
    EXPECT_EQ(number(after.get(), scale + "steps/0/den"), 8);
    EXPECT_EQ(number(after.get(), scale + "steps/1/num"), 5);
    EXPECT_EQ(number(after.get(), scale + "steps/1/den"), 4);
    EXPECT_EQ(number(after.get(), "scaleList/1/scaleDef/octsize"), 7);
}

// The colour of one screen pixel.
unsigned long pixelAt(Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// The keyboard in a host: a press on key 60 makes the engine sound it (its
// synth's output starts: the engine received the note-on), and the key then
// shows pressed; the release ends the note and the key shows as before.
TEST_F(GuiHost, KeyboardPressPlaysTheKeyUntilTheRelease) {
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@Keyboard:60"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the keyboard";
    const int x = where[0].first, y = where[0].second; // not a structured binding: clang 14 lambdas cannot capture one
    const std::string log = dir + "/host.log", png = dir + "/host.png", events = dir + "/none.txt";
    std::ofstream(events) << "# no messages: the outputs are watched\n";
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --events '" + events + "'", log, png,
        [&](Display* d) {
            const unsigned long idle = pixelAt(d, x, y);
            XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XSync(d, False);
            EXPECT_TRUE(waitForLogLine(log, "sound on thread=ui"));
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return pixelAt(d, x, y) != idle; }, std::chrono::seconds(5)))
                << "key 60 does not show pressed";
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            EXPECT_TRUE(waitForLogLine(log, "sound off thread=ui"));
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return pixelAt(d, x, y) == idle; }, std::chrono::seconds(5)))
                << "key 60 still shows pressed";
        },
        true);
    std::vector<std::string> sound;
    for (const std::string& l : lines)
        if (l.rfind("sound", 0) == 0) sound.push_back(l);
    EXPECT_EQ(sound, (std::vector<std::string>{"sound on thread=ui", "sound off thread=ui"}));
}

// A .kbm file dragged by another X client (XDND) onto the keyboard in a
// host maps the active scale by the file (its steps on the white keys).
TEST_F(GuiHost, KbmDroppedOnTheKeyboardMapsTheScale) {
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@Keyboard:60"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the keyboard";
    const std::string log = dir + "/host.log", png = dir + "/host.png", saved = dir + "/saved.state";
    const std::string kbm = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/keyboard/seven.kbm";
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --save-state '" + saved + "'", log, png,
        [&](Display* d) {
            const Window ours = XCreateSimpleWindow(d, DefaultRootWindow(d), 1200, 780, 10, 10, 0, 0, 0);
            {
                VSTGUI::x11::XdndSource drag(d, ours, {kbm});
                auto until = [&](const std::function<bool()>& done) {
                    return sorvane::testing::waitUntil(
                        [&] {
                            while (XPending(d)) {
                                XEvent ev;
                                XNextEvent(d, &ev);
                                drag.handleEvent(ev);
                            }
                            drag.tick();
                            return done();
                        },
                        std::chrono::seconds(10));
                };
                drag.moveTo(where[0].first, where[0].second);
                EXPECT_NE(drag.currentTarget(), 0u);
                EXPECT_TRUE(until([&] { return !drag.statusPending(); }));
                EXPECT_TRUE(drag.targetAccepts());
                drag.release();
                EXPECT_TRUE(until([&] { return drag.state() != VSTGUI::x11::XdndSource::State::dropping; }));
                EXPECT_EQ(drag.state(), VSTGUI::x11::XdndSource::State::dropped);
            }
            XDestroyWindow(d, ours);
            XSync(d, False);
            // The worker applies the map entry; the hold leaves it a second.
            usleep(1000000);
        },
        true);
    EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
    JsonPtr after = savedState(saved);
    ASSERT_TRUE(after);
    const JsonNode* mapping = at(after.get(), "scaleList/0/scaleDef/mapping");
    ASSERT_EQ(jsonKind(mapping), JsonArray);
    EXPECT_EQ(number(after.get(), "scaleList/0/scaleDef/mapsize"), 12);
    // The file's first eight keys (steps 0 to 4 of the five-step scale).
    const std::vector<int> want{0, -1, 1, -1, 2, 3, -1, 4};
    std::vector<int> got;
    for (int k = 0; k < int(want.size()); ++k) got.push_back(int(number(mapping, std::to_string(k))));
    EXPECT_EQ(got, want);
}

// The pixels of a small square around a point.
std::vector<unsigned long> pixelsAround(Display* d, int x, int y) {
    std::vector<unsigned long> out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x - 6, y - 6, 13, 13, AllPlanes, ZPixmap);
    if (!image) return out;
    for (int dy = 0; dy < 13; ++dy)
        for (int dx = 0; dx < 13; ++dx) out.push_back(XGetPixel(image, dx, dy));
    XDestroyImage(image);
    return out;
}

bool pointerIsAt(Display* d, int x, int y) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask) && rx == x && ry == y;
}

// A drag on step 2 of the scale page's tuning line in a host, with "Hide
// Mouse" on: the pointer leaving the window is put back where the drag began,
// the release puts it there again, and the step's ratio changed. (That the
// pointer is hidden meanwhile, X lets no other client see: the frame's own
// tests count it.)
TEST_F(GuiHost, StepDragPutsThePointerBackAndChangesTheStep) {
    const std::string state = fixture("scales.json");
    const auto where = editorPoints(dir, state, {"@TuningLine:2"});
    if (where.empty()) GTEST_SKIP() << "no driver to find the tuning line";
    const int x = where[0].first, y = where[0].second; // not a structured binding: clang 14 lambdas cannot capture one
    // The preference, in a settings folder of the test's own.
    const std::string config = dir + "/config", store = config + "/Sorvane/registry/software/quexsound";
    ASSERT_EQ(std::system(("mkdir -p '" + store + "'").c_str()), 0);
    std::ofstream(store + "/sorvane zirade.json") << "{\"globals\": \"{\\\"Hide Mouse\\\":\\\"On\\\"}\"}\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string log = dir + "/host.log", png = dir + "/host.png", saved = dir + "/saved.state";
    const auto lines = showAndDrive(
        std::string("'") + SORVANE_GUI_HOST + "' '" + SORVANE_ZIRADE_BUNDLE + "'",
        "--state '" + state + "' --save-state '" + saved + "'", log, png,
        [&](Display* d) {
            auto moveTo = [&](int px) {
                XTestFakeMotionEvent(d, -1, px, y, CurrentTime);
                XSync(d, False);
            };
            moveTo(x);
            const auto idle = pixelsAround(d, x, y);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XSync(d, False);
            // The pressed step's label lights up once the editor took the
            // press (and kept the pointer's place).
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return pixelsAround(d, x, y) != idle; },
                                                    std::chrono::seconds(5)));
            for (int dx = 10; dx <= 60; dx += 10) moveTo(x + dx);
            // Off the window's right edge: back to the press.
            moveTo(1200);
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return pointerIsAt(d, x, y); }, std::chrono::seconds(5)))
                << "not put back at the edge";
            for (int dx = 10; dx <= 40; dx += 10) moveTo(x + dx);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            EXPECT_TRUE(sorvane::testing::waitUntil([&] { return pointerIsAt(d, x, y); }, std::chrono::seconds(5)))
                << "not put back at the release";
            // The worker applies the drag's entries; the hold leaves it a second.
            usleep(1000000);
        },
        true);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(hasLine(lines, "closed thread=ui"));
    JsonPtr after = savedState(saved);
    ASSERT_TRUE(after);
    // Step 2 was 9/8; the others stay.
    const std::string steps = "scaleList/0/scaleDef/steps/";
    const double ratio = number(after.get(), steps + "1/num") / number(after.get(), steps + "1/den");
    EXPECT_GT(ratio, 9.0 / 8.0 + 1e-6);
    EXPECT_EQ(number(after.get(), steps + "0/num"), 5);
    EXPECT_EQ(number(after.get(), steps + "2/num"), 5);
    EXPECT_EQ(number(after.get(), steps + "2/den"), 3);
}

TEST_F(GuiHost, BadArgumentsAndMissingBundlesAreRefused) {
    for (const std::string args : {"--hold x", "--scale 9", "--nosuch", "--log", "--cycles 0", "--cycles 2x", "--events",
                                   "--save-state", "--state", "--events-when go"})
        EXPECT_NE(std::system((command(args) + " >/dev/null 2>&1").c_str()), 0) << args;
    EXPECT_NE(std::system((std::string("'") + SORVANE_GUI_HOST + "' /nonexistent.vst3 >/dev/null 2>&1").c_str()), 0);
}

} // namespace
