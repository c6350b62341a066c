#include "tools/editor-snapshot/ZiradeDriver.h"

#include <algorithm>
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
#include "platform/vst3/EmbeddedResources.h"
#include "tools/editor-snapshot/DriverEnvironment.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverScript.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/editor-snapshot/Usage.h"
#include "tuning-source/editor/PlugEd.h"

using namespace VSTGUI;

namespace {

struct Options {
    std::string state, layout, drive, expect, out;
    bool gl = false, dump = false;
    float zoom = 1;
};

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The layout the editor opens as its "ui": the given file, else the bundle's
// own. Registered ahead of the probe's layout that this tool also carries.
std::string gLayout;
sorvane::EmbeddedResource gLayoutResource{"ui", "xml", nullptr, 0};

bool registerLayout(const Options& o) {
    const std::string path = o.layout.empty() ? std::string(SORVANE_ZIRADE_UI_FILE) : o.layout;
    if (!readFile(path, gLayout)) {
        std::fprintf(stderr, "editor_snapshot: cannot read the layout %s%s\n", path.c_str(),
                     o.layout.empty() ? " (give --layout FILE)" : "");
        return false;
    }
    gLayoutResource.data = reinterpret_cast<const unsigned char*>(gLayout.c_str());
    gLayoutResource.size = gLayout.size();
    static sorvane::EmbeddedResources::Registrar registrar(&gLayoutResource, 1);
    return true;
}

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
    chunk.push_back('\0');
    if (s.plug->setChunk(chunk.data(), int32_t(chunk.size())) == 0) {
        std::fprintf(stderr, "editor_snapshot: %s: the state loader refused it\n", path.c_str());
        return false;
    }
    return true;
}

CFrame* glFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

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
    s.editor->open(nullptr);
    s.frame = s.editor->getFrame();
    if (!s.frame) {
        std::fprintf(stderr, "editor_snapshot: the editor did not open\n");
        return false;
    }
    s.open = true;
    s.frame->setClock(&s.clock);
    s.gl = dynamic_cast<OGLFrame*>(s.frame) != nullptr;
    if (o.gl && !s.gl) std::fprintf(stderr, "editor_snapshot: OpenGL unavailable, drawn in software\n");
    if (o.zoom != 1) {
        const int width = int(o.zoom * float(s.editor->constants().width) + 0.5f);
        JsonPtr root(jsonParse(("{\"settings\":{\"freeWidth\":" + std::to_string(width) + "}}").c_str()));
        s.editor->loadUISettings(root.get());
    }
    // The first idle work lays out and shows the values; the next sizes the
    // frame for the zoom.
    s.tick();
    s.clock.advance(30);
    s.tick();
    return true;
}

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

int run(const Options& o) {
    if (!registerLayout(o)) return 1;
    installGuiTextRenderer();
    zirade::PlugEd::install();
    zdriver::Session s;
    s.plug = std::make_unique<zdriver::DriverPlug>();
    int status = 0;
    if (!o.state.empty() && !loadState(s, o.state)) status = 1;
    if (status == 0 && !s.plug->drain([&s] { s.plug->idle(); })) std::fprintf(stderr, "editor_snapshot: the edit log did not settle\n");
    if (status == 0 && !openEditor(s, o)) status = 1;
    if (status == 0) {
        s.plug->drain([&s] { s.tick(); });
        s.plug->startRecording();
        s.plug->takeEdl();
        s.plug->takeHost();
        if (o.dump) {
            std::lock_guard<ViewLock> lock(s.frame->viewLock());
            std::fputs(zdriver::dumpViews(s.frame).c_str(), stdout);
        }
        setMenuDriver(&s.menus);
        setDragDriver(&s.drags);
        if (!o.drive.empty()) status = zdriver::runScript(s, o.drive);
        setDragDriver(nullptr);
        setMenuDriver(nullptr);
        if (status < 2 && !o.out.empty()) {
            if (!s.open) std::fprintf(stderr, "editor_snapshot: --out: the script closed the editor\n");
            if (!s.open || !s.writePng(o.out)) status = std::max(status, 1);
        }
        if (status < 2 && !o.expect.empty()) status = std::max(status, compare(s.transcript, o.expect));
    }
    if (s.open) s.editor->close();
    s.open = false;
    s.plug.reset();
    return status;
}

} // namespace

bool wantsZiradeDriver(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--editor") == 0 && std::strcmp(argv[i + 1], "zirade") == 0) return true;
    return false;
}

int ziradeDriverMain(int argc, char** argv, const WindowOptions& window) {
    if (window.window || window.printWindow || window.holdMs) {
        std::fprintf(stderr, "editor_snapshot: --editor zirade runs headless only\n");
        return 2;
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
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
        else if (a == "--dump-tree") o.dump = true;
        else if (a == "--backend" && v && (std::strcmp(v, "sw") == 0 || std::strcmp(v, "gl") == 0)) {
            o.gl = std::strcmp(v, "gl") == 0;
            ++i;
        } else if (a == "--zoom" && v && std::atof(v) >= 1.0 && std::atof(v) <= 4.0) {
            o.zoom = float(std::atof(v));
            ++i;
        } else return usageError();
    }
    if (!o.expect.empty() && o.drive.empty()) return usageError();
    if (!zdriver::runPrivately(argc, argv)) return 1;
    return run(o);
}
