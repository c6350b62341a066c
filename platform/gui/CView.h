// Base of every view: size in its parent's coordinates, visibility, mouse and
// key handlers, focus and background. Touched only under the frame's view lock,
// but for the dirty mark: any thread may set it (a view's refresh handed over
// from the idle work), and the drawing pass reads and clears it.
#pragma once

#include <atomic>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/DirtyMarks.h"
#include "platform/gui/GuiTypes.h"
#include "platform/vst2/VstStructs.h"

namespace VSTGUI {

class CBitmap;
class CDragContainer;
class CDrawContext;
class CDropSource;
class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& /*updateRect*/) { draw(context); }
    virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(size); }
    // Where this view paints every pixel opaquely (parent coordinates), so
    // that what lies under it need not be drawn; false if nowhere.
    virtual bool opaqueArea(CRect& /*area*/) const { return false; }
    // Release and acquire: what the marker changed before the mark is seen by the pass that draws it.
    virtual bool isDirty() const { return dirty.load(std::memory_order_acquire); }
    virtual void setDirty(bool val = true) {
        dirty.store(val, std::memory_order_release);
        if (val) noteDirtyMark();
    }
    virtual void invalidRect(const CRect& rect);
    virtual void invalid() {
        setDirty(false);
        invalidRect(size);
    }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }

    // Points are in the parent's coordinates, as the view's size is.
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const long& buttons);
    virtual bool hitTest(const CPoint& where, const long& buttons = -1);
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons);
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);

    virtual void setMouseEnabled(bool enable = true) { mouseEnabled = enable; }
    virtual bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    virtual CRect& getMouseableArea(CRect& rect) const { return rect = mouseableArea; }

    // Drag and drop over the view, points in the parent's coordinates as for
    // the mouse. Enter and move answer the drop effect (kDropNone, kDropMove,
    // kDropCopy); onDrop answers whether the view took the drop.
    virtual bool onDrop(CDragContainer* /*drag*/, const CPoint& /*where*/) { return false; }
    virtual long onDragEnter(CDragContainer* /*drag*/, const CPoint& /*where*/) { return kDropNone; }
    virtual void onDragLeave(CDragContainer* /*drag*/, const CPoint& /*where*/) {}
    virtual long onDragMove(CDragContainer* /*drag*/, const CPoint& /*where*/) { return kDropNone; }
    // The platform's modal drag of the source's items out of this view (the
    // drag image is not shown); kDropNone when nothing was dropped.
    virtual long doDrag(CDropSource* source, const CPoint& offset = CPoint(), CBitmap* dragBitmap = nullptr);
    enum { kDropNone = 0, kDropMove = 1, kDropCopy = 2 };

    // -1: not handled; anything else: taken.
    virtual long onKeyDown(VstKeyCode& keyCode);
    virtual long onKeyUp(VstKeyCode& keyCode);

    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    virtual CRect& getViewSize(CRect& rect) const { return rect = size; }
    const CRect& getViewSize() const { return size; }
    virtual CRect getVisibleSize() const;
    virtual void parentSizeChanged() {}
    // Between frame coordinates and this view's (its parent's) coordinates.
    virtual CPoint& frameToLocal(CPoint& point) const;
    virtual CPoint& localToFrame(CPoint& point) const;
    virtual void setAutosizeFlags(long flags) { autosizeFlags = flags; }
    virtual long getAutosizeFlags() const { return autosizeFlags; }

    virtual void looseFocus() {}
    virtual void takeFocus() {}
    virtual bool wantsFocus() const { return wantsFocusFlag; }
    virtual void setWantsFocus(bool state) { wantsFocusFlag = state; }

    virtual void setBackground(CBitmap* background);
    virtual CBitmap* getBackground() const { return pBackground; }
    virtual void setTransparency(bool val) { transparencyEnabled = val; }
    virtual bool getTransparency() const { return transparencyEnabled; }

    virtual bool removed(CView* parent);
    virtual bool attached(CView* parent);
    bool isAttached() const { return attachedFlag; }
    virtual void* getEditor() const;
    virtual bool isTypeOf(const char* type) const;
    virtual CView* newCopy() const { return new CView(*this); }
    // The view as a container, without a dynamic_cast (the frame's dirty search asks each view).
    virtual CViewContainer* asViewContainer() { return nullptr; }

    CView* getParentView() const { return pParentView; }
    CFrame* getFrame() const { return pParentFrame; }
    void setParentView(CView* parent) { pParentView = parent; }
    void setFrame(CFrame* frame) { pParentFrame = frame; }

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* pParentFrame = nullptr;
    CView* pParentView = nullptr;
    CBitmap* pBackground = nullptr;
    long autosizeFlags = 0;
    std::atomic<bool> dirty{false};
    bool mouseEnabled = true;
    bool transparencyEnabled = false;
    bool wantsFocusFlag = false;
    bool visible = true;
    bool attachedFlag = false;
};

} // namespace VSTGUI
