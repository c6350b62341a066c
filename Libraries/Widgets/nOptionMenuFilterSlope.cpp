/*
 * Builds its entries in the constructor and draws the current one as two labels set side by side.
 * The digits are taken from the entry text, both parts are measured, and the pair is aligned as
 * one block.
 */
#include "Libraries/Widgets/nOptionMenuFilterSlope.h"

#include <cstdio>

#include "Libraries/TrueType/Text.h"

using namespace VSTGUI;

nOptionMenuFilterSlope::nOptionMenuFilterSlope(const CRect& size, CControlListener* l, long t, const TTFont* f,
                                               float fs, iWidgetEditor* ed)
    : nOptionMenu(size, l, t, f, 2, kColour, fs, 0x8000, ed, kDisabledColour, kColour, false) {
    for (int i = 1; i <= kEntries; ++i) {
        char entry[32];
        // i = 3 gives "18 dB/Oct"; numberText relies on the entry starting with its digits.
        std::snprintf(entry, sizeof entry, "%d dB/Oct", i * kStep);
        addEntry(entry);
    }
}

// Frees only the unit's slot; the number is drawn through textCache, which the base destructor
// releases.
nOptionMenuFilterSlope::~nOptionMenuFilterSlope() { StaticTextLabelCache::instance().releaseSlot(unitCache); }

std::string nOptionMenuFilterSlope::numberText() const {
    const char* entry = getEntry(getCurrent());
    std::string digits;
    for (const char* p = entry; p && *p >= '0' && *p <= '9'; ++p) digits += *p;
    return digits;
}

// draw uses this and unitColour in place of stateColour, so the linked state has no colour here.
uint32_t nOptionMenuFilterSlope::numberColour() const {
    if (disabled) return disabledColour;
    if (midiLearn) return kLearnColour;
    return textColour;
}

uint32_t nOptionMenuFilterSlope::unitColour() const {
    if (disabled) return disabledColour;
    if (midiLearn) return kLearnColour;
    return kUnitColour;
}

void nOptionMenuFilterSlope::draw(CDrawContext* ctx) {
    setDirty(false);
    if (!font) return;
    const std::string number = numberText();
    float wn = 0, wu = 0;
    measureText(font, float(fontSize), number.c_str(), &wn, nullptr);
    measureText(font, float(fontSize), unitText(), &wu, nullptr);
    double x = size.left;
    // Right-aligned with the edge at 200, a number 12 wide and a unit 40 wide, x is 148 and the
    // unit starts at 160.
    if (alignment == 2) x = size.right - (wn + wu);
    else if (alignment == 1) x = size.left + (size.getWidth() - (wn + wu)) / 2;
    const CRect numberRect(x, size.top, x + wn, size.bottom), unitRect(x + wn, size.top, x + wn + wu, size.bottom);
    if (!number.empty())
        ::drawText(ctx, numberRect, font, number.c_str(), float(fontSize), 0, true, numberColour(), &textCache);
    ::drawText(ctx, unitRect, font, unitText(), float(fontSize), 0, true, unitColour(), &unitCache);
}
