// A view holding child views (drawn in order, the last on top), passing mouse,
// wheel and key events to them. Tree changes happen under the frame's view lock.
#pragma once

#include <vector>

#include "platform/gui/CView.h"

namespace VSTGUI {

class CControl;

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* parent = nullptr, CBitmap* background = nullptr);
    ~CViewContainer() override;

    virtual bool addView(CView* view);
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    virtual bool isChild(CView* view) const;
    virtual long getNbViews() const { return long(children.size()); }
    virtual CView* getView(long index) const;
    // The topmost visible child under the point (in this view's parent coordinates);
    // deep: descends into containers.
    virtual CView* getViewAt(const CPoint& where, bool deep = false) const;
    virtual bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
    // Containers that move focus among their own views (tables) answer true:
    // while the focus is inside, the frame's Tab asks them first, and when Tab
    // brings the focus in from outside they are told with focusEntered.
    virtual bool keepsFocusTraversal() const { return false; }
    virtual void focusEntered(CView* /*focus*/, bool /*reverse*/) {}

    virtual void setBackgroundColor(const CColor& color);
    virtual CColor getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    // A drag goes to the topmost visible child under the point; when that
    // changes, the old one gets a leave and the new one an enter. A drop is
    // followed by a leave, so the view clears what it showed for the drag.
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    long onDragEnter(CDragContainer* drag, const CPoint& where) override;
    void onDragLeave(CDragContainer* drag, const CPoint& where) override;
    long onDragMove(CDragContainer* drag, const CPoint& where) override;
    CView* getDragView() const { return dragView; }
    bool removed(CView* parent) override;
    bool attached(CView* parent) override;
    // Its own mark or a visible child inside its box that is dirty. Final: the
    // frame's dirty search adds the children itself, so containers say what
    // else makes them dirty through hasOwnMark.
    bool isDirty() const final;
    virtual bool hasOwnMark() const { return CView::isDirty(); }
    CViewContainer* asViewContainer() override { return this; }
    CMessageResult notify(CBaseObject* sender, const char* message) override;
    bool isTypeOf(const char* type) const override;

    const std::vector<CView*>& getChildren() const { return children; }
    CView* getMouseDownView() const { return mouseDownView; }
    void clearMouseDownView() { mouseDownView = nullptr; }

    // Views that may take the keyboard focus, in tree order.
    void collectFocusViews(std::vector<CView*>& out) const;

protected:
    void assertLocked() const;
    // A press on a control with right, Shift, Control, Alt or Apple goes to its
    // listener's controlModifierClicked first; true when the listener took it.
    static bool modifierClickTaken(CView* view, long buttons);

    std::vector<CView*> children;
    CView* mouseDownView = nullptr;
    CView* dragView = nullptr; // the child the running drag is over
    CColor backgroundColor = kBlackCColor;
    bool drawBackgroundColor = false;
};

} // namespace VSTGUI
