/*
 * Runs a Plug and its editor without a host, drives them with a script, and turns the result into
 * a view dump, a PNG or a transcript checked against an expected one. ziradeDriverMain parses the
 * arguments into Options; run then registers the layout, makes the Plug, loads its state, opens
 * the editor, runs the script, writes the results and tears down, in that order. A
 * zdriver::Session carries the Plug, editor, frame and transcript through these steps. With
 * --window the editor sits in an X window on real time; otherwise the frame takes its time from
 * the session's clock.
 */
#include "tools/editor-snapshot/ZiradeDriver.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Utils/Alerts.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tools/script-input/WindowInput.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverScript.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/editor-snapshot/DriverWindow.h"
#include "tools/editor-snapshot/Usage.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/views/ViewCallLog.h"

using namespace VSTGUI;

namespace {

// An empty string means the option was not given, and run skips the step that needs it; only the
// layout has a fallback. A zoom or scale of 1 likewise leaves the editor's own size alone.
struct Options {
    std::string state, layout, drive, expect, out;
    std::string menuShot; // --window: a PNG of the first popup, as it shows
    bool gl = false, dump = false, window = false;
    float zoom = 1;
    float scale = 1; // the host's content scale
};

// Takes the bytes unchanged, since a state can be binary. False means the file did not open, and
// then out keeps its old content; an empty file gives true and an empty string.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The layout the editor opens as its "ui": the given file, else the bundle's
// own. Registered ahead of the probe's layout that this tool also carries.
std::string gLayout;
// Holds no data until registerLayout points it at gLayout's buffer.
sorvane::EmbeddedResource gLayoutResource{"ui", "xml", nullptr, 0};

// Must succeed before the editor opens, because that is when the "ui" layout is looked up. The
// path compiled in serves when --layout is absent, and only then does the error message suggest
// the option.
bool registerLayout(const Options& o) {
    const std::string path = o.layout.empty() ? std::string(SORVANE_ZIRADE_UI_FILE) : o.layout;
    if (!readFile(path, gLayout)) {
        std::fprintf(stderr, "editor_snapshot: cannot read the layout %s%s\n", path.c_str(),
                     o.layout.empty() ? " (give --layout FILE)" : "");
        return false;
    }
    // The resource borrows gLayout's buffer instead of copying it, so gLayout must not be changed
    // from here on: a reallocation would leave data dangling.
    gLayoutResource.data = reinterpret_cast<const unsigned char*>(gLayout.c_str());
    gLayoutResource.size = gLayout.size();
    // Being static, the registrar is built once and outlives this call, as do the two globals it
    // refers to.
    static sorvane::EmbeddedResources::Registrar registrar(&gLayoutResource, 1);
    return true;
}

// Goes from file bytes to decoded text to the Plug's chunk, with a separate message for each stage
// that can fail. Needs s.plug, so run calls it after making the Plug and before opening the
// editor.
bool loadState(zdriver::Session& s, const std::string& path) {
    std::string bytes, text;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "editor_snapshot: cannot read %s\n", path.c_str());
        return false;
    }
    if (!StateChunk::decode(bytes.data(), bytes.size(), text)) {
        std::fprintf(stderr, "editor_snapshot: %s: damaged compressed state\n", path.c_str());
        return false;
    }
    std::vector<char> chunk(text.begin(), text.end());
    // The terminating zero is part of the chunk and counted in its size: a text of 10 bytes is
    // passed as 11.
    chunk.push_back('\0');
    if (s.plug->setChunk(chunk.data(), int32_t(chunk.size())) == 0) {
        std::fprintf(stderr, "editor_snapshot: %s: the state loader refused it\n", path.c_str());
        return false;
    }
    return true;
}

// Fits createGLFrame to the hook's signature. The one editor is passed twice, first as its
// interface and then as the VGEditor itself.
CFrame* glFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

