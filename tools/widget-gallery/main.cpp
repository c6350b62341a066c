// widget_gallery: builds widgets from a fixture file, draws them on the
// software or the OpenGL back end and drives them with a script, printing
// what they report.
//   widget_gallery --fixture FILE [--dump-tree] [--drive FILE] [--expect FILE]
//                  [--out FILE.png] [--scale 1|2] [--backend sw|gl] [--time MS] [--stats]
//                  [--window [--shot FILE.png] [--grab FILE.png]]
//   widget_gallery --args CLASS
//   widget_gallery --coverage DIR
// Exit: 0 fine, 1 an open gesture or a transcript that differs, 2 bad input,
// 3 a script the window cannot run (a command that needs a second thread or
// the gallery's own clock).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/PngImage.h"
#include "tools/script-input/InputLines.h"
#include "tools/widget-gallery/Fixture.h"
#include "tools/widget-gallery/GalleryCoverage.h"
#include "tools/widget-gallery/GalleryScript.h"
#ifdef SORVANE_GALLERY_WINDOW
#include "tools/widget-gallery/GalleryWindow.h"
#endif
#include "tools/widget-gallery/GalleryTables.h"

using namespace VSTGUI;
using namespace gallery;

namespace {

// The stream is a parameter because asked-for help goes to stdout with exit 0, while usage() sends
// the same text to stderr and gives exit 2.
void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: widget_gallery --fixture FILE [--dump-tree] [--drive FILE] [--expect FILE] "
                 "[--out FILE.png] [--scale 1|2] [--backend sw|gl] [--time MS] [--stats] "
                 "[--window [--shot FILE.png] [--grab FILE.png]]\n"
                 "       widget_gallery --args CLASS\n"
                 "       widget_gallery --coverage DIR\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

void pass(Gallery& g) { runPass(g); }

// Runs the script on the gallery's own clock, so nothing here waits in real time. The first bad
// line ends the run with 2; the lines before it have already taken effect, and the closing passes
// and the open-gesture check are skipped.
int drive(Gallery& g, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 2;
    }
    Watch watch;
    // The cast is unchecked: the frame must sit on the headless back end. main keeps to that by
    // sending a script for a windowed run to driveWindow instead.
    watch.pointerEvents = &static_cast<HeadlessBackend&>(g.frame->getBackend()).pointerEvents;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why.c_str());
        return 2;
    };
    scriptinput::InputTarget input;
    input.frame = g.frame;
    input.clock = &g.clock;
    // Takes two words from index at and leaves next just behind them: for three words with at = 1
    // it reads words 1 and 2 and sets next to 3. With fewer than two words left it fails before
    // touching p or next.
    input.point = [&g](const std::vector<std::string>& w, size_t at, CPoint& p, size_t& next, std::string&) {
        if (w.size() < at + 2) return false;
        p = toFrameEvent(g, CPoint(float(std::atof(w[at].c_str())), float(std::atof(w[at + 1].c_str()))));
        next = at + 2;
        return true;
    };
    input.pass = [&g] { pass(g); };
    input.observe = [&g, &watch] { observe(g, watch); };
    input.add = [&g](const std::string& s) { g.transcript.add(s); };
    // The two lists grow together, so that one index means the same answer in both; a push to only
    // one would shift every later pair.
    input.menuAnswer = [&g](const std::vector<long>& path, long hold) {
        g.menus.answers.push_back(path);
        g.menus.holdMs.push_back(hold);
    };
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the carriage return of a CRLF script on the line, where it would become
        // part of the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w;
        std::string err;
        if (!splitWords(line, w, err)) return fail(err);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& op = w[0];
        // The shared input commands get the first try. Only a line that is neither Bad nor Done
        // goes on to scroll and then to stateCommand, so a word counts as unknown only after all
        // three have passed on it.
        const scriptinput::InputResult handled = scriptinput::runInputLine(input, w, err);
        if (handled == scriptinput::InputResult::Bad) return fail(err);
        if (handled == scriptinput::InputResult::Done) continue;
        if (op == "scroll") {
            // The word count is tested before w[2] is read, and w[2] must be exactly "x" or "y",
            // which is why its first character can serve as the axis below.
            if (w.size() != 4 || (w[2] != "x" && w[2] != "y")) return fail("scroll NAME x|y F");
            auto it = g.named.find(w[1]);
            if (it == g.named.end()) return fail("no view named " + w[1]);
            if (!scrollFromOtherThread(it->second, w[2][0], float(std::atof(w[3].c_str()))))
                return fail(w[1] + " does not scroll");
        } else {
            std::string why;
            const StateResult r = stateCommand(g, w, watch, true, why);
            if (r == StateResult::Bad) return fail(why);
            if (r == StateResult::NotOne) return fail("unknown command " + op);
        }
    }
    // Due gesture ends run; anything still open is unbalanced.
    for (int i = 0; i < 30; ++i) {
        // Thirty steps of 10 ms give 300 ms of gallery time, with a pass after each step instead
        // of one jump, so that work falling due in between runs at its own time.
        g.clock.advance(10);
        pass(g);
    }
    observe(g, watch);
    int status = 0;
    // Any count other than 0 is reported, a negative one too. The line also enters the transcript,
    // so an expected transcript can match it, yet the exit code stays 1.
    for (auto& [tag, n] : g.recorder.open)
        if (n != 0) {
            g.transcript.add("unbalanced " + std::to_string(tag));
            status = 1;
        }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::string fixture, driveFile, expectFile, out, shot, grab;
    bool dumpTreeWanted = false, statsWanted = false;
    FrameChoice choice;
    // -1 stands for "not given", so that --time 0 still sets the clock.
    long long timeMs = -1;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument. An option that needs a value then matches no branch and ends
        // in usage().
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--args" && v) {
            auto keys = keysOf(v);
            if (keys.empty()) {
                std::fprintf(stderr, "unknown class %s\n", v);
                return 2;
            }
            for (auto& k : keys) std::printf("%s\n", k.c_str());
            return 0;
        } else if (a == "--coverage" && v) {
            // This branch returns before the installation further down, so it needs its own.
            installGuiTextRenderer();
            return printCoverage(v);
        } else if (a == "--fixture" && v) {
            fixture = argv[++i];
        } else if (a == "--drive" && v) {
            driveFile = argv[++i];
        } else if (a == "--expect" && v) {
            expectFile = argv[++i];
        } else if (a == "--out" && v) {
            out = argv[++i];
        } else if (a == "--scale" && v && (!std::strcmp(v, "1") || !std::strcmp(v, "2"))) {
            choice.scale = float(std::atof(argv[++i]));
        } else if (a == "--backend" && v && (!std::strcmp(v, "sw") || !std::strcmp(v, "gl"))) {
            choice.gl = !std::strcmp(argv[++i], "gl");
        } else if (a == "--time" && v) {
            char* end = nullptr;
            // The whole word must be a number: "12ms" stops at the m and leaves *end set, a word
            // without digits leaves end at v, and both end in usage(), as does a negative value.
            timeMs = std::strtoll(v, &end, 10);
            if (*end || end == v || timeMs < 0) return usage();
            ++i;
        } else if (a == "--window") {
#ifndef SORVANE_GALLERY_WINDOW
            std::fprintf(stderr, "widget_gallery: built without X11 windows\n");
            return 2;
#endif
            choice.window = true;
        } else if (a == "--shot" && v) {
            shot = argv[++i];
        } else if (a == "--grab" && v) {
            grab = argv[++i];
        } else if (a == "--stats") {
            statsWanted = true;
        } else if (a == "--dump-tree") {
            dumpTreeWanted = true;
        } else {
            return usage();
        }
    }
    if (fixture.empty()) return usage();
    // The GUI layer's own text (an open entry's typed text) as an editor has it.
    installGuiTextRenderer();
