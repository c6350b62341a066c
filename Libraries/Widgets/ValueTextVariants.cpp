/*
 * Implements the value texts that differ from CTTText in how a drag moves the value, whom it is
 * reported to, or how the text is fitted to its width. Drags share the base's gesture state: a
 * move turns the travel since lastDragY into a share of 400 units, changes value, bounces it into
 * range and then tells the listener. Fitting is put off for the tuning text, where a flag raised
 * by setValue() or looseFocus() is used up by draw(). The big label instead fits as soon as
 * setText() is called, and draw() only picks the result.
 */
#include "Libraries/Widgets/ValueTextVariants.h"

#include <cmath>
#include <cstring>

#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

CTuningTTText::CTuningTTText(const CRect& size, CControlListener* l, long t, iWidgetEditor* ed, const TTFont* f,
                             int align, int fs, uint32_t numberCol, uint32_t unitCol, double coarse, double fine)
    : CTTText(size, l, t, ed, f, align, fs, numberCol, false, coarse, fine, unitCol, 0, 0, true) {
    disabledColour = 0xFF808080;
}

// Written by hand because a std::atomic cannot be copied. The copy starts with no fit pending, not
// truncated and with an empty fullText, until a setValue() or a closed entry field asks for a fit.
CTuningTTText::CTuningTTText(const CTuningTTText& o)
    : CTTText(o), nCanMouseoverTooltip(o), fitWithEllipsis(o.fitWithEllipsis) {}

// The '/' keeps a ratio such as 3/2 in one piece as a number; a space or a letter ends it.
bool CTuningTTText::isNumberChar(char c) const {
    return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.' || c == '/';
}

// A pending fit counts as dirty because only draw() carries it out. The flag is read here and left
// standing, so asking twice gives the same answer.
bool CTuningTTText::isDirty() const { return CTTText::isDirty() || remeasure.load(std::memory_order_acquire); }

// The flag is stored after the base call and with release order, so a draw() that takes the flag
// also sees what that call wrote.
void CTuningTTText::setValue(float v) {
    CTTText::setValue(v);
    if (fitWithEllipsis) {
        remeasure.store(true, std::memory_order_release);
        wakeFrame();
    }
    setDirty(true);
}

void CTuningTTText::draw(CDrawContext* ctx) {
    // The exchange takes the request in one step: one raised while the fit runs stays for the next
    // draw. While the entry field is open the flag is not touched, so the fit waits until it
    // closes.
    if (!open && fitWithEllipsis && remeasure.exchange(false, std::memory_order_acq_rel)) {
        TextMeasure m{font, float(fontSize)};
        std::string shown;
        // Kept before text is overwritten below, since the tooltip needs the unshortened form.
        fullText = text;
        // The leading :: is needed: inside the class the plain name means the bool member.
        truncated = ::fitWithEllipsis(m, text.c_str(), size.width(), shown);
        // Too narrow for even the ellipsis (a hidden column): nothing is shown.
        if (truncated && m.width(shown.c_str()) > size.width()) shown.clear();
        if (truncated) text = shown;
    }
    CTTText::draw(ctx);
}

