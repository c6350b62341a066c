// Face of views that act as controls without being CControl (pages, rows,
// keys), and the CControl that stands for one in the editor's lists.
// UI thread, under the view lock.
#pragma once

#include "platform/gui/CControl.h"

class iControl {
public:
    virtual ~iControl() = default;
    virtual long getTag() const { return tag; }
    virtual float getValue() const { return value; }
    virtual void setValue(float v) { value = v; }
    virtual void setDirty(bool) {}
    virtual void setViewSize(const VSTGUI::CRect&) {}
    virtual void setMouseableArea(const VSTGUI::CRect&) {}
    virtual void setBackground(VSTGUI::CBitmap*) {}
    virtual VSTGUI::CRect getViewSize() const { return viewSize; }

    int tag = 0;
    float value = 0;
    VSTGUI::CRect viewSize;
};

class iControlWrapper : public VSTGUI::CControl {
public:
    iControlWrapper(const VSTGUI::CRect& size, iControl* wrapped)
        : CControl(size, nullptr, 0, nullptr), wrapped(wrapped) {}

    long getTag() const override { return wrapped->getTag(); }
    float getValue() const override { return wrapped->getValue(); }
    void setValue(float v) override { wrapped->setValue(v); }
    void setDirty(bool v = true) override { wrapped->setDirty(v); }
    void setViewSize(const VSTGUI::CRect& r, bool = true) override { wrapped->setViewSize(r); }
    void setMouseableArea(const VSTGUI::CRect& r) override { wrapped->setMouseableArea(r); }
    void draw(VSTGUI::CDrawContext*) override {}
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new iControlWrapper(*this); }
    virtual iControl* getControl() const { return wrapped; }

private:
    iControl* wrapped;
};
