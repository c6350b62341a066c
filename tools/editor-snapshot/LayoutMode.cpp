// editor_snapshot (--layout FILE [--enum FILE] | --editor probe) [--dump-tree]
// [--out FILE.png] [--scale 1|2]: builds a layout file with a plain editor, or
// opens a bundle's own editor (on its own layout or on --layout FILE), on a
// headless frame; prints the view tree
// and/or writes the frame's pixels. The probe's editor also takes a back end,
// a zoom and the tooltip strip, and reports frame statistics. With --window
// either opens in a top-level X window instead and the picture is the window's.
#include "tools/editor-snapshot/LayoutMode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/TrueType/GuiText.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/PngImage.h"
#include "tests/probe/ProbeEditor.h"
#include "tests/probe/ProbePlug.h"
#include "tools/editor-snapshot/Usage.h"

using namespace VSTGUI;

namespace {

// Reads the bytes unchanged, with no line-end conversion. A file that cannot be opened gives
// false; an empty one gives true and an empty text.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// A bare VGEditor with nothing behind it, for showing a layout file on its own. build() makes the
// frame from the editor's rect first, because the layout is then built into it; theFrame() lends
// that frame to the caller.
class LayoutEditor : public VGEditor {
public:
    LayoutEditor() : VGEditor(nullptr) {}
    void build(const std::string& text, void* parent) {
        frame = createFrame(CRect(0, 0, rect.right, rect.bottom), parent);
        buildFromXml(text.data(), text.size());
    }
    CFrame* theFrame() const { return frame; }
};

} // namespace

