/*
 * Fits names to their control lazily. Changes to value or focus only raise an atomic flag; the
 * next draw takes the flag down and measures with the width it has then. isDirty reports the flag
 * as well, so raising it is enough to make the control ask for a redraw. While a field is open for
 * typing, draw hands over to the text edit and leaves the flag up, so fitting waits until it
 * closes. Clicks and wheel turns on the menu text go to the listener as temporary CTagUpdate
 * objects, not as a change of its own value.
 */
#include "Libraries/Widgets/NameTexts.h"

#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
constexpr uint32_t kNameColour = 0xFF8BAFC6, kUnitColour = 0x2E6288;
} // namespace

CNameTTText::CNameTTText(const CRect& size, CControlListener* l, long t, iWidgetEditor* ed, const TTFont* f,
                         int align, int fs, uint32_t numberCol, bool toggle, double coarse, double fine,
                         uint32_t unitCol, float st, int steps, bool split)
    : CTTText(size, l, t, ed, f, align, fs, numberCol, toggle, coarse, fine, unitCol, st, steps, split) {
    // Overrides the split argument just handed to the base: a name is one string, with no number
    // and unit to part.
    splitNumber = false;
}

// remeasure, truncated and markerCache keep their initial values, so the copy measures on its
// first draw and owns its own slot. Copying the pointer would make two destructors release one
// label.
CNameTTText::CNameTTText(const CNameTTText& o)
    : CTTText(o), nCanMouseoverTooltip(o), modifiedMarker(o.modifiedMarker) {}

CNameTTText::~CNameTTText() { StaticTextLabelCache::instance().release(markerCache); }

bool CNameTTText::isDirty() const { return CTTText::isDirty() || remeasure.load(std::memory_order_acquire); }

// The flag goes up before the wake, so the frame finds it set when it looks. The release store
// pairs with the acquire in isDirty and draw.
void CNameTTText::requestRemeasure() {
    remeasure.store(true, std::memory_order_release);
    wakeFrame();
}

// The base goes first, so the fitting works on the text it leaves behind.
void CNameTTText::setValue(float v) {
    CTTText::setValue(v);
    requestRemeasure();
}

void CNameTTText::looseFocus() {
    CTTText::looseFocus();
    requestRemeasure();
}

CMouseEventResult CNameTTText::onMouseDown(CPoint& where, const long& buttons) {
    CMouseEventResult result;
    // result counts only when pressPrelude returns true; otherwise the press is claimed as
    // handled.
    return pressPrelude(where, buttons, result) ? result : kMouseEventHandled;
}

void CNameTTText::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    setDirty(false);
    // Reading and clearing in one step keeps a request that arrives during the fitting: it raises
    // the flag again and the next draw serves it.
    if (remeasure.exchange(false, std::memory_order_acq_rel)) {
        TextMeasure m{font, float(fontSize)};
        std::string shown;
        truncated = fitWithEllipsis(m, text.c_str(), size.width(), shown);
        lastMeasurements = m.count;
        // The shortened string replaces text itself, so DynamicMenu::draw later measures what is
        // really on screen.
        if (truncated) text = shown;
    }
    uint32_t colour = numberColour;
    // The order sets the priority: a control that is both linked and in MIDI learn shows the learn
    // colour.
    if (linked) colour = kLinkedColour;
    if (midiLearn) colour = kLearnColour;
    // w places the asterisk: with size.left 10 and w 42 its rectangle starts at 52. The asterisk
    // has a slot of its own, apart from the name's.
    const float w = ::drawText(ctx, size, font, text.c_str(), float(fontSize), alignment, true, colour, &numberCache);
    if (modifiedMarker) {
        CRect r = size;
        r.offset(w, 0);
        ::drawText(ctx, r, font, "*", float(fontSize), 0, true, colour, &markerCache);
    }
}

// A count of 0 or less becomes 1, because draw divides the height by lineCount. lineCaches is
// sized from lineCount, which must therefore stay declared before it.
CMultiLineNameTTText::CMultiLineNameTTText(const CRect& size, CControlListener* l, long t, iWidgetEditor* ed,
                                           const TTFont* f, int fs, int count)
    : CTTText(size, l, t, ed, f, 0, fs, kNameColour, false, 1.0, 0.1, kUnitColour, 0, 0, true),
      lineCount(count > 0 ? count : 1), lineCaches(size_t(lineCount), nullptr) {
    splitNumber = false;
}

