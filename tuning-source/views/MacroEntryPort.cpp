/*
 * Passes what the macro views ask on to the engine, the editor's listener, or the tuning table
 * found in the frame. Without an engine, writes are dropped and reads answer a fixed fallback such
 * as 0, -1, false or an empty list, so callers need no check of their own. Messages to the editor
 * and the table travel as a temporary control with a tag and a value. Snapping gathers the
 * engine's settings into one struct first, then hands them to the ratio search together with the
 * active scale's period.
 */
#include "tuning-source/views/MacroEntryPort.h"

#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/engine/common/EngineEditor.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"

#include <cmath>
#include <mutex>

using namespace VSTGUI;

namespace zirade {

namespace {

// The first view of the frame's tree that is a tuning table.
CView* findTuningTable(CView* view) {
    // tellTuningTable passes the frame in unchecked, so a missing frame ends here as "no table".
    if (!view) return nullptr;
    if (view->isTypeOf("TuningTable")) return view;
    // Depth first: a container's whole subtree is searched before its next sibling, and the first
    // match ends the search.
    if (auto* container = dynamic_cast<CViewContainer*>(view))
        for (CView* child : container->getChildren())
            if (CView* found = findTuningTable(child)) return found;
    return nullptr;
}

// A control that only carries a tag and a value to a listener.
void sendTag(CControlListener* listener, long tag, float value) {
    if (!listener) return;
    // The control lives on the stack for this one call, so a listener must not keep its pointer
    // after valueChanged returns.
    CControl message(CRect(), nullptr, tag);
    message.setValue(value);
    listener->valueChanged(&message);
}

} // namespace

MacroEntryPort::MacroEntryPort(EngineFace* engine, CControlListener* editor, CView* view)
    : engine_(engine), editor_(editor), view_(view) {}

void MacroEntryPort::push(EDLEntryPtr entry) {
    if (engine_ && entry) engine_->edits().pushEntry(std::move(entry));
}

bool MacroEntryPort::isUndoGroupOpen() const { return engine_ && engine_->edits().isUndoGroupOpen(); }

void MacroEntryPort::beginUndoGroup() {
    if (engine_) engine_->edits().beginUndoGroup();
}

void MacroEntryPort::endUndoGroup() {
    if (engine_) engine_->edits().endUndoGroup();
}

void MacroEntryPort::setParameterAutomated(int index, float value) {
    if (engine_) engine_->params().setParameterAutomated(index, value);
}

float MacroEntryPort::plainToNormalised(int index, float plain) const {
    return engine_ ? engine_->params().plainToNormalised(index, plain) : 0.0f;
}

float MacroEntryPort::parameterValue(int index) const { return engine_ ? engine_->params().getParameter(index) : 0.0f; }

double MacroEntryPort::parameterPlain(int index) const { return engine_ ? engine_->params().macroParameterPlain(index) : 0.0; }

int MacroEntryPort::learnTarget() const { return engine_ ? engine_->readouts().getMacroLearnTarget() : -1; }

void MacroEntryPort::setLearnTarget(int target) {
    if (engine_) engine_->edits().setMacroLearnTarget(target);
}

void MacroEntryPort::tellEditor(long tag, float value) { sendTag(editor_, tag, value); }

bool MacroEntryPort::tellTuningTable(long tag, float value) {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    // The table must also be a control listener; casting a null result stays null, so one test
    // below covers both cases. True means the message was delivered, not that the table acted on
    // it.
    auto* table = dynamic_cast<CControlListener*>(findTuningTable(frame));
    if (!table) return false;
    sendTag(table, tag, value);
    return true;
}

bool MacroEntryPort::isOwnJson(const JsonNode* tree) const { return engine_ && tree && engine_->params().readPresetJson(tree); }

bool MacroEntryPort::altKeyDown() const {
    CFrame* frame = view_ ? view_->getFrame() : nullptr;
    return frame && (frame->getModifierKeys() & kAlt);
}

bool MacroEntryPort::showsScaleMacros() const { return engine_ && engine_->readouts().editorShowsScaleMacros(); }

int MacroEntryPort::selectedMacro() const {
    const EngineEditor* editor = engine_ ? engine_->readouts().engineEditor() : nullptr;
    return editor ? editor->selectedMacro() : -1;
}

ScaleRef MacroEntryPort::activeScale() const { return engine_ ? engine_->scaleReads().getActiveScale() : ScaleRef(); }

int MacroEntryPort::activeScaleIndex() const { return engine_ ? engine_->scaleReads().getActiveScaleIndex() : -1; }

int MacroEntryPort::activeStepCount() const {
    ScaleRef scale = activeScale();
    return scale ? scale.lock()->getSize() : 0;
}

Ratio MacroEntryPort::stepInterval(int item) const {
    ScaleRef scale = activeScale();
    if (!scale) return Ratio(1.0, 1.0);
    // One lock spans both reads, so the numerator and denominator come from the same state of the
    // scale. The item is not range-checked here.
    auto locked = scale.lock();
    return Ratio(locked->stepNum(item), locked->stepDen(item));
}

bool MacroEntryPort::showsRatios() const {
    const EngineEditor* editor = engine_ ? engine_->readouts().engineEditor() : nullptr;
    // Without an editor the answer is true, so ratios are the fallback display.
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
    // Stays at -1/1 unless the active scale has a whole-number period.
    Ratio allowed{-1.0, 1.0};
    // Shared ownership keeps the converter alive during the search, which takes it by reference.
    std::shared_ptr<const LIMConvert> convert;
};

SnapSettings snapSettings(EngineFace& engine, const ScaleRef& active) {
    SnapSettings s;
    s.convert = engine.scaleReads().getLIMConvert();
    s.primeLimit = engine.snapPreferences().getSnapPrimeLimit();
    const Ratio maxError = engine.snapPreferences().getSnapMaxError();
    // Turns the largest error from a ratio into the converter's units, as its share of the period
    // on a logarithmic scale. With a 2/1 period of 1200 units, an error ratio of 2^(1/12) gives
    // 100.
    s.maxErrorUnits = std::log(maxError.value()) * s.convert->unitsPerPeriod /
                      std::log(s.convert->periodNum / s.convert->periodDen);
    s.tenney = engine.snapPreferences().getSnapTenneyHeight();
    s.compound = int(engine.snapPreferences().getSnapCompoundLimit());
    // The rows stay empty while the default prime table is in use.
    if (!engine.snapPreferences().isPrimeTableDefault()) s.rows = engine.snapPreferences().getGlobalPrimeTable();
    // A whole-number period may stand as a factor of its own.
    if (active) {
        auto locked = active.lock();
        if (locked->isPeriodIntegral()) s.allowed.set(locked->periodNum(), locked->periodDen());
    }
    return s;
}

} // namespace

