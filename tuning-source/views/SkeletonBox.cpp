/*
 * A plain control that draws a frame with its given name inside and also answers to that name as
 * its type.
 */
#include "tuning-source/views/SkeletonBox.h"

#include <cstring>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace zirade {

// The name is kept as a pointer, not copied, so the text must outlive the control, as a string
// literal does.
SkeletonBox::SkeletonBox(const CRect& size, CControlListener* listener, long tag, const TTFont* f, const char* name)
    : CControl(size, listener, tag), font(f), className(name) {}

void SkeletonBox::draw(CDrawContext* context) {
    setDirty(false);
    context->setFrameColor(CColor{uint8_t(kFrameColour >> 16), uint8_t(kFrameColour >> 8), uint8_t(kFrameColour),
                                  255});
    CRect outline = size;
    // Pulled in by one so the stroked right and bottom edges stay inside the control.
    outline.right -= 1;
    outline.bottom -= 1;
    context->drawRect(outline, kDrawStroked);
    // Without a font only the frame is drawn.
    if (font) drawText(context, size, font, className, 14, 1, true, kTextColour);
}

bool SkeletonBox::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, className) == 0) || CControl::isTypeOf(type);
}

} // namespace zirade
