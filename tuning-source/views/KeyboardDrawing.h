// How the keyboard draws: key faces with rounded bottom corners, the black
// keys' borders, step labels, the reference bar (OpenGL only), octave labels
// and the scroll strip. Stateless; drawing pass under the view lock.
#pragma once

#include <cstdint>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/GuiTypes.h"
#include "tuning-source/views/KeyGeometry.h"

class CDIB;

namespace VSTGUI {
class CDrawContext;
}

namespace zirade::keydraw {

constexpr uint32_t kBackground = 0xff0d0b09;
constexpr uint32_t kReferenceBar = 0xff2e33c6;
constexpr uint32_t kOctaveLabel = 0xff808080;
constexpr uint32_t kThumb = 0xff5a5b5c;
constexpr float kLabelSize = 14.0f;
constexpr float kOctaveLabelHeight = 15.0f;

// Alpha is the top byte; a word below 0x1000000 is opaque.
VSTGUI::CColor colourOf(uint32_t word);

struct KeyLook {
    int note = 0;
    VSTGUI::CRect rect;       // the key's rectangle in the context
    keys::KeyMarks marks;
    bool pressed = false;     // pressed or previewed
    CDIB** labelSlot = nullptr; // the key's cached label bitmap
};

void drawKey(VSTGUI::CDrawContext* context, const KeyLook& key, const TTFont* font, bool openGL);
// Label i under the C of octave i reads i + start; slots: 11 cached label bitmaps.
void drawOctaveLabels(VSTGUI::CDrawContext* context, float left, float top, float whiteWidth, int start,
                      const TTFont* font, CDIB** slots);

} // namespace zirade::keydraw