#ifdef SORVANE_GALLERY_WINDOW
    // The window and its connection go after the gallery's frame.
    struct WindowCloser {
        // Locals are destroyed in reverse order, so this must stay declared above g. It runs on
        // every return from here on; without a window closeWindow finds no connection and does
        // nothing.
        ~WindowCloser() { closeWindow(); }
    } closer;
#endif
    // The window draws in software, at the chosen pixel scale.
    if ((choice.window && choice.gl) || (!grab.empty() && !choice.window)) return usage();
    Gallery g;
    g.choice = choice;
    // Set before the fixture loads, so that views are built at the chosen time already.
    if (timeMs >= 0) g.clock.set(uint64_t(timeMs));
    if (!loadFixture(fixture, g)) return 2;
    pass(g);
    if (dumpTreeWanted) {
        std::printf("%s", dumpTree(g).c_str());
    }
    int status = 0;
    // The drivers are pointers into g, so both are reset to null after the drive, before any
    // return can destroy g. driveWindow puts its own menu driver in place of this one.
    setMenuDriver(&g.menus);
    g.menus.whileOpen = [&g](long ms) {
        long n = 0;
        // The last step is cut to what remains: 25 ms advances by 10, 10 and 5 and reports 3
        // passes. A hold of 0 runs none but still adds its line.
        for (; ms > 0; ms -= 10, ++n) {
            g.clock.advance(uint64_t(std::min(ms, 10L)));
            pass(g);
        }
        g.transcript.add("passes while open " + std::to_string(n));
    };
    setDragDriver(&g.drags);
#ifdef SORVANE_GALLERY_WINDOW
    // With window support the else joins this test to the next one, so a script runs through one
    // drive only; without it just the headless test is compiled.
    if (choice.window && !driveFile.empty()) status = driveWindow(g, driveFile, shot);
    else
#endif
    if (!driveFile.empty()) status = drive(g, driveFile);
    setDragDriver(nullptr);
    setMenuDriver(nullptr);
    // Bad input or a refused script stops here. Status 1, an open gesture, goes on, so the images,
    // the statistics and the transcript comparison are still produced.
    if (status >= 2) return status;
#ifdef SORVANE_GALLERY_WINDOW
    // Must come after the drive, to show the state the script left, and before closer takes the
    // window away.
    if (!grab.empty() && !grabWindow(g, grab)) return 2;
#endif
    if (!out.empty() && !writeGalleryPng(g, out)) return 2;
    if (statsWanted) printStats(g);
    if (!expectFile.empty()) {
        std::ifstream in(expectFile);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", expectFile.c_str());
            return 2;
        }
        std::vector<std::string> want;
        std::string line;
        while (std::getline(in, line)) want.push_back(line);
        // Lines are compared exactly, trailing spaces and carriage returns included.
        if (want != g.transcript.lines) {
            std::fprintf(stderr, "transcript differs from %s\n", expectFile.c_str());
            for (size_t i = 0; i < std::max(want.size(), g.transcript.lines.size()); ++i) {
                const std::string a = i < want.size() ? want[i] : "(none)";
                const std::string b = i < g.transcript.lines.size() ? g.transcript.lines[i] : "(none)";
                if (a != b) {
                    std::fprintf(stderr, "line %zu: expected \"%s\", got \"%s\"\n", i + 1, a.c_str(), b.c_str());
                    break;
                }
            }
            return 1;
        }
    }
    return status;
}
