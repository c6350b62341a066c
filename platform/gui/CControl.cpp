#include "platform/gui/CControl.h"

#include <cstring>

#include "platform/gui/CFrame.h"

namespace VSTGUI {

CControl::CControl(const CRect& s, CControlListener* l, long t, CBitmap* background)
    : CView(s), listener(l), tag(t) {
    if (background) setBackground(background);
}

void CControl::bounceValue() {
    if (value > vmax) value = vmax;
    else if (value < vmin) value = vmin;
}

bool CControl::checkDefaultValue(long button) {
    if (button != (kControl | kLButton)) return false;
    beginEdit();
    value = defaultValue;
    if (listener) listener->valueChanged(this);
    endEdit();
    return true;
}

void CControl::beginEdit() {
    if (listener) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (listener) listener->controlEndEdit(this);
}

bool CControl::isDirty() const { return value != oldValue || CView::isDirty(); }

void CControl::setDirty(bool val) {
    CView::setDirty(val);
    // Drawn: the shown value is the current one. Marked: force one more draw.
    if (!val) oldValue = value;
}

bool CControl::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CControl") == 0) || CView::isTypeOf(type);
}

} // namespace VSTGUI
