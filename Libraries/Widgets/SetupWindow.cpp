/*
 * Draws a header band above a list of 25-unit rows and maps a press back to a row with the same
 * geometry. Drawing and hit testing both count the header as row 0, so item i sits in row i + 1.
 * The value holds the selected index; a press changes it and notifies the listener, while
 * selectItem changes it silently.
 */
#include "Libraries/Widgets/SetupWindow.h"

#include <cstring>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

SetupWindow::SetupWindow(const CRect& size, CControlListener* listener, long tag, const TTFont* font)
    : CControl(size, listener, tag), font(font) {
    setTransparency(true);
}

SetupWindow::~SetupWindow() {
    for (CDIB*& s : slots) StaticTextLabelCache::instance().release(s);
}

bool SetupWindow::isTypeOf(const char* type) const {
    return std::strcmp(type, "SetupWindow") == 0 || CControl::isTypeOf(type);
}

void SetupWindow::draw(CDrawContext* context) {
    // In its own coordinates.
    auto band = [&](CCoord l, CCoord t, CCoord r, CCoord b, CColor c) {
        CRect rect(l, t, r, b);
        rect.offset(size.left, size.top);
        context->setFillColor(c);
        fillRectBlended(context, rect);
    };
    const CColor grey{128, 128, 128, 128}, blue{134, 166, 190, 128};
    band(0, 0, 150, 25, grey);
    // The selected row gets no band, so the background shows through the transparent view there.
    const int selected = int(value) + 1;
    for (int i = 1; i <= kItems; ++i)
        if (i != selected) band(0, 25 * i + 1, 150, 25 * i + 24, blue);
    // With four items the lower band starts at 126, so it appears only when the height exceeds
    // 129.
    if (size.height() - 3 > 25 * kItems + 26) band(0, 25 * kItems + 26, 150, size.height() - 3, grey);
    for (int i = 0; i < kItems; ++i) {
        CRect r(size.left + 10, size.top + 25 * (i + 1), size.right, size.top + 25 * (i + 2));
        drawText(context, r, font, items[i].c_str(), 12, 0, true, 0xFFFFFFFF, &slots[i]);
    }
    setDirty(false);
}

void SetupWindow::select(int index) {
    value = float(index);
    // Set explicitly so that choosing the current item again also redraws.
    setDirty(true);
    // The old value differs, so the change is noticed.
    oldValue = value == -1 ? 0 : -1;
}

CMouseEventResult SetupWindow::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton) || !size.pointInside(where)) return kMouseEventNotHandled;
    // At 60 units below the top, 60 / 25 - 1 gives item 1; the header gives -1 and selects
    // nothing, though the press is still consumed.
    int item = int(where.v - size.top) / 25 - 1;
    if (item >= 0 && item < kItems) {
        select(item);
        if (listener) listener->valueChanged(this);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void SetupWindow::selectItem(int index) { select(index == -1 ? kItems - 1 : index); }
