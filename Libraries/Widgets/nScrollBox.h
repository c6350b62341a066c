// A page whose children may extend beyond it: scrolls them by moving them,
// draws thin thumbs on its right and bottom edges, takes thumb drags and the
// wheel. setScrollX/setScrollY may be called from any thread: the fraction is
// exchanged atomically and a pending flag raised; only the drawing pass (under
// the view lock) moves the children.
#pragma once

#include <atomic>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Widgets/nPage.h"

namespace VSTGUI {
class CControlListener;
}

class nScrollBox : public nPage {
public:
    nScrollBox(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* contentListener,
               bool horizontal, bool vertical);
    ~nScrollBox() override;

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override;
    using nPage::setViewSize;
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;

    virtual int getScrollBarThickness() const { return barThickness; }
    virtual bool isHorizontalBarShown() const { return hBarShown; }
    virtual bool isVerticalBarShown() const { return vBarShown; }
    virtual void scrollToViewHorizontally(VSTGUI::CView* view);
    virtual void scrollToViewVertically(VSTGUI::CView* view);
    virtual void setHorizontalScrollEnabled(bool on) { hEnabled = on; }
    virtual void setVerticalScrollEnabled(bool on) { vEnabled = on; }
    virtual void setMargins(float left, float top, float right, float bottom);
    // Any thread.
    virtual void setScrollX(float f);
    virtual void setScrollY(float f);
    // Drawing pass only.
    virtual void applyPendingHorizontalScroll(VSTGUI::CDrawContext* context);
    virtual void applyPendingVerticalScroll(VSTGUI::CDrawContext* context);
    // Decides which bars show this pass (before the children are drawn).
    virtual void decideScrollBars();
    // Draws the bars decided for this pass.
    virtual void drawScrollBars(VSTGUI::CDrawContext* context);
    virtual void drawHorizontalBar(VSTGUI::CDrawContext* context);
    virtual void drawVerticalBar(VSTGUI::CDrawContext* context);
    virtual void computeContentWidth();
    virtual void computeContentHeight();
    virtual bool isDirectChild(VSTGUI::CView* view) const;

    float getScrollX() const { return scrollX; }
    float getScrollY() const { return scrollY; }
    float getContentWidth() const { return contentWidth; }
    float getContentHeight() const { return contentHeight; }
    float getLastVerticalMove() const { return lastVerticalMove; }
    bool isScrollPending() const { return pendingXFlag.isSet() || pendingYFlag.isSet(); }
    // Views outside the children that move with horizontal scrolling; not owned.
    void addHorizontalFollower(VSTGUI::CView* view) { followers.push_back(view); }
    bool isTypeOf(const char* type) const override;
    // A waiting request makes the box part of the next pass.
    bool hasOwnMark() const override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

protected:
    // Runs in the drawing pass once the bars are decided, before the children
    // are drawn.
    virtual void scrollBarsDecided();
    // Children moved by horizontal scrolling (all but a table's insert marker).
    virtual bool followsHorizontalScroll(VSTGUI::CView* view) const;
    bool inHorizontalStrip(const VSTGUI::CPoint& where) const;
    bool inVerticalStrip(const VSTGUI::CPoint& where) const;
    float vBar() const { return vBarShown ? float(barThickness) : 0.f; }
    float hBar() const { return hBarShown ? float(barThickness) : 0.f; }
    static void moveView(VSTGUI::CView* v, float dx, float dy);

    float contentWidth = 0, contentHeight = 0;
    float scrollX = 0, scrollY = 0;
    float lastVerticalMove = 0;
    bool hEnabled, vEnabled;
    bool hBarShown = false, vBarShown = false;
    bool hDrag = false, vDrag = false;
    bool wheelForwarding = false;
    int barThickness = 13;
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    float minimumThumb = 0.2f;
    std::atomic<float> pendingX{0}, pendingY{0};
    AtomicFlag pendingXFlag, pendingYFlag;
    VSTGUI::CControlListener* contentListener;
    std::vector<VSTGUI::CView*> followers;
    std::atomic<VSTGUI::CFrame*> handoverFrame{nullptr}; // the frame to wake, read by other threads
};
