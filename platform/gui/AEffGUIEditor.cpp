/*
 * Ties an editor to its effect and drives the frame from the host's idle call. Keys go in to the
 * frame and edit gestures go out to the effect; without a frame, keys count as unused and idle
 * does nothing.
 */
#include "platform/gui/AEffGUIEditor.h"

#include <mutex>

#include "platform/gui/StockControls.h"
#include "platform/vst2/AudioEffectX.h"

namespace VSTGUI {
long VSTGUIEditorInterface::getKnobMode() const { return getGlobalKnobMode(); }
} // namespace VSTGUI

AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e) {
    if (e) e->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    if (frame) {
        // Drops one reference; the frame is deleted only when no other holder remains.
        frame->forget();
        frame = nullptr;
    }
}

bool AEffGUIEditor::getRect(ERect** r) {
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    AEffEditor::open(ptr);
    return true;
}

void AEffGUIEditor::close() { AEffEditor::close(); }

void AEffGUIEditor::idle() {
    if (!frame) return;
    frame->processUiQueue();
    {
        // Held for the tick alone, so doIdleStuff and update start after this guard has let go.
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        frame->tick(); // ends a quiet deferred gesture
    }
    doIdleStuff();
    frame->update();
}

void AEffGUIEditor::doIdleStuff() {}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) { return frame && frame->onKeyDown(key) != -1; }
bool AEffGUIEditor::onKeyUp(VstKeyCode& key) { return frame && frame->onKeyUp(key) != -1; }

bool AEffGUIEditor::setKnobMode(int32_t val) {
    VSTGUI::setGlobalKnobMode(val);
    return true;
}

void AEffGUIEditor::beginEdit(long index) {
    // An effect that is null or not an AudioEffectX fails the cast, and the gesture is dropped.
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit(int32_t(index));
}

void AEffGUIEditor::endEdit(long index) {
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit(int32_t(index));
}