// lines starts empty and relayout raised, so getLines returns nothing on a copy until its first
// draw.
CMultiLineNameTTText::CMultiLineNameTTText(const CMultiLineNameTTText& o)
    : CTTText(o), nCanMouseoverTooltip(o), lineCount(o.lineCount), lineCaches(size_t(o.lineCount), nullptr) {}

CMultiLineNameTTText::~CMultiLineNameTTText() {
    for (CDIB*& c : lineCaches) StaticTextLabelCache::instance().release(c);
}

bool CMultiLineNameTTText::isDirty() const {
    return CTTText::isDirty() || relayout.load(std::memory_order_acquire);
}

void CMultiLineNameTTText::requestRelayout() {
    relayout.store(true, std::memory_order_release);
    wakeFrame();
}

void CMultiLineNameTTText::setValue(float v) {
    CTTText::setValue(v);
    requestRelayout();
}

CMouseEventResult CMultiLineNameTTText::onMouseDown(CPoint& where, const long& buttons) {
    CMouseEventResult result;
    // Unlike in the one-line text, the return value is ignored: the caller gets whatever result
    // holds after the prelude.
    pressPrelude(where, buttons, result);
    return result;
}

void CMultiLineNameTTText::runLayout(float width) {
    TextMeasure m{font, float(fontSize)};
    truncated = layoutLines(m, text, width, lineCount, lines);
}

void CMultiLineNameTTText::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    setDirty(false);
    if (relayout.exchange(false, std::memory_order_acq_rel)) runLayout(size.width());
    const float h = size.height() / float(lineCount);
    for (size_t i = 0; i < lines.size() && i < lineCaches.size(); ++i) {
        CRect r(size.left, size.top + h * float(i), size.right, size.top + h * float(i + 1));
        ::drawText(ctx, r, font, lines[i].c_str(), float(fontSize), alignment, true, numberColour, &lineCaches[i]);
    }
}

DynamicMenu::DynamicMenu(const CRect& size, CControlListener* l, long t, int mt, iWidgetEditor* ed, const TTFont* f,
                         int align, int fs, uint32_t numberCol)
    : CNameTTText(size, l, t, ed, f, align, fs, numberCol, false, 1.0, 0.1, kUnitColour, 0, 0, true), menuTag(mt) {
    setWantsFocus(false);
    // Measured once, since the width depends only on font and size. Without a font it stays 0.
    if (font) measureText(font, float(fs), "\xC4\x8A", &triangleWidth, nullptr);
}

DynamicMenu::DynamicMenu(const DynamicMenu& o)
    : CNameTTText(o), menuTag(o.menuTag), wheelDisabled(o.wheelDisabled), wheelTag(o.wheelTag),
      showTriangle(o.showTriangle), triangleColour(o.triangleColour), triangleWidth(o.triangleWidth) {}

DynamicMenu::~DynamicMenu() { StaticTextLabelCache::instance().release(triangleCache); }

void DynamicMenu::draw(CDrawContext* ctx) {
    CNameTTText::draw(ctx);
    if (!showTriangle || open) return;
    float w = 0;
    if (font) measureText(font, float(fontSize), text.c_str(), &w, nullptr);
    // With left 100, text width 40 and triangleWidth 12 this spans 145 to 152. A triangleWidth
    // below 5 would put right before left, so the next line makes the rectangle empty instead.
    CRect r(size.left + w + 5, size.top, size.left + w + triangleWidth, size.bottom);
    if (r.right < r.left) r.right = r.left;
    ::drawText(ctx, r, font, "\xC4\x8A", float(fontSize), 0, true, triangleColour, &triangleCache);
}

// Skips pressPrelude and leaves the control's value alone. The update lives on the stack, so it is
// valid only during the valueChanged call.
CMouseEventResult DynamicMenu::onMouseDown(CPoint&, const long&) {
    if (listener) {
        CTagUpdate update(menuTag);
        listener->valueChanged(&update);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// The value sent is a direction, not a position: -1 for a positive distance, -2 for a negative
// one. A distance of 0 is claimed but reports nothing; a disabled wheel returns false and leaves
// the event unclaimed.
bool DynamicMenu::onWheel(const CPoint&, const float& distance, const long&) {
    if (wheelDisabled) return false;
    if (distance != 0 && listener) {
        beginEditDeferred();
        CTagUpdate update(wheelTag >= 0 ? wheelTag : tag, distance > 0 ? -1.0f : -2.0f);
        listener->valueChanged(&update);
        endEditDeferred();
    }
    return true;
}
