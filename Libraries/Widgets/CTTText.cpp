/*
 * Shows a parameter's text and turns drags, wheel turns, reset clicks and typing into value
 * changes. A press goes through pressPrelude first; what that leaves over starts a drag, which
 * onMouseMoved carries on and onMouseUp ends. Typing runs from takeFocus through onKeyDown to
 * looseFocus, which commits or restores the text. The shown text comes from the editor for the
 * current tag, while the gesture keeps the tag it began with, so the two can differ when a cell is
 * renamed. Two flags, dragOpen and entryGesture, record which begin still needs its end.
 */
#include "Libraries/Widgets/CTTText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
constexpr size_t kTextBytes = 256; // the text edit's 255 bytes and the terminator
// The drag distance that counts as 1 before the speed is applied: at speed 1 and step 0, moving up
// by 100 adds 0.25 to the value.
constexpr float kDragPixels = 400;
} // namespace

// Without steps the threshold stays 0, which avoids a division by zero and keeps a stepped drag
// from firing. With 20 steps it is 400 / 20 = 20.
CTTText::CTTText(const CRect& size, CControlListener* l, long t, iWidgetEditor* ed, const TTFont* f, int align,
                 int fs, uint32_t numberCol, bool toggle, double coarse, double fine, uint32_t unitCol, float st,
                 int steps, bool split)
    : CTextEdit(size, l, t), editor(ed), font(f), alignment(align), fontSize(fs), numberColour(numberCol),
      unitColour(unitCol), toggleDefault(toggle), coarseSpeed(coarse), fineSpeed(fine), step(st), numSteps(steps),
      stepThreshold(steps > 0 ? kDragPixels / float(steps) : 0), splitDraw(split) {
    setWantsFocus(true);
    setHoriAlign(kCenterText);
    setFontColor(kBlackCColor);
    setBackColor(kWhiteCColor);
    mouseableArea = size;
    if (editor) {
        char buf[kTextBytes];
        editor->getParameterDisplay(int32_t(tag), buf, sizeof buf, displayMode, -1);
        text = buf;
    }
}

// Members left out of the list take their header defaults. The cache pointers must be null here,
// or both destructors would release the same slots; rememberedValue is back at -1, so the copy has
// no earlier value to toggle to.
CTTText::CTTText(const CTTText& o)
    : CTextEdit(o), CHighlightControl(o), nControlMouse(o), nCanDisable(o), nCanMIDILearn(o), nCanLink(o),
      editor(o.editor), font(o.font), alignment(o.alignment), fontSize(o.fontSize), numberColour(o.numberColour),
      unitColour(o.unitColour), disabledColour(o.disabledColour), toggleDefault(o.toggleDefault),
      coarseSpeed(o.coarseSpeed), fineSpeed(o.fineSpeed), step(o.step), numSteps(o.numSteps),
      stepThreshold(o.stepThreshold), sensitivity(o.sensitivity), splitDraw(o.splitDraw), displayMode(o.displayMode),
      autoSize(o.autoSize), hideUnit(o.hideUnit), splitNumber(o.splitNumber), noTextEntry(o.noTextEntry) {
    // A copy starts idle: no drag, entry, capture or cache slots of the original.
    open = false;
    captured = false;
}

CTTText::~CTTText() {
    StaticTextLabelCache::instance().release(numberCache);
    StaticTextLabelCache::instance().release(unitCache);
    if (open) {
        open = false;
        if (pParentFrame && pParentFrame->getOpenEntry() == this) pParentFrame->setOpenEntry(nullptr);
    }
    // Its row may be going too: the gesture ends outside the row's context.
    if (entryGesture || dragOpen) CTextEdit::endEdit();
    if (captured) capture(true, true);
    // Cleared only after the gesture's end has been sent, so that the base destructors have no
    // listener left to call.
    listener = nullptr;
}

// A space is not a number character, so "12.5 dB" splits into "12.5" and " dB".
bool CTTText::isNumberChar(char c) const {
    return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.';
}

bool CTTText::wantsFocus() const { return wantsFocusFlag && !disabled && !noTextEntry; }

// Does not end a running drag: moves are ignored from here on, and onMouseUp still sends the
// gesture's end.
void CTTText::setDisabled(bool on) {
    disabled = on;
    setWantsFocus(!on);
    setDirty(true);
}

void CTTText::setMIDILearn(bool on) {
    midiLearn = on;
    setDirty(true);
}