CMouseEventResult CTuningTTText::onMouseMoved(CPoint& where, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!dragOpen || !(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    // A recycled row renamed this cell mid-drag: the rest of the drag changes nothing.
    if (getGestureTag() != tag) return kMouseEventHandled;
    if (keepPointerInFrame(where)) return kMouseEventHandled;
    // Upward travel makes d negative and so raises the value. Moving 40 units up gives d = -0.1,
    // which adds 0.1 at a speed of 1.0 and 0.01 at a speed of 0.1.
    const float d = (where.v - lastDragY) / 400.0f;
    lastDragY = where.v;
    lastButtons = buttons;
    if (d == 0) return kMouseEventHandled;
    const bool fine = (buttons & widgets::fineModifier) || (buttons & kRButton);
    const float before = value;
    value = float(double(value) - double(d) * (fine ? fineSpeed : coarseSpeed));
    bounceValue();
    // Told only of a change: held at a bound, a repeat would post the same value again.
    // Reported in its row's context: a cell of a list tells its row by that.
    if (value != before && listener) reportValue();
    refreshText();
    return kMouseEventHandled;
}

// The open state is read before the base call, which may close the field. Only a field that really
// closed asks for a new fit, as draw() skipped fitting while it was open.
void CTuningTTText::looseFocus() {
    const bool wasOpen = open;
    CTTText::looseFocus();
    if (wasOpen && !open && fitWithEllipsis) {
        remeasure.store(true, std::memory_order_release);
        wakeFrame();
    }
}

// A disabled, closed text is drawn in one piece in numberColour, without the base's drawing. The
// dirty flag must then be cleared here.
void CNoteTTText::draw(CDrawContext* ctx) {
    if (!disabled || open) {
        CTTText::draw(ctx);
        return;
    }
    setDirty(false);
    ::drawText(ctx, size, font, text.c_str(), float(fontSize), alignment, true, numberColour, &numberCache);
}

nSnappedTTText::nSnappedTTText(const CRect& size, CControlListener* l, long t, int st, iWidgetEditor* ed,
                               const TTFont* f, int align, bool toggle, float stp, int steps, int mode)
    : CTTText(size, l, t, ed, f, align, int(widgets::standardFontSize), 0xFF8BAFC6, toggle, 1.0, 0.1, 0xFF4CA0DF, stp,
              steps, false),
      snapTag(st), snapMode(mode) {}

// -1 marks a reference not yet set, so the first value seeds it. Later calls leave it alone; after
// that only gestures and takeSnapReference() move it.
void nSnappedTTText::setValue(float v) {
    CTTText::setValue(v);
    if (snapReference == -1.0f) snapReference = value;
}

// Mode 0 snaps on the fine gesture, so its ordinary drags are always coarse; mode 2 snaps on
// everything else, so its ordinary drags are always fine. Mode 1 uses the alt key, and other modes
// never snap.
bool nSnappedTTText::isSnapGesture(long buttons) const {
    const bool fine = (buttons & widgets::fineModifier) || (buttons & kRButton);
    switch (snapMode) {
    case 0: return fine;
    case 1: return (buttons & widgets::altModifier) != 0;
    case 2: return !fine;
    default: return false;
    }
}

// The listener reads tag and value from this control, so the caller must have put the snapped
// value into value first. The own tag is back as soon as the call returns.
void nSnappedTTText::reportSnapped() {
    if (!listener) return;
    const long own = tag;
    tag = snapTag;
    listener->valueChanged(this);
    tag = own;
}

CMouseEventResult nSnappedTTText::onMouseMoved(CPoint& where, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!dragOpen || !(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    if (keepPointerInFrame(where)) return kMouseEventHandled;
    const float d = (where.v - lastDragY) / 400.0f;
    lastDragY = where.v;
    lastButtons = buttons;
    if (d == 0) return kMouseEventHandled;
    if (isSnapGesture(buttons)) {
        // The reference moves at coarseSpeed even when the fine key is what selects the snap. It
        // is clamped itself, so travel beyond a bound is not stored up and turning back takes
        // effect at once.
        snapReference = std::clamp(float(double(snapReference) - double(d) * coarseSpeed), vmin, vmax);
        value = snapReference;
        reportSnapped();
        return kMouseEventHandled;
    }
    const bool fine = (buttons & widgets::fineModifier) || (buttons & kRButton);
    if (step == 0) {
        value = float(double(value) - double(d) * (fine ? fineSpeed : coarseSpeed));
    } else if (numSteps > 0) {
        // Scaling by 400 turns d back into pointer units; a fine drag counts a quarter of them.
        // With a stepThreshold of 5, a move of 12 units from an empty accumulator gives 2 steps,
        // and the remaining 2 units are dropped.
        dragAccumulator += std::fabs(d * (fine ? 100.0f : 400.0f));
        int count = 0;
        if (stepThreshold > 0 && dragAccumulator > stepThreshold) {
            const int n = int(dragAccumulator / stepThreshold);
            dragAccumulator = 0;
            count = d >= 0 ? -n : n;
        }
        // Counted in whole steps from vmin and clamped to 0..numSteps. With vmin 0, step 0.1 and
        // value 0.3, a count of 2 gives 3 + 2 = 5 steps, so 0.5.
        value = step * std::clamp((value - vmin) / step + float(count), 0.0f, float(numSteps)) + vmin;
    }
    bounceValue();
    // Keeps the reference level with the value, so a snap gesture begun later in the same drag
    // starts from here without a jump.
    snapReference = value;
    if ((value != oldValue || CView::isDirty()) && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

bool nSnappedTTText::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (disabled || !size.pointInside(where)) return false;
    // The right button is masked out: on the wheel only the modifier keys choose between snapping,
    // fine and coarse.
    if (isSnapGesture(buttons & ~long(kRButton))) {
        snapReference = std::clamp(
            float(double(snapReference) + double(distance) * coarseSpeed * double(wheelInc) * 0.01), vmin, vmax);
        value = snapReference;
        if (listener) {
            // The tag is swapped before the edit begins, so that begin, change and end all carry
            // snapTag. reportSnapped() would cover the change alone.
            const long own = tag;
            tag = snapTag;
            beginEditDeferred();
            listener->valueChanged(this);
            endEditDeferred();
            tag = own;
        }
        return true;
    }
    const bool fine = (buttons & widgets::fineModifier) != 0;
    const float before = value;
    if (step == 0) {
        value = float(double(value) + double(distance) * (fine ? fineSpeed : coarseSpeed) * double(wheelInc) * 0.01);
    } else if (numSteps > 0) {
        // Small turns add up until they make a whole step. With wheelInc 4 and 10 steps a notch is
        // worth 0.4, so the third one (1.2) moves one step and empties the accumulator.
        wheelAccumulator += std::fabs(distance);
        const int n = int(std::fabs(wheelAccumulator) * (fine ? 0.1f : 1.0f) * wheelInc * 0.01f * float(numSteps));
        if (n > 0) {
            wheelAccumulator = 0;
            value = step * std::clamp((value - vmin) / step + float(distance > 0 ? n : -n), 0.0f, float(numSteps)) +
                    vmin;
        }
    }
    bounceValue();
    snapReference = value;
    if ((value != before || value != oldValue || CView::isDirty()) && listener) {
        beginEditDeferred();
        listener->valueChanged(this);
        endEditDeferred();
    }
    return true;
}

CBigLabel::CBigLabel(const CRect& size, CControlListener* l, int ct, const TTFont* f, bool ed)
    : CTTText(size, l, -1, nullptr, f, 1, 30, kColour, false, 1.0, 0.1, kColour, 0, 0, false), editable(ed),
      clickTag(ct) {
    splitNumber = false;
}

// The caches stay null in the copy. The destructor releases them, so copied pointers would be
// released twice.
CBigLabel::CBigLabel(const CBigLabel& o)
    : CTTText(o), fittedSize(o.fittedSize), editable(o.editable), clickTag(o.clickTag) {
    std::memcpy(mainText, o.mainText, sizeof mainText);
    std::memcpy(secondText, o.secondText, sizeof secondText);
    std::memcpy(shortText, o.shortText, sizeof shortText);
}

CBigLabel::~CBigLabel() {
    for (CDIB*& c : caches) StaticTextLabelCache::instance().release(c);
}

bool CBigLabel::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CBigLabel") == 0) || CTTText::isTypeOf(type);
}

void CBigLabel::setText(const char* t) {
    copyTextCut(mainText, sizeof mainText, t);
    CTextEdit::setText(mainText);
    *shortText = 0;
    // Tries 30, 29 and so on down to 20 and stops at the first size that fits; shortText is then
    // empty and getShownText() falls back to mainText.
    for (fittedSize = 30; fittedSize >= 20; fittedSize -= 1) {
        TextMeasure m{font, fittedSize};
        if (m.width(mainText) <= size.width()) return;
    }
    // The loop leaves 19 behind when nothing fits, so the smallest size is set again before the
    // text is shortened at it.
    fittedSize = 20;
    TextMeasure m{font, fittedSize};
    std::string shown;
    fitWithEllipsis(m, mainText, size.width(), shown);
    copyTextCut(shortText, sizeof shortText, shown.c_str());
}

void CBigLabel::setSecondText(const char* t) {
    copyTextCut(secondText, sizeof secondText, t);
    setDirty(true);
}

const char* CBigLabel::getShownText() const {
    if (*secondText && value != 0) return secondText;
    return *shortText ? shortText : mainText;
}

void CBigLabel::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    setDirty(false);
    // Must be the same test as in getShownText(), or a text would be drawn with the other one's
    // size and cache. The second text is not fitted; it is drawn at 30.
    const bool second = *secondText && value != 0;
    ::drawText(ctx, size, font, getShownText(), second ? 30.0f : fittedSize, 1, true, kColour,
               &caches[second ? 1 : 0]);
}

CMouseEventResult CBigLabel::onMouseDown(CPoint&, const long& buttons) {
    if (buttons & kApple) return kMouseEventNotHandled;
    if (!editable) {
        if (clickTag != 0 && listener) {
            // The label's own tag is -1, so a click is reported through a temporary object
            // carrying clickTag. It lives only for the call, and a clickTag of 0 reports nothing.
            CTagUpdate update(clickTag);
            listener->valueChanged(&update);
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((buttons & kDoubleClick) && (!pParentFrame || pParentFrame->getFocusView() != this)) {
        // Typing starts from the whole main text, even while the shortened or the second text is
        // shown.
        CTextEdit::setText(mainText);
        if (pParentFrame) pParentFrame->setFocusView(this);
        else takeFocus();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Typed text takes the same way as set text, so it is cut to the buffer and fitted again.
void CBigLabel::commitText(const std::string& typed) { setText(typed.c_str()); }