// Looks at every argument, option values included, and checks nothing else; layoutMain does the
// real parsing and may still refuse the line.
bool wantsLayoutMode(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--layout") == 0 || std::strcmp(argv[i], "--editor") == 0 ||
            std::strcmp(argv[i], "--preset-menu") == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// Writes the frame's pixels as its window shows them (a software frame's
// zoom and content scale), times scale; false on a write error.
bool writeFrame(CFrame* frame, const std::string& out, int scale) {
    const CRect& size = frame->getViewSize();
    // One factor covers the window's own scale and the requested one. A 560x240 view at pixel
    // scale 1.5 with scale 2 gives s = 3 and a 1680x720 picture.
    const float s = frame->getPixelScale() * float(scale);
    CBitmap target(int(std::lround(size.getWidth() * s)), int(std::lround(size.getHeight() * s)));
    frame->renderToDIB(target, s);
    PngImage img = PngImage::fromPremultipliedBGRA(target.getPixels(), target.getWidth(), target.getHeight(),
                                                   target.getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}

CFrame* glFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

// The probe's editor with a tooltip strip shown or not as the command line
// says (the user's preferences are neither read nor written).
class SnapshotEditor : public ProbeEditor {
public:
    static constexpr QuexEdConstants kWithStrip{560, 240, 600, 24.0f, 6};
    SnapshotEditor(ProbePlug* plug, bool strip) : ProbeEditor(plug, kWithStrip), strip(strip) {}
    bool tooltipStripWanted() const override { return strip; }
    // A layout file given on the command line replaces the probe's own, and
    // the probe's step-menu filling stays out of it.
    std::string layoutText;
    // An empty layoutText means the probe's own layout. The text must be set before the editor
    // loads its layout, and postBuild() makes the same choice so that the follow-up work matches.
    void loadLayoutResource(const char* name) override {
        if (layoutText.empty()) {
            ProbeEditor::loadLayoutResource(name);
        } else {
            buildFromXml(layoutText.data(), layoutText.size());
        }
    }
    void postBuild() override {
        if (layoutText.empty()) {
            ProbeEditor::postBuild();
        } else {
            QuexEd::postBuild();
        }
    }
    // The zoom goes in as saved settings do, as a width: 1.5 becomes 840 and the text
    // {"settings":{"freeWidth":840}}. The 560 matches the first number of kWithStrip, so the two
    // have to change together. Adding 0.5 rounds to a whole width.
    void setFreeZoom(float z) {
        JsonPtr root(jsonParse(("{\"settings\":{\"freeWidth\":" + std::to_string(int(z * 560.0f + 0.5f)) + "}}").c_str()));
        loadUISettings(root.get());
    }

private:
    bool strip;
};

// Set by --strip and read by the factory lambda in editorMain, which captures nothing; it needs
// its final value before the editor is made.
bool gStrip = false;

// What layoutMain hands to editorMain. layoutText and enumText hold file contents, not paths, and
// an empty string stands for none.
struct Options {
    bool dump = false, gl = false, stats = false;
    std::string out, layoutText, enumText;
    int scale = 1, frames = 1;
    float zoom = 1;
    WindowOptions window;
};

// Opens the stand-in host window, printing its id when asked.
bool openWindow(SnapshotWindow& win, const WindowOptions& w, int width, int height) {
    std::string why;
    if (!win.open(width, height, why)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", why.c_str());
        return false;
    }
    if (w.printWindow) {
        std::printf("window 0x%lx\n", win.id());
        // Flushed at once so that a program reading stdout through a pipe has the id while the
        // window is still up.
        std::fflush(stdout);
    }
    return true;
}

bool writePng(const CBitmap& target, const std::string& out) {
    PngImage img = PngImage::fromPremultipliedBGRA(target.getPixels(), target.getWidth(), target.getHeight(),
                                                   target.getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}

// The OpenGL frame's own pixels after a number of stepped frames.
bool writeGLFrame(OGLFrame* frame, const Options& o) {
    // Steps the frame o.frames times, then prints the statistics, then saves the picture, which is
    // therefore that of the last step. Three frames of 400, 500 and 900 us give a mean of 600 and
    // a maximum of 900. The loop runs without statistics too, as it supplies the frame that
    // readBack takes.
    uint64_t totalUs = 0, worstUs = 0;
    const uint64_t before = frame->render->framesDrawn(); // the layout's own frame is not counted
    for (int i = 0; i < o.frames; ++i) {
        frame->render->stepFrame();
        totalUs += frame->render->lastRenderMicros();
        worstUs = std::max(worstUs, frame->render->lastRenderMicros());
    }
    const CRect& size = frame->getViewSize();
    if (o.stats) {
        std::printf("backend gl\nframes %llu\nrender_us_mean %llu\nrender_us_max %llu\nzoom %.3f\nwindow %dx%d\n",
                    (unsigned long long)(frame->render->framesDrawn() - before),
                    (unsigned long long)(o.frames > 0 ? totalUs / uint64_t(o.frames) : 0), (unsigned long long)worstUs,
                    double(frame->getZoom()), int(size.getWidth()), int(size.getHeight()));
    }
    if (o.out.empty()) return true;
    CBitmap target(int(size.getWidth()), int(size.getHeight()));
    if (!frame->render->readBack(target)) {
        std::fprintf(stderr, "editor_snapshot: cannot read the OpenGL frame back\n");
        return false;
    }
    return writePng(target, o.out);
}

// Runs the probe's editor from start to finish; returns 0, 1 for something that failed on the way,
// or 2 for a request it does not accept. The order matters: environment, factory, tags, layout
// text and OpenGL hooks are settled before open(), clock and zoom before the first idle work, and
// output is taken after two rounds of it. From there the windowed and headless runs part, each
// closing the editor before it returns.
int editorMain(const std::string& which, const Options& o) {
    if (which != "probe") {
        std::fprintf(stderr, "editor_snapshot: unknown editor '%s'\n", which.c_str());
        return 2;
    }
    const bool windowed = o.window.window;
    if (windowed && o.scale != 1) {
        std::fprintf(stderr, "editor_snapshot: --scale does not apply to a window\n");
        return 2;
    }
    // In a window the editor picks its frame as in a host, with OpenGL asked
    // for or switched off.
    if (windowed && !o.gl) setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
    if (windowed && o.gl) setenv("SORVANE_OPENGL_FRAME", "1", 1);
    // The lambda does not return its new editor; it is fetched through plug.getEditor() below. The
    // cast there gives null, and exit code 1, if the editor is missing or of another class.
    ProbePlug::editorFactory = [](ProbePlug* plug) { new SnapshotEditor(plug, gStrip); };
    ProbePlug plug(nullptr);
    auto* editor = dynamic_cast<SnapshotEditor*>(plug.getEditor());
    if (!editor) {
        return 1;
    }
    if (!o.enumText.empty()) {
        TagDictionary::instance().parse(o.enumText.c_str());
    }
    editor->layoutText = o.layoutText;
    SnapshotWindow win;
    if (windowed) {
        // The host window has to exist before the frame, as its parent, so its first size comes
        // from the editor's rect, or is 1x1 without one; fitTo() is called once there is a frame.
        ERect* r = nullptr;
        editor->getRect(&r);
        if (!openWindow(win, o.window, r ? r->right - r->left : 1, r ? r->bottom - r->top : 1)) return 1;
    }
    if (o.gl && !windowed) {
        // Frames are stepped here rather than by a render thread.
        OpenGLView::setManualStepping(true);
        // Process-wide settings, made before open() because the frame is created there. For a
        // window they are left alone and the environment variable set above takes their place.
        VGEditor::frameFactoryHook = glFrameFactory;
        drawBitmapHook = glDrawBitmapHook;
        openGLEnabled = true;
    }
    const auto opened = std::chrono::steady_clock::now();
    editor->open(windowed ? win.parent() : nullptr);
    CFrame* frame = editor->getFrameForTools();
    if (!frame) {
        std::fprintf(stderr, "editor_snapshot: the editor did not open\n");
        return 1;
    }
    // The frame's time moves only where it is advanced here, so what depends on this clock does
    // not vary with the speed of the machine.
    ManualClock clock(1000);
    frame->setClock(&clock);
    editor->setFreeZoom(o.zoom);
    editor->pushAllParameters();
    auto* glFrame = dynamic_cast<OGLFrame*>(frame);
    // Not an error: the run goes on in software, and the branches below go by glFrame rather than
    // o.gl.
    if (o.gl && !glFrame) {
        std::fprintf(stderr, "editor_snapshot: OpenGL unavailable, drawn in software\n");
    }
    // The first idle work lays out and shows the values; the next editor idle
    // sizes the frame for the zoom and the strip.
    if (glFrame && !windowed) {
        glFrame->render->stepFrame();
    } else {
        editor->idle();
    }
    // Takes the frame's clock from 1000 to 1040 before the second round, so that work waiting on
    // elapsed time can come due.
    clock.advance(40);
    editor->idle();
    int rc = 0;
    if (windowed) {
        win.fitTo(frame);
        win.run(frame, [editor] { editor->idle(); });
        if (glFrame) {
            // The render thread draws on its own: two more frames after the last change.
            const uint64_t seen = glFrame->render->framesDrawn();
            for (int i = 0; i < 200 && glFrame->render->framesDrawn() < seen + 2; ++i) win.run(frame, nullptr, 10);
        }
        if (o.dump) {
            // The view lock is held for the walk over the tree only; the block ends before
            // win.writePng works on the same frame.
            std::lock_guard<ViewLock> g(frame->viewLock());
            std::fputs(viewdump::dumpTree(frame).c_str(), stdout);
        }
        // A failed write only sets the exit code: the hold, the statistics and close() still
        // follow.
        if (!o.out.empty() && !win.writePng(frame, o.out)) rc = 1;
        if (o.window.holdMs > 0) {
            frame->setClock(nullptr); // held on screen, time runs
            win.run(frame, [editor] { editor->idle(); }, o.window.holdMs);
        }
        if (o.stats) {
            // The frames the render thread presented while the window was open
            // (the software frame has no such thread), and the host window
            // around the frame.
            const long long openMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - opened)
                                         .count();
            int hostWidth = 0, hostHeight = 0;
            win.size(hostWidth, hostHeight);
            const CRect& size = frame->getViewSize();
            std::printf("backend %s\nframes %llu\nopen_ms %lld\nzoom %.3f\nwindow %dx%d\nhost_window %dx%d\n",
                        glFrame ? "gl" : "sw", (unsigned long long)(glFrame ? glFrame->render->framesDrawn() : 0),
                        openMs, double(editor->getFreeZoom()), frame->toDevice(size.getWidth()),
                        frame->toDevice(size.getHeight()), hostWidth, hostHeight);
        }
        // Closed here while the host window, the clock and the plug, all locals, still exist.
        editor->close();
        return rc;
    }
    if (o.dump) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        std::fputs(viewdump::dumpTree(frame).c_str(), stdout);
        if (const CView* setup = editor->getSetupPage()) {
            std::printf("setupPage %s\n", viewdump::className(setup).c_str());
        }
    }
    if (glFrame) {
        // A scaled OpenGL picture is refused only at this point, so a requested tree dump is
        // already printed; neither statistics nor picture follow.
        if (o.scale != 1) {
            std::fprintf(stderr, "editor_snapshot: --scale applies to the software backend only\n");
            rc = 2;
        } else if (!writeGLFrame(glFrame, o)) {
            rc = 1;
        }
    } else {
        const CRect& size = frame->getViewSize();
        if (o.stats) {
            // frames is a fixed 0, as no render thread counts them on this path. The size is in
            // device pixels before --scale, which enlarges only the picture.
            std::printf("backend sw\nframes 0\nzoom %.3f\nwindow %dx%d\n", double(editor->getFreeZoom()),
                        frame->toDevice(size.getWidth()), frame->toDevice(size.getHeight()));
        }
        if (!o.out.empty() && !writeFrame(frame, o.out, o.scale)) {
            rc = 1;
        }
    }
    editor->close();
    return rc;
}

// The preset menu a framework editor makes from a folder.
class PresetMenuEditor : public QuexEd {
public:
    PresetMenuEditor(std::string folder, std::string extension)
        : QuexEd(nullptr, kMidiClientEditor), folder(std::move(folder)), extension(std::move(extension)) {}
    std::string getPresetRootFolder() const override { return folder; }
    std::string getPresetExtension() const override { return extension; }

private:
    std::string folder, extension;
};

// Prints depth first, two spaces per level, with a slash after a submenu's name. An entry two
// submenus down has depth 2 and is indented by four spaces.
void printMenu(const COptionMenu* menu, int depth) {
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        const std::string indent(std::size_t(depth) * 2, ' ');
        if (const COptionMenu* sub = menu->getSubMenu(i)) {
            std::printf("%s%s/\n", indent.c_str(), menu->getEntry(i));
            printMenu(sub, depth + 1);
        } else {
            std::printf("%s%s\n", indent.c_str(), menu->getEntry(i));
        }
    }
}

