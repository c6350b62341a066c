/*
 * Converts a frame's rectangle from window pixels to view units: at zoom 2, a right edge of 800
 * becomes 400.
 */
#include "Libraries/Widgets/iZoomedFrame.h"

#include "platform/gui/CFrame.h"

VSTGUI::CRect frameRectInViewUnits(const VSTGUI::CFrame& frame) {
    VSTGUI::CRect r = frame.getViewSize();
    const auto* zoomed = dynamic_cast<const iZoomedFrame*>(&frame);
    const float z = zoomed ? zoomed->getViewZoom() : 1.0f;
    // A zoom of 0 or below leaves the rectangle undivided.
    if (z > 0 && z != 1.0f) {
        r.left /= z;
        r.top /= z;
        r.right /= z;
        r.bottom /= z;
    }
    return r;
}
