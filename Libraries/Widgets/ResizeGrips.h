// Window-resize grips: each drag step reports the pointer's movement in whole
// pixels under tag 508 (x) and, for the two-axis grip, 509 (y). UI thread.
#pragma once

#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/CControl.h"

// One-axis grip. Its value is the latest step in pixels and not a position, so a listener has to
// add the steps up itself.
class nResizeBox : public VSTGUI::CControl, public nCanDisable {
public:
    // Both grips share these tags, and nResizeBoxXY switches between them while it reports.
    static constexpr long kTagX = 508, kTagY = 509;
    nResizeBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener)
        : CControl(size, listener, kTagX) {}
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nResizeBox(*this); }

protected:
    // Floored x of the last press or reported move; the press must set it before the first move,
    // or that step would be measured from a stale position.
    int lastX = 0;
};

// Two-axis grip, built with the x tag. One move gives two listener calls, x first, even when one
// of the steps is 0.
class nResizeBoxXY : public VSTGUI::CControl {
public:
    nResizeBoxXY(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener)
        : CControl(size, listener, nResizeBox::kTagX) {}
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nResizeBoxXY(*this); }

protected:
    // Floored base position of the next step, kept apart for each axis.
    int lastX = 0, lastY = 0;
};