// Opens the editor of s.plug and fills s.editor, s.frame and s.open. run calls it once, and
// without a window s.reopen can call it again, so the steps here have to stand being repeated. The
// frame hooks come before s.editor->open, since the frame is made there.
bool openEditor(zdriver::Session& s, const Options& o) {
    s.editor = dynamic_cast<QuexEd*>(s.plug->getEditor());
    if (!s.editor) {
        std::fprintf(stderr, "editor_snapshot: the Plug made no editor\n");
        return false;
    }
    if (o.gl) {
        // Frames are stepped here rather than by a render thread.
        OpenGLView::setManualStepping(true);
        VGEditor::frameFactoryHook = glFrameFactory;
        drawBitmapHook = glDrawBitmapHook;
        openGLEnabled = true;
    }
    if (s.window) {
        // The window is needed before the frame exists, so its first size comes from the editor's
        // rectangle, or 1 by 1 if there is none. fitTo adjusts it once the frame is there.
        ERect* r = nullptr;
        s.editor->getRect(&r);
        std::string why;
        if (!s.window->open(r ? r->right - r->left : 1, r ? r->bottom - r->top : 1, why)) {
            std::fprintf(stderr, "editor_snapshot: %s\n", why.c_str());
            return false;
        }
        VGEditor::frameFactoryHook = zdriver::windowFrameFactory;
    }
    s.editor->open(s.window ? s.window->parent() : nullptr);
    s.frame = s.editor->getFrame();
    // open's own result is not looked at; a missing frame is what counts as failure.
    if (!s.frame) {
        std::fprintf(stderr, "editor_snapshot: the editor did not open\n");
        return false;
    }
    s.open = true;
    // As a host that sets its content scale before it attaches the view.
    if (o.scale != 1) s.editor->setZoom(o.scale);
    // Alerts go into the transcript instead of onto the screen.
    Alerts::instance().setPresenter([&s](const std::string& caption, const std::string& text) {
        s.transcript.add("alert \"" + zdriver::transcriptText(s, caption) + "\" \"" +
                         zdriver::transcriptText(s, text) + "\"");
    });
    if (s.window) {
        // The window runs on the real clock, as a host's does.
        s.window->fitTo(s.frame);
        // The callback keeps a reference to the session, which therefore has to outlive the
        // running window. This path returns before the session clock, the OpenGL check and the
        // zoom, none of which apply to a window.
        s.window->run(s.frame, [&s] { s.editor->idle(); });
        return true;
    }
    s.frame->setClock(&s.clock);
    // Judged by the frame that was made, not by the option, so a software frame under --backend gl
    // is noticed. That only earns a message; the run goes on.
    s.gl = dynamic_cast<OGLFrame*>(s.frame) != nullptr;
    if (o.gl && !s.gl) std::fprintf(stderr, "editor_snapshot: OpenGL unavailable, drawn in software\n");
    if (o.zoom != 1) {
        // Zoom is applied as a free width, the way saved UI settings would carry it. Adding 0.5
        // rounds to the nearest pixel: a base width of 801 at zoom 1.5 gives 1201.5, then 1202,
        // and the JSON holds "freeWidth":1202.
        const int width = int(o.zoom * float(s.editor->constants().width) + 0.5f);
        JsonPtr root(jsonParse(("{\"settings\":{\"freeWidth\":" + std::to_string(width) + "}}").c_str()));
        s.editor->loadUISettings(root.get());
    }
    // The first idle work lays out and shows the values; the next sizes the
    // frame for the zoom.
    s.tick();
    // Moves the frame's time on, so that the second tick sees a later time than the first.
    s.clock.advance(30);
    s.tick();
    return true;
}

// Returns 0 when all lines match, 1 when they differ and 2 when the expected file cannot be read,
// values run uses directly as exit status.
int compare(const zdriver::Transcript& t, const std::string& expectFile) {
    std::ifstream in(expectFile);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", expectFile.c_str());
        return 2;
    }
    std::vector<std::string> want;
    for (std::string line; std::getline(in, line);) want.push_back(line);
    if (want == t.lines) return 0;
    std::fprintf(stderr, "transcript differs from %s\n", expectFile.c_str());
    for (size_t i = 0; i < std::max(want.size(), t.lines.size()); ++i) {
        const std::string a = i < want.size() ? want[i] : "(none)";
        const std::string b = i < t.lines.size() ? t.lines[i] : "(none)";
        if (a != b) {
            std::fprintf(stderr, "line %zu: expected \"%s\", got \"%s\"\n", i + 1, a.c_str(), b.c_str());
            break;
        }
    }
    return 1;
}

