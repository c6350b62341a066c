/*
 * Strokes a highlight outline and a two-pixel frame inside a rectangle, each under its own flag;
 * the frame comes last and covers the highlight.
 */
#include "Libraries/Widgets/Capabilities.h"

#include "platform/gui/CDrawContext.h"

void CHighlightControl::drawHighlight(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) {
    if (!context) {
        return;
    }
    VSTGUI::CRect r = rect;
    // Keeps the one-pixel stroke inside the rectangle: edges 0 to 10 become 0 to 9.
    r.right -= 1;
    r.bottom -= 1;
    context->setLineWidth(1);
    if (highlightOn) {
        context->setFrameColor(highlightColour);
        context->drawRect(r, VSTGUI::kDrawStroked);
    }
    if (frameOn) {
        context->setFrameColor(frameColour);
        context->drawRect(r, VSTGUI::kDrawStroked);
        VSTGUI::CRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        context->drawRect(inner, VSTGUI::kDrawStroked);
    }
}
