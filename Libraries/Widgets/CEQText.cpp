/*
 * Shows a text in a pixel font and lets the user change the value by drag or wheel, or the text by
 * typing. Drawing splits the text into number and unit, renders them into a private canvas and
 * copies that to the screen. A drag runs from mouse down through moves to mouse up, with dragOpen
 * marking the open gesture. Typing runs from takeFocus to looseFocus, where commitPending decides
 * whether the entry is kept or the earlier text returns. Each beginEdit needs its endEdit, which
 * is why both paths keep a flag.
 */
#include "Libraries/Widgets/CEQText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
constexpr uint32_t kEqUnitColour = 0xA68557; // 0xRRGGBB
// The pixel font takes red in the low byte.
uint32_t fontColour(uint32_t rgb) { return toGuiColour(rgb) & 0xFFFFFFu; }
} // namespace

CEQText::CEQText(const CRect& size, CControlListener* l, CDIB* glyphStrip, float st)
    : CTextEdit(size, l, kGUIPresetName), pixelFont(std::make_unique<DIBPixelFont>(glyphStrip)),
      pixelWidth(std::max(0, int(size.width()))), pixelHeight(std::max(0, int(size.height()))), step(st) {
    pixelFont->spaceWidth = 0;
    canvas = std::make_unique<CDIB>(pixelWidth, pixelHeight);
}

// The copy gets a font and canvas of its own. An entry or mouse capture in progress stays with the
// original, so both flags are cleared.
CEQText::CEQText(const CEQText& o)
    : CTextEdit(o), CHighlightControl(o), nControlMouse(o), numericMode(o.numericMode), textColour(o.textColour),
      displayToggle(o.displayToggle), notifyOnCommit(o.notifyOnCommit), stripNumbering(o.stripNumbering),
      fitToWidth(o.fitToWidth), pixelFont(std::make_unique<DIBPixelFont>(*o.pixelFont)),
      canvas(std::make_unique<CDIB>(o.pixelWidth, o.pixelHeight)), pixelWidth(o.pixelWidth),
      pixelHeight(o.pixelHeight), step(o.step), numSteps(o.numSteps), stepThreshold(o.stepThreshold) {
    open = false;
    captured = false;
}

// Withdraws from the frame first, so it keeps no pointer to a dead view, then closes an unfinished
// gesture and releases the mouse.
CEQText::~CEQText() {
    if (open) {
        open = false;
        if (pParentFrame && pParentFrame->getOpenEntry() == this) pParentFrame->setOpenEntry(nullptr);
    }
    if (entryGesture || dragOpen) endEdit();
    if (captured) capture(true, true);
}

// The threshold is the drag distance for one step, with 400 pixels covering the full range: 40
// steps give 10 pixels each. Zero steps make dragging continuous.
void CEQText::setNumSteps(int n) {
    numSteps = std::max(0, n);
    stepThreshold = numSteps > 0 ? 400.0f / float(numSteps) : 0;
}

void CEQText::setValue(float v) { value = v; }

CEQText::Shown CEQText::layoutText() const {
    Shown s{text, "", false};
    if (!numericMode || displayToggle) {
        // Drops characters from the end until the text fits; the empty test ends the loop even
        // when the width is 0.
        if (fitToWidth)
            while (!s.number.empty() && pixelFont->getStringWidth(s.number.c_str()) > pixelWidth) s.number.pop_back();
        return s;
    }
    size_t n = 0;
    while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '-' || text[n] == '.'))
        ++n;
    s.number = text.substr(0, n);
    s.unit = text.substr(n);
    auto fits = [&] {
        return pixelFont->getStringWidth(s.number.c_str()) + pixelFont->getStringWidth(s.unit.c_str()) <= pixelWidth;
    };
    // Shortens the unit in stages and stops as soon as the pair fits: "1.2 kHz" loses its space,
    // then shrinks to "1.2k". If that is still too wide, pair stays false and draw shows the
    // number alone.
    if (!fits() && !s.unit.empty() && s.unit[0] == ' ') s.unit.erase(0, 1);
    if (!fits() && !s.unit.empty() && s.unit[0] == 'k') s.unit = "k";
    s.pair = fits();
    return s;
}