void CTTText::setLinked(bool on) {
    linked = on;
    setDirty(true);
}

void CTTText::setSteps(float st, int steps, float sens) {
    step = st;
    numSteps = steps;
    sensitivity = sens;
    stepThreshold = steps > 0 ? kDragPixels / float(steps) : 0;
}

void CTTText::setDisplayMode(uint8_t mode) {
    displayMode = mode;
    refreshText();
    setDirty(true);
}

void CTTText::setAutoSize(bool on) {
    autoSize = on;
    if (on && font) {
        float w = 0;
        int h = 0;
        // The width of two digits is the least the mouse area may shrink to, so that a short text
        // such as "1" can still be hit.
        measureText(font, float(fontSize), "88", &w, &h);
        minTextWidth = w;
        minTextHeight = float(h);
    }
    updateMouseableArea();
}

void CTTText::setNumberColour(uint32_t c) {
    numberColour = c;
    setDirty(true);
}

void CTTText::refreshText() { setValue(value); }

// The value is stored as given, with no clamping. With an editor the text is asked for by tag and
// not made from v, so calling this with the current value is enough to refresh it.
void CTTText::setValue(float v) {
    value = v;
    if (editor) {
        char buf[kTextBytes];
        editor->getParameterDisplay(int32_t(tag), buf, sizeof buf, displayMode, -1);
        // Assigning only a changed text keeps a steady redraw free of allocations.
        if (std::strcmp(buf, text.c_str()) != 0) {
            text = buf;
            setDirty(true);
        }
    }
    // The area follows the width of the text, so it is measured again after each change.
    if (autoSize) updateMouseableArea();
}

void CTTText::updateMouseableArea() {
    if (!autoSize) {
        mouseableArea = size;
        return;
    }
    float w = 0;
    int h = 0;
    if (font) measureText(font, float(fontSize), text.c_str(), &w, &h);
    // Without a font both measures are 0 and the minimum sizes apply.
    const float width = std::max(w, minTextWidth), height = std::max(float(h), minTextHeight);
    const float top = size.top + (size.height() - height) / 2;
    float left = size.left;
    // Alignment 1 centres, 2 is right and anything else is left. In a view 100 wide, a centred
    // text of 40 starts 30 from the left edge.
    if (alignment == 1) left = size.left + (size.width() - width) / 2;
    else if (alignment == 2) left = size.right - width;
    mouseableArea = CRect(left, top, left + width, top + height);
}

// Both buffers need a capacity of at least 1, as they are emptied first and the number is cut to
// leave room for its terminator.
void CTTText::splitText(char* number, char* unit, size_t capacity) const {
    *number = *unit = 0;
    const char* t = text.c_str();
    // A ratio stays whole: the colon is no number character, so "1:4" would otherwise break into
    // "1" and ":4".
    if (!splitNumber || std::strncmp(t, "1:", 2) == 0) {
        copyTextCut(number, capacity, t);
        return;
    }
    size_t n = 0;
    while (t[n] && isNumberChar(t[n])) ++n;
    n = std::min(n, capacity - 1);
    std::memcpy(number, t, n);
    number[n] = 0;
    // A text without a number part ("Off") shows whole, even with the unit hidden.
    if (n == 0) {
        copyTextCut(number, capacity, t);
        return;
    }
    if (!hideUnit) copyTextCut(unit, capacity, t + n);
}

