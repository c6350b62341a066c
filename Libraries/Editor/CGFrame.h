// The framework's software frame: asks the editor's callback about clicks on
// tagged controls before the usual handling, routes the wheel to the modal
// view or the direct child under the pointer, and tells the callback when a
// text field lost the focus. Drawn in software, it zooms by its pixel scale:
// the views keep their units and the window grows. UI thread, under the view
// lock.
#pragma once

#include <memory>

#include "Libraries/Plugin/iVSTFrameCallbackInterface.h"
#include "Libraries/Widgets/iCGinterface.h"
#include "platform/gui/CFrame.h"

class CGFrame : public VSTGUI::CFrame, public iCGinterface {
public:
    CGFrame(const VSTGUI::CRect& size, void* systemWindow, void* editor, int platformViewFlag,
            iVSTFrameCallbackInterface* callback, std::unique_ptr<VSTGUI::FrameBackend> backend = nullptr);

    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    // The pointer's last position seen by the frame, in frame coordinates.
    VSTGUI::CPoint getCurrentMouseLocation() const { return mouseLocation; }
    bool isTypeOf(const char* type) const override;

    const std::vector<VSTGUI::CView*>& getChildList() const override { return getChildren(); }
    void setFrameCallback(iVSTFrameCallbackInterface* cb) { callback = cb; }
    iVSTFrameCallbackInterface* getFrameCallback() const { return callback; }
    int getPlatformViewFlag() const { return platformViewFlag; }
    // The free zoom and the host's content scale: the frame draws (and takes
    // events) at their product as its pixel scale. Each keeps the other.
    void setFreeZoom(float zoom);
    void setContentScale(float scale);
    float getFreeZoom() const { return freeZoom; }
    float getContentScale() const { return getPixelScale() / freeZoom; }

private:
    iVSTFrameCallbackInterface* callback;
    int platformViewFlag;
    VSTGUI::CPoint mouseLocation;
    float freeZoom = 1.0f;
};
