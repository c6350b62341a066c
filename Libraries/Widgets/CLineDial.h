// A knob drawn as a grey 270-degree arc open at the bottom with a white
// pointer; the generic editor shows one per parameter. Mouse and wheel are
// the stock knob's. UI thread (or the render thread) under the view lock.
#pragma once

#include <memory>

#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/StockControls.h"

class CDIB;

class CLineDial : public VSTGUI::CKnob, public CHighlightControl {
public:
    CLineDial(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag);
    ~CLineDial() override;
    void draw(VSTGUI::CDrawContext* context) override;
    // The picture of the dial at its value (rebuilt by every draw).
    const CDIB* getWork() const { return work.get(); }
    // Renders the arc and pointer into the work bitmap.
    void renderDial();

private:
    int widthPx, heightPx;
    std::unique_ptr<CDIB> background, work;
};