int presetMenuMain(std::string folder, const std::string& extension) {
    // Makes sure the folder ends in a slash: "presets" becomes "presets/". The test for empty
    // comes first because back() needs at least one character.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    PresetMenuEditor editor(folder, extension);
    auto* menu = new CPresetSubMenu(CRect(), nullptr, 0);
    editor.rebuildPresetMenu(menu);
    printMenu(menu, 0);
    // Gives up the reference held since new; the menu was not put into a frame that would do it.
    menu->forget();
    return 0;
}

} // namespace

// Reads the command line, then takes one of three routes: the preset menu listing, the probe's
// editor, or a plain layout. Window options arrive already parsed, and since an argument not known
// here ends in usageError(), argv must come without them. A file that cannot be read or a window
// that does not open returns 1.
int layoutMain(int argc, char** argv, const WindowOptions& window) {
    std::string layout, enumFile, out, editorName, presetDir, extension;
    bool dump = false;
    bool gl = false, stats = false;
    int frames = 1;
    int scale = 1;
    float zoom = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // v is null for the last argument, so an option that lacks its value matches no branch and
        // ends in the usage error. Branches that take a value step over it with ++i.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--layout" && v) {
            layout = v;
            ++i;
        } else if (a == "--enum" && v) {
            enumFile = v;
            ++i;
        } else if (a == "--out" && v) {
            out = v;
            ++i;
        } else if (a == "--scale" && v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "2") == 0)) {
            scale = v[0] - '0';
            ++i;
        } else if (a == "--preset-menu" && v) {
            presetDir = v;
            ++i;
        } else if (a == "--extension" && v) {
            extension = v;
            ++i;
        } else if (a == "--editor" && v) {
            editorName = v;
            ++i;
        } else if (a == "--backend" && v && (std::strcmp(v, "sw") == 0 || std::strcmp(v, "gl") == 0)) {
            gl = std::strcmp(v, "gl") == 0;
            ++i;
        } else if (a == "--frames" && v && std::atoi(v) >= 1 && std::atoi(v) <= 10000) {
            // Held to 1 to 10000, so writeGLFrame steps at least one frame and its mean has a
            // divisor.
            frames = std::atoi(v);
            ++i;
        } else if (a == "--zoom" && v && std::atof(v) >= 1.0 && std::atof(v) <= 4.0) {
            zoom = float(std::atof(v));
            ++i;
        } else if (a == "--strip" && v && (std::strcmp(v, "on") == 0 || std::strcmp(v, "off") == 0)) {
            gStrip = std::strcmp(v, "on") == 0;
            ++i;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--dump-tree") {
            dump = true;
        } else {
            return usageError();
        }
    }
    if (!presetDir.empty()) {
        if (extension.empty() || !layout.empty() || !editorName.empty()) {
            return usageError();
        }
        return presetMenuMain(presetDir, extension);
    }
    // An editor name alone asks for no result: without a dump, statistics, picture or window this
    // test fails and the next one ends in the usage error.
    if (!editorName.empty() && (dump || stats || !out.empty() || window.window)) {
        Options o;
        // A layout file built by the bundle's editor, with its factory.
        if (!layout.empty() && !readFile(layout, o.layoutText)) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", layout.c_str());
            return 1;
        }
        if (!enumFile.empty() && !readFile(enumFile, o.enumText)) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", enumFile.c_str());
            return 1;
        }
        o.dump = dump;
        o.gl = gl;
        o.stats = stats;
        o.out = out;
        o.scale = scale;
        o.frames = frames;
        o.zoom = zoom;
        o.window = window;
        return editorMain(editorName, o);
    }
    if (layout.empty() || !editorName.empty() || (!dump && out.empty() && !window.window)) {
        return usageError();
    }
    std::string text;
    if (!readFile(layout, text)) {
        std::fprintf(stderr, "editor_snapshot: cannot read %s\n", layout.c_str());
        return 1;
    }
    if (!enumFile.empty()) {
        std::string enumText;
        if (!readFile(enumFile, enumText)) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", enumFile.c_str());
            return 1;
        }
        TagDictionary::instance().parse(enumText.c_str());
    }
    installGuiTextRenderer();
    LayoutEditor editor;
    SnapshotWindow win;
    // The host window comes first here too, since build() makes the frame as its child.
    if (window.window) {
        if (scale != 1) return usageError();
        ERect* r = nullptr;
        editor.getRect(&r);
        if (!openWindow(win, window, r ? r->right - r->left : 1, r ? r->bottom - r->top : 1)) return 1;
    }
    editor.build(text, window.window ? win.parent() : nullptr);
    CFrame* frame = editor.theFrame();
    if (window.window) {
        win.fitTo(frame);
        {
            // Marks the whole view for redrawing so that the run below draws all of it. The lock
            // has its own block and is released before win.run().
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->invalidFrameRect(frame->getViewSize());
        }
        win.run(frame, [&editor] { editor.idle(); });
        if (dump) {
            std::lock_guard<ViewLock> g(frame->viewLock());
            std::fputs(viewdump::dumpTree(frame).c_str(), stdout);
        }
        // 1 only when a picture was asked for and could not be written; the hold below still takes
        // place.
        int rc = !out.empty() && !win.writePng(frame, out) ? 1 : 0;
        if (window.holdMs > 0) win.run(frame, [&editor] { editor.idle(); }, window.holdMs);
        editor.close();
        return rc;
    }
    // Headless, the tree and the picture are taken straight after the build, with no idle call in
    // between.
    if (dump) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        std::fputs(viewdump::dumpTree(frame).c_str(), stdout);
    }
    int rc = 0;
    if (!out.empty() && !writeFrame(frame, out, scale)) {
        rc = 1;
    }
    editor.close();
    return rc;
}
