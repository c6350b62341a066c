/*
 * Connects a plug-in editor to a VST3 host on X11. attached takes the host's run loop, starts a
 * timer on it and opens the editor; from then on onTimer delivers queued host calls and gives the
 * editor its idle time. removed undoes this, and the destructor calls it if the host has not.
 * Wheel and key events go straight to the editor.
 */
#include "Libraries/Plugin/VST3WrapEditorView.h"

#include <cstring>

#include "platform/vst2/AEffEditor.h"
#include "Libraries/Plugin/VST3Wrap.h"

using namespace Steinberg;

namespace {

// An empty rectangle stands for a missing editor or one that reports no size; frameChanged checks
// for it.
ViewRect rectOf(AEffEditor* editor) {
    ERect* r = nullptr;
    if (editor && editor->getRect(&r) && r) return ViewRect(r->left, r->top, r->right, r->bottom);
    return ViewRect(0, 0, 0, 0);
}

} // namespace

VST3WrapEditorView::VST3WrapEditorView(VST3Wrap* controller, AEffEditor* editor)
    : EditorView(controller), wrap(controller), editor(editor) {
    rect = rectOf(editor);
}

VST3WrapEditorView::~VST3WrapEditorView() {
    // The base class sets systemWindow in attached and clears it in removed, so the editor is not
    // closed a second time.
    if (systemWindow) removed();
}

tresult PLUGIN_API VST3WrapEditorView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kNotImplemented;
}

tresult PLUGIN_API VST3WrapEditorView::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultOk) return kResultFalse;
    // A frame without a run loop is accepted: the editor opens, but no timer drives it. The query
    // adds a reference, which removed gives back.
    if (plugFrame &&
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) == kResultOk && runLoop) {
        if (runLoop->registerTimer(this, kIdleMs) == kResultOk) {
            wrap->setRunLoopActive(true);
        }
    }
    editor->open(parent);
    // Comes after open, so that the size requested is that of the opened editor.
    frameChanged(1);
    return EditorView::attached(parent, type);
}

tresult PLUGIN_API VST3WrapEditorView::removed() {
    if (runLoop) {
        // Every handler and timer goes before the editor closes.
        runLoop->unregisterTimer(this);
        runLoop->release();
        runLoop = nullptr;
        wrap->setRunLoopActive(false);
    }
    editor->close();
    return EditorView::removed();
}

tresult PLUGIN_API VST3WrapEditorView::onWheel(float distance) {
    return editor->onWheel(distance) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapEditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    // Key code and modifiers are cut to their low 8 bits: 0x0104 arrives as 0x04.
    VstKeyCode code{static_cast<int32_t>(key), static_cast<unsigned char>(keyCode & 0xFF),
                    static_cast<unsigned char>(modifiers & 0xFF)};
    return editor->onKeyDown(code) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapEditorView::onSize(ViewRect* newSize) {
    // Just records the size; the editor is not resized.
    if (newSize) rect = *newSize;
    return kResultOk;
}

tresult PLUGIN_API VST3WrapEditorView::setContentScaleFactor(ScaleFactor factor) {
    contentScale = factor;
    return kResultOk;
}

tresult PLUGIN_API VST3WrapEditorView::findParameter(int32, int32, Vst::ParamID& resultTag) {
    // -1 as an unsigned id is 0xFFFFFFFF, the SDK's value for no parameter.
    resultTag = static_cast<Vst::ParamID>(-1);
    return kResultOk;
}

void PLUGIN_API VST3WrapEditorView::onTimer() {
    wrap->flushHandlerCalls();
    editor->idle();
}

void VST3WrapEditorView::frameChanged(int32_t reason) {
    if (reason != 1 || !plugFrame) return;
    ViewRect size = rectOf(editor);
    // Moves the origin to zero: an editor at (10, 20, 410, 320) asks for (0, 0, 400, 300).
    ViewRect wanted(0, 0, size.getWidth(), size.getHeight());
    if (wanted.getWidth() <= 0 || wanted.getHeight() <= 0) return;
    plugFrame->resizeView(this, &wanted);
}

tresult PLUGIN_API VST3WrapEditorView::queryInterface(const TUID iid, void** obj) {
    // The casts matter: each base interface has its own address inside the object, and the host
    // must get the one it asked for. The reference added here belongs to the caller.
    if (FUnknownPrivate::iidEqual(iid, Vst::IParameterFinder::iid)) {
        addRef();
        *obj = static_cast<Vst::IParameterFinder*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        addRef();
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    return EditorView::queryInterface(iid, obj);
}
