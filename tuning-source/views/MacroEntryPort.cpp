#include "tuning-source/views/MacroEntryPort.h"

#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/macros/Macros.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// The first view of the frame's tree that is a tuning table.
CView* findTuningTable(CView* view) {
    if (!view) return nullptr;
    if (view->isTypeOf("TuningTable")) return view;
    if (auto* container = dynamic_cast<CViewContainer*>(view))
        for (CView* child : container->getChildren())
            if (CView* found = findTuningTable(child)) return found;
    return nullptr;
}

// A control that only carries a tag and a value to a listener.
void sendTag(CControlListener* listener, long tag, float value) {
    if (!listener) return;
    CControl message(CRect(), nullptr, tag);
    message.setValue(value);
    listener->valueChanged(&message);
}

} // namespace

MacroEntryPort::MacroEntryPort(Plug* plug, CControlListener* editor, CView* view)
    : plug_(plug), editor_(editor), view_(view) {}

void MacroEntryPort::push(EDLEntryPtr entry) {
    if (plug_ && entry) plug_->pushEntry(std::move(entry));
}

bool MacroEntryPort::isUndoGroupOpen() const { return plug_ && plug_->isUndoGroupOpen(); }

void MacroEntryPort::beginUndoGroup() {
    if (plug_) plug_->beginUndoGroup();
}

void MacroEntryPort::endUndoGroup() {
    if (plug_) plug_->endUndoGroup();
}

void MacroEntryPort::setParameterAutomated(int index, float value) {
    if (plug_) plug_->setParameterAutomated(index, value);
}

float MacroEntryPort::plainToNormalised(int index, float plain) const {
    return plug_ ? plug_->plainToNormalised(index, plain) : 0.0f;
}

float MacroEntryPort::parameterValue(int index) const { return plug_ ? plug_->getParameter(index) : 0.0f; }

int MacroEntryPort::learnTarget() const { return plug_ ? plug_->midi().getMacroLearnTarget() : -1; }

void MacroEntryPort::setLearnTarget(int target) {
    if (plug_) plug_->setMacroLearnTarget(target);
}

void MacroEntryPort::tellEditor(long tag, float value) { sendTag(editor_, tag, value); }

bool MacroEntryPort::tellTuningTable(long tag, float value) {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    auto* table = dynamic_cast<CControlListener*>(findTuningTable(frame));
    if (!table) return false;
    sendTag(table, tag, value);
    return true;
}

bool MacroEntryPort::isOwnJson(const JsonNode* tree) const { return plug_ && tree && plug_->readPresetJson(tree); }

bool MacroEntryPort::altKeyDown() const {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    return frame && (frame->getModifierKeys() & kAlt);
}

bool MacroEntryPort::showsScaleMacros() const { return plug_ && plug_->editorShowsScaleMacros(); }

int MacroEntryPort::selectedMacro() const {
    const EngineEditor* editor = plug_ ? plug_->engineEditor() : nullptr;
    return editor ? editor->selectedMacro() : -1;
}

ScaleRef MacroEntryPort::activeScale() const { return plug_ ? plug_->getActiveScale() : ScaleRef(); }

int MacroEntryPort::activeScaleIndex() const { return plug_ ? plug_->getActiveScaleIndex() : -1; }

int MacroEntryPort::activeStepCount() const {
    ScaleRef scale = activeScale();
    return scale ? scale.lock()->getSize() : 0;
}

MacroEntryPort::ListRef MacroEntryPort::macroList(int scale) const {
    ListRef ref;
    if (!plug_) return ref;
    if (scale < 0) {
        ref.list = plug_->globalMacroList();
        return ref;
    }
    ref.scale = plug_->getActiveScale();
    if (ref.scale) ref.list = &ref.scale.lock()->macros;
    return ref;
}

} // namespace zirade
