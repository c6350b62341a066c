/*
 * Draws the current entry as a cached text label and changes it by popup or wheel. When fitting is
 * on, setValue only raises the remeasure flag, and the next draw shortens the title into
 * displayText, which getDisplayText then returns. Without fitting the entry is read afresh on each
 * call. The state setters just store their flag and mark the view dirty; stateColour picks the
 * colour at draw time.
 */
#include "Libraries/Widgets/nOptionMenu.h"

#include <cstring>
#include <string>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetHelpers.h"

using namespace VSTGUI;

nOptionMenu::nOptionMenu(const CRect& size, CControlListener* l, long t, const TTFont* f, int align,
                         uint32_t textCol, float fs, long menuStyle, iWidgetEditor* ed, uint32_t disabledCol,
                         uint32_t indicatorCol, bool indicator)
    : COptionMenu(size, l, t, nullptr, nullptr, menuStyle), font(f), textColour(textCol),
      disabledColour(disabledCol), indicatorColour(indicatorCol), alignment(align), fontSize(int(fs)),
      showIndicator(indicator), editor(ed) {}

nOptionMenu::~nOptionMenu() {
    // The label slots were filled by drawText and belong to the shared cache, so they go back to
    // it, both under one hold of its lock.
    auto& cache = StaticTextLabelCache::instance();
    std::lock_guard<std::recursive_mutex> g(cache.lock());
    cache.release(textCache);
    cache.release(indicatorCache);
}

const char* nOptionMenu::getDisplayText() const {
    if (fitToWidth && displayText) return displayText.get();
    const char* t = getEntry(getCurrent());
    return t ? t : "";
}

// The order is the priority: a disabled menu in MIDI learn shows the disabled colour, and learn
// wins over linked.
uint32_t nOptionMenu::stateColour() const {
    if (disabled) return disabledColour;
    if (midiLearn) return 0x489660;
    if (linked) return 0x858132;
    return textColour;
}

void nOptionMenu::draw(CDrawContext* ctx) {
    // The flag is cleared before the title is read, so a setValue that comes during the fit raises
    // it again and the next draw refits. Clearing it afterwards would lose that change.
    if (fitToWidth && displayText && remeasure.exchange(false)) {
        const char* title = getEntry(getCurrent());
        TextMeasure measure{font, float(fontSize)};
        std::string fitted;
        truncated = font && fitWithEllipsis(measure, title ? title : "", float(size.getWidth()), fitted);
        if (!font) fitted = title ? title : "";
        copyTextCut(displayText.get(), kDisplayCapacity, fitted.c_str());
    }
    const float w = ::drawText(ctx, size, font, getDisplayText(), float(fontSize), alignment, true, stateColour(),
                               &textCache);
    if (showIndicator) {
        // The indicator starts 5 pixels after the text: left edge 10 and text 40 wide put it at
        // 55.
        CRect r(size.left + w + 5, size.top, size.right + w + 5, size.bottom);
        ::drawText(ctx, r, font, "\xC4\x8A", float(fontSize), 0, true, indicatorColour, &indicatorCache);
    }
    setDirty(false);
}

CMouseEventResult nOptionMenu::onMouseDown(CPoint&, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & (kLButton | kRButton | kApple))) return kMouseEventNotHandled;
    remember(); // the listener may remove the menu
    beginPressGesture();
    takeFocus(); // ends the gesture when the popup session ends
    endPressGesture();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool nOptionMenu::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const long& buttons) {
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool nOptionMenu::onWheel(const CPoint&, const float& distance, const long&) {
    // A disabled menu leaves the wheel unhandled, while a zero distance or an empty menu uses it
    // up without a change.
    if (disabled) return false;
    if (distance == 0) return true;
    const long n = getNbEntries();
    if (n == 0) return true;
    const long dir = distance > 0 ? 1 : -1;
    long v = long(getValue()) + dir;
    // Separators are skipped; the ends stop the walk, so a menu of
    // separators only cannot loop.
    while (v >= 0 && v < n && isSeparator(v)) v += dir;
    // Stepping past an end lands on the first or last entry; the listener is called even if the
    // value stays the same.
    if (v < 0) v = 0;
    if (v >= n) v = n - 1;
    setValue(float(v));
    if (listener) {
        beginEditDeferred();
        listener->valueChanged(this);
        endEditDeferred();
    }
    return true;
}

void nOptionMenu::setValue(float v) {
    COptionMenu::setValue(v);
    // Raised after the base class has the new value, so a draw that sees the flag fits the new
    // entry and not the old one.
    remeasure.store(true);
}

void nOptionMenu::setFitToWidth() {
    if (!displayText) {
        displayText.reset(new char[kDisplayCapacity]);
        // Starts empty, so getDisplayText gives "" until the next draw has fitted the entry. Later
        // calls reuse the buffer.
        displayText[0] = 0;
    }
    remeasure.store(true);
    fitToWidth = true;
}

void nOptionMenu::setDisabled(bool on) {
    disabled = on;
    setDirty(true);
}
void nOptionMenu::setMIDILearn(bool on) {
    midiLearn = on;
    setDirty(true);
}
void nOptionMenu::setLinked(bool on) {
    linked = on;
    setDirty(true);
}

bool nOptionMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nOptionMenu") == 0) || COptionMenu::isTypeOf(type);
}