void CEQText::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    setDirty(false);
    if (!canvas->getPixels()) return;
    // Opaque black, so that the glyphs' colour shows without an alpha of their own.
    canvas->fill(0xFF000000);
    uint8_t* px = canvas->getPixels();
    const int stride = canvas->getStride();
    // A view lower than the font's cells draws clipped inside the canvas.
    const int y = (pixelHeight - 7) / 2;
    const Shown s = layoutText();
    if (!numericMode || displayToggle) {
        const int w = pixelFont->getStringWidth(s.number.c_str());
        pixelFont->drawString(px, stride, pixelHeight, (pixelWidth - w) / 2, y, s.number.c_str(),
                              fontColour(textColour), 1.0f);
    } else if (s.pair) {
        const int nw = pixelFont->getStringWidth(s.number.c_str()), uw = pixelFont->getStringWidth(s.unit.c_str());
        // Number and unit are centred as one block: widths 20 and 12 in a 60-pixel view start at
        // 14, with the unit at 34.
        const int x = (pixelWidth - nw - uw) / 2;
        pixelFont->drawString(px, stride, pixelHeight, x, y, s.number.c_str(), fontColour(0xFFFFFF), 1.0f);
        pixelFont->drawString(px, stride, pixelHeight, x + nw, y, s.unit.c_str(), fontColour(kEqUnitColour), 1.0f);
    } else {
        const int nw = pixelFont->getStringWidth(s.number.c_str());
        pixelFont->drawString(px, stride, pixelHeight, (pixelWidth - nw) / 2, y, s.number.c_str(),
                              fontColour(0xFFFFFF), 1.0f);
    }
    canvas->dirty = true;
    canvas->draw(ctx, size);
    drawHighlight(ctx, size);
}

