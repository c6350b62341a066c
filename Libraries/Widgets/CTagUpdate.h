// A control that only carries a tag (and a value) to a listener's
// valueChanged; built on the stack for one call. UI thread.
#pragma once

#include "platform/gui/CControl.h"

class CTagUpdate : public VSTGUI::CControl {
public:
    explicit CTagUpdate(long tag) : CControl(VSTGUI::CRect(), nullptr, tag, nullptr) {}
    CTagUpdate(long tag, float v) : CTagUpdate(tag) { value = v; }
    void draw(VSTGUI::CDrawContext*) override {}
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CTagUpdate(*this); }
};
