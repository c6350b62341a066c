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

CControl::~CControl() {
    // A gesture still pending on this control ends before it goes.
    if (pParentFrame && pParentFrame->getDeferredEditControl() == this) pParentFrame->onViewRemoved(this);
}

void CControl::beginEdit() {
    if (pParentFrame) pParentFrame->endPendingEdit();
    if (edit.depth++ == 0) edit.tag = tag;
    if (listener) listener->controlBeginEdit(this);
    // No focus change here: a menu takes the focus by popping up.
    if (pParentFrame) pParentFrame->beginEdit(tag);
}

void CControl::endEdit() {
    // An unpaired end keeps the current tag, as before.
    const long t = edit.depth > 0 ? edit.tag : tag;
    if (edit.depth > 0) --edit.depth;
    if (pParentFrame) pParentFrame->endEdit(t);
    if (!listener) return;
    if (t == tag) {
        listener->controlEndEdit(this);
        return;
    }
    // Listeners read the tag from the control: show them the gesture's own
    // for the call, then put the current one back. No reference is taken
    // here: a destructor ends its open gesture through this call.
    const long now = tag;
    tag = t;
    listener->controlEndEdit(this);
    if (tag == t) tag = now;
}

void CControl::beginEditDeferred() {
    if (pParentFrame) pParentFrame->beginEditDeferred(this);
    else beginEdit();
}

void CControl::endEditDeferred() {
    if (pParentFrame) pParentFrame->endEditDeferred(this);
    else endEdit();
}

bool CControl::isDirty() const { return value != oldValue || CView::isDirty(); }

void CControl::setDirty(bool val) {
    CView::setDirty(val);
    // Drawn: the shown value is the current one. Marked: force one more draw.
    if (!val) oldValue.setQuietly(value);
}

bool CControl::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CControl") == 0) || CView::isTypeOf(type);
}

} // namespace VSTGUI