void CTTText::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    setDirty(false);
    uint32_t nc = numberColour, uc = unitColour;
    // Later lines win: disabled overrides learn, and learn overrides linked.
    if (linked) nc = uc = kLinkedColour;
    if (midiLearn) nc = uc = kLearnColour;
    if (disabled) nc = uc = disabledColour;
    char number[kTextBytes], unit[kTextBytes];
    splitText(number, unit, kTextBytes);
    const float fs = float(fontSize);
    CRect r = size;
    if (splitDraw && alignment == 2) {
        // Right-aligned text is built from the right edge: the unit goes first, then the number in
        // the same rectangle moved left by the unit's drawn width.
        const float uw = ::drawText(ctx, r, font, unit, fs, 2, true, uc, &unitCache);
        r.offset(-uw, 0);
        ::drawText(ctx, r, font, number, fs, 2, true, nc, &numberCache);
    } else if (splitDraw && alignment == 0) {
        const float nw = ::drawText(ctx, r, font, number, fs, 0, true, nc, &numberCache);
        r.offset(nw, 0);
        ::drawText(ctx, r, font, unit, fs, 0, true, uc, &unitCache);
    } else if (splitDraw && alignment == 1 && *unit) {
        float nw = 0, uw = 0;
        measureText(font, fs, number, &nw, nullptr);
        measureText(font, fs, unit, &uw, nullptr);
        // Centres number and unit as one block: in a view 100 wide, parts of 30 and 20 start at
        // 25.
        r.left = size.left + (size.width() - nw - uw) / 2;
        r.right = std::max(r.right, r.left);
        const float drawn = ::drawText(ctx, r, font, number, fs, 0, true, nc, &numberCache);
        r.left += drawn;
        // A number wider than the space left would put the left edge past the right one; this
        // keeps the rectangle from turning inside out.
        r.right = std::max(r.right, r.left);
        ::drawText(ctx, r, font, unit, fs, 0, true, uc, &unitCache);
    } else {
        ::drawText(ctx, r, font, number, fs, alignment, true, nc, &numberCache);
    }
}

bool CTTText::pressPrelude(CPoint& where, long buttons, CMouseEventResult& result) {
    // The answer for a press that is used up here, since no drag follows; the branches that answer
    // otherwise overwrite it.
    result = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (disabled) return true;
    if (open) return true; // a click inside the open entry
    if (autoSize && !mouseableArea.pointInside(where)) {
        result = kMouseEventNotHandled;
        return true;
    }
    lastButtons = 0;
    mouseDownPoint = where;
    if (buttons & kApple) {
        result = kMouseEventNotImplemented;
        return true;
    }
    // All three must be down. This comes before the reset test, so a press that matches both
    // switches the mode and leaves the value alone.
    if ((buttons & (kLButton | kShift | kControl)) == (kLButton | kShift | kControl)) {
        displayMode = displayMode ? 0 : 1;
        refreshText();
        setDirty(true);
        return true;
    }
    if ((buttons & kLButton) && (buttons & widgets::resetModifier)) {
        resetToDefault();
        return true;
    }
    // With the focus already here, setFocusView could not be relied on to open the entry, so such
    // a double click goes on as a drag.
    if ((buttons & kDoubleClick) && !noTextEntry && (!pParentFrame || pParentFrame->getFocusView() != this)) {
        // takeFocus opens the entry and its gesture.
        if (pParentFrame) pParentFrame->setFocusView(this);
        else takeFocus();
        return true;
    }
    result = kMouseEventNotHandled;
    return false;
}

CMouseEventResult CTTText::onMouseDown(CPoint& where, const long& buttons) {
    CMouseEventResult result;
    if (pressPrelude(where, buttons, result)) return result;
    if (buttons & (kLButton | kRButton)) {
        dragStartPoint = where;
        lastDragY = where.v;
        lastButtons = buttons;
        // The stepped drag's pixels are kept across presses until a step fires.
        dragOpen = true;
        // The begin must come before any move is handled, so that every value the drag reports
        // falls inside the gesture.
        beginEdit();
        capture(false, true);
        if ((buttons & widgets::fineModifier) || (buttons & kRButton)) return kMouseEventHandled;
        // The pointer is still at mouseDownPoint, so this first call refreshes the text but
        // reports nothing.
        return onMouseMoved(where, buttons);
    }
    return kMouseEventNotHandled;
}

bool CTTText::keepPointerInFrame(const CPoint& where) {
    if (!enabled || !pParentFrame) return false;
    CPoint p = where;
    localToFrame(p);
    if (frameRectInViewUnits(*pParentFrame).pointInside(p)) return false;
    restorePointer();
    // Drag distance is measured from the restored position; otherwise the pointer's jump back
    // would count as movement.
    lastDragY = dragStartPoint.v;
    return true;
}

