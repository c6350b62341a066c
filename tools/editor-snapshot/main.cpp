// editor_snapshot: draws a scene or a draw script through a headless frame,
// software or OpenGL, and writes the frame's pixels as a PNG (straight RGBA);
// the layout and editor forms are LayoutMode's. Usage.cpp lists the options.
// Exit 0 written, 1 I/O error, 2 usage error or a script line that does not parse.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/OGLFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tools/editor-snapshot/ClientDriver.h"
#include "tools/editor-snapshot/DrawScript.h"
#include "tools/editor-snapshot/DriverEnvironment.h"
#include "tools/editor-snapshot/LayoutMode.h"
#include "tools/editor-snapshot/Usage.h"
#include "tools/editor-snapshot/ZiradeDriver.h"

using namespace VSTGUI;

namespace {

// Replays the whole draw script at each draw. It keeps only a reference, so the script must
// outlive the view; in drawScript it does, as the frame is released before the caller's script
// goes away.
class ScriptView : public CView {
public:
    ScriptView(const CRect& r, const DrawScript& s) : CView(r), script(s) {}
    void draw(CDrawContext* ctx) override { runDrawScript(script, ctx); }

private:
    const DrawScript& script;
};

// The OpenGL frame on a headless surface, stepped here (no render thread),
// zoomed by the scale; null when OpenGL does not start.
OGLFrame* makeGLFrame(const DrawScript& script, int scale, ManualClock& clock) {
    std::string why;
    // On failure this fills why with the reason that the message at the end prints.
    if (eglHeadlessAvailable(&why)) {
        // These are process-wide switches and are set before the frame is built, so that it starts
        // up in manual stepping.
        OpenGLView::setManualStepping(true);
        drawBitmapHook = glDrawBitmapHook;
        openGLEnabled = true;
        auto* f = new OGLFrame(CRect(0, 0, float(script.width), float(script.height)), nullptr, nullptr, nullptr, 0, 0);
        // The constructor cannot return a failure, so a missing render marks a frame that did not
        // start. It is released with forget and the caller falls back to software.
        if (f->render) {
            f->setClock(&clock);
            // The frame is built at the script's size and then enlarged: a 400 by 300 script at
            // scale 2 gets zoom 2 and a size of 800 by 600, so the drawing fills the larger
            // surface.
            if (scale != 1) {
                f->setZoom(float(scale));
                f->setSize(float(script.width * scale), float(script.height * scale));
            }
            // The caller now owns the frame and has to call forget on it.
            return f;
        }
        f->forget();
        why = "the OpenGL frame did not start";
    }
    std::fprintf(stderr, "editor_snapshot: OpenGL unavailable (%s), drawn in software\n", why.c_str());
    return nullptr;
}

// The script's pixels at the scale: through OpenGL when asked and available,
// else in software. False with a message on stderr.
bool drawScript(const DrawScript& script, bool gl, int scale, unsigned long long timeMs,
                std::unique_ptr<CBitmap>& target) {
    // The frame keeps a pointer to this local clock, which is why forget is called before the
    // function returns. A fixed time makes time-dependent drawing repeatable.
    ManualClock clock(timeMs);
    OGLFrame* glFrame = gl ? makeGLFrame(script, scale, clock) : nullptr;
    CFrame* frame = glFrame;
    if (!frame)
        frame = new CFrame(CRect(0, 0, float(script.width), float(script.height)), nullptr, nullptr, nullptr, &clock);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(new ScriptView(CRect(0, 0, float(script.width), float(script.height)), script));
    }
    bool ok = true;
    if (glFrame) {
        // No render thread runs, so this one step draws the frame; reading back before it would
        // find nothing drawn.
        glFrame->render->stepFrame();
        // The bitmap takes its size from the render view, which already includes the scale.
        const CRect r = glFrame->render->getViewSize();
        target = std::make_unique<CBitmap>(int(r.getWidth()), int(r.getHeight()));
        if (!glFrame->render->readBack(*target)) {
            std::fprintf(stderr, "editor_snapshot: cannot read the OpenGL frame back\n");
            // target is already allocated at this point but holds no valid picture, so callers
            // have to go by the result and not by the pointer.
            ok = false;
        }
    } else {
        // Here the frame stays at the script's size and the scale is applied while rendering: 400
        // by 300 at scale 2 fills an 800 by 600 bitmap.
        target = std::make_unique<CBitmap>(script.width * scale, script.height * scale);
        frame->renderToDIB(*target, float(scale));
    }
    frame->forget();
    return ok;
}

} // namespace

