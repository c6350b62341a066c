#include "tuning-source/views/KeyboardPort.h"

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/Plug.h"

using namespace VSTGUI;

namespace zirade {

KeyboardPort::KeyboardPort(Plug* plug, CControlListener* editor, CView* view)
    : plug_(plug), editor_(editor), view_(view) {}

void KeyboardPort::push(EDLEntryPtr entry) {
    if (plug_ && entry) plug_->pushEntry(std::move(entry));
}

void KeyboardPort::tellEditor(long tag, float value) {
    if (!editor_) return;
    CTagUpdate message(tag, value);
    editor_->valueChanged(&message);
}

void KeyboardPort::editEditor(long tag, float value) {
    if (!editor_) return;
    CTagUpdate message(tag, value);
    editor_->controlBeginEdit(&message);
    editor_->valueChanged(&message);
    editor_->controlEndEdit(&message);
}

bool KeyboardPort::isOwnJson(const JsonNode* tree) const { return plug_ && tree && plug_->readPresetJson(tree); }

bool KeyboardPort::altKeyDown() const {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    return frame && (frame->getModifierKeys() & kAlt);
}

ScaleRef KeyboardPort::activeScale() const { return plug_ ? plug_->getActiveScale() : ScaleRef(); }

int KeyboardPort::activeScaleIndex() const { return plug_ ? plug_->getActiveScaleIndex() : 0; }

int KeyboardPort::transposition() const { return plug_ ? plug_->sumTransposeOffsets() : 0; }

bool KeyboardPort::filterUnmappedNotes() const { return plug_ && plug_->filterUnmappedNotes(); }

void KeyboardPort::alert(const std::string& text) { Alerts::instance().add("Sorvane Zirade", text); }

} // namespace zirade