std::vector<RatioApproximation> MacroEntryPort::approximations(const Ratio& ratio) const {
    if (!engine_) return {};
    const SnapSettings s = snapSettings(*engine_, activeScale());
    // The search gets the quotient, so 4/2 and 2/1 find the same approximations.
    return findRatioApproximations(ratio.num / ratio.den, s.primeLimit, s.maxErrorUnits, s.tenney, s.compound,
                                   *s.convert, PrimeRows(s.rows), s.allowed);
}

bool MacroEntryPort::snap(const Ratio& ratio, Ratio& snapped) const {
    if (!engine_) return false;
    const SnapSettings s = snapSettings(*engine_, activeScale());
    // Work on copies: the caller's result is written after a successful snap and is left as it was
    // when the answer is false.
    double num = ratio.num, den = ratio.den;
    const SnapResult r = snapToRatio(ratio.num / ratio.den, s.primeLimit, s.maxErrorUnits, s.tenney, s.compound,
                                     *s.convert, num, den, PrimeRows(s.rows), s.allowed, true, 5000);
    if (r != SnapResult::Snapped) return false;
    snapped = Ratio(num, den);
    return true;
}

MacroListRef MacroEntryPort::macroList(int scale) const {
    if (!engine_) return {};
    // Any negative scale means the global list. Any other value means the scale active now; the
    // index is not compared with it, so a caller that kept an index may get another scale's list.
    if (scale < 0) return engine_->readouts().globalMacroList();
    if (ScaleRef active = engine_->scaleReads().getActiveScale()) return active.macroList();
    return {};
}

} // namespace zirade
