// The framework's container: a GUI container that can be hidden as a whole
// (then it neither draws nor takes events) and exposes its children to the
// editor's control walk. UI thread, under the view lock.
#pragma once

#include "Libraries/Widgets/iCGinterface.h"
#include "platform/gui/CViewContainer.h"

class CGViewContainer : public VSTGUI::CViewContainer, public iCGinterface {
public:
    CGViewContainer(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CBitmap* background = nullptr,
                    bool hidden = false);

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint& where, const long& buttons = -1) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool advanceNextFocusView(VSTGUI::CView* oldFocus, bool reverse = false) override;
    bool isTypeOf(const char* type) const override;

    virtual void setHidden(bool h);
    bool isHidden() const { return hidden; }

    const std::vector<VSTGUI::CView*>& getChildList() const override { return getChildren(); }

protected:
    bool hidden;
};
