/*
 * Implements a family of text buttons on one base, which picks text and colour from value and the
 * disabled, learn and linked states. Toggles change value on the press and notify the listener
 * inside a begin and end of an edit. The kick button instead holds its edit open from press to
 * release and then sends a pulse. The derived buttons mostly replace colours and drawing, and the
 * two-choice button also takes new text through an atomic pointer that its draw empties.
 */
#include "Libraries/Widgets/TextValueButtons.h"

#include <cstring>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

// Null and empty texts differ: a null on text makes both states show the off text, while an empty
// one shows nothing when on. Without dual, the off colour equals the on colour, and bright and dim
// have no effect.
CTextValueButton::CTextValueButton(const CRect& size, CControlListener* l, long t, const char* off, const char* on,
                                   const TTFont* f, bool bright, int xOff, int align, uint32_t onCol, bool dual,
                                   bool toggle, uint32_t dim)
    : CControl(size, l, t, nullptr), offText(off ? off : ""), onText(on ? on : ""), hasOffText(off != nullptr),
      hasOnText(on != nullptr), font(f), alignment(align), onColour(onCol),
      offColour(dual ? (bright ? 0x848484 : dim) : onCol), xOffset(xOff), toggleOff(toggle) {}

// offSlot and onSlot are left out on purpose of this list, since the source's destructor releases
// its own labels.
CTextValueButton::CTextValueButton(const CTextValueButton& o)
    : CControl(o), CHighlightControl(o), nCanDisable(o), nCanMIDILearn(o), nCanLink(o), offText(o.offText),
      onText(o.onText), hasOffText(o.hasOffText), hasOnText(o.hasOnText), font(o.font), alignment(o.alignment),
      onColour(o.onColour), offColour(o.offColour), xOffset(o.xOffset), toggleOff(o.toggleOff),
      savedValue(o.savedValue) {}

CTextValueButton::~CTextValueButton() { releaseSlots(); }

void CTextValueButton::releaseSlots() {
    StaticTextLabelCache::instance().releaseSlot(offSlot);
    StaticTextLabelCache::instance().releaseSlot(onSlot);
}

const char* CTextValueButton::shownText() const {
    if (hasOnText && value != 0) return onText.c_str();
    return offText.c_str();
}

// The order sets the priority: disabled hides learn, learn hides linked, and only a button in none
// of these states shows its plain on or off colour.
uint32_t CTextValueButton::shownColour() const {
    if (disabled) return 0x8b3a0f;
    if (midiLearn) return value != 0 ? 0x489660 : 0x2f613e;
    if (linked) return 0x858132;
    return value != 0 ? onColour : offColour;
}

void CTextValueButton::draw(CDrawContext* ctx) {
    CRect r = size;
    // Both edges move together, so the offset shifts the text without changing the width it is
    // aligned in.
    r.left += xOffset;
    r.right += xOffset;
    ::drawText(ctx, r, font, shownText(), widgets::standardFontSize, alignment, true, shownColour(),
               value != 0 ? &onSlot : &offSlot);
    setDirty(false);
}

