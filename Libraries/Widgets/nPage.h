// Pages: containers that show themselves only while their value equals their
// page number, so pages of one tag form a set of alternatives; and the page
// variants (first child follows the size, sections, draggable pages).
// UI thread and the drawing thread, under the view lock.
#pragma once

#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"

class nPage : public CGViewContainer, public iControl {
public:
    // background: the factories pass none; a colour of alpha 0 (or all zero) is transparent.
    nPage(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
          VSTGUI::CBitmap* background = nullptr, VSTGUI::CColor colour = {0, 0, 0, 0});

    // Both faces name these; one override serves each.
    void setValue(float v) override;
    void setDirty(bool v = true) override { CGViewContainer::setDirty(v); }
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override;
    void setViewSize(const VSTGUI::CRect& r) override { setViewSize(r, true); }
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& r) const override { return CGViewContainer::getViewSize(r); }
    VSTGUI::CRect getViewSize() const override { return size; }
    void setMouseableArea(const VSTGUI::CRect& r) override { CGViewContainer::setMouseableArea(r); }
    void setBackground(VSTGUI::CBitmap* b) override { VSTGUI::CView::setBackground(b); }
    long getTag() const override { return tag; }
    float getValue() const override { return value; }

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // A shown page filled with an opaque colour hides what lies under it.
    bool opaqueArea(VSTGUI::CRect& area) const override;
    virtual void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect);
    virtual void setPageNumber(int n);
    int getPageNumber() const { return pageNumber; }
    bool isTransparentPage() const { return transparentPage; }
    bool isTypeOf(const char* type) const override;

protected:
    // The children without the container's own background (drawn by drawBackgroundRect).
    void drawChildren(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect);

    int pageNumber;
    bool transparentPage;
};

// A page whose first child takes the page's size and mouse area.
class nPageR : public nPage {
public:
    nPageR(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber)
        : nPage(size, frame, tag, pageNumber) {}
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override;
    using nPage::setViewSize;
    void setMouseableArea(const VSTGUI::CRect& r) override;
};

// A page (number 0) always filled with its colour; while disabled the part
// from 24 pixels below its top is dead and shaded.
class nSection : public nPage {
public:
    nSection(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, uint32_t rgb);
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint& where, const long& buttons = -1) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setDisabled(bool d);
    bool isDisabled() const { return disabled; }

private:
    bool dead(const VSTGUI::CPoint& where) const { return disabled && where.v >= size.top + 24; }
    VSTGUI::CColor colour;
    bool disabled = false;
};

// A page the user drags around inside the frame by its background.
class nDraggablePageTiled : public nPage {
public:
    nDraggablePageTiled(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                        VSTGUI::CBitmap* background = nullptr);
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

private:
    bool dragging = false;
    VSTGUI::CPoint last;
};
