// The UI-settings panel: a control whose value the wheel moves (0.1 a notch,
// against the wheel, clamped to its range). The factories never build it.
// UI thread, under the view lock.
#pragma once

#include "platform/gui/CControl.h"

class UIPreferences : public VSTGUI::CControl {
public:
    UIPreferences(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag);

    // Vertical axis only.
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new UIPreferences(*this); }
};
