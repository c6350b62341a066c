/*
 * Creates a control's two offscreen bitmaps in whole pixels and clears the work buffer.
 */
#include "Libraries/Widgets/nControl.h"

#include <algorithm>
#include <cstring>

nControl::nControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* l, long t, VSTGUI::CBitmap* background)
    : CControl(size, l, t, background), bounds(size) {
    // Fractions are dropped and a negative size counts as 0, so 10.7 gives 10 pixels.
    pixelWidth = std::max(0, int(size.width()));
    pixelHeight = std::max(0, int(size.height()));
    backBuffer = std::make_shared<CDIB>(pixelWidth, pixelHeight);
    workBuffer = std::make_shared<CDIB>(pixelWidth, pixelHeight);
    rowBytes = workBuffer->getStride();
    // Without pixels there is nothing to clear.
    if (workBuffer->getPixels())
        std::memset(workBuffer->getPixels(), 0, size_t(rowBytes) * size_t(std::max(pixelHeight, 0)));
}