CMouseEventResult CTextValueButton::onMouseDown(CPoint&, const long& buttons) {
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    const float before = value;
    if (!toggleOff) value = 1 - value;
    else {
        // With toggleOff, a press swaps between the current value and an extreme: 0.6 goes to 0
        // and is saved, and the next press restores 0.6. With Alt the extreme is 1. Both share
        // savedValue.
        const float target = (buttons & kAlt) ? 1.0f : 0.0f;
        if (value != target) {
            savedValue = value;
            value = target;
        } else value = savedValue;
    }
    // A change reports even when it lands on the last drawn value.
    if (value != before) setDirty(true);
    // In a table row the toggle reports for its row.
    nTableRow::CellScope row(this);
    beginEdit();
    // A press that changed nothing on a clean button opens and closes the edit without a report.
    if (isDirty() && listener) listener->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CTextValueButton::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                               const long& buttons) {
    // Movement on other axes is reported as not handled.
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

// Distance and direction are ignored, so one wheel event flips the value once. Unlike a press, it
// does not consult toggleOff or savedValue.
bool CTextValueButton::onWheel(const CPoint&, const float&, const long&) {
    if (disabled) return false;
    nTableRow::CellScope row(this);
    beginEditDeferred();
    value = 1 - value;
    setDirty(true);
    if (listener) listener->valueChanged(this);
    endEditDeferred();
    return true;
}

void CTextValueButton::setDisabled(bool on) {
    disabled = on;
    setDirty(true);
}
void CTextValueButton::setMIDILearn(bool on) {
    midiLearn = on;
    setDirty(true);
}
void CTextValueButton::setLinked(bool on) {
    linked = on;
    setDirty(true);
}

bool CTextValueButton::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTextValueButton") == 0) || CControl::isTypeOf(type);
}

