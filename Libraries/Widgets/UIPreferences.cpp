#include "Libraries/Widgets/UIPreferences.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;

UIPreferences::UIPreferences(const CRect& size, CControlListener* listener, long tag)
    : CControl(size, listener, tag) {}

bool UIPreferences::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                            const long& buttons) {
    if (axis != kMouseWheelAxisY) return false;
    return onWheel(where, distance, buttons);
}

bool UIPreferences::onWheel(const CPoint&, const float& distance, const long&) {
    value = std::max(vmin, std::min(vmax, value - 0.1f * distance)); // no clamp UB on a reversed range
    setDirty(true);
    // An old value that can never equal the value makes the change noticed.
    oldValue = value == -1.0f ? 0.0f : -1.0f;
    return true;
}

bool UIPreferences::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "UIPreferences") == 0) || CControl::isTypeOf(type);
}
