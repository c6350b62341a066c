#include "platform/gui/CTextEdit.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* l, long t, const char* txt, CBitmap* background, long st)
    : CParamDisplay(size, background, st), text(limitText(txt)) {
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
    ctx->drawString(entry.c_str(), r, kLeftText);
    bool caretOn = !pParentFrame || (pParentFrame->getClock().nowMs() / kCaretBlinkMs) % 2 == 0;
    if (caretOn) {
        CCoord x = r.left + ctx->getStringWidth(entry.c_str()) + 1;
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
    entry = text;
    if (pParentFrame) pParentFrame->setOpenEntry(this);
    setDirty(true);
    invalid();
}

void CTextEdit::looseFocus() {
    if (!open) return;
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
        bWasReturnPressed = true;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    case VKEY_ESCAPE:
        entry = text;
        if (pParentFrame) pParentFrame->setFocusView(nullptr);
        else looseFocus();
        return 1;
    case VKEY_TAB: {
        bWasReturnPressed = true;
        CFrame* f = pParentFrame;
        if (f) {
            remember();
            if (!f->advanceNextFocusView(this, (key.modifier & MODIFIER_SHIFT) != 0)) f->setFocusView(nullptr);
            forget();
        } else looseFocus();
        return 1;
    }
    case VKEY_BACK:
        // Remove one whole UTF-8 character.
        while (!entry.empty() && (static_cast<unsigned char>(entry.back()) & 0xC0) == 0x80) entry.pop_back();
        if (!entry.empty()) entry.pop_back();
        setDirty(true);
        return 1;
    default:
        break;
    }
    uint32_t c = uint32_t(key.character);
    if (key.virt == VKEY_SPACE) c = ' ';
    if (c < 32 || c == 127 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    char buf[4];
    size_t n;
    if (c < 0x80) { buf[0] = char(c); n = 1; }
    else if (c < 0x800) { buf[0] = char(0xC0 | c >> 6); buf[1] = char(0x80 | (c & 0x3F)); n = 2; }
    else if (c < 0x10000) { buf[0] = char(0xE0 | c >> 12); buf[1] = char(0x80 | ((c >> 6) & 0x3F)); buf[2] = char(0x80 | (c & 0x3F)); n = 3; }
    else { buf[0] = char(0xF0 | c >> 18); buf[1] = char(0x80 | ((c >> 12) & 0x3F)); buf[2] = char(0x80 | ((c >> 6) & 0x3F)); buf[3] = char(0x80 | (c & 0x3F)); n = 4; }
    if (entry.size() + n > 255) return 1; // full: the key is taken and dropped
    entry.append(buf, n);
    setDirty(true);
    return 1;
}

bool CTextEdit::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTextEdit") == 0) || CParamDisplay::isTypeOf(type);
}

} // namespace VSTGUI
