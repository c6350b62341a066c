// A page-switching button: pressing it sets its value to its page number while
// the pointer stays inside; the release tells the listener. UI thread.
#pragma once

#include "platform/gui/CControl.h"

class nPageSelect : public VSTGUI::CControl {
public:
    nPageSelect(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int page)
        : CControl(size, listener, tag), page(page) {}
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nPageSelect(*this); }
    int getPage() const { return page; }

protected:
    int page;
    float before = 0; // the value before the press
};

// A page select drawn as a logo: the double-resolution bitmap where the
// context's scale is not 1 or the normal one is missing. Bitmaps not owned.
class nLogo : public nPageSelect {
public:
    nLogo(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int page, VSTGUI::CBitmap* normal,
          VSTGUI::CBitmap* doubled)
        : nPageSelect(size, listener, tag, page), normal(normal), doubled(doubled) {}
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CView* newCopy() const override { return new nLogo(*this); }

private:
    VSTGUI::CBitmap* normal;
    VSTGUI::CBitmap* doubled;
};
