// The rounded frame drawn behind panels: a cached rounded-rectangle bitmap with
// the children clipped inside its outline. Resizes and colour changes wait for
// the next drawing pass, so layout code never frees a bitmap a pass is drawing.
// UI thread and the drawing thread, under the view lock.
#pragma once

#include <memory>

#include "Libraries/Widgets/nPage.h"

class CDIB;

class roundEdgedFrame : public CGViewContainer, public iControl {
public:
    // flags: 1 top corners rounded, 2 bottom corners, 3 all.
    roundEdgedFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CColor stroke,
                    VSTGUI::CColor fill, int flags, int radius);
    ~roundEdgedFrame() override;

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // Deferred: applied in the next drawing pass.
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override;
    void setViewSize(const VSTGUI::CRect& r) override { setViewSize(r, true); }
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& r) const override { return r = deferredSize; }
    VSTGUI::CRect getViewSize() const override { return deferredSize; }
    void setBackground(VSTGUI::CBitmap* b) override { VSTGUI::CView::setBackground(b); }
    void setDirty(bool v = true) override { CGViewContainer::setDirty(v); }
    void setMouseableArea(const VSTGUI::CRect& r) override { CGViewContainer::setMouseableArea(r); }
    long getTag() const override { return tag; }
    float getValue() const override { return value; }
    virtual void drawBackgroundRect(VSTGUI::CDrawContext*, const VSTGUI::CRect&) {}
    virtual void setPageNumber(int) {}
    // The outline colour; the bitmap is made again in the next pass.
    virtual void setColour(VSTGUI::CColor stroke);
    VSTGUI::CColor getStroke() const { return stroke; }
    bool isTypeOf(const char* type) const override;

protected:
    VSTGUI::CColor stroke, fill;
    int flags, radius;
    CDIB* bitmap = nullptr;
    VSTGUI::CRect deferredSize;
    bool sizePending = true;
};