CMouseEventResult CTTText::onMouseMoved(CPoint& where, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Moves change the value only inside a drag that a press began.
    if (!dragOpen || !(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    // Renamed mid-drag (a recycled table row): the rest of the drag would
    // change another parameter, so it changes nothing until the release.
    if (getGestureTag() != tag) return kMouseEventHandled;
    if (keepPointerInFrame(where)) return kMouseEventHandled;
    const float d = (where.v - lastDragY) / kDragPixels;
    lastDragY = where.v;
    lastButtons = buttons;
    const bool fine = (buttons & widgets::fineModifier) || (buttons & kRButton);
    if (d != 0) {
        if (step == 0) {
            // Up is negative d, so it raises the value: 40 up gives d = -0.1, and at speed 0.5 the
            // value grows by 0.05.
            value = float(double(value) - double(d) * (fine ? fineSpeed : coarseSpeed));
        } else {
            // Adds up distance whatever its direction. At sensitivity 1 a coarse drag counts each
            // pixel as 1 and a fine one as 0.25.
            dragAccumulator += std::fabs(d * sensitivity * (fine ? 100.0f : kDragPixels));
            int count = 0;
            if (stepThreshold > 0 && dragAccumulator > stepThreshold) {
                // With a threshold of 20, a sum of 45 fires two steps and the remaining 5 is
                // dropped. The direction is that of the latest move alone.
                const int n = int(dragAccumulator / stepThreshold);
                dragAccumulator = 0;
                count = d >= 0 ? -n : n;
            }
            // Works in step units and clamps to the ends: with vmin 0, step 0.05 and value 0.5,
            // one step up is index 11, or 0.55.
            const float index = std::clamp((value - vmin) / step + float(count), 0.0f, float(numSteps));
            value = step * index + vmin;
        }
    }
    bounceValue();
    // Comparing with the press position means a click without movement reports nothing, even if
    // the view is dirty.
    if ((value != oldValue || CView::isDirty()) && (where.h != mouseDownPoint.h || where.v != mouseDownPoint.v)) {
        if (listener) reportValue();
    }
    refreshText();
    return kMouseEventHandled;
}

CMouseEventResult CTTText::onMouseUp(CPoint&, const long&) {
    // A drag ends at its release even when the control was disabled meanwhile.
    if (!dragOpen) return disabled ? kMouseDownEventHandledButDontNeedMovedOrUpEvents : kMouseEventHandled;
    // Cleared before the end is sent, so that a call back into this control finds the drag over.
    dragOpen = false;
    endEdit();
    capture(true, true);
    return kMouseEventHandled;
}

bool CTTText::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    if (axis != kMouseWheelAxisY) return false;
    return onWheel(where, distance, buttons);
}

bool CTTText::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Tests the whole view and not mouseableArea, so with autoSize the wheel also works beside the
    // text.
    if (disabled || !size.pointInside(where)) return false;
    const bool fine = (buttons & widgets::fineModifier) != 0;
    const float before = value;
    if (step == 0) {
        value = float(double(value) + double(distance) * (fine ? fineSpeed : coarseSpeed) * double(wheelInc) * 0.01);
    } else {
        wheelAccumulator += std::fabs(distance);
        // Small turns add up until they make a whole step. With 20 steps, sensitivity 1 and
        // wheelInc 10, a distance of 1 gives 2 steps; with the fine modifier it gives 0.2 and
        // waits for more.
        const int n = int(std::fabs(wheelAccumulator) * (fine ? 0.1f : 1.0f) * sensitivity * wheelInc * 0.01f *
                          float(numSteps));
        if (n > 0) {
            wheelAccumulator = 0;
            const int count = distance > 0 ? n : -n;
            const float index = std::clamp((value - vmin) / step + float(count), 0.0f, float(numSteps));
            value = step * index + vmin;
        }
    }
    bounceValue();
    if ((value != before || value != oldValue || CView::isDirty()) && listener) {
        beginEditDeferred();
        reportValue();
        endEditDeferred();
    }
    refreshText();
    return true;
}

// With toggleDefault, resets alternate. For default 0 and value 0.7, the first stores 0.7 and sets
// 0, the second brings 0.7 back. A remembered value of -1 means none is stored yet, and the value
// then stays at the default.
int CTTText::resetToDefault() {
    beginEdit();
    const float d = getDefaultValue();
    const float before = value;
    if (!toggleDefault) {
        value = d;
    } else if (value != d) {
        rememberedValue = value;
        value = d;
    } else if (rememberedValue == -1.0f) {
        rememberedValue = d;
        value = d;
    } else {
        value = rememberedValue;
    }
    refreshText();
    if ((value != before || value != oldValue || CView::isDirty()) && listener) reportValue();
    endEdit();
    return 1;
}

long CTTText::onKeyDown(VstKeyCode& key) {
    if (!open) return -1;
    if (key.virt == VKEY_ESCAPE) {
        commitPending = false;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    }
    // Only marks the entry; looseFocus reads the mark when the entry closes. An entry closed
    // without it drops the typed text.
    if (key.virt == VKEY_TAB || key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) commitPending = true;
    return CTextEdit::onKeyDown(key);
}

