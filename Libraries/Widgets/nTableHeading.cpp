/*
 * Draws a column heading and passes new text from any thread to the drawing pass. The text travels
 * as a heap copy in an atomic pointer: setHeadingText puts it there, and draw takes it out, adopts
 * it and frees it. The frame pointer, published on attaching and withdrawn on removal, lets the
 * setter ask for that pass.
 */
#include "Libraries/Widgets/nTableHeading.h"

#include <cstring>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

nTableHeading::nTableHeading(const CRect& size, CControlListener* listener, long tag, const char* t,
                             const TTFont* font, float fontSize, uint32_t activeColour, uint32_t inactiveColour,
                             int alignment)
    : nTTKickButton(size, listener, tag, font, t, fontSize, activeColour, inactiveColour, alignment) {
    setTransparency(true);
}

nTableHeading::~nTableHeading() {
    // A text no drawing pass has picked up is still owned here.
    delete[] pending.exchange(nullptr);
    StaticTextLabelCache::instance().release(markSlot);
}

std::string nTableHeading::upperAscii(const char* t) {
    std::string s = t ? t : "";
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool nTableHeading::isTypeOf(const char* type) const {
    return std::strcmp(type, "nTableHeading") == 0 || nTTKickButton::isTypeOf(type);
}

// A waiting text counts as dirty, so one that arrives during draw survives the setDirty(false) at
// its end.
bool nTableHeading::isDirty() const { return nTTKickButton::isDirty() || pending.load(std::memory_order_acquire); }

bool nTableHeading::attached(CView* parent) {
    bool r = nTTKickButton::attached(parent);
    handoverFrame.store(pParentFrame, std::memory_order_release);
    return r;
}

bool nTableHeading::removed(CView* parent) {
    // Withdrawn before the base class detaches the view, so later setters find no frame.
    handoverFrame.store(nullptr, std::memory_order_release);
    return nTTKickButton::removed(parent);
}

void nTableHeading::setHeadingText(const char* t) {
    const char* src = t ? t : "";
    size_t n = std::strlen(src);
    char* copy = new char[n + 1];
    std::memcpy(copy, src, n + 1);
    // The exchange returns an older unread copy, which is freed: of two quick calls the last one
    // wins.
    delete[] pending.exchange(copy, std::memory_order_acq_rel);
    noteDirtyMark();
    if (CFrame* f = handoverFrame.load(std::memory_order_acquire)) f->requestPass();
}

void nTableHeading::setSortMark(bool shown, bool direction) {
    sortMark = shown;
    sortDirection = direction;
    setDirty(true);
}

CMouseEventResult nTableHeading::onMouseDown(CPoint& where, const long& buttons) {
    if (inert) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return nTTKickButton::onMouseDown(where, buttons);
}

void nTableHeading::draw(CDrawContext* context) {
    if (char* p = pending.exchange(nullptr, std::memory_order_acq_rel)) {
        text = p;
        delete[] p;
    }
    // The heading of a hidden (zero-width) column shows nothing; its text
    // would run over the next heading.
    if (size.width() <= 0) return;
    // A pressed heading is drawn one unit lower.
    CRect r = size;
    if (active && value != 0) r.offset(0, 1);
    uint32_t colour = midiLearn ? 0x489660 : active ? activeColour : inactiveColour;
    float w = drawText(context, r, font, text.c_str(), fontSize, alignment, true, colour, &slot);
    if (sortMark) {
        // With width 100 and text 40 wide, the mark starts at 75 when centred and at 45 when
        // alignment is 0.
        float x = float(r.left) + 5 + (alignment != 0 ? (float(size.width()) - w) * 0.5f + w : w);
        const char* glyph = sortDirection ? "\xC4\x8B" : "\xC4\x8A"; // U+010B, U+010A
        float gw = 0;
        int gh = 0;
        // One glyph is measured for both directions, so the mark's box stays put when the
        // direction flips.
        measureText(font, fontSize, "\xC4\x8A", &gw, &gh);
        CRect m(x, r.top + sortMarkTop, x + gw + 1, r.top + sortMarkTop + gh);
        drawText(context, m, font, glyph, fontSize, 0, false, 0xFFBE8F57, &markSlot);
    }
    setDirty(false);
}
