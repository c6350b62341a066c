/*
 * Edits a line of UTF-8 text in a working copy, entry, and writes it back to text when the field
 * closes. takeFocus copies text into entry, onKeyDown and paste change entry around caret and
 * anchor, and looseFocus commits it and calls the listener. With a parent frame, opening by click
 * and closing by key go through the frame's focus; without one the control calls takeFocus and
 * looseFocus itself. The caret and anchor are byte offsets kept at character starts, and they are
 * equal when nothing is selected.
 */
#include "platform/gui/CTextEdit.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* l, long t, const char* txt, CBitmap* background, long st)
    : CParamDisplay(size, background, st), text(limitText(txt)) {
    // The base constructor sets no listener and a tag of -1, so both are filled in here.
    listener = l;
    tag = t;
    wantsFocusFlag = true;
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* txt) {
    text = limitText(txt);
    setDirty(true);
}

void CTextEdit::draw(CDrawContext* ctx) {
    if (!open) {
        drawText(ctx, text.c_str());
        setDirty(false);
        return;
    }
    // The open entry: white field, frame, the typed text and a blinking caret.
    ctx->setFillColor(kWhiteCColor);
    ctx->drawRect(size, kDrawFilled);
    ctx->setFrameColor(frameColor);
    ctx->drawRect(size, kDrawStroked);
    CRect r = size;
    r.inset(2, 0);
    ctx->setFontSize(fontSize);
    ctx->setFontColor(kBlackCColor);
    if (anchor != caret) {
        // The anchor may lie on either side of the caret: anchor 5 and caret 2 give the range 2 to
        // 5. Measuring the text before each end gives the highlight's edges.
        size_t a = anchor < caret ? anchor : caret, b = anchor < caret ? caret : anchor;
        CCoord x0 = r.left + ctx->getStringWidth(entry.substr(0, a).c_str());
        CCoord x1 = r.left + ctx->getStringWidth(entry.substr(0, b).c_str()) + 1;
        ctx->setFillColor(CColor{170, 200, 255, 255});
        ctx->drawRect(CRect(x0, size.top + 2, x1, size.bottom - 2), kDrawFilled);
    }
    ctx->drawString(entry.c_str(), r, kLeftText);
    // The caret shows in even blink periods: at 1200 ms 1200 / 500 is 2, so it is on; at 700 ms it
    // is 1, so it is off. Without a frame there is no clock and it stays on.
    bool caretOn = !pParentFrame || (pParentFrame->getClock().nowMs() / kCaretBlinkMs) % 2 == 0;
    if (caretOn) {
        CCoord x = r.left + ctx->getStringWidth(entry.substr(0, caret).c_str()) + 1;
        ctx->setFrameColor(kBlackCColor);
        ctx->drawLine(CPoint(x, size.top + 3), CPoint(x, size.bottom - 3));
    }
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (open) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (pParentFrame) pParentFrame->setFocusView(this);
    else takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    if (open) return;
    open = true;
    bWasReturnPressed = false;
    // Editing starts from the committed text with the caret at its end and nothing selected. The
    // text itself stays unchanged until the close, which is what lets Escape restore it.
    entry = text;
    caret = anchor = entry.size();
    if (pParentFrame) pParentFrame->setOpenEntry(this);
    setDirty(true);
    invalid();
}

void CTextEdit::looseFocus() {
    if (!open) return;
    // Cleared before the frame and the listener are called, so a nested looseFocus returns at once
    // and the listener is told once per close.
    open = false;
    if (pParentFrame && pParentFrame->getOpenEntry() == this) pParentFrame->setOpenEntry(nullptr);
    text = limitText(entry.c_str());
    setDirty(true);
    remember(); // the listener may remove this field
    if (listener) listener->valueChanged(this);
    // A focus still pointing here (a direct call) is cleared through the frame.
    if (pParentFrame && pParentFrame->getFocusView() == this) pParentFrame->notify(this, kMsgLooseFocus);
    forget();
}

