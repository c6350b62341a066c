// A view with a value between a minimum and a maximum, a tag and a listener.
// Dirty while its value differs from the value last drawn (the old value).
// UI thread, under the view lock.
#pragma once

#include "platform/gui/CControlListener.h"
#include "platform/gui/ControlValue.h"
#include "platform/gui/CView.h"

namespace VSTGUI {

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other) = default;
    ~CControl() override;

    virtual void setValue(float val) { value = val; }
    virtual float getValue() const { return value; }
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    virtual void setOldValue(float val) { oldValue = val; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    // Keeps the value inside [min, max].
    virtual void bounceValue();
    // Control + left click resets to the default value and tells the listener.
    virtual bool checkDefaultValue(long button);
    virtual void setTag(long val) { tag = val; }
    virtual long getTag() const { return tag; }
    // Immediate gesture: listener, then the editor through the frame. A
    // begin first ends a deferred gesture still pending on the frame. The end
    // goes to the tag the gesture began on, even when the tag changed meanwhile
    // (a recycled table row renames its cells).
    virtual void beginEdit();
    virtual void endEdit();
    // The tag the open gesture began on; the current tag when none is open.
    long getGestureTag() const { return edit.depth > 0 ? edit.tag : tag; }
    // One wheel step of a deferred gesture (see CFrame::beginEditDeferred);
    // without a frame they act at once.
    virtual void beginEditDeferred();
    virtual void endEditDeferred();
    virtual CControlListener* getListener() const { return listener; }
    virtual void setListener(CControlListener* l) { listener = l; }
    virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
    virtual void copyBackOffset() { backOffset = CPoint(size.left, size.top); }
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }

    bool isDirty() const override;
    void setDirty(bool val = true) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override { return new CControl(*this); }

protected:
    CControlListener* listener;
    long tag;
    ControlValue value = 0, oldValue = 1;
    float defaultValue = 0.5f;
    float vmin = 0, vmax = 1;
    float wheelInc = 0.1f;
    CPoint backOffset;

private:
    // The open gesture: the tag its outermost begin used and the open begins.
    // A copy starts with no gesture open.
    struct EditState {
        long tag = 0;
        int depth = 0;
        EditState() = default;
        EditState(const EditState&) {}
        EditState& operator=(const EditState&) { return *this; }
    };
    EditState edit;
};

} // namespace VSTGUI