// Opens an edit that stays open until onMouseUp, so the handled result must let the move and up
// events through. The listener hears nothing yet; value only shows whether a release here would
// fire.
CMouseEventResult CTextValueKickButton::onMouseDown(CPoint& where, const long& buttons) {
    // Taken and ignored, as the toggle does: no value, no gesture.
    if (disabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    value = 1;
    held = true;
    beginEdit();
    value = size.pointInside(where) ? 1.0f : 0.0f;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CTextValueKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (held && (buttons & kLButton)) {
        // Dragging out of the button disarms it and dragging back in arms it again, without
        // telling the listener.
        const float v = size.pointInside(where) ? 1.0f : 0.0f;
        if (v != value) {
            value = v;
            setDirty(true);
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult CTextValueKickButton::onMouseUp(CPoint&, const long&) {
    if (!held) return kMouseEventHandled;
    held = false;
    // A release inside reports 1 and then 0, so the listener sees a full pulse; a release outside
    // reports only 0. endEdit comes last to close the edit from the press after both reports.
    if (value != 0 && listener) listener->valueChanged(this);
    value = 0;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    endEdit();
    return kMouseEventHandled;
}

bool CTextValueKickButton::onWheel(const CPoint&, const float&, const long&) {
    if (disabled) return false;
    if (held) return true; // a press owns the value and its edit until release
    beginEditDeferred();
    // A wheel event sends the whole pulse at once, with both reports inside one edit.
    value = 1;
    if (listener) listener->valueChanged(this);
    value = 0;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    endEditDeferred();
    return true;
}

// Passes no on text and no dual colours, so both states share one text and one text colour, and
// value shows only in the fill.
nBypassButton::nBypassButton(const CRect& size, CControlListener* l, long t, const TTFont* f, uint32_t textColour,
                             CColor off, CColor on, int fs)
    : CTextValueButton(size, l, t, "\xC4\x84", nullptr, f, false, 0, 1, textColour, false, false, textColour),
      offFill(off), onFill(on), fontSize(fs) {}

uint32_t nBypassButton::shownColour() const {
    if (midiLearn) return 0x489660;
    return value != 0 ? onColour : offColour;
}

void nBypassButton::draw(CDrawContext* ctx) {
    CRect r = size;
    r.left += xOffset;
    r.right += xOffset;
    // The linked fill takes priority over the on and off fills. A fill with zero alpha is skipped,
    // which leaves the background untouched.
    const CColor fill = linked ? CColor{0x4c, 0x4a, 0x1d, 255} : (value != 0 ? onFill : offFill);
    if (linked || fill.alpha != 0) {
        ctx->setFillColor(fill);
        ctx->fillRect(r);
    }
    ::drawText(ctx, r, font, shownText(), float(fontSize), alignment, true, shownColour(), &offSlot);
    setDirty(false);
}

nLinkIconButton::nLinkIconButton(const CRect& size, CControlListener* l, long t, const TTFont* f, uint32_t colour,
                                 uint32_t unlinked)
    : CTextValueButton(size, l, t, "\xC4\x83", nullptr, f, false, 0, 1, colour, false, false, colour),
      unlinkedColour(unlinked) {}

// Disabled, learn and linked states do not affect this icon; only value picks the colour.
uint32_t nLinkIconButton::shownColour() const { return value != 0 ? onColour : unlinkedColour; }

void nLinkIconButton::draw(CDrawContext* ctx) {
    ::drawText(ctx, size, font, shownText(), 16, alignment, true, shownColour(), value != 0 ? &onSlot : &offSlot);
    setDirty(false);
}

// Reuses the base's texts: the prefix is stored as the off text and the first choice as the on
// text. Both choices are drawn together, and value decides which one is bright.
CDashSeparatedTextValueButton::CDashSeparatedTextValueButton(const CRect& size, CControlListener* l, long t,
                                                             const TTFont* f, const char* prefix, const char* first,
                                                             const char* second, int mode, float fs)
    : CTextValueButton(size, l, t, prefix, first, f, false, 0, 0, 0x8bafc6, true, false, 0x808080),
      secondText(second ? second : ""), fontSize(fs), layoutMode(mode) {}

CDashSeparatedTextValueButton::CDashSeparatedTextValueButton(const CDashSeparatedTextValueButton& o)
    : CTextValueButton(o), secondText(o.secondText), fontSize(o.fontSize), layoutMode(o.layoutMode) {}

CDashSeparatedTextValueButton::~CDashSeparatedTextValueButton() {
    // A text that was set but never drawn is still owned here.
    delete pendingSecond.exchange(nullptr);
    StaticTextLabelCache::instance().releaseSlot(prefixSlot);
    StaticTextLabelCache::instance().releaseSlot(separatorSlot);
}

void CDashSeparatedTextValueButton::setSecondText(const char* text) {
    // The exchange gives each string one owner: the setter frees a text that draw has not taken
    // yet, and draw frees the one it took.
    delete pendingSecond.exchange(new std::string(text ? text : ""));
    setDirty(true);
}

uint32_t CDashSeparatedTextValueButton::brightColour() const {
    if (disabled) return 0x8b3a0f;
    if (linked) return 0x858132;
    return 0x8bafc6;
}

void CDashSeparatedTextValueButton::draw(CDrawContext* ctx) {
    // Must come before the pieces are built, because they keep pointers into secondText.
    if (std::string* p = pendingSecond.exchange(nullptr)) {
        secondText = std::move(*p);
        delete p;
    }
    setDirty(false);
    const uint32_t bright = brightColour(), dim = 0x808080;
    struct Piece {
        const char* text;
        uint32_t colour;
        CDIB** slot;
    };
    const Piece prefix{offText.c_str(), bright, &prefixSlot};
    // Value 0 brightens the first choice, any other value the second. These two borrow the base's
    // slots, which the base destructor releases.
    const Piece first{onText.c_str(), value == 0 ? bright : dim, &offSlot};
    const Piece sep{" : ", dim, &separatorSlot};
    const Piece second{secondText.c_str(), value != 0 ? bright : dim, &onSlot};
    if (layoutMode == 0) {
        CRect r = size;
        for (const Piece& p : {prefix, first, sep, second}) {
            if (!*p.text) continue;
            // Each piece starts where the last one ended: widths of 30 and 20 put the third piece
            // at left + 50.
            r.left += ::drawText(ctx, r, font, p.text, fontSize, 0, true, p.colour, p.slot);
        }
    } else if (layoutMode == 2) {
        CRect r = size;
        // Runs in reverse from the right edge, so the pieces still read prefix, first, separator,
        // second, but end flush right.
        for (const Piece& p : {second, sep, first, prefix}) {
            if (!*p.text) continue;
            r.right -= ::drawText(ctx, r, font, p.text, fontSize, 2, true, p.colour, p.slot);
        }
    }
}