// Returns the exit status. A failed state or editor skips the script and its results but still
// goes through the teardown at the end.
int run(const Options& o) {
    if (!registerLayout(o)) return 1;
    // `print calls` lists what the editor asked of the views.
    zirade::ViewCallLog::setRecording(true);
    installGuiTextRenderer();
    zirade::PlugEd::install();
    zdriver::Session s;
    SnapshotWindow window;
    Display* input = nullptr; // XTest's connection
    scriptinput::WindowTarget target;
    std::unique_ptr<scriptinput::WindowMenus> windowMenus;
    if (o.window) {
        input = XOpenDisplay(nullptr);
        if (!input) {
            std::fprintf(stderr, "editor_snapshot: --window needs a display (run it under xvfb-run)\n");
            return 1;
        }
        // A set s.window is what makes openEditor take its window path.
        s.window = &window;
        s.input = input;
        windowMenus = std::make_unique<scriptinput::WindowMenus>(
            [&s](const std::string& l) { s.transcript.add(l); }, o.menuShot, target.pixelScale);
        // Installed before the frame opens, which otherwise brings its own.
        setMenuDriver(windowMenus.get());
        // A popup nobody answers ends as a cancel instead of hanging the run.
        x11::ModalSession::setDeadlineForTests(std::chrono::milliseconds(4000));
    }
    // Closes the connection on return, after the teardown below has run. It holds a reference to
    // the pointer, which stays null without --window, and then nothing is closed.
    struct Closer {
        Display*& d;
        ~Closer() {
            if (d) XCloseDisplay(d);
        }
    } closer{input};
    s.plug = std::make_unique<zdriver::DriverPlug>();
    int status = 0;
    if (!o.state.empty() && !loadState(s, o.state)) status = 1;
    // Lets work caused by loading the state finish before the editor opens. Not settling is
    // reported but does not fail the run.
    if (status == 0 && !s.plug->drain([&s] { s.plug->idle(); })) std::fprintf(stderr, "editor_snapshot: the edit log did not settle\n");
    if (status == 0 && !openEditor(s, o)) status = 1;
    if (status == 0) {
        // Drains what opening the editor set off, then starts recording and drops what the two
        // take calls return, so the script begins after the start-up traffic.
        s.plug->drain([&s] { s.tick(); });
        s.plug->startRecording();
        s.plug->takeEdl();
        s.plug->takeHost();
        if (o.dump) {
            // The views are read under the frame's view lock, as they are in target.point below.
            std::lock_guard<ViewLock> lock(s.frame->viewLock());
            std::fputs(zdriver::dumpViews(s.frame).c_str(), stdout);
        }
        if (o.window) {
            // Script points are relative to the frame, while input goes to the display, so the
            // frame's origin is handed over as left and top.
            int x = 0, y = 0;
            zdriver::frameOrigin(input, s.frame, x, y);
            target.input = input;
            target.left = x;
            target.top = y;
            target.answers = zdriver::windowAnswers();
            target.menus = windowMenus.get();
            target.point = [&s](const std::vector<std::string>& w, size_t at, double& px, double& py, size_t& next,
                                std::string& e) {
                CPoint p;
                std::lock_guard<ViewLock> lock(s.frame->viewLock());
                if (!zdriver::readPoint(s.frame, w, at, p, next, e)) return false;
                px = p.h;
                py = p.v;
                return true;
            };
            target.pump = [&s](bool draw) { s.pump(draw); };
            target.observe = [] {};
            target.add = [&s](const std::string& l) { s.transcript.add(l); };
            s.windowInput = &target;
        } else {
            setMenuDriver(&s.menus);
        }
        setDragDriver(&s.drags);
        if (!o.window)
            s.reopen = [&s, &o] {
                // Repeats the opening and its drain with the same options; recording is not
                // restarted. A window run leaves s.reopen unset.
                if (!openEditor(s, o)) return false;
                s.plug->drain([&s] { s.tick(); });
                return true;
            };
        if (!o.drive.empty()) status = zdriver::runScript(s, o.drive);
        if (o.window) scriptinput::releaseWindowInput(target);
        // The drag driver, and the menu driver of a headless run, are members of the local session
        // and must not stay installed after it.
        setDragDriver(nullptr);
        setMenuDriver(nullptr);
        // A script status of 1 still gets its PNG and comparison, 2 skips both. std::max keeps the
        // worse result: status 1 with a matching transcript stays 1, and an unreadable expected
        // file makes it 2.
        if (status < 2 && !o.out.empty()) {
            if (!s.open) std::fprintf(stderr, "editor_snapshot: --out: the script closed the editor\n");
            if (!s.open || !s.writePng(o.out)) status = std::max(status, 1);
        }
        if (status < 2 && !o.expect.empty()) status = std::max(status, compare(s.transcript, o.expect));
    }
    // The script may have closed the editor already, so s.open decides. The editor is closed while
    // its Plug still exists; the Plug goes last.
    if (s.open) s.editor->close();
    s.open = false;
    s.windowInput = nullptr;
    // The presenter refers to the local session, so it is removed before the session ends.
    Alerts::instance().setPresenter(nullptr);
    x11::ModalSession::setDeadlineForTests(std::chrono::milliseconds(0));
    VGEditor::frameFactoryHook = nullptr;
    s.plug.reset();
    return status;
}

} // namespace