void CTTText::takeFocus() {
    if (open || disabled || noTextEntry) return;
    // The entry is one gesture, whatever its outcome.
    beginEdit();
    entryGesture = true;
    if (editor) {
        char buf[kTextBytes];
        editor->getTagText(int32_t(tag), buf, sizeof buf, displayMode);
        const char* t = buf;
        // Only the number is offered for editing: "12.5 dB" opens as "12.5", "1:4" as "4", and
        // "Off" as an empty entry.
        if (splitNumber) {
            if (std::strncmp(t, "1:", 2) == 0) t += 2;
            size_t n = 0;
            while (t[n] && isNumberChar(t[n])) ++n;
            text.assign(t, n);
        } else {
            text = t;
        }
    }
    // Taken after the split, so that looseFocus compares the typed text with what the entry really
    // opened with.
    textAtOpen = text;
    commitPending = false;
    CTextEdit::takeFocus();
    // The old text opens selected, so typing replaces it.
    anchor = 0;
    caret = entry.size();
}

bool CTTText::attached(CView* parent) {
    bool r = CTextEdit::attached(parent);
    // The base call comes first because it sets pParentFrame. The atomic copy is what wakeFrame
    // reads from other threads.
    handoverFrame.store(pParentFrame, std::memory_order_release);
    return r;
}

bool CTTText::removed(CView* parent) {
    // Cleared before the base detaches the view, so that later wakeFrame calls find no frame.
    handoverFrame.store(nullptr, std::memory_order_release);
    return CTextEdit::removed(parent);
}

void CTTText::wakeFrame() {
    // Also when no frame is known yet: the mark is looked for once the cell is in a tree.
    noteDirtyMark();
    if (CFrame* f = handoverFrame.load(std::memory_order_acquire)) f->requestPass();
}

void CTTText::beginEdit() {
    nTableRow::CellScope row(this);
    CTextEdit::beginEdit();
}

void CTTText::endEdit() {
    nTableRow::CellScope row(this);
    CTextEdit::endEdit();
}

void CTTText::reportValue() {
    nTableRow::CellScope row(this);
    listener->valueChanged(this);
}

void CTTText::commitText(const std::string& typed) {
    text = typed;
    if (editor) {
        // The text was typed for the tag the entry opened on, even if a
        // recycled table row renamed this cell meanwhile. A cell of a table
        // commits in its row's context, as its row's other reports do; a
        // renamed cell's row is no longer the one the text was typed for.
        {
            nTableRow::CellScope row(this);
            editor->setParameterText(int32_t(getGestureTag()), typed.c_str(), displayMode);
        }
        // Read back because the editor decides what the typed text becomes. It uses the current
        // tag, so a renamed cell shows its new parameter and not the one just written.
        value = editor->getParameter(int32_t(tag));
        refreshText();
    } else if (listener) {
        reportValue();
    }
}

void CTTText::closeEntry() {
    open = false;
    if (pParentFrame && pParentFrame->getOpenEntry() == this) pParentFrame->setOpenEntry(nullptr);
}

void CTTText::looseFocus() {
    if (!open) return;
    capture(true, true);
    // Closing takes two passes when the frame still has the focus here: this one clears it and
    // returns, and the nested call does the work below.
    if (pParentFrame && pParentFrame->getFocusView() == this) {
        // The frame calls looseFocus again once its focus is clear.
        pParentFrame->setFocusView(nullptr);
        return;
    }
    // Closed before the commit, so that a further looseFocus during the callbacks returns at its
    // first test.
    closeEntry();
    const std::string typed = limitText(entry.c_str());
    remember(); // the editor's answer may remove this view
    if (commitPending && (typed != textAtOpen || forceCommit)) {
        commitPending = false;
        commitText(typed);
    } else {
        commitPending = false;
        refreshText();
        // Without an editor refreshText leaves the text as it is, so the old one is put back by
        // hand.
        if (!editor) text = textAtOpen;
    }
    setDirty(true);
    if (entryGesture) {
        // The end follows the commit, keeping the new value inside the gesture. The flag is
        // cleared first so that the destructor does not send a second end.
        entryGesture = false;
        endEdit();
    }
    // Drops the reference taken by remember, which may delete this object, so no member may be
    // used after it.
    forget();
}
