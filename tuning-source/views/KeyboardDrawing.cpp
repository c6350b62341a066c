/*
 * Paints single keys and the row of octave labels from values the caller has worked out. Nothing
 * is kept between calls; cached label bitmaps live in slots the caller supplies. Each key paints
 * over what is already there, so white keys have to be drawn before the black ones. Without a font
 * the labels are left out and the faces still appear.
 */
#include "tuning-source/views/KeyboardDrawing.h"

#include <cstdio>
#include <string>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace zirade::keydraw {

CColor colourOf(uint32_t word) {
    // 0x80ff0000 is red with alpha 128, while 0x00ff0000 is solid red. A fully transparent colour
    // therefore cannot be written.
    const uint8_t alpha = word < 0x1000000u ? 255 : uint8_t(word >> 24);
    return CColor{uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), alpha};
}

namespace {

// A filled face with square top corners and bottom corners rounded at radius 2.
void fillFace(CDrawContext* context, const CRect& r, uint32_t colour) {
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return;
    context->setFillColor(colourOf(colour));
    // The lowest band is inset by 2 on each side, so a face 4 wide would have nothing left there.
    // Such small faces stay square.
    if (r.getWidth() < 5 || r.getHeight() < 3) {
        context->fillRect(r);
        return;
    }
    // Three stacked bands imitate the rounding: a face 20 wide is drawn 20 wide, then one row of
    // 18 and one of 16.
    context->fillRect(CRect(r.left, r.top, r.right, r.bottom - 2));
    context->fillRect(CRect(r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1));
    context->fillRect(CRect(r.left + 2, r.bottom - 1, r.right - 2, r.bottom));
}

} // namespace

void drawKey(CDrawContext* context, const KeyLook& key, const TTFont* font, bool openGL) {
    const bool black = keys::isBlack(key.note);
    const keys::KeyMarks& m = key.marks;
    CRect r = key.rect;
    // One pixel off each side leaves a gap between neighbours. A key no wider than 2 draws nothing
    // at all, label and bar included.
    r.left += 1;
    r.right -= 1;
    if (r.getWidth() <= 0) return;
    const keys::Face face = key.pressed ? m.pressedFace : m.face;
    if (black) {
        fillFace(context, r, keys::kFaceColours[keys::kBlackBorder]);
        // The border shows at the sides and bottom only, as the face starts at the same top. A key
        // 14 wide has a border shape of 12 and a face of 8.
        fillFace(context, CRect(r.left + 2, r.top, r.right - 2, r.bottom - 2), keys::kFaceColours[face]);
    } else {
        fillFace(context, r, keys::kFaceColours[face]);
    }
    if (m.showLabel && font) {
        const uint32_t colour = key.pressed ? keys::pressedLabelColour(m.inRange, m.accent) : m.labelColour;
        const std::string text = keys::stepLabel(m.step, float(key.rect.getWidth()));
        const CRect label(key.rect.left, key.rect.bottom - m.labelHeight - 2, key.rect.right, key.rect.bottom);
        drawText(context, label, font, text.c_str(), kLabelSize, 1, true, colour, key.labelSlot);
    }
    if (m.reference && openGL) {
        const float inset = black ? 3.0f : 1.0f;
        context->setFillColor(colourOf(kReferenceBar));
        // The keys start at the view's top edge: the bar lies on the key's top 3 pixels.
        context->fillRect(CRect(key.rect.left + inset, key.rect.top, key.rect.right - inset, key.rect.top + 3));
    }
}

void drawOctaveLabels(CDrawContext* context, float left, float top, float whiteWidth, int start, const TTFont* font,
                      CDIB** slots) {
    if (!font) return;
    // Eleven octaves begin within 128 keys, at notes 0 to 120. With start -2, the label for i = 5,
    // under note 60, reads 3.
    for (int i = 0; i <= 10; ++i) {
        const float x = left + float(keys::whiteIndex(12 * i)) * whiteWidth;
        const CRect r(x, top, x + whiteWidth, top + kOctaveLabelHeight);
        char text[8];
        std::snprintf(text, sizeof text, "%d", i + start);
        drawText(context, r, font, text, kLabelSize, 1, true, kOctaveLabel, slots ? &slots[i] : nullptr);
    }
}

} // namespace zirade::keydraw
