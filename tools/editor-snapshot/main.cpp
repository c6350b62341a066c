// editor_snapshot: draws a scene or a draw script through a headless frame
// and writes the frame's pixels as a PNG (straight RGBA).
//   editor_snapshot (--scene NAME | --draw FILE) [--scale 1|2] [--time MS] --out FILE.png
//   editor_snapshot (--layout FILE [--enum FILE] | --editor probe) [--dump-tree] [--out FILE.png] [--scale 1|2]
//   editor_snapshot --preset-menu DIR --extension EXT
//   The layout and editor forms also take --window [--hold S] [--print-window].
// Exit 0 written, 1 usage or I/O error, 2 a script line that does not parse.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/PngImage.h"
#include "tools/editor-snapshot/DrawScript.h"
#include "tools/editor-snapshot/LayoutMode.h"

using namespace VSTGUI;

namespace {

class ScriptView : public CView {
public:
    ScriptView(const CRect& r, const DrawScript& s) : CView(r), script(s) {}
    void draw(CDrawContext* ctx) override { runDrawScript(script, ctx); }

private:
    const DrawScript& script;
};

int usage() {
    std::fprintf(stderr, "usage: editor_snapshot (--scene NAME | --draw FILE) [--scale 1|2] [--time MS] --out FILE.png\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    WindowOptions window;
    if (!takeWindowOptions(argc, argv, window)) return usage();
    if (wantsLayoutMode(argc, argv)) {
        return layoutMain(argc, argv, window);
    }
    if (window.window || window.printWindow || window.holdMs) return usage();
    std::string scene, drawFile, out;
    int scale = 1;
    unsigned long long timeMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--scene" && (v = next())) scene = v;
        else if (a == "--draw" && (v = next())) drawFile = v;
        else if (a == "--out" && (v = next())) out = v;
        else if (a == "--scale" && (v = next())) {
            if (std::strcmp(v, "1") == 0) scale = 1;
            else if (std::strcmp(v, "2") == 0) scale = 2;
            else return usage();
        } else if (a == "--time" && (v = next())) {
            char* end;
            timeMs = std::strtoull(v, &end, 10);
            if (*end) return usage();
        } else return usage();
    }
    if (out.empty() || scene.empty() == drawFile.empty()) return usage();

    std::string source;
    if (!scene.empty()) {
        source = sceneScript(scene);
        if (source.empty()) {
            std::fprintf(stderr, "editor_snapshot: unknown scene '%s'\n", scene.c_str());
            return 1;
        }
    } else {
        std::ifstream f(drawFile, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "editor_snapshot: cannot read %s\n", drawFile.c_str());
            return 1;
        }
        source.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    DrawScript script;
    int line = 0;
    std::string message;
    if (!parseDrawScript(source, script, line, message)) {
        std::fprintf(stderr, "%d: %s\n", line, message.c_str());
        return 2;
    }

    ManualClock clock(timeMs);
    auto* frame = new CFrame(CRect(0, 0, float(script.width), float(script.height)), nullptr, nullptr, nullptr, &clock);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(new ScriptView(CRect(0, 0, float(script.width), float(script.height)), script));
    }
    CBitmap target(script.width * scale, script.height * scale);
    frame->renderToDIB(target, float(scale));
    frame->forget();

    PngImage img = PngImage::fromPremultipliedBGRA(target.getPixels(), target.getWidth(), target.getHeight(),
                                                   target.getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