// Picks the form to run: help first, then the client driver, the zirade driver, the layout mode,
// and last the scene or draw script handled here. The order matters when the arguments fit more
// than one form.
int main(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printUsage(stdout);
        return 0;
    }
    // The driver runs again in a private environment, with all its arguments.
    if ((wantsZiradeDriver(argc, argv) || wantsClientDriver(argc, argv)) && !zdriver::runPrivately(argc, argv)) return 1;
    WindowOptions window;
    // Comes before the dispatch because the drivers and the layout mode all receive these options.
    if (!takeWindowOptions(argc, argv, window)) return usageError();
    if (wantsClientDriver(argc, argv)) return clientDriverMain(argc, argv, window);
    if (wantsZiradeDriver(argc, argv)) return ziradeDriverMain(argc, argv, window);
    if (wantsLayoutMode(argc, argv)) {
        return layoutMain(argc, argv, window);
    }
    // Drawing a scene or script has no window, so window options are an error in this form.
    if (window.window || window.printWindow || window.holdMs) return usageError();
    std::string scene, drawFile, out;
    int scale = 1;
    bool gl = false;
    unsigned long long timeMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the value, or gives null at the end of the arguments. The && in each test
        // calls it only after the name has matched, so a value is consumed once; a missing one
        // falls through to the usage error.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--scene" && (v = next())) scene = v;
        else if (a == "--draw" && (v = next())) drawFile = v;
        else if (a == "--out" && (v = next())) out = v;
        else if (a == "--scale" && (v = next())) {
            if (std::strcmp(v, "1") == 0) scale = 1;
            else if (std::strcmp(v, "2") == 0) scale = 2;
            else return usageError();
        } else if (a == "--backend" && (v = next())) {
            if (std::strcmp(v, "sw") == 0) gl = false;
            else if (std::strcmp(v, "gl") == 0) gl = true;
            else return usageError();
        } else if (a == "--time" && (v = next())) {
            char* end;
            timeMs = std::strtoull(v, &end, 10);
            // *end catches trailing text such as "12x". An empty argument leaves end at its start,
            // where *end is already zero, so !*v has to catch that case.
            if (*end || !*v) return usageError();
        } else return usageError();
    }
    // The two empty() results are equal when both or neither of --scene and --draw were given, so
    // exactly one source is required.
    if (out.empty() || scene.empty() == drawFile.empty()) return usageError();

    std::string source;
    if (!scene.empty()) {
        source = sceneScript(scene);
        // An empty script stands for an unknown scene name. A draw file is not tested this way; an
        // empty one goes on to the parser.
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
    // On failure line and message say where and why, and the exit status is 2, unlike the 1 used
    // for files that cannot be read or written.
    if (!parseDrawScript(source, script, line, message)) {
        std::fprintf(stderr, "%d: %s\n", line, message.c_str());
        return 2;
    }

    std::unique_ptr<CBitmap> target;
    // drawScript has already printed its message when it returns false.
    if (!drawScript(script, gl, scale, timeMs, target)) return 1;
    // Converts the premultiplied BGRA pixels to the straight RGBA a PNG holds. The stride is
    // passed separately because a bitmap row may be longer than its width in pixels.
    PngImage img = PngImage::fromPremultipliedBGRA(target->getPixels(), target->getWidth(), target->getHeight(),
                                                   target->getStride());
    std::string err;
    if (!writePngFile(out, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
