#include "tools/editor-snapshot/DriverWindow.h"

#include <X11/Xlib.h>

#include <memory>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/VGEditor.h"
#include "platform/gui/x11/X11FrameBackend.h"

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
    const Window w = Window(reinterpret_cast<uintptr_t>(frame->getBackend().getNativeWindow()));
    Window child = 0;
    return w && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

} // namespace zdriver
