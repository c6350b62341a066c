/*
 * Drives one scripted run of an editor: passes time in steps, echoes what popups and drags did,
 * and saves the frame's picture. Popup and drag lines go through Transcript::add, so memory and
 * stdout hold them in the same order. New popup records are copied over straight after each popup
 * and close, which keeps them in step with the other lines. A tick goes by whether the editor is
 * open and has a window, and writePng by window, OpenGL frame or software frame.
 */
#include "tools/editor-snapshot/DriverSession.h"

#include <cstdio>

#include "Libraries/Editor/OGLFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/x11/X11Display.h"
#include "tools/editor-snapshot/WindowMode.h"

#include <X11/Xlib.h>
#include <chrono>
#include <thread>

using namespace VSTGUI;

namespace zdriver {

void Transcript::add(const std::string& line) {
    lines.push_back(line);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<long> DriverMenus::popup(COptionMenu& menu, const CPoint& where) {
    std::vector<long> path = ScriptedMenuDriver::popup(menu, where);
    flush();
    return path;
}

void DriverMenus::close(COptionMenu& menu) {
    ScriptedMenuDriver::close(menu);
    flush();
}

void DriverMenus::flush() {
    // shown counts the records already copied, so each goes out once: with 3 records and shown at
    // 2, only record[2] is added.
    for (; shown < record.size(); ++shown) out.add(record[shown]);
}

int DriverDrags::doDrag(const DragItems& items, const CPoint&, CDIB*) {
    out.add("doDrag " + std::to_string(items.count()));
    // An empty queue answers 0, nothing dropped; otherwise the oldest answer is used up.
    if (answers.empty()) return 0;
    const int r = answers.front();
    answers.pop_front();
    return r;
}

std::string transcriptText(const Session& s, std::string text) {
    if (!s.scriptFolder.empty())
        for (size_t at; (at = text.find(s.scriptFolder)) != std::string::npos;) text.erase(at, s.scriptFolder.size());
    // The replacement is a backslash and the letter n, not a line break, so the search comes to an
    // end.
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
    return text;
}

Session::Session() = default;

Session::~Session() = default;

void Session::pump(bool draw) {
    for (int i = 0; i < 5; ++i) {
        if (input) XSync(input, False); // XTest's requests reach the server first
        if (Display* ui = x11::X11Display::get()) XSync(ui, False);
        x11::X11Display::dispatchPending();
        if (draw && open) editor->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Session::tick() {
    clock.advance(10);
    if (!open) {
        plug->idle();
        return;
    }
    if (window) {
        // Without idle work here, because the call below does it once per tick; pump(true) would
        // run it five more times.
        pump(false);
        editor->idle();
        if (afterIdle) afterIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    // The OpenGL frame does the idle work inside its drawing pass.
    if (auto* f = dynamic_cast<OGLFrame*>(frame); f && f->render) f->render->stepFrame();
    editor->idle();
    if (afterIdle) afterIdle();
}

bool Session::writePng(const std::string& path) {
    if (window) return window->writePng(frame, path);
    const CRect& size = frame->getViewSize();
    std::unique_ptr<CBitmap> target;
    if (auto* f = dynamic_cast<OGLFrame*>(frame); f && f->render) {
        // Steps once more so that the picture shows the present state, not the last tick's.
        f->render->stepFrame();
        const CRect r = f->render->getViewSize();
        target = std::make_unique<CBitmap>(int(r.getWidth()), int(r.getHeight()));
        if (!f->render->readBack(*target)) {
            std::fprintf(stderr, "editor_snapshot: cannot read the OpenGL frame back\n");
            return false;
        }
    } else {
        // At the frame's pixel scale, as its window would show it.
        const float scale = frame->getPixelScale();
        // Adding 0.5 rounds to the nearest pixel: 561 wide at scale 1.5 is 841.5 and becomes 842.
        target = std::make_unique<CBitmap>(int(size.getWidth() * scale + 0.5f),
                                           int(size.getHeight() * scale + 0.5f));
        frame->renderToDIB(*target, scale);
    }
    PngImage img = PngImage::fromPremultipliedBGRA(target->getPixels(), target->getWidth(), target->getHeight(),
                                                   target->getStride());
    std::string err;
    if (!writePngFile(path, img, &err)) {
        std::fprintf(stderr, "editor_snapshot: %s\n", err.c_str());
        return false;
    }
    return true;
}

} // namespace zdriver