long CTextEdit::onKeyDown(VstKeyCode& key) {
    if (!open) return -1;
    switch (key.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER:
        // Set before the close, because the listener runs inside it and may read the flag.
        bWasReturnPressed = true;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    case VKEY_ESCAPE:
        // Escape closes by the same path as Return: the old text is put back into the entry, so
        // the commit changes nothing, yet the listener is still called.
        entry = text;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    case VKEY_TAB: {
        bWasReturnPressed = true;
        CFrame* f = pParentFrame;
        if (f) {
            // Moving the focus can close this field and run its listener, which may remove it; the
            // reference keeps the object alive until the call returns.
            remember();
            if (!f->advanceNextFocusView(this, (key.modifier & MODIFIER_SHIFT) != 0)) f->setFocusView(nullptr);
            forget();
        } else looseFocus();
        return 1;
    }
    case VKEY_BACK:
    case VKEY_DELETE:
        // The selection, else one whole UTF-8 character before or after the caret.
        if (anchor == caret) anchor = key.virt == VKEY_BACK ? previousChar(caret) : nextChar(caret);
        // At either end of the text the neighbouring position is the caret itself, so the range is
        // empty and nothing is erased.
        eraseSelection();
        setDirty(true);
        return 1;
    case VKEY_LEFT:
    case VKEY_RIGHT:
    case VKEY_HOME:
    case VKEY_END: {
        const bool extend = (key.modifier & MODIFIER_SHIFT) != 0;
        size_t to = key.virt == VKEY_HOME ? 0 : key.virt == VKEY_END ? entry.size() : caret;
        if (key.virt == VKEY_LEFT) {
            // Without Shift a selection collapses to its start.
            to = !extend && anchor != caret ? (anchor < caret ? anchor : caret) : previousChar(caret);
        } else if (key.virt == VKEY_RIGHT) {
            // Without Shift a selection collapses to its end: with anchor 2 and caret 5, or the
            // reverse, the caret goes to 5.
            to = !extend && anchor != caret ? (anchor > caret ? anchor : caret) : nextChar(caret);
        }
        caret = to;
        if (!extend) anchor = caret;
        setDirty(true);
        return 1;
    }
    default:
        break;
    }
    uint32_t c = uint32_t(key.character);
    if (key.virt == VKEY_SPACE) c = ' ';
    // Control codes, surrogates and values above the Unicode range have no place in the text.
    // Returning -1 leaves the key to others; a negative character becomes a huge unsigned value
    // and is refused here too.
    if (c < 32 || c == 127 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    char buf[4];
    size_t n;
    // Encodes the character as one to four UTF-8 bytes. For 0xE9 the upper bits give 0xC0 | 3 =
    // 0xC3 and the lower six give 0x80 | 0x29 = 0xA9, so n is 2.
    if (c < 0x80) { buf[0] = char(c); n = 1; }
    else if (c < 0x800) { buf[0] = char(0xC0 | c >> 6); buf[1] = char(0x80 | (c & 0x3F)); n = 2; }
    else if (c < 0x10000) { buf[0] = char(0xE0 | c >> 12); buf[1] = char(0x80 | ((c >> 6) & 0x3F)); buf[2] = char(0x80 | (c & 0x3F)); n = 3; }
    else { buf[0] = char(0xF0 | c >> 18); buf[1] = char(0x80 | ((c >> 12) & 0x3F)); buf[2] = char(0x80 | ((c >> 6) & 0x3F)); buf[3] = char(0x80 | (c & 0x3F)); n = 4; }
    if ((key.modifier & MODIFIER_CONTROL) && (c == 'a' || c == 'A')) {
        anchor = 0;
        caret = entry.size();
        setDirty(true);
        return 1;
    }
    if ((key.modifier & MODIFIER_CONTROL) && (c == 'c' || c == 'x' || c == 'C' || c == 'X')) {
        size_t a = anchor < caret ? anchor : caret, b = anchor < caret ? caret : anchor;
        // An empty selection leaves the clipboard as it was.
        if (a != b && pParentFrame) pParentFrame->getBackend().setClipboardText(entry.substr(a, b - a));
        if (c == 'x' || c == 'X') {
            eraseSelection();
            setDirty(true);
        }
        return 1;
    }
    if ((key.modifier & MODIFIER_CONTROL) && (c == 'v' || c == 'V')) {
        if (pParentFrame) paste(pParentFrame->getBackend().getClipboardText());
        return 1;
    }
    if (key.modifier & MODIFIER_CONTROL) return -1; // shortcuts stay with the frame
    // The selection goes first, so the room it took counts towards the limit tested next.
    eraseSelection();
    if (entry.size() + n > 255) return 1; // full: the key is taken and dropped
    entry.insert(caret, buf, n);
    caret += n;
    anchor = caret;
    setDirty(true);
    return 1;
}

void CTextEdit::paste(const std::string& pasted) {
    // Whole, valid UTF-8 characters only; line breaks and other controls are
    // dropped, and what does not fit in 255 bytes is cut at a character.
    eraseSelection();
    std::string clean;
    const auto* u = reinterpret_cast<const unsigned char*>(pasted.data());
    for (size_t i = 0; i < pasted.size();) {
        unsigned char b = u[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
        // so three. A continuation byte matches none and gets 0.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // The length test comes first, so the loop below never reads past the end of a truncated
        // character.
        bool ok = len > 0 && i + len <= pasted.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (u[i + k] & 0xC0) == 0x80;
        if (!ok) {
            // Skips a single byte, so a good character right after a broken one is still found.
            ++i;
            continue;
        }
        if (!(len == 1 && (b < 32 || b == 127))) clean.append(pasted, i, len);
        i += len;
    }
    size_t room = entry.size() < 255 ? 255 - entry.size() : 0;
    if (clean.size() > room) {
        // With 250 bytes held, room is 5. Two three-byte characters make 6, so the cut steps back
        // from 5 to 3 and keeps the first one.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
    }
    entry.insert(caret, clean);
    caret += clean.size();
    anchor = caret;
    setDirty(true);
}

void CTextEdit::eraseSelection() {
    // Works for either order of the two ends; with no selection it erases nothing and leaves the
    // caret in place.
    size_t a = anchor < caret ? anchor : caret, b = anchor < caret ? caret : anchor;
    entry.erase(a, b - a);
    caret = anchor = a;
}

size_t CTextEdit::previousChar(size_t at) const {
    if (at == 0) return 0;
    // Steps back at least one byte, then over continuation bytes to the character's first byte.
    --at;
    while (at > 0 && (static_cast<unsigned char>(entry[at]) & 0xC0) == 0x80) --at;
    return at;
}

size_t CTextEdit::nextChar(size_t at) const {
    if (at >= entry.size()) return entry.size();
    ++at;
    while (at < entry.size() && (static_cast<unsigned char>(entry[at]) & 0xC0) == 0x80) ++at;
    return at;
}

bool CTextEdit::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTextEdit") == 0) || CParamDisplay::isTypeOf(type);
}

} // namespace VSTGUI
