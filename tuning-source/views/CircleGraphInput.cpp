// The circle graph's pointer handling: hover, the press rules of CirclePress,
// rim insertion, harmonic toggles, the angle drag with turns and typing a
// step's value at its label. UI thread; marker reads under their mutex.
#include <algorithm>
#include <cmath>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/CirclePress.h"
#include "tuning-source/views/EditorFace.h"

using namespace VSTGUI;

namespace zirade {

namespace {

using namespace circle;

constexpr float kCaptionStrip = 15;
constexpr CMouseEventResult kNoMoves = kMouseDownEventHandledButDontNeedMovedOrUpEvents;

// Position along the circumference of a pointer angle.
float positionOf(float angle) {
    // Arc length is angle times radius. A negative angle gets one circumference added, so -pi/2,
    // minus a quarter of the circle, becomes three quarters. Only one turn is added, so the angle
    // must not lie below -2 pi.
    const float p = angle * kRadius;
    return p < 0 ? p + kCircumference : p;
}

} // namespace

void CircleGraph::tellEditor(long tag, float v) {
    if (!listener) return;
    CTagUpdate message(tag, v);
    listener->valueChanged(&message);
}

// Works in two stages: the marker nearest in angle is found first, then its dot must really
// contain the point. The result is the marker's step number, not its list index, or -1. It locks
// markers.mutex itself, and std::mutex is not recursive, so a caller must not hold that lock.
int CircleGraph::stepDotAt(Point p, bool skipEnds) {
    std::lock_guard<std::mutex> hold(markers.mutex);
    std::vector<float> positions;
    positions.reserve(markers.items.size());
    for (auto& m : markers.items) positions.push_back(m->position);
    const int i = nearestByAngle(pointerAngle(centre(), p), positions, skipEnds, circumferenceIsPeriod);
    if (i < 0) return -1;
    const auto& m = static_cast<const CircleStepMarker&>(*markers.items[size_t(i)]);
    return dotContains(m.handle, p, dotSize) ? m.step : -1;
}

void CircleGraph::updateHover(const CPoint& where) {
    const Point p{float(where.h - size.left), float(where.v - size.top)};
    const float dist = distance(centre(), p);
    pointerOnName = nameBox.pointInside(CPoint(p.x, p.y));
    const int before = hoveredStep;
    if (innerMode == 0) {
        pointerInside = dist < innerRing(dotSize);
        hoveredHarmonic = -1;
        if (dist < kTickFar) {
            std::lock_guard<std::mutex> hold(harmonicMutex);
            std::vector<float> positions;
            for (const HarmonicMark& m : harmonicMarks) positions.push_back(m.position);
            const int i = nearestByAngle(pointerAngle(centre(), p), positions, false, false);
            if (i >= 0) hoveredHarmonic = harmonicMarks[size_t(i)].record;
        }
    } else {
        pointerInside = false;
        hoveredHarmonic = -1;
    }
    // Inside the inner circle no step is hovered.
    const int referenceBefore = hoveredReferenceStep;
    if (pointerInside) {
        hoveredStep = -1;
    } else if (hoverZone(dist, innerMode, dotSize) == Zone::Reference) {
        hoveredStep = -1;
        std::lock_guard<std::mutex> hold(referenceMarkers.mutex);
        std::vector<float> positions;
        for (auto& m : referenceMarkers.items) positions.push_back(m->position);
        const int i = nearestByAngle(pointerAngle(centre(), p), positions, false, circumferenceIsPeriod);
        hoveredReferenceStep = i >= 0 ? referenceMarkers.items[size_t(i)]->step : -1;
    } else {
        hoveredReferenceStep = -1;
        // Dots straddle the rim circle, so distances near kRadius count too: with a dotSize of 6,
        // up to 4 on either side. stepDotAt then still asks for a hit on a dot.
        if (hoverZone(dist, innerMode, dotSize) == Zone::Rim || std::fabs(dist - kRadius) <= dotSize / 2 + 1)
            hoveredStep = stepDotAt(p, false);
        else
            hoveredStep = -1;
    }
    // The hovered step's label shows through the clash rules.
    if (hoveredStep != before) requestMarkers();
    if (hoveredReferenceStep != referenceBefore) setDirty(true);
    setDirty(true);
}

// Collects what lies under the pointer into a PressInput, lets pressAction choose, and runs the
// choice. Only a step press can go on as a drag; the other cases return kNoMoves, so no move or up
// events follow.
CMouseEventResult CircleGraph::onMouseDown(CPoint& where, const long& buttons) {
    lastPointer = where;
    lastButtons = buttons;
    const Point p{float(where.h - size.left), float(where.v - size.top)};
    const CPoint local(p.x, p.y);
    PressInput in;
    in.buttons = buttons;
    in.onName = nameBox.pointInside(local);
    in.onHarmonics = harmonicsBox.pointInside(local);
    in.onUnits = unitsBox.pointInside(local);
    in.inBottomStrip = p.y >= float(size.getHeight()) - kCaptionStrip;
    in.distance = distance(centre(), p);
    in.dotUnderPointer = stepDotAt(p, false) >= 0;
    in.resetHeld = (buttons & widgets::resetModifier) != 0;
    in.dotSize = dotSize;
    in.innerMode = innerMode;
    in.generatorDriven = isGeneratorDriven();
    switch (pressAction(in)) {
    case PressAction::OpenInnerMenu:
        tellEditor(guiTag("kGUICircleGraphInner"), 1.0f);
        return kNoMoves;
    case PressAction::ShowHarmonics:
        tellEditor(guiTag("kCircleGraphInner"), 0.0f);
        return kNoMoves;
    case PressAction::ShowRuler:
        tellEditor(guiTag("kCircleGraphInner"), 1.0f);
        return kNoMoves;
    case PressAction::ShowReference:
        tellEditor(guiTag("kCircleGraphInner"), 2.0f);
        return kNoMoves;
    case PressAction::InsertStep:
        postRimInsertion(in.distance, positionOf(pointerAngle(centre(), p)));
        return kNoMoves;
    case PressAction::ClearHarmonics:
        if (engine) post(std::make_unique<HarmonicStepEDLEntry>(engine->scaleReads().getActiveScaleIndex(), -1, 0));
        return kNoMoves;
    case PressAction::ToggleHarmonics:
        toggleHarmonicsAt(p);
        return kNoMoves;
    case PressAction::Consumed:
        return kNoMoves;
    case PressAction::StepPress:
        break;
    }
    pressStep(where, buttons);
    // Step 0 can be pressed but not dragged. Its result still lets move events through, and
    // onMouseMoved then treats them as hover. Once a drag has started, the press point is passed
    // to the move handler at once.
    if (!dragging) return pressedStep == 0 ? kMouseEventHandled : kNoMoves;
    return onMouseMoved(where, buttons);
}

// Copies the markers under the lock and releases it before the geometry runs and the entries are
// posted. If rimInsertion finds no place, nothing is posted.
void CircleGraph::postRimInsertion(float dist, float position) {
    if (!engine) return;
    std::vector<RimMarker> rim;
    {
        std::lock_guard<std::mutex> hold(markers.mutex);
        for (auto& m : markers.items) rim.push_back({m->position, m->step});
    }
    const std::optional<Insertion> ins =
        rimInsertion(dist, dotSize, position, rim, stepCount, periodInterval, viewStart, viewSpan, circumferenceIsPeriod);
    if (!ins) return;
    // The position is a logarithmic size, so it becomes a ratio by exponent: with a periodRatio of
    // 2 and 1200 units per period, 700 units give 2^(700/1200), about 1.498.
    const double ratio = std::pow(periodRatio, ins->units / unitsPerPeriod);
    auto entry = makeTuningTableEDLEntry(TuningTableEDLEntry::kInsertSingleLine, engine->scaleReads().getActiveScaleIndex(), 0, -1);
    entry->ratios.push_back({ins->index, ratio, 1.0});
    // The selection counts one higher than the insertion index, as step 0 is the tonic: a line
    // inserted at index 4 is selected as step 5.
    entry->selection.push_back(ins->index + 1);
    post(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    post(std::move(entry));
}

void CircleGraph::toggleHarmonicsAt(Point p) {
    if (!engine) return;
    // The step whose dot lies on the pointer's angle at the rim.
    const Point rim = pointAt(centre(), kRadius, pointerAngle(centre(), p));
    const int step = stepDotAt(rim, true);
    if (step < 0 || step >= stepCount) return;
    bool shown = false;
    if (ScaleRef scale = engine->scaleReads().getActiveScale()) shown = scale->isHarmonicDisplayed(step);
    post(std::make_unique<HarmonicStepEDLEntry>(engine->scaleReads().getActiveScaleIndex(), step, shown ? 0 : 1));
}

// Repeats the nearest-then-contains test of stepDotAt on poolView, because the mutex is held from
// the search through the selection change and stepDotAt would lock it a second time. On return,
// dragging tells onMouseDown whether a drag began.
void CircleGraph::pressStep(CPoint& where, const long& buttons) {
    const Point p{float(where.h - size.left), float(where.v - size.top)};
    const bool rightClick = (buttons & kRight) || ((buttons & kLeft) && (buttons & kContextKey));
    const auto [fine, reset, alternateKey, state] = pressKeys(buttons);
    std::unique_lock<std::mutex> hold(markers.mutex);
    const std::vector<StepMarker*> view = poolView();
    std::vector<float> positions;
    positions.reserve(view.size());
    for (StepMarker* m : view) positions.push_back(m->position);
    const int index = nearestByAngle(pointerAngle(centre(), p), positions, false, circumferenceIsPeriod);
    pressedStep = -1;
    if (index >= 0) {
        const auto& m = static_cast<const CircleStepMarker&>(*view[size_t(index)]);
        if (dotContains(m.handle, p, dotSize)) pressedStep = m.step;
    }
    if (pressedStep < 0) {
        hold.unlock();
        if (selection) selection->clearSelection();
        markedMarkers.clear();
        return;
    }
    pressSelection(view, index, fine, reset, alternateKey);
    if (rightClick) {
        postRemoval();
        pressedStep = -1;
        deferredSelectStep = -1;
        return;
    }
    // beginValueEntry locks the same mutex, so it has to be free here or the thread would block on
    // itself.
    hold.unlock();
    if (alternateKey && reset && beginValueEntry(index)) {
        pressedStep = -1;
        return;
    }
    if (pressedStep == 0) return;
    angleDrag.start(pointerAngle(centre(), p), p.x);
    startDrag(where, buttons, state);
    circleState = state;
    // The span is captured at the start, so that a full turn is worth the same amount throughout
    // the drag.
    unitsPerTurn = rangeSpan();
    spanAtDragStart = unitsPerTurn;
}

CMouseEventResult CircleGraph::onMouseMoved(CPoint& where, const long& buttons) {
    lastPointer = where;
    lastButtons = buttons;
    // A drag needs the left button, a step above 0 and a drag that pressStep started; otherwise
    // the move only updates the hover.
    if (!(buttons & kLeft) || pressedStep <= 0 || !dragging) {
        updateHover(where);
        return kMouseEventHandled;
    }
    return dragByAngle(where, buttons);
}

CMouseEventResult CircleGraph::dragByAngle(CPoint& where, const long& buttons) {
    const Point p{float(where.h - size.left), float(where.v - size.top)};
    const float a = pointerAngle(centre(), p);
    const bool fine = (buttons & widgets::fineModifier) != 0;
    // Rebuilds the modifier bits in the layout of circleState, 16 for fine and 64 for alternate,
    // so that the two can be compared by exclusive or.
    const long state = kLeft | (fine ? 16 : 0) | ((buttons & widgets::altModifier) ? 64 : 0);
    // A changed modifier restarts the gesture at the pointer, so nothing jumps.
    if ((state ^ circleState) & (16 | 64)) {
        angleDrag.start(a, p.x);
        // A change of the alternate bit takes the step's value from the scale again, rather than
        // going on from the drag's own. Scale values are indexed without the tonic, hence
        // pressedStep - 1.
        if ((state ^ circleState) & 64) {
            if (engine)
                if (ScaleRef scale = engine->scaleReads().getActiveScale()) dragValue = scale->stepNormalized(pressedStep - 1);
        }
        dragStartValue = dragValue;
        circleState = state;
        return kMouseEventHandled;
    }
    if (!angleDrag.move(a, p.x)) return kMouseEventHandled;
    const double arc = angleDrag.arc(unitsPerTurn);
    if (arc == 0.0) return kMouseEventHandled;
    // The edit opens at the first real movement, so a press without one leaves no edit begun.
    if (editNotBegun) {
        beginEdit();
        editNotBegun = false;
    }
    deferredSelectStep = -1;
    const double change = dragChange(arc, periodRatio, unitsPerPeriod, fine, fineByDefault);
    // Each move is computed from dragStartValue, not from the last result, so clamping does not
    // pile up. The circle:: prefix is needed because the member dragValue hides the function of
    // that name.
    dragValue = std::clamp(circle::dragValue(dragStartValue, change), double(vmin), double(vmax));
    value = float(dragValue);
    bounceValue();
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

// Places the text control over the step's label, loads the step's value and opens it for typing.
// It returns false when labelEntryTag refuses or the index is out of range, and pressStep then
// goes on to the drag.
bool CircleGraph::beginValueEntry(int index) {
    const long tag = labelEntryTag(scaleLabels, pressedStep, valuesAsUnits);
    if (tag < 0) return false;
    Point at{};
    float angle = 0;
    {
        std::lock_guard<std::mutex> hold(markers.mutex);
        if (index < 0 || index >= markers.size()) return false;
        angle = angleOf(markers.items[size_t(index)]->position);
    }
    valueEntryTag = int(tag);
    // The box of "8888.88" over the step's label, measured once per process (UI thread).
    static float w = 0, h = 0;
    if (w == 0 && font) {
        int th = 0;
        measureText(font, widgets::standardFontSize, "8888.88", &w, &th);
        h = float(th);
    }
    // Wide text needs more room at the sides: where the sine is 1 the centre moves out by half the
    // width, for example 24 for a width of 48; where it is 0 it does not move.
    at = pointAt(centre(), kStepLabel + std::fabs(std::sin(angle)) * w / 2, angle);
    valueEntryBox = CRect(size.left + at.x - w / 2, size.top + at.y - h / 2, size.left + at.x + w / 2,
                          size.top + at.y + h / 2);
    if (!attachedView) attachValueText();
    if (auto* text = dynamic_cast<CControl*>(attachedView)) {
        text->setTag(tag);
        if (engine)
            if (ScaleRef scale = engine->scaleReads().getActiveScale()) text->setValue(float(scale->stepNormalized(pressedStep - 1)));
        text->setViewSize(valueEntryBox);
        text->setMouseableArea(valueEntryBox);
        text->setVisible(true);
        CPoint middle(valueEntryBox.left + w / 2, valueEntryBox.top + h / 2);
        // A made-up double click at the middle goes through the control's own handler to start
        // typing, so tag, value and box have to be set before it.
        text->onMouseDown(middle, kLeft | kDoubleClick);
    }
    return true;
}

namespace {

// The value text typed at a label: shown only while its entry is open.
class LabelValueText : public CTuningTTText {
public:
    using CTuningTTText::CTuningTTText;
    // The base class runs first; if this text is still the frame's open entry afterwards, it stays
    // visible.
    void looseFocus() override {
        CTuningTTText::looseFocus();
        if (!pParentFrame || pParentFrame->getOpenEntry() != this) setVisible(false);
    }
};

} // namespace

void CircleGraph::attachValueText() {
    // The graph's parent holds it (a press may add children: the container
    // walks a copy of its list), so it sits over the graph and takes the keys.
    auto* parent = dynamic_cast<CViewContainer*>(getParentView());
    // Without a container as parent nothing is attached, and the cast in beginValueEntry then
    // yields null, which skips the typing.
    if (!parent) return;
    auto* text = new LabelValueText(CRect(), listener, -1, widgetEditorOf(listener), font, 1,
                                    int(widgets::standardFontSize), 0xff8bafc6, 0xff4ca0df, 1.0, 0.1);
    text->setVisible(false);
    parent->addView(text);
    setAttachedView(text);
}

} // namespace zirade
