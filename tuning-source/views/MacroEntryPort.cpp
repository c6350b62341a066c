#include "tuning-source/views/MacroEntryPort.h"

#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/macros/Macros.h"

#include <cmath>
#include <mutex>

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

double MacroEntryPort::parameterPlain(int index) const { return plug_ ? plug_->macroParameterPlain(index) : 0.0; }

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

Ratio MacroEntryPort::stepInterval(int item) const {
    ScaleRef scale = activeScale();
    if (!scale) return Ratio(1.0, 1.0);
    auto locked = scale.lock();
    return Ratio(locked->stepNum(item), locked->stepDen(item));
}

bool MacroEntryPort::showsRatios() const {
    const EngineEditor* editor = plug_ ? plug_->engineEditor() : nullptr;
    return !editor || editor->valueDisplay() == 0;
}

namespace {

// The global snap settings as the search takes them.
struct SnapSettings {
    int primeLimit = 0;
    double maxErrorUnits = 0.0;
    double tenney = 0.0;
    int compound = 0;
    std::vector<PrimeExponentRange> rows;
    Ratio allowed{-1.0, 1.0};
    std::shared_ptr<const LIMConvert> convert;
};

SnapSettings snapSettings(Plug& plug, const ScaleRef& active) {
    SnapSettings s;
    s.convert = plug.getLIMConvert();
    s.primeLimit = plug.getSnapPrimeLimit();
    const Ratio maxError = plug.getSnapMaxError();
    s.maxErrorUnits = std::log(maxError.value()) * s.convert->unitsPerPeriod /
                      std::log(s.convert->periodNum / s.convert->periodDen);
    s.tenney = plug.getSnapTenneyHeight();
    s.compound = int(plug.getSnapCompoundLimit());
    if (!plug.isPrimeTableDefault()) s.rows = plug.getGlobalPrimeTable();
    // A whole-number period may stand as a factor of its own.
    if (active) {
        auto locked = active.lock();
        if (locked->isPeriodIntegral()) s.allowed.set(locked->periodNum(), locked->periodDen());
    }
    return s;
}

} // namespace

std::vector<RatioApproximation> MacroEntryPort::approximations(const Ratio& ratio) const {
    if (!plug_) return {};
    const SnapSettings s = snapSettings(*plug_, activeScale());
    return findRatioApproximations(ratio.num / ratio.den, s.primeLimit, s.maxErrorUnits, s.tenney, s.compound,
                                   *s.convert, PrimeRows(s.rows), s.allowed);
}

bool MacroEntryPort::snap(const Ratio& ratio, Ratio& snapped) const {
    if (!plug_) return false;
    const SnapSettings s = snapSettings(*plug_, activeScale());
    double num = ratio.num, den = ratio.den;
    const SnapResult r = snapToRatio(ratio.num / ratio.den, s.primeLimit, s.maxErrorUnits, s.tenney, s.compound,
                                     *s.convert, num, den, PrimeRows(s.rows), s.allowed, true, 5000);
    if (r != SnapResult::Snapped) return false;
    snapped = Ratio(num, den);
    return true;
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
