// editor_snapshot (--layout FILE [--enum FILE] | --editor probe) [--dump-tree]
// [--out FILE.png] [--scale 1|2]: builds a layout file with a plain editor, or
// opens a bundle's own editor, on a headless frame; prints the view tree
// and/or writes the frame's pixels.
#include "tools/editor-snapshot/LayoutMode.h"

#include <algorithm>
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
#include "Libraries/Plugin/TagDictionary.h"
#include "Libraries/TrueType/GuiText.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/PngImage.h"
#include "tests/probe/ProbeEditor.h"
#include "tests/probe/ProbePlug.h"

using namespace VSTGUI;

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

class LayoutEditor : public VGEditor {
public:
    LayoutEditor() : VGEditor(nullptr) {}
    void build(const std::string& text) {
        frame = createFrame(CRect(0, 0, rect.right, rect.bottom), nullptr);
        buildFromXml(text.data(), text.size());
    }
    CFrame* theFrame() const { return frame; }
};

int usage() {
    std::fprintf(stderr, "usage: editor_snapshot (--layout FILE [--enum FILE] | --editor probe) [--dump-tree] "
                         "[--out FILE.png] [--scale 1|2]\n"
                         "       editor_snapshot --editor probe [--backend sw|gl] [--frames N] [--stats] [--out FILE.png]\n"
                         "       editor_snapshot --preset-menu DIR --extension EXT\n");
    return 1;
}

} // namespace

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

// Writes the frame's pixels; false on a write error.
bool writeFrame(CFrame* frame, const std::string& out, int scale) {
    const CRect& size = frame->getViewSize();
    CBitmap target(int(size.getWidth()) * scale, int(size.getHeight()) * scale);
    frame->renderToDIB(target, float(scale));
    PngImage img = PngImage::fromPremultipliedBGRA(target.getPixels(), target.getWidth(), target.getHeight(),
                                                   target.getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}

// The probe's processing object with its editor, opened headless, every
// parameter value pushed and shown by one idle pass.
CFrame* glFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

// The OpenGL frame's own pixels after a number of stepped frames.
bool writeGLFrame(OGLFrame* frame, const std::string& out, int frames, bool stats) {
    uint64_t totalUs = 0, worstUs = 0;
    for (int i = 0; i < frames; ++i) {
        frame->render->stepFrame();
        totalUs += frame->render->lastRenderMicros();
        worstUs = std::max(worstUs, frame->render->lastRenderMicros());
    }
    if (stats) {
        std::printf("backend gl\nframes %llu\nrender_us_mean %llu\nrender_us_max %llu\nzoom %.3f\n",
                    (unsigned long long)frame->render->framesDrawn(),
                    (unsigned long long)(frames > 0 ? totalUs / uint64_t(frames) : 0), (unsigned long long)worstUs,
                    double(frame->getZoom()));
    }
    if (out.empty()) return true;
    const CRect& size = frame->getViewSize();
    CBitmap target(int(size.getWidth()), int(size.getHeight()));
    if (!frame->render->readBack(target)) {
        std::fprintf(stderr, "editor_snapshot: cannot read the OpenGL frame back\n");
        return false;
    }
    PngImage img = PngImage::fromPremultipliedBGRA(target.getPixels(), target.getWidth(), target.getHeight(),
                                                   target.getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}

int editorMain(const std::string& which, bool dump, const std::string& out, int scale, bool gl, int frames,
               bool stats) {
    if (which != "probe") {
        std::fprintf(stderr, "editor_snapshot: unknown editor '%s'\n", which.c_str());
        return 1;
    }
    ProbeEditor::install();
    ProbePlug plug(nullptr);
    auto* editor = dynamic_cast<ProbeEditor*>(plug.getEditor());
    if (!editor) {
        return 1;
    }
    if (gl) {
        // Frames are stepped here rather than by a render thread.
        OpenGLView::setManualStepping(true);
        VGEditor::frameFactoryHook = glFrameFactory;
        drawBitmapHook = glDrawBitmapHook;
        openGLEnabled = true;
    }
    editor->open(nullptr);
    editor->pushAllParameters();
    editor->idle();
    CFrame* frame = editor->getFrameForTools();
    int rc = 0;
    if (dump) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        std::fputs(viewdump::dumpTree(frame).c_str(), stdout);
    }
    auto* glFrame = dynamic_cast<OGLFrame*>(frame);
    if (gl && !glFrame) {
        std::fprintf(stderr, "editor_snapshot: OpenGL unavailable, drawn in software\n");
    }
    if (glFrame) {
        if (scale != 1) {
            std::fprintf(stderr, "editor_snapshot: --scale applies to the software backend only\n");
            rc = 1;
        } else if (!writeGLFrame(glFrame, out, frames, stats)) {
            rc = 1;
        }
    } else {
        if (stats) std::printf("backend sw\nframes 0\nzoom 1.000\n");
        if (!out.empty() && !writeFrame(frame, out, scale)) {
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
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    PresetMenuEditor editor(folder, extension);
    auto* menu = new CPresetSubMenu(CRect(), nullptr, 0);
    editor.rebuildPresetMenu(menu);
    printMenu(menu, 0);
    menu->forget();
    return 0;
}

} // namespace

int layoutMain(int argc, char** argv) {
    std::string layout, enumFile, out, editorName, presetDir, extension;
    bool dump = false;
    bool gl = false, stats = false;
    int frames = 1;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
            frames = std::atoi(v);
            ++i;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--dump-tree") {
            dump = true;
        } else {
            return usage();
        }
    }
    if (!presetDir.empty()) {
        if (extension.empty() || !layout.empty() || !editorName.empty()) {
            return usage();
        }
        return presetMenuMain(presetDir, extension);
    }
    if (!editorName.empty() && layout.empty() && (dump || stats || !out.empty())) {
        return editorMain(editorName, dump, out, scale, gl, frames, stats);
    }
    if (layout.empty() || !editorName.empty() || (!dump && out.empty())) {
        return usage();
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
    editor.build(text);
    CFrame* frame = editor.theFrame();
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
