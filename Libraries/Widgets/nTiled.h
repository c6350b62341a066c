// A strip that repeats its background bitmap across its width and swallows
// presses. UI thread.
#pragma once

#include "platform/gui/CControl.h"

class nTiled : public VSTGUI::CControl {
public:
    nTiled(const VSTGUI::CRect& size, VSTGUI::CBitmap* background);
    nTiled(const nTiled& other) = default;

    void draw(VSTGUI::CDrawContext* ctx) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nTiled(*this); }

    int lastCopies = 0; // copies drawn by the last draw
};
