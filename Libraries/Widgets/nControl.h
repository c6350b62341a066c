// The framework's control with two offscreen bitmaps of its own size (a back
// buffer and a work buffer cleared to zero); subclasses draw through them.
// Copies share the bitmaps. UI thread, under the view lock.
#pragma once

#include <memory>

#include "Libraries/Drawing/CDIB.h"
#include "platform/gui/CControl.h"

class nControl : public VSTGUI::CControl {
public:
    nControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
             VSTGUI::CBitmap* background = nullptr);
    nControl(const nControl& other) = default;

    void draw(VSTGUI::CDrawContext* context) override = 0;

    VSTGUI::CRect bounds;
    int pixelWidth = 0, pixelHeight = 0;
    int rowBytes = 0;
    // Shared by copies; freed with the last of them.
    std::shared_ptr<CDIB> backBuffer, workBuffer;
};
