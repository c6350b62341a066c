// The generic editor's knob: a grey 270-degree arc from the lower left over
// the top to the lower right, and a white pointer at the value, drawn through
// an offscreen bitmap. Mouse handling is the library knob's. UI thread, under
// the view lock.
#pragma once

#include <memory>

#include "Libraries/Editor/CDIB.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/StockControls.h"

class CLineDial : public VSTGUI::CKnob, public CHighlightControl {
public:
    CLineDial(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag);

    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    // The pointer's angle in degrees for a value: 45 at 0, 315 at 1, measured
    // from straight down towards the left.
    static float pointerAngle(float value) { return value * 270.0f + 45.0f; }

    int width = 0, height = 0, rowBytes = 0;
    std::shared_ptr<CDIB> workBitmap, backBitmap;
};
