/*
 * Passes the keyboard's requests on to the engine, the editor and the frame. Edits go into the
 * engine's entry queue, messages go to the editor as short-lived tag updates, and queries read the
 * engine directly. Each path checks its pointer first and falls back to doing nothing or to a
 * neutral answer.
 */
#include "tuning-source/views/KeyboardPort.h"

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/common/EngineFace.h"

using namespace VSTGUI;

namespace zirade {

KeyboardPort::KeyboardPort(EngineFace* engine, CControlListener* editor, CView* view)
    : engine_(engine), editor_(editor), view_(view) {}

void KeyboardPort::push(EDLEntryPtr entry) {
    if (engine_ && entry) engine_->edits().pushEntry(std::move(entry));
}

void KeyboardPort::tellEditor(long tag, float value) {
    if (!editor_) return;
    CTagUpdate message(tag, value);
    editor_->valueChanged(&message);
}

void KeyboardPort::editEditor(long tag, float value) {
    if (!editor_) return;
    // The message lives on the stack for this call only, so a listener must not keep its address.
    CTagUpdate message(tag, value);
    editor_->controlBeginEdit(&message);
    editor_->valueChanged(&message);
    editor_->controlEndEdit(&message);
}

bool KeyboardPort::isOwnJson(const JsonNode* tree) const { return engine_ && tree && engine_->params().readPresetJson(tree); }

bool KeyboardPort::altKeyDown() const {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    return frame && (frame->getModifierKeys() & kAlt);
}

ScaleRef KeyboardPort::activeScale() const { return engine_ ? engine_->scaleReads().getActiveScale() : ScaleRef(); }

// Without an engine the answer is 0, which a caller cannot tell from a real index 0.
int KeyboardPort::activeScaleIndex() const { return engine_ ? engine_->scaleReads().getActiveScaleIndex() : 0; }

int KeyboardPort::transposition() const { return engine_ ? engine_->scaleReads().sumTransposeOffsets() : 0; }

bool KeyboardPort::filterUnmappedNotes() const { return engine_ && engine_->snapPreferences().filterUnmappedNotes(); }

void KeyboardPort::alert(const std::string& text) { Alerts::instance().add("Sorvane Zirade", text); }

} // namespace zirade