CMouseEventResult CEQText::onMouseDown(CPoint& where, const long& buttons) {
    if (open) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    mouseDownPoint = where;
    if (buttons & kApple) return kMouseEventNotImplemented;
    // Tested ahead of the reset and drag branches, so this chord only switches the display and
    // opens no gesture.
    if ((buttons & (kLButton | kShift | kControl)) == (kLButton | kShift | kControl)) {
        displayToggle = !displayToggle;
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Resetting to the default is a complete gesture of its own; the listener hears of it only if
    // the value moved.
    if ((buttons & kLButton) && (buttons & (widgets::resetModifier | widgets::altModifier))) {
        beginEdit();
        const float before = value;
        value = getDefaultValue();
        if (value != before && listener) listener->valueChanged(this);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((buttons & kDoubleClick) && (!pParentFrame || pParentFrame->getFocusView() != this)) {
        if (pParentFrame) pParentFrame->setFocusView(this);
        else takeFocus();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    dragStartPoint = where;
    // Must be set before the call to onMouseMoved below, so that the press itself measures a
    // movement of 0.
    lastDragY = where.v;
    dragOpen = true; // the stepped drag's pixels stay gathered until a step fires
    beginEdit();
    capture(false, true);
    if ((buttons & widgets::fineModifier) || (buttons & kRButton)) return kMouseEventHandled;
    return onMouseMoved(where, buttons);
}

// True means the pointer had left the frame and this move is to be dropped. lastDragY returns to
// the press position along with the pointer, so the jump back is not taken for a drag.
bool CEQText::keepPointerInFrame(const CPoint& where) {
    if (!enabled || !pParentFrame) return false;
    CPoint p = where;
    localToFrame(p);
    if (frameRectInViewUnits(*pParentFrame).pointInside(p)) return false;
    restorePointer();
    lastDragY = dragStartPoint.v;
    return true;
}

CMouseEventResult CEQText::onMouseMoved(CPoint& where, const long& buttons) {
    if (!dragOpen || !(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    if (keepPointerInFrame(where)) return kMouseEventHandled;
    // Downward movement is positive and lowers the value: 40 pixels up give -0.1, which adds 0.1,
    // or 0.01 in fine mode.
    const float d = (where.v - lastDragY) / 400.0f;
    lastDragY = where.v;
    const bool fine = (buttons & widgets::fineModifier) || (buttons & kRButton);
    const float before = value;
    if (d != 0) {
        if (step == 0 || numSteps == 0) {
            value -= d * (fine ? 0.1f : 1.0f);
        } else {
            // Counts pixels regardless of direction, at a quarter of the rate in fine mode. With a
            // threshold of 10, 25 gathered pixels fire two steps and the remainder is dropped; the
            // latest move decides the sign.
            dragAccumulator += std::fabs(d * (fine ? 100.0f : 400.0f));
            int count = 0;
            if (stepThreshold > 0 && dragAccumulator > stepThreshold) {
                const int n = int(dragAccumulator / stepThreshold);
                dragAccumulator = 0;
                count = d >= 0 ? -n : n;
            }
            // Works in step units so that the clamp covers 0 to numSteps: with vmin 0 and step
            // 0.025, value 0.5 is 20, and two steps up give 22, or 0.55.
            value = step * std::clamp((value - vmin) / step + float(count), 0.0f, float(numSteps)) + vmin;
        }
    }
    bounceValue();
    if ((value != before || CView::isDirty()) && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult CEQText::onMouseUp(CPoint&, const long&) {
    // An up event without an open drag must not call endEdit, since no beginEdit would match it.
    if (!dragOpen) return kMouseEventHandled;
    dragOpen = false;
    endEdit();
    capture(true, true);
    return kMouseEventHandled;
}

bool CEQText::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool CEQText::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!getMouseEnabled() || !size.pointInside(where)) return false;
    const float speed = (buttons & widgets::fineModifier) ? 0.1f : 1.0f;
    const float before = value;
    if (step == 0 || numSteps == 0) {
        value += distance * speed * wheelInc * 0.01f;
    } else {
        // Small distances add up until they make a whole step: with 50 steps and wheelInc 1.5 at
        // normal speed, one distance of 1 gives 0.75 and no step, a second gives 1.5 and one step.
        wheelAccumulator += std::fabs(distance);
        const int n = int(float(numSteps) * std::fabs(wheelAccumulator) * speed * wheelInc * 0.01f);
        if (n > 0) {
            wheelAccumulator = 0;
            value = step * std::clamp((value - vmin) / step + float(distance > 0 ? n : -n), 0.0f, float(numSteps)) +
                    vmin;
        }
    }
    bounceValue();
    // A gesture is opened only for a real change, so scrolling against the end of the range
    // reports nothing, though the event still counts as handled.
    if (value != before && listener) {
        beginEditDeferred();
        listener->valueChanged(this);
        endEditDeferred();
    }
    return true;
}

long CEQText::onKeyDown(VstKeyCode& key) {
    if (!open) return -1;
    if (key.virt == VKEY_ESCAPE) {
        // Clearing the flag makes looseFocus restore the text from before the entry.
        commitPending = false;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    }
    // Only these keys mark the entry for keeping; losing focus in another way discards it.
    if (key.virt == VKEY_TAB || key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) commitPending = true;
    return CTextEdit::onKeyDown(key);
}

void CEQText::takeFocus() {
    if (open) return;
    beginEdit(); // the entry is one gesture, whatever its outcome
    entryGesture = true;
    if (stripNumbering) {
        // Removes leading digits, spaces and dashes, so "12 - Lead" opens as "Lead".
        size_t n = 0;
        while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == ' ' || text[n] == '-'))
            ++n;
        text.erase(0, n);
    }
    textAtOpen = text;
    commitPending = false;
    CTextEdit::takeFocus();
}

void CEQText::looseFocus() {
    if (!open) return;
    capture(true, true);
    // While this view still holds the focus, the frame is asked to clear it and calls back here.
    // open is still true then, so that second call does the closing.
    if (pParentFrame && pParentFrame->getFocusView() == this) {
        pParentFrame->setFocusView(nullptr);
        return;
    }
    // Cleared before the calls below, so a nested looseFocus returns at once.
    open = false;
    if (pParentFrame && pParentFrame->getOpenEntry() == this) pParentFrame->setOpenEntry(nullptr);
    // Holds a reference while the listener runs, since it may drop this view. The matching forget
    // must stay last, because it can destroy the object.
    remember();
    if (commitPending) {
        commitPending = false;
        text = limitText(entry.c_str());
        if (notifyOnCommit && listener) listener->valueChanged(this);
    } else {
        text = textAtOpen;
    }
    setDirty(true);
    // Closes the gesture begun in takeFocus, after the listener call, so a committed text falls
    // inside it.
    if (entryGesture) {
        entryGesture = false;
        endEdit();
    }
    forget();
}
