/*
 * Implements two click-driven selectors whose state lives in the control's value. The first treats
 * value as a five-bit mask: a press finds the cell under the pointer, flips its bit and notifies
 * the listener, and drawing reads the mask back to pick each name. The second treats value as an
 * index that wraps around, and asks the editor for the matching text whenever the value is set.
 * Both keep label cache slots that they release on destruction.
 */
#include "Libraries/Widgets/Selectors.h"

#include <algorithm>
#include <cstring>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"

using namespace VSTGUI;

namespace {
const char* const kFlats[5] = {"Db", "Eb", "Gb", "Ab", "Bb"};
const char* const kSharps[5] = {"C#", "D#", "F#", "G#", "A#"};
} // namespace

AccidentalSelector::AccidentalSelector(const CRect& size, CControlListener* l, long t, const TTFont* f)
    : CControl(size, l, t, nullptr), font(f) {}

// The slots are left empty in the copy, so that two selectors do not release the same cached
// label.
AccidentalSelector::AccidentalSelector(const AccidentalSelector& o) : CControl(o), font(o.font) {}

AccidentalSelector::~AccidentalSelector() {
    for (CDIB*& s : slots) StaticTextLabelCache::instance().releaseSlot(s);
}

const char* AccidentalSelector::cellText(int i) const {
    i = std::clamp(i, 0, 4);
    // The shift binds tighter than the mask. Value 5 has bits 0 and 2 set, giving Db, D#, Gb, G#,
    // A#.
    return (int(value) >> i & 1) ? kFlats[i] : kSharps[i];
}

int AccidentalSelector::cellAt(CCoord x) const {
    const double w = size.getWidth();
    // An empty view would otherwise divide by zero below.
    if (!(w > 0)) return 0;
    // The right edge itself belongs to the last cell, never to a sixth bit.
    return std::clamp(int((x - size.left) * 5 / w), 0, 4);
}

void AccidentalSelector::draw(CDrawContext* ctx) {
    const double cell = size.getWidth() * 0.2;
    for (int i = 0; i < 5; ++i) {
        CRect r(size.left + i * cell, size.top, size.left + (i + 1) * cell, size.bottom);
        ::drawText(ctx, r, font, cellText(i), widgets::standardFontSize, 1, true, 0xFF8BAFC6, &slots[i]);
    }
    setDirty(false);
}

CMouseEventResult AccidentalSelector::onMouseDown(CPoint& where, const long&) {
    const int i = cellAt(where.h);
    // Flips only the pressed cell: value 5 with a press in cell 2 becomes 1.
    value = float(int(value) ^ (1 << i));
    setDirty(true);
    if (listener) listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool AccidentalSelector::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "AccidentalSelector") == 0) || CControl::isTypeOf(type);
}

nSelector::nSelector(const CRect& size, CControlListener* l, long t, iWidgetEditor* ed, const TTFont* f, int fs,
                     uint32_t col, int align, int choices)
    : CControl(size, l, t, nullptr), choiceCount(std::max(choices, 1)), font(f), editor(ed), fontSize(fs),
      colour(col), alignment(align) {
    refreshText();
}

// Copies the text already fetched instead of asking the editor again, and leaves slot null because
// the cached label belongs to the source.
nSelector::nSelector(const nSelector& o)
    : CControl(o), nCanDisable(o), choiceCount(o.choiceCount), font(o.font), editor(o.editor), fontSize(o.fontSize),
      colour(o.colour), alignment(o.alignment) {
    std::memcpy(text, o.text, sizeof text);
}

nSelector::~nSelector() { StaticTextLabelCache::instance().releaseSlot(slot); }

void nSelector::refreshText() {
    if (editor) editor->getParameterDisplay(int32_t(tag), text, sizeof text, 0, -1);
}

void nSelector::setValue(float v) {
    value = v;
    refreshText();
    setDirty(true);
}

void nSelector::setColour(uint32_t c) {
    if (c == colour) return;
    colour = c;
    setDirty(true);
}

void nSelector::draw(CDrawContext* ctx) {
    // Cleared before the disabled check, so a disabled selector, which draws nothing, does not
    // stay dirty.
    setDirty(false);
    if (disabled) return;
    ::drawText(ctx, size, font, text, float(fontSize), alignment, true, colour, &slot);
}

CMouseEventResult nSelector::onMouseDown(CPoint&, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & (kLButton | kRButton | kApple))) return kMouseEventHandled;
    // The left button steps forward, also when combined with the others; right or kApple alone
    // steps back. With 3 choices, 2 goes on to 0 and 0 goes back to 2. The constructor keeps
    // choiceCount at 1 or more, so the wrapped index is never negative.
    int v = int(value) + ((buttons & kLButton) ? 1 : -1);
    if (v >= choiceCount) v = 0;
    if (v < 0) v = choiceCount - 1;
    setValue(float(v));
    beginEdit();
    if (listener) listener->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool nSelector::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nSelector") == 0) || CControl::isTypeOf(type);
}
