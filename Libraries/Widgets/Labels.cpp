/*
 * Draws labels of several kinds: a plain text, a title with one part in a second colour, a section
 * heading that sets a value when clicked, and a label whose text is handed over through an atomic
 * pointer. They all draw with drawText(), which gets a slot for each piece of text, and the
 * destructors give the slots back to the cache. The handed-over text becomes the label's own only
 * in draw().
 */
#include "Libraries/Widgets/Labels.h"

#include <cstring>

#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

// No listener and tag -1 make the plain label report to nobody; nSectionLabel sets both
// afterwards.
CStaticTextLabel::CStaticTextLabel(const CRect& size, const char* t, const TTFont* f, int align, int sz, uint32_t col,
                                   float option, float vOffset)
    : CControl(size, nullptr, -1), text(t ? t : ""), font(f), alignment(align), textSize(sz), colour(col),
      textOption(option), verticalOffset(vOffset) {}

// The copy starts with an empty slot. With a shared pointer, both destructors would release the
// same one.
CStaticTextLabel::CStaticTextLabel(const CStaticTextLabel& o)
    : CControl(o), text(o.text), font(o.font), slot(nullptr), alignment(o.alignment), textSize(o.textSize),
      colour(o.colour), textOption(o.textOption), verticalOffset(o.verticalOffset) {}

CStaticTextLabel::~CStaticTextLabel() { StaticTextLabelCache::instance().release(slot); }

CView* CStaticTextLabel::newCopy() const {
    return new CStaticTextLabel(size, text.c_str(), font, alignment, textSize, colour, textOption, verticalOffset);
}

bool CStaticTextLabel::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CStaticTextLabel") == 0) || CControl::isTypeOf(type);
}

void CStaticTextLabel::setText(const char* t) {
    text = t ? t : "";
    setDirty(true);
}

void CStaticTextLabel::draw(CDrawContext* ctx) {
    setDirty(false);
    if (size.width() <= 0 || size.height() <= 0 || text.empty()) return;
    CRect r = size;
    // Both edges move, so the offset shifts the text without changing the height it is placed in.
    r.top += verticalOffset;
    r.bottom += verticalOffset;
    drawText(ctx, r, font, text.c_str(), float(textSize), alignment, true, colour, &slot, 0, textOption, 0x202020);
}

// The base gets 0 for size and colour because draw() is replaced here and uses the title's own
// values.
CTitleLabel::CTitleLabel(const CRect& size, const char* t, const char* hl, const TTFont* f, int sz, uint32_t col,
                         uint32_t hlCol)
    : CStaticTextLabel(size, t, f, 0, 0, 0), highlight(hl ? hl : ""), titleSize(sz), titleColour(col),
      highlightColour(hlCol) {}

CTitleLabel::~CTitleLabel() {
    for (CDIB*& s : slots) StaticTextLabelCache::instance().release(s);
}

void CTitleLabel::draw(CDrawContext* ctx) {
    setDirty(false);
    if (size.width() <= 0 || size.height() <= 0 || text.empty()) return;
    CRect r = size;
    const float sz = float(titleSize);
    // Only the first occurrence is coloured. "Filter Type" with "Type" gives at = 7, so "Filter "
    // is drawn first, then "Type", and the empty rest is skipped. Without a match the whole title
    // is drawn in one colour.
    const size_t at = highlight.empty() ? std::string::npos : text.find(highlight);
    if (at == std::string::npos) {
        drawText(ctx, r, font, text.c_str(), sz, 0, true, titleColour, &slots[0]);
        return;
    }
    char part[kPartBytes];
    copyTextCut(part, sizeof part, text.substr(0, at).c_str());
    // drawText() returns the width it used, so moving r.left by it starts the next piece where
    // this one ends.
    if (*part) r.left += drawText(ctx, r, font, part, sz, 0, true, titleColour, &slots[0]);
    r.left += drawText(ctx, r, font, highlight.c_str(), sz, 0, true, highlightColour, &slots[1]);
    copyTextCut(part, sizeof part, text.c_str() + at + highlight.size());
    if (*part) drawText(ctx, r, font, part, sz, 0, true, titleColour, &slots[2]);
}

nSectionLabel::nSectionLabel(const CRect& size, CControlListener* l, long t, int v, const char* txt, const TTFont* f,
                             uint32_t bg)
    : CStaticTextLabel(size, txt, f, 0, int(widgets::largeFontSize), kIdleColour), ownValue(v), background(bg) {
    listener = l;
    tag = t;
}

void nSectionLabel::draw(CDrawContext* ctx) {
    setDirty(false);
    // Splits the packed colour into red, green and blue: 0x102030 gives 0x10, 0x20 and 0x30, fully
    // opaque.
    ctx->setFillColor(CColor{uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background), 255});
    ctx->drawRect(size, kDrawFilled);
    CRect r = size;
    r.top -= 1;
    r.bottom -= 1;
    // At the very left edge the text is indented by 8, while the fill still covers the whole view.
    if (size.left == 0) r.left += 8;
    const bool active = tag >= 1 && value == float(ownValue);
    drawText(ctx, r, font, text.c_str(), widgets::largeFontSize, 0, true, active ? kActiveColour : kIdleColour, &slot);
}

CMouseEventResult nSectionLabel::onMouseDown(CPoint&, const long& buttons) {
    // A tag below 1 makes the label a plain heading that ignores clicks.
    if (tag < 1 || !(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Set before the report so the listener reads the new number. A click on a label that is
    // already active reports again.
    value = float(ownValue);
    if (listener) listener->valueChanged(this);
    endEdit();
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Frees a text that was handed over but never drawn.
QuexTextLabel::~QuexTextLabel() { delete[] pending.exchange(nullptr); }

bool QuexTextLabel::isDirty() const {
    // A waiting text counts as dirty, so setPendingText() needn't touch the label's ordinary dirty
    // state.
    return CStaticTextLabel::isDirty() || pending.load(std::memory_order_acquire) != nullptr;
}

void QuexTextLabel::setPendingText(const char* t) {
    const char* src = t ? t : "";
    const size_t n = std::strlen(src);
    char* copy = new char[n + 1];
    std::memcpy(copy, src, n + 1);
    // The newest text wins: the exchange returns an earlier copy that draw() hasn't taken, and it
    // is freed here. Whoever takes a copy out of the pointer deletes it, so none is deleted twice.
    delete[] pending.exchange(copy, std::memory_order_acq_rel);
    noteDirtyMark();
    // The frame is null while the label isn't attached; the text then simply waits for the next
    // draw.
    if (CFrame* f = handoverFrame.load(std::memory_order_acquire)) f->requestPass();
}

bool QuexTextLabel::attached(CView* parent) {
    bool r = CStaticTextLabel::attached(parent);
    handoverFrame.store(pParentFrame, std::memory_order_release);
    return r;
}

bool QuexTextLabel::removed(CView* parent) {
    // Cleared before the base removal, so a later handover finds no frame to ask for a pass.
    handoverFrame.store(nullptr, std::memory_order_release);
    return CStaticTextLabel::removed(parent);
}

void QuexTextLabel::draw(CDrawContext* ctx) {
    // Taking the pointer and leaving null makes this copy draw()'s alone. A waiting text replaces
    // one given through setText().
    if (char* p = pending.exchange(nullptr, std::memory_order_acq_rel)) {
        text = p;
        delete[] p;
    }
    CStaticTextLabel::draw(ctx);
}
