/*
 * Makes the editor's frame for a real X window and asks the X server where that frame sits and
 * which popups are up. The factory notes the address of the answers kept inside the frame it made,
 * and windowAnswers() hands it out, so it is null until a first frame exists and usable only while
 * the latest frame lives.
 */
#include "tools/editor-snapshot/DriverWindow.h"

#include <X11/Xlib.h>

#include <memory>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/VGEditor.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/xlib/X11ErrorTrap.h"

using namespace VSTGUI;

namespace zdriver {

namespace {
scriptinput::FrameAnswers* gAnswers = nullptr;
}

CFrame* windowFrameFactory(VGEditor* editor, const CRect& r, void* parent, int flag) {
    auto* f = new scriptinput::AnsweringFrame<CGFrame>(r, parent, static_cast<VSTGUIEditorInterface*>(editor), flag,
                                                        editor, std::make_unique<x11::X11FrameBackend>());
    gAnswers = &f->answers;
    return f;
}

scriptinput::FrameAnswers* windowAnswers() { return gAnswers; }

bool frameOrigin(Display* d, CFrame* frame, int& x, int& y) {
    // Without a native window the X call is skipped, x and y stay as they were and the result is
    // false.
    const Window w = Window(reinterpret_cast<uintptr_t>(frame->getBackend().getNativeWindow()));
    Window child = 0;
    return w && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

std::string popupState(Display* d) {
    // A popup that closes meanwhile is gone, not an error.
    x11::X11ErrorTrap trap(d);
    std::string out = "popups";
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    bool any = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned k = 0; k < n; ++k) {
            XWindowAttributes wa;
            // A mapped 180x220 menu that passes this test adds " 180x220" to the line.
            if (!XGetWindowAttributes(d, children[k], &wa) || !wa.override_redirect || wa.map_state == IsUnmapped)
                continue;
            out += " " + std::to_string(wa.width) + "x" + std::to_string(wa.height);
            any = true;
        }
        if (children) XFree(children);
    }
    if (!any) out += " none";
    // A grab of our own succeeds only when no other client holds one.
    const int grab = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                  None, CurrentTime);
    // The grab is only a test and is given up at once; any status but GrabSuccess counts as
    // grabbed. XSync carries the release to the server while the trap still stands.
    if (grab == GrabSuccess) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return out + (grab == GrabSuccess ? " pointer free" : " pointer grabbed");
}

} // namespace zdriver