// Finds the pair at any position. Stopping one short of argc keeps argv[i + 1] a real argument.
bool wantsZiradeDriver(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--editor") == 0 && std::strcmp(argv[i + 1], "zirade") == 0) return true;
    return false;
}

// Knows no window options in its loop, so they must already be out of argv and in window. When an
// option is repeated, the last value wins.
int ziradeDriverMain(int argc, char** argv, const WindowOptions& window) {
    // The window runs the script; it is not held or announced.
    if (window.printWindow || window.holdMs) return usageError();
    Options o;
    o.window = window.window;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null at the last argument. An option that needs a value then matches no branch and ends
        // as a usage error.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Reads v without a check, so each branch that calls it tests v first. The extra step of i
        // skips the value.
        auto take = [&](std::string& into) {
            into = v;
            ++i;
        };
        if (a == "--editor" && v && std::strcmp(v, "zirade") == 0) ++i;
        else if (a == "--state" && v) take(o.state);
        else if (a == "--layout" && v) take(o.layout);
        else if (a == "--drive" && v) take(o.drive);
        else if (a == "--expect" && v) take(o.expect);
        else if (a == "--out" && v) take(o.out);
        else if (a == "--menu-shot" && v) take(o.menuShot);
        else if (a == "--dump-tree") o.dump = true;
        else if (a == "--backend" && v && (std::strcmp(v, "sw") == 0 || std::strcmp(v, "gl") == 0)) {
            o.gl = std::strcmp(v, "gl") == 0;
            ++i;
        } else if (a == "--zoom" && v && std::atof(v) >= 1.0 && std::atof(v) <= 4.0) {
            // The range test also rejects text that is no number, because atof gives 0 for it.
            o.zoom = float(std::atof(v));
            ++i;
        } else if (a == "--scale" && v && std::atof(v) >= 0.5 && std::atof(v) <= 4.0) {
            o.scale = float(std::atof(v));
            ++i;
        } else return usageError();
    }
    // The comparison is about what a script did, so --expect without --drive is refused.
    if (!o.expect.empty() && o.drive.empty()) return usageError();
    // In a window the frame draws in software (the handlers' answers are the frame's).
    if (o.window && (o.gl || o.zoom != 1 || o.scale != 1)) {
        std::fprintf(stderr, "editor_snapshot: --editor zirade --window draws in software at zoom 1\n");
        return 2;
    }
    return run(o);
}
