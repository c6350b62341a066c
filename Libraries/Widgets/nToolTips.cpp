/*
 * Draws a one-line message from the object's own buffer, with a round icon before it while the
 * icon is on. Setting the text only copies it and marks the view dirty. Drawing makes the icon
 * bitmap when it is first needed and keeps it until the context's scale no longer matches. The
 * icon's glyph and the message each have a label slot of their own.
 */
#include "Libraries/Widgets/nToolTips.h"

#include <utility>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"

using namespace VSTGUI;

nToolTips::nToolTips(const CRect& size, long t, const TTFont* f, uint32_t textColour)
    : CStaticTextLabel(size, "", f, 0, int(widgets::largeFontSize), textColour) {
    tag = t;
}

nToolTips::~nToolTips() {
    delete icon;
    StaticTextLabelCache::instance().release(iconSlot);
}

void nToolTips::setTipText(const char* t) {
    copyTextCut(buffer, sizeof buffer, t);
    setDirty(true);
}

void nToolTips::draw(CDrawContext* ctx) {
    setDirty(false);
    // The icon colour is grey, so its byte order does not matter.
    if (madeForOtherScale(icon, ctx)) {
        delete icon;
        icon = nullptr;
    }
    if (!icon) icon = makeRoundedRectBitmap(ctx, 19, 19, 9.5f, kIconColour, kIconColour, 3);
    CRect r(size.left + 4, size.top, size.right - 4, size.bottom - 4);
    // The insets cross in a very small view: one 6 wide at 0 gives left 4 and right 2, which are
    // swapped here.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    CRect textRect = r;
    int align = textAlignment;
    if (showIcon) {
        if (icon) icon->draw(ctx, CRect(r.left + 3, r.top + 3, r.left + 22, r.top + 22));
        drawText(ctx, CRect(r.left + 4, r.top + 2, r.left + 22, r.top + 22), font, "\xEF\x84\xA9", 12, 1, true,
                 0x151A1E, &iconSlot);
        textRect = CRect(r.left + 30, r.top + 2, size.right - 5, r.top + 20);
        // Text beside the icon takes alignment 0; textAlignment counts only while the icon is off.
        align = 0;
    }
    if (*buffer) drawText(ctx, textRect, font, buffer, float(textSize), align, true, colour, &slot);
}
